// Telephone numbers of every language but English, read as the shared telephone rule reads them.
#include "textnorm/grammar/generator/AsianClasses.h"
#include "textnorm/grammar/generator/TelephoneClass.h"

namespace lexwright::grammargen {

// A blank, "(", ")", "-" or "." ends a group; a "+" after the first byte ends none.
Grammar telephone_words(const TelephoneWords& w) {
    auto grouped = compact(without(telephone_words_with_thousands(w), signed_or_thousands_grouped()));
    if (w.bareRunMost == 0) return with_final_stop(grouped);
    // A run of digits without a separator, long enough to be dialled, with or without a "+".
    const auto spoken = digit_words(w.digits);
    Grammar run = accept("");
    for (std::size_t i = 0; i < w.bareRunFewest; ++i) run = concat({run, spoken});
    for (std::size_t i = w.bareRunFewest; i < w.bareRunMost; ++i) run = concat({run, optional(spoken)});
    const auto withPlus = concat({remove("+"), insert(sp(w.plus)), run});
    return with_final_stop(compact(unite({grouped, run, withPlus})));
}

Grammar with_final_stop(const Grammar& telephone) {
    const auto endsWithDigit = concat({star(byte_class([](unsigned char) { return true; })), byte_class(is_digit)});
    return compact(unite({telephone, concat({compose(endsWithDigit, telephone), accept(".")})}));
}

Grammar telephone_words_with_thousands(const TelephoneWords& w) {
    const auto digit = byte_class(is_digit);
    const auto isSeparator = [](unsigned char b) { return b == ' ' || b == '(' || b == ')' || b == '-' || b == '.'; };
    const auto separator = byte_class(isSeparator);
    const auto spoken = digit_words(w.digits);
    const auto noise = remove("+");
    const auto skip = unite({noise, remove(separator)});
    const auto group = [&](const Grammar& first) { return concat({first, star(concat({star(noise), spoken}))}); };
    const auto rest = [&](const Grammar& first) {
        return concat({star(skip), group(first), star(concat({star(noise), remove(separator), star(skip), group(concat({insert(","), spoken}))})),
                       star(skip)});
    };
    const auto withPlus = concat({remove("+"), star(remove(" ")), rest(concat({insert(sp(w.plus)), spoken}))});
    const auto notPlus = byte_class([](unsigned char b) { return b != '+'; });
    const auto withoutPlus = compose(concat({notPlus, star(byte_class([](unsigned char) { return true; }))}), rest(spoken));

    const auto allowed = byte_class([&](unsigned char b) { return is_digit(b) || isSeparator(b) || b == '+'; });
    const auto nonDigit = byte_class([&](unsigned char b) { return isSeparator(b) || b == '+'; });
    Grammar sevenDigits = accept("");
    for (int i = 0; i < 7; ++i) sevenDigits = concat({sevenDigits, star(nonDigit), digit});
    sevenDigits = concat({sevenDigits, star(allowed)});
    const auto withSeparator = concat({star(allowed), separator, star(allowed)});
    // A full stop after the last digit ends the sentence, not the number (see with_final_stop).
    const auto notEndingWithStop = concat({star(allowed), byte_class([&](unsigned char b) { return b != '.' && (is_digit(b) || isSeparator(b) || b == '+'); })});
    const auto shapes = compose(compose(optimize(sevenDigits), optimize(withSeparator)), optimize(notEndingWithStop));
    return compact(compose(shapes, unite({withPlus, withoutPlus})));
}

}  // namespace lexwright::grammargen
