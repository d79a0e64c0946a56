// English ranges split by "-", read as the rule path reads them: two amounts with a currency sign
// ("five dollars to ten dollars"), two times, a number and a measure ("five to ten kilometers"),
// two decades, and a four-digit year with a second year or a number ("nineteen ninety to ninety
// five"). Numbers joined by "+" or "x" are read here too ("one plus one", "two by four"), blanks
// allowed around the joiner, and two other numbers by "-" ("eighteen to twenty five").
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

    // The pairs that start with a number share its reading and part at the joiner: a copy of every
    // number reading on the left would cost the classifier as much again.
    const auto blanks = star(remove(" "));
    const auto joiner = [&](const char* written, const char* spoken) {
        return concat({blanks, remove(written), blanks, insert(spoken)});
    };
    // A run of such pairs is read on ("1+2+3", "2x4x6"), as the sentence mode reads it.
    const auto joined = plus(concat({unite({joiner("+", " plus"), joiner("x", " by")}), cardinal}));
    const auto afterNumber = unite({concat({dash, measure}), joined});
    // Two numbers between which no other pair reads ("18-25", "eighteen to twenty five"): not a
    // telephone number ("555-0199") nor a year and digits, which the year pair reads.
    const auto numbers = compose(concat({digit, sigma_star()}), concat({cardinal, dash, cardinal}));
    const auto spacedDash = concat({star(accept(" ")), accept("-"), star(accept(" "))});
    const auto telephoneLike = concat({unite({concat({digit, digit, digit}), concat({digit, digit, digit, digit, digit})}),
                                       spacedDash, fourDigits});
    const auto yearLike = concat({fourDigits, spacedDash, plus(digit)});
    const auto numberPair = without(numbers, unite({telephoneLike, yearLike}));

    return compact(unite({concat({money, dash, money}), concat({time, dash, time}), concat({cardinal, afterNumber}),
                          concat({decade, dash, decade}), concat({year, dash, rightOfYear}), numberPair}));
}

}  // namespace lexwright::grammargen
