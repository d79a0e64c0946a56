// Any bytes, as words, into the Hindi spoken number readers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/TimeHelpers.h"
#include "textnorm/itn/hi/WordFilters.h"
#include "textnorm/text/TextHelpers.h"

// The libFuzzer entry point. Results are thrown away: a run fails only by a crash, a sanitizer
// report or a timeout.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace hi = lexwright::itn::hi;
    // The size is passed along because the bytes need not end in a null and may hold some inside.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto words = lexwright::split_whitespace(text);
    // The writer gets only values the reader can produce.
    if (const auto value = hi::cardinal::words_to_number(words)) (void)hi::cardinal::to_devanagari(*value);
    (void)hi::single_digit_values(words);
    (void)hi::cardinal::split_words_punctuation(words);
    (void)hi::cardinal::to_devanagari_str(text);
    return 0;
}
