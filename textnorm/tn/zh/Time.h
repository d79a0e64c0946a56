#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::zh::time {

// "shi si dian san shi fen", "ba dian ling wu fen", "ba dian zheng".
std::string time_words(std::uint32_t hour, std::uint32_t minute);

// The words right before two numbers around a colon that make them a score, not a time ("比分是2:1"
// "比分是 er bi yi").
inline constexpr std::array<std::string_view, 5> SCORE_WORDS_BEFORE{"\u6BD4\u5206", "\u6BD4\u5206\u662F", "\u6BD4\u5206\u4E3A",
                                                                    "\u8D62\u4E86", "\u8F93\u4E86"};
// After "以" the numbers are a score when a word of winning or losing follows ("以3:1获胜").
inline constexpr std::string_view kScoreBy = "\u4EE5";
inline constexpr std::array<std::string_view, 6> SCORE_RESULT_WORDS{"\u83B7\u80DC", "\u53D6\u80DC", "\u6218\u80DC",
                                                                    "\u51FB\u8D25", "\u80DC", "\u8D1F"};

// The word between a score's numbers.
inline constexpr std::string_view kScoreWord = "bi";

// "8点30分", "14时", "14:30": hours on the 24-hour clock. A score of one or two digits on each side,
// with the characters before its word (and after the result word) as written: "中国队以3:1获胜"
// "中国队以 san bi yi获胜".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::zh::time
