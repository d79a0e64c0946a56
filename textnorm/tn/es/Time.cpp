/*
 * Reads a clock time as hour and minute words, with midnight, noon and the other full hours worded
 * apart.
 */
#include "textnorm/tn/es/Time.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/Clock.h"
#include "textnorm/tn/es/NumberWords.h"

namespace lexwright::tn::es::time {

std::optional<std::string> parse(std::string_view text) {
    const auto clock = read_clock(trim_whitespace(text));
    if (!clock) return std::nullopt;
    if (clock->minute == 0) {
        if (clock->hour == 0) return "medianoche";
        if (clock->hour == 12) return "mediodia";
        return number_to_words(clock->hour) + " en punto";
    }
    // The minute is a plain number, so the zero of "9:05" is not said: "nueve cinco".
    return number_to_words(clock->hour) + " " + number_to_words(clock->minute);
}

}  // namespace lexwright::tn::es::time
