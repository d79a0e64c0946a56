#pragma once
// The grammar path: classify, speak each token, join, post-process, align punctuation.

#include "textnorm/grammar/Grammar.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace lexwright::fst {

// Longer texts come back unchanged, as a text the classifier rejects does: a grammar run's time and
// memory grow with the length of its input.
inline constexpr std::size_t kMaxInputBytes = 8192;

// `language` names the test (full_stop_ends_sentence) by which a full stop a class read comes back
// after its words; empty: none does.
std::string normalize_with_grammars(const Grammar& classifier, const Grammar& verbalizer, const Grammar* post,
                                    std::string_view text, std::string_view joiner, std::string_view language = {});

// `text` with every occurrence of the two-character `pattern`, left to right without overlap,
// replaced by `c`.
std::string replace_with_char(std::string_view text, std::u32string_view pattern, char32_t c);

// Brings the blanks around ASCII punctuation in `text` in line with `input`.
std::string align_punctuation(std::string_view input, std::string_view text);

namespace de { std::string normalize(std::string_view text); }
namespace en { std::string normalize(std::string_view text); }
namespace es { std::string normalize(std::string_view text); }
namespace fr { std::string normalize(std::string_view text); }
namespace hi { std::string normalize(std::string_view text); }
namespace ja { std::string normalize(std::string_view text); }
namespace zh { std::string normalize(std::string_view text); }

}  // namespace lexwright::fst
