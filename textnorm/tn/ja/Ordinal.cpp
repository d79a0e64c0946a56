/*
 * Reads "第3" and "3rd" alike as "dai san": parse strips the marker or the ending, and dai turns
 * the remaining digits into words.
 */
#include "textnorm/tn/ja/Ordinal.h"

#include <array>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/ja/NumberWords.h"

namespace lexwright::tn::ja::ordinal {

namespace {

constexpr std::string_view kDai = "\u7B2C";
constexpr std::array<std::string_view, 4> kEndings{"st", "nd", "rd", "th"};

std::optional<std::string> dai(std::string_view digits) {
    const auto value = parse_i64_digits(digits);
    if (!value || *value < 1) return std::nullopt;
    return "dai " + number_to_words(*value);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    if (token.starts_with(kDai))
        if (auto spoken = dai(token.substr(kDai.size()))) return spoken;
    // Leaves at least one byte in front of the ending, so "th" alone is refused.
    if (token.size() <= 2) return std::nullopt;
    // Each ending is two bytes long, which the fixed cut of 2 below relies on.
    for (std::string_view ending : kEndings)
        if (token.ends_with(ending)) return dai(token.substr(0, token.size() - 2));
    return std::nullopt;
}

}  // namespace lexwright::tn::ja::ordinal
