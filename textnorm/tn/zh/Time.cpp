/*
 * Reads a token as a sports score, as a time with Chinese hour markers or as a clock time, in that
 * order, and speaks the last two through the same function. A score is known only by the words
 * around its numbers, so a bare "14:30" falls through to the clock. The same score check, run with
 * and without the neighbouring text, tells whether a sentence takes the score reading away.
 */
#include "textnorm/tn/zh/Time.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/Clock.h"
#include "textnorm/tn/zh/NumberWords.h"

namespace lexwright::tn::zh::time {

namespace {

constexpr std::string_view kShi = "\u65F6";
constexpr std::string_view kDian = "\u70B9";

// "8点30分", "8点 30 分", "12时": digits before the hour marker, minute digits or none after it.
std::optional<std::string> marker(std::string_view token) {
    std::size_t at = token.find(kShi);
    // This marker is looked for only when the other one is nowhere in the token.
    if (at == std::string_view::npos) at = token.find(kDian);
    if (at == std::string_view::npos) return std::nullopt;
    const auto hour = parse_digits<std::uint32_t>(token.substr(0, at));
    if (!hour || *hour > 23) return std::nullopt;
    // Both hour markers take three bytes in UTF-8, so kShi.size() skips either one.
    const std::string_view minuteText = trim_whitespace(trim_end_char(token.substr(at + kShi.size()), U'\u5206'));
    std::uint32_t minute = 0;
    if (!minuteText.empty()) {
        const auto value = parse_digits<std::uint32_t>(minuteText);
        if (!value || *value > 59) return std::nullopt;
        minute = *value;
    }
    return time_words(*hour, minute);
}

// No white space, ASCII mark or digit: the characters a score's text may have around it.
bool is_text_around_score(std::string_view text) {
    // Bytes from 0x80 up, the parts of Chinese characters, pass unchecked, so full-width
    // punctuation passes too. Empty text passes.
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80 && !((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))) return false;
    }
    return true;
}

// The text beside the token counts for the words around the score, not for its reading.
std::optional<std::string> score(std::string_view token, std::string_view left, std::string_view right) {
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::size_t first = token.find_first_of("0123456789");
    if (first == std::string_view::npos || first > colon) return std::nullopt;
    // At most two digits are taken after the colon. A third one stays in the text after the score
    // and is refused there, as in "2:100".
    std::size_t end = colon + 1;
    while (end < token.size() && end < colon + 3 && token[end] >= '0' && token[end] <= '9') ++end;
    const auto home = score_goals(token.substr(first, colon - first));
    const auto away = score_goals(token.substr(colon + 1, end - colon - 1));
    const std::string_view before = token.substr(0, first), after = token.substr(end);
    if (!home || !away || !is_text_around_score(before) || !is_text_around_score(after)) return std::nullopt;
    // The joined texts serve only to find longer words that rule a score out. The words that make
    // a score must stand in the token itself, so neighbours can undo a score but never create one.
    const std::string wideBefore = std::string(left) + std::string(before), wideAfter = std::string(after) + std::string(right);
    const auto any = [](const auto& words, auto&& test) {
        bool found = false;
        for (std::string_view w : words) found = found || test(w);
        return found;
    };
    bool known = false;
    if (before.ends_with(kScoreBy)) {
        known = !any(WORDS_ENDING_WITH_BY, [&](std::string_view w) { return wideBefore.ends_with(w); }) &&
                any(SCORE_RESULT_WORDS, [&](std::string_view w) { return after.starts_with(w); }) &&
                !any(WORDS_STARTING_WITH_RESULT, [&](std::string_view w) { return wideAfter.starts_with(w); });
    } else if (after.empty()) {
        // "赢了10:30" followed by "的" is a time, while "比分为2:1" followed by "的" stays a score.
        known = any(SCORE_WORDS_BEFORE, [&](std::string_view w) { return before.ends_with(w); }) &&
                !(right.starts_with(kOfNoun) && any(WON_OR_LOST, [&](std::string_view w) { return before.ends_with(w); }));
    }
    if (!known) return std::nullopt;
    return std::string(before) + " " + number_to_words(*home) + " " + std::string(kScoreWord) + " " + number_to_words(*away) + std::string(after);
}

}  // namespace

// The range is not checked here; marker tests it before the call. 8 and 5 give "ba dian ling wu
// fen", 8 and 0 give "ba dian zheng".
std::string time_words(std::uint32_t hour, std::uint32_t minute) {
    std::string out = number_to_words(hour) + " dian ";
    if (minute == 0) return out + "zheng";
    if (minute < 10) out += "ling ";
    return out + number_to_words(minute) + " fen";
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (auto spoken = score(token, {}, {})) return spoken;
    if (auto spoken = marker(token)) return spoken;
    if (const auto clock = read_clock(token)) return time_words(clock->hour, clock->minute);
    return std::nullopt;
}

bool score_undone_by(std::string_view before, std::string_view text, std::string_view after) {
    const std::string_view token = trim_whitespace(text);
    // False also when the text is no score by itself, since there is nothing to undo.
    return score(token, {}, {}) && !score(token, before, after);
}

}  // namespace lexwright::tn::zh::time
