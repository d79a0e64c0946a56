// English ranges split by "-", read as the rule path reads them: two amounts with a currency sign
// ("five dollars to ten dollars"), two times, a number and a measure ("five to ten kilometers"),
// two decades, and a four-digit year with a second year or a number ("nineteen ninety to ninety
// five"). Other pairs of numbers are left to the other classes.
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

Grammar en_range_words(const EnglishNumberWords& w) {
    const auto dash = concat({optional(remove(" ")), remove("-"), optional(remove(" ")), insert(" to")});
    const auto digit = byte_class(is_digit);

    // Each side starts with a currency sign.
    const auto signs = unite({accept("$"), accept("\u00A3"), accept("\u00A5"), accept("\u20A9"), accept("\u20AC")});
    const auto money = compose(concat({signs, sigma_star()}), en_money_words(w));
    const auto time = en_time_words(w);
    const auto measure = en_measure_words(w);
    const auto cardinal = en_cardinal_words(w);

    std::vector<std::pair<std::string, std::string>> decadePairs, yearPairs;
    for (const auto& [written, spoken] : w.yearForms) {
        if (!written.empty() && written.back() == 's' && written.find(' ') == std::string::npos) decadePairs.push_back({written, sp(spoken)});
    }
    for (int y = 0; y <= 9999; ++y) {
        std::string digits = std::to_string(y);
        digits.insert(0, 4 - digits.size(), '0');
        yearPairs.push_back({digits, sp(w.years[static_cast<std::size_t>(y)])});
    }
    const auto decade = string_map(decadePairs);
    const auto year = string_map(yearPairs);
    // A right side of four digits is a year too; any other run of digits is read as a number.
    const auto fourDigits = concat({digit, digit, digit, digit});
    const auto rightOfYear = unite({year, compose(without(plus(digit), fourDigits), cardinal)});

    return compact(unite({concat({money, dash, money}), concat({time, dash, time}), concat({cardinal, dash, measure}),
                          concat({decade, dash, decade}), concat({year, dash, rightOfYear})}));
}

}  // namespace lexwright::grammargen
