// The English classes of the grammar path speak exactly as the rule path does, on generated inputs.
#include "TestGrammars.h"
#include "platform/core/Sanitizers.h"
#include "textnorm/grammar/Driver.h"
#include "textnorm/tn/en/Cardinal.h"
#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/en/Decimal.h"
#include "textnorm/tn/en/Measure.h"
#include "textnorm/tn/en/Money.h"
#include "textnorm/tn/en/Ordinal.h"
#include "textnorm/tn/en/Time.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <random>
#include <string>

namespace lexwright::fst {
namespace {

using Rule = std::function<std::optional<std::string>(std::string_view)>;
using Generator = std::function<std::string(std::mt19937&)>;

int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

std::string digits(std::mt19937& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(rng, 0, 9));
    return s;
}

std::string grouped(const std::string& d) {
    std::string out;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (i > 0 && (d.size() - i) % 3 == 0) out += ',';
        out += d[i];
    }
    return out;
}

std::string cardinal(std::mt19937& rng) {
    std::string d = digits(rng, pick(rng, 1, 22));
    switch (pick(rng, 0, 3)) {
    case 0: break;                                      // as written, maybe digit by digit
    case 1: d = grouped(d); break;                      // thousands separators
    case 2: d.insert(d.begin() + pick(rng, 0, static_cast<int>(d.size()) - 1), ','); break;
    default: d = d.substr(0, static_cast<std::size_t>(pick(rng, 1, 4))); break;  // short numbers
    }
    return pick(rng, 0, 3) == 0 ? std::string("-").append(d) : d;
}

// Up to 18 digits: the grammar's signed 64-bit reading stops below nine quintillion.
std::string ordinal(std::mt19937& rng) {
    std::string d = digits(rng, pick(rng, 1, pick(rng, 0, 1) ? 3 : 18));
    if (pick(rng, 0, 2) == 0) d = grouped(d);
    static const char* const kSuffixes[] = {"st", "nd", "rd", "th"};
    const std::string last = d.substr(d.size() >= 2 ? d.size() - 2 : 0);
    const int n = std::stoi(last);
    const char* fitting = (n % 100 >= 11 && n % 100 <= 13) ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    return d + (pick(rng, 0, 3) == 0 ? kSuffixes[pick(rng, 0, 3)] : fitting);
}

std::string decimal(std::mt19937& rng) {
    static const char* const kScales[] = {"", "", "", " million", "billion", " thousand", " K", "  M", " quadrillion"};
    std::string s = pick(rng, 0, 4) == 0 ? "-" : "";
    const bool point = pick(rng, 0, 3) != 0;
    if (!point || pick(rng, 0, 5) != 0) s += digits(rng, pick(rng, 1, 12));
    if (point) s.append(".").append(digits(rng, pick(rng, 1, 6)));
    return s.append(point ? kScales[pick(rng, 0, 8)] : kScales[pick(rng, 3, 8)]);
}

std::string two_digits(int v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; }

std::string time_of_day(std::mt19937& rng) {
    static const char* const kMarkers[] = {"", "", " a.m.", "p.m.", " am", "PM", " P.M", " Am"};
    static const char* const kZones[] = {"", "", "", " EST", " utc", " g.m.t", "pst"};
    const int hour = pick(rng, 0, 23);
    std::string s = pick(rng, 0, 2) == 0 ? two_digits(hour) : std::to_string(hour);
    switch (pick(rng, 0, 3)) {
    case 0: s.append(":").append(two_digits(pick(rng, 0, 59))).append(":").append(two_digits(pick(rng, 0, 59))); break;
    case 1: s.append(".").append(two_digits(pick(rng, 0, 59))).append(kMarkers[pick(rng, 2, 7)]); return s;
    case 2: s.append(kMarkers[pick(rng, 2, 7)]); return s;
    default: s.append(":").append(two_digits(pick(rng, 0, 59))).append(kMarkers[pick(rng, 0, 7)]); break;
    }
    return s.append(kZones[pick(rng, 0, 6)]);
}

std::string money(std::mt19937& rng) {
    static const char* const kSymbols[] = {"$", "US$", "\u20AC", "\u00A3", "\u00A5", "\u20A9", "$ "};
    static const char* const kScales[] = {"m", "K", " billion", "thousand", "  trillion", "B"};
    std::string s = kSymbols[pick(rng, 0, 6)];
    std::string whole = digits(rng, pick(rng, 1, pick(rng, 0, 1) ? 2 : 13));
    if (pick(rng, 0, 2) == 0) whole = grouped(whole);
    switch (pick(rng, 0, 4)) {
    case 0: return s.append(whole);
    case 1: return s.append(pick(rng, 0, 4) ? whole : "").append(".").append(digits(rng, pick(rng, 1, 2)));
    case 2: return s.append(whole).append(".").append(digits(rng, pick(rng, 3, 6)));
    case 3: return s.append(whole).append(kScales[pick(rng, 0, 5)]);
    default: return s.append(digits(rng, pick(rng, 1, 4))).append(".").append(digits(rng, 1)).append(kScales[pick(rng, 0, 5)]);
    }
}

