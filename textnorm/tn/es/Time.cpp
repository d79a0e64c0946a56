#include "textnorm/tn/es/Time.h"

#include <cstdint>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/es/NumberWords.h"

namespace lexwright::tn::es::time {

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos || token.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
    const auto hour = parse_digits<std::uint32_t>(trim_whitespace(token.substr(0, colon)));
    const auto minute = parse_digits<std::uint32_t>(trim_whitespace(token.substr(colon + 1)));
    if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
    if (*minute == 0) {
        if (*hour == 0) return "medianoche";
        if (*hour == 12) return "mediodia";
        return number_to_words(*hour) + " en punto";
    }
    return number_to_words(*hour) + " " + number_to_words(*minute);
}

}  // namespace lexwright::tn::es::time
