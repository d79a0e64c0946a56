// English times, read as the rule path reads them: "14:30", "9:05 a.m.", "12:00 PM EST", "5pm",
// "5.30pm", and "1:30:15" as hours, minutes and seconds; "16:9" alone as a ratio. Letters in either case; blanks may stand
// around a colon ("10 : 30 am").
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

// Builds one transducer that takes a written time and emits its words, joined from small grammars
// for hours, minutes, units, day halves and zones. Three families are united at the end: a time
// alone, a time with a zone, and a time with a day half and perhaps a zone. What follows the
// digits decides how loosely they may be written, so a text such as "16:9" is a ratio alone but a
// time before a zone.
Grammar en_time_words(const EnglishNumberWords& w) {
    const auto digit = byte_class(is_digit);
    const auto zero = accept("0");
    const auto zeros = star(zero);
    const auto number = en_number_words(w, NumberReading::Plain);
    const auto range = [&](char lo, char hi) { return byte_class([=](unsigned char b) { return b >= lo && b <= hi; }); };

    const auto hourDigits = concat({zeros, unite({digit, concat({accept("1"), digit}), concat({accept("2"), range('0', '3')})})});
    const auto sixtyDigits = concat({zeros, unite({digit, concat({range('1', '5'), digit})})});
    const auto hour = compose(hourDigits, number);

    // Zero minutes say " o'clock" or nothing, 1 to 9 get " oh" with or without a written zero, and
    // 10 to 59 are read plainly: "05" and "5" both give "oh five".
    const auto minute = [&](bool oclock) {
        return unite({concat({remove(plus(zero)), insert(oclock ? " o'clock" : "")}),
                      concat({insert(" oh"), compose(concat({zeros, range('1', '9')}), number)}),
                      compose(concat({zeros, range('1', '5'), digit}), number)});
    };
    const auto units = [&](const Grammar& digits, const std::string& unit) {
        const auto one = concat({zeros, accept("1")});
        // Every value but one takes the plural, zero included; composing with digits keeps the
        // upper bound, 23 or 59.
        const auto others = compose(digits, unite({plus(zero), concat({zeros, range('2', '9')}),
                                                   concat({zeros, range('1', '9'), plus(digit)})}));
        return unite({concat({compose(one, number), insert(sp(unit))}), concat({compose(others, number), insert(sp(unit + "s"))})});
    };
    const auto blanks = star(remove(" "));
    const auto colon = concat({blanks, remove(":"), blanks});
    const auto duration = concat({units(hourDigits, w.durationUnits[0]), colon, units(sixtyDigits, w.durationUnits[1]),
                                  insert(" and"), colon, units(sixtyDigits, w.durationUnits[2])});

    Grammar marker;
    // A start state that is not final accepts nothing, so the union holds just the table's entries
    // and the day half can't be skipped.
    marker.SetStart(marker.AddState());
    for (const auto& [written, spoken] : w.dayHalves) ::fst::Union(&marker, concat({blanks, remove_any_case(written), insert(sp(spoken))}));
    Grammar zone;
    zone.SetStart(zone.AddState());
    for (const auto& [written, spoken] : w.timeZones) ::fst::Union(&zone, concat({blanks, remove_any_case(written), insert(sp(spoken))}));

    const auto clock = [&](bool oclock) { return concat({hour, colon, minute(oclock)}); };
    // Alone, a time has two digits of minutes; other digits after the colon make a ratio ("16:9",
    // "sixteen to nine").
    const auto twoDigits = concat({digit, digit});
    const auto side = compose(concat({digit, optional(digit), optional(digit), optional(digit), optional(digit), optional(digit),
                                      optional(digit), optional(digit), optional(digit)}),
                              number);
    const auto ratio = concat({side, colon, insert(" to"), without(side, compose(twoDigits, side))});
    // Minutes must be two digits here, or "16:9" would also be "sixteen oh nine"; "16:75" is
    // neither a time nor a ratio.
    const auto alone = unite({concat({hour, colon, compose(twoDigits, minute(true))}), duration, ratio});
    const auto withZone = concat({unite({clock(true), duration}), zone});
    // A point or a bare hour counts as a time only with a day half after it ("5.30pm", "5pm");
    // "9:00 am" drops the "o'clock".
    const auto withMarker = concat({unite({clock(false), duration, concat({hour, remove("."), minute(false)}), hour}), marker});
    return compact(unite({alone, withZone, concat({withMarker, optional(zone)})}));
}

}  // namespace lexwright::grammargen