std::string numeric_date(std::mt19937& rng) {
    static const char* const kSeparators[] = {"/", "-", "."};
    const std::string sep = kSeparators[pick(rng, 0, 2)];
    const auto part = [&](int lo, int hi) {
        const int v = pick(rng, lo, hi);
        return v < 10 && pick(rng, 0, 1) ? two_digits(v) : std::to_string(v);
    };
    const std::string year = pick(rng, 0, 2) ? digits(rng, 4) : two_digits(pick(rng, 0, 99));
    switch (pick(rng, 0, 2)) {
    case 0: return part(1, 12).append(sep).append(part(1, 31)).append(sep).append(year);
    case 1: return part(13, 31).append(sep).append(part(1, 12)).append(sep).append(year);
    default: return digits(rng, 4).append(sep).append(part(1, 12)).append(sep).append(part(1, 31));
    }
}

std::string measure(std::mt19937& rng) {
    const auto& [unit, info] = tn::en::measure::UNITS[static_cast<std::size_t>(pick(rng, 0, tn::en::measure::UNITS.size() - 1))];
    std::string s = pick(rng, 0, 4) == 0 ? "-" : "";
    std::string whole = pick(rng, 0, 3) == 0 ? "1" : digits(rng, pick(rng, 1, 12));
    if (pick(rng, 0, 3) == 0) whole = grouped(whole);
    s.append(whole);
    if (pick(rng, 0, 2) == 0) s.append(".").append(digits(rng, pick(rng, 1, 4)));
    const bool letter = unit.size() == 1 && std::isalpha(static_cast<unsigned char>(unit[0]));
    return s.append(letter || pick(rng, 0, 1) ? " " : "").append(unit);
}

// What the address sanitizer looks for, a fault in memory on the grammar path, shows on a class's
// first draws as on its later ones, which mostly repeat the same paths with other digits: it takes
// the first draws, and the ordinary build compares them all with the rule path.
constexpr int kDraws = platform::addressSanitized ? 40 : 400;

struct ClassCase {
    const char* name;
    Generator generate;
    Rule rule;
};

TEST(EnglishClasses, GrammarPathEqualsRulePath) {
    const ClassCase cases[] = {
        {"cardinal", cardinal, [](std::string_view t) { return tn::en::cardinal::parse(t); }},
        {"ordinal", ordinal, [](std::string_view t) { return tn::en::ordinal::parse(t); }},
        {"decimal", decimal, [](std::string_view t) { return tn::en::decimal::parse(t); }},
        {"time", time_of_day, [](std::string_view t) { return tn::en::time::parse(t); }},
        {"money", money, [](std::string_view t) { return tn::en::money::parse(t); }},
        {"date", numeric_date, [](std::string_view t) { return tn::en::date::parse(t); }},
        {"measure", measure, [](std::string_view t) { return tn::en::measure::parse(t); }},
    };
    for (const auto& c : cases) {
        std::mt19937 rng(20261214);
        int compared = 0;
        for (int i = 0; i < kDraws; ++i) {
            const std::string input = c.generate(rng);
            const auto spoken = c.rule(input);
            if (!spoken) continue;
            ++compared;
            EXPECT_EQ(en::normalize(input), *spoken) << c.name << ": " << input;
        }
        EXPECT_GT(compared, kDraws * 3 / 4) << c.name << ": the generator should mostly make inputs the rule reads";
    }
}

// The longest text the grammar path takes, made of sentences with a date, a time, an amount and a
// number each, is spoken whole: every token as its rule speaks it, nothing cut or left written.
TEST(EnglishClasses, TheLongestTextIsSpokenWholeAsTheRulesSpeakIt) {
    const std::string sentence = "The meeting on 3/5/2024 at 3:30 pm costs $45.50 for 12 people. ";
    const std::string spoken = "The meeting on " + tn::en::date::parse("3/5/2024").value() + " at " +
                               tn::en::time::parse("3:30 pm").value() + " costs " +
                               tn::en::money::parse("$45.50").value() + " for " +
                               tn::en::cardinal::parse("12").value() + " people.";
    std::string text, want;
    while (text.size() + sentence.size() <= kMaxInputBytes) {
        text += sentence;
        want += want.empty() ? spoken : " " + spoken;
    }
    text.insert(0, kMaxInputBytes - text.size(), ' ');  // blanks before the text are not spoken
    EXPECT_EQ(en::normalize(text), want);
}

}  // namespace
}  // namespace lexwright::fst
