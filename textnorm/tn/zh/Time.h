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

// Where "以" is the second character of one of these words it is no score's "以" ("所以5:30").
inline constexpr std::array<std::string_view, 8> WORDS_ENDING_WITH_BY{"\u6240\u4EE5", "\u53EF\u4EE5", "\u96BE\u4EE5",
                                                                     "\u8DB3\u4EE5", "\u5F97\u4EE5", "\u52A0\u4EE5",
                                                                     "\u4E88\u4EE5", "\u7528\u4EE5"};
// Longer words a result word starts, which are no result ("5:30\u80DC\u5229\u5E7F\u573A", "8:30\u8D1F\u8D23").
inline constexpr std::array<std::string_view, 2> WORDS_STARTING_WITH_RESULT{"\u80DC\u5229", "\u8D1F\u8D23"};
// After "赢了" or "输了", "的" makes the numbers a time that tells of the noun after it
// ("输了9:30的火车").
inline constexpr std::array<std::string_view, 2> WON_OR_LOST{"\u8D62\u4E86", "\u8F93\u4E86"};
inline constexpr std::string_view kOfNoun = "\u7684";

// The word between a score's numbers.
inline constexpr std::string_view kScoreWord = "bi";

// "8点30分", "14时", "14:30": hours on the 24-hour clock. A score of one or two digits on each side,
// with the characters before its word (and after the result word) as written: "中国队以3:1获胜"
// "中国队以 san bi yi获胜".
std::optional<std::string> parse(std::string_view text);

// Whether a text that parse() reads as a score is none with the text right before and after it
// ("所" before "以5:30胜", "利" after it).
bool score_undone_by(std::string_view before, std::string_view text, std::string_view after);

}  // namespace lexwright::tn::zh::time
