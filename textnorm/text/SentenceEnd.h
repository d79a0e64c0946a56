#pragma once
// Whether a full stop that a reading took with its word also ends the sentence, so that the stop
// is kept after the reading ("etc. Then" is "et cetera. Then"). Each language has its own test.

#include <string_view>

namespace lexwright {

// `word` is the written word before the stop (without it), `next` the written word after it, empty
// at the end of the text. English: the end of the text, or a capitalised word after any word but
// a title ("Dr.", "Mr.", "Mrs.", "Ms.", "St.", ...), "vs." and capital initials ("U.S."). German
// capitalises its nouns: only the end of the text. Other languages keep no such stop.
bool full_stop_ends_sentence(std::string_view language, std::string_view word, std::string_view next);

}  // namespace lexwright
