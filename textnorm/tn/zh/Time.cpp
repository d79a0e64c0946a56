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
    if (at == std::string_view::npos) at = token.find(kDian);
    if (at == std::string_view::npos) return std::nullopt;
    const auto hour = parse_digits<std::uint32_t>(token.substr(0, at));
    if (!hour || *hour > 23) return std::nullopt;
    const std::string_view minuteText = trim_whitespace(trim_end_char(token.substr(at + kShi.size()), U'\u5206'));
    std::uint32_t minute = 0;
    if (!minuteText.empty()) {
        const auto value = parse_digits<std::uint32_t>(minuteText);
        if (!value || *value > 59) return std::nullopt;
        minute = *value;
    }
    return time_words(*hour, minute);
}

}  // namespace

std::string time_words(std::uint32_t hour, std::uint32_t minute) {
    std::string out = number_to_words(hour) + " dian ";
    if (minute == 0) return out + "zheng";
    if (minute < 10) out += "ling ";
    return out + number_to_words(minute) + " fen";
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (auto spoken = marker(token)) return spoken;
    if (const auto clock = read_clock(token)) return time_words(clock->hour, clock->minute);
    return std::nullopt;
}

}  // namespace lexwright::tn::zh::time
