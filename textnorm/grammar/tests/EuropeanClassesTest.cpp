// The German, Spanish and French classes of the grammar path speak exactly as the rule path does,
// on generated inputs: each input is spoken as the first of the language's rules (in the rule
// path's order) that reads it.
#include "platform/core/Sanitizers.h"
#include "textnorm/grammar/Driver.h"
#include "textnorm/tn/de/Cardinal.h"
#include "textnorm/tn/de/Date.h"
#include "textnorm/tn/de/Decimal.h"
#include "textnorm/tn/de/Electronic.h"
#include "textnorm/tn/de/Measure.h"
#include "textnorm/tn/de/Money.h"
#include "textnorm/tn/de/Ordinal.h"
#include "textnorm/tn/de/Telephone.h"
#include "textnorm/tn/de/Time.h"
#include "textnorm/tn/es/Cardinal.h"
#include "textnorm/tn/es/Date.h"
#include "textnorm/tn/es/Decimal.h"
#include "textnorm/tn/es/Electronic.h"
#include "textnorm/tn/es/Measure.h"
#include "textnorm/tn/es/Money.h"
#include "textnorm/tn/es/Ordinal.h"
#include "textnorm/tn/es/Telephone.h"
#include "textnorm/tn/es/Time.h"
#include "textnorm/tn/fr/Cardinal.h"
#include "textnorm/tn/fr/Date.h"
#include "textnorm/tn/fr/Decimal.h"
#include "textnorm/tn/fr/Electronic.h"
#include "textnorm/tn/fr/Measure.h"
#include "textnorm/tn/fr/Money.h"
#include "textnorm/tn/fr/Ordinal.h"
#include "textnorm/tn/fr/Telephone.h"
#include "textnorm/tn/fr/Time.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace lexwright::fst::european {
namespace {

using Rule = std::function<std::optional<std::string>(std::string_view)>;
using Generator = std::function<std::string(std::mt19937&)>;

// Both bounds are inclusive, so callers that index a container pass its size minus one, and lo
// must not exceed hi.
int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// The items must not be empty, since size 0 would ask pick for a range from 0 to -1. The result
// refers into the vector, so the vector has to outlive it.
template <class T>
const T& one_of(std::mt19937& rng, const std::vector<T>& items) {
    return items[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(items.size()) - 1))];
}

// A count of zero gives an empty string, which number relies on when it is asked for a single
// digit.
std::string digits(std::mt19937& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(rng, 0, 9));
    return s;
}

// Digits without a leading zero.
std::string number(std::mt19937& rng, int n) {
    std::string s(1, static_cast<char>('1' + pick(rng, 0, 8)));
    return s + digits(rng, n - 1);
}

// A mark goes before each digit that has a multiple of three digits left, counting itself.
// "1234567" gets one at index 1 (six left) and at index 4 (three left), giving 1.234.567. The test
// on i keeps "123456" from starting with a mark.
std::string grouped(const std::string& d, char mark) {
    std::string out;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (i > 0 && (d.size() - i) % 3 == 0) out += mark;
        out += d[i];
    }
    return out;
}

// Holds for 0 to 99 only: 7 gives "07" and 45 gives "45". A larger value would push the first
// character past '9'.
std::string two_digits(int v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; }

// What differs between the three languages' written forms.
struct Language {
    // Used only to label failures; the language itself is chosen by the normalize function beside
    // it.
    const char* code;
    std::function<std::string(std::string_view)> normalize;
    int widest;                          // digits the grammar's numbers read
    std::vector<char> groupMarks;        // between groups of three digits
    bool pointDecimals;                  // a lone "." as decimal mark
    std::vector<std::string> scales;     // after a decimal
    std::vector<std::string> signsBefore, signsAfter;
    std::vector<std::string> units;
    // The tests leave some of these empty in the initializer and assign them afterwards. All three
    // must be set before compare runs, because calling an empty std::function throws.
    Generator ordinal, date, time;
    // Written without its dot, which electronic puts in front.
    std::string tld;
};

std::string cardinal(const Language& l, std::mt19937& rng) {
    // About one draw in six may start with zeros, such as "007". The others start with 1 to 9, so
    // long plain numbers stay the common case.
    std::string d = pick(rng, 0, 5) == 0 ? digits(rng, pick(rng, 1, l.widest)) : number(rng, pick(rng, 1, l.widest));
    // One "," is a decimal mark.
    if (d[0] != '0' && d.size() > 3 && pick(rng, 0, 1)) {
        const char mark = one_of(rng, l.groupMarks);
        // Four to six digits take just one mark, so "12345" with a comma would become "12,345" and
        // read as a decimal. Such a draw stays ungrouped; from seven digits on there are two
        // marks, as in "1,234,567", and the comma is allowed.
        if (mark != ',' || d.size() > 6) d = grouped(d, mark);
    }
    return (pick(rng, 0, 3) == 0 ? std::string("-") : std::string()) + d;
}

std::string decimal(const Language& l, std::mt19937& rng) {
    std::string s = pick(rng, 0, 4) == 0 ? "-" : "";
    // The whole part may be missing, which gives inputs such as ",5" or "-,25". Otherwise it is a
    // lone zero or a number of up to twelve digits.
    std::string whole = pick(rng, 0, 6) == 0 ? "" : pick(rng, 0, 3) == 0 ? "0" : number(rng, pick(rng, 1, 12));
    if (whole.size() > 3 && pick(rng, 0, 2) == 0) whole = grouped(whole, '.');
    // A point serves as decimal mark only when the whole part has no points from grouping, so one
    // input never uses "." in both roles.
    const bool point = l.pointDecimals && whole.find('.') == std::string::npos && pick(rng, 0, 3) == 0;
    // After a point come at most two digits, because three would look like a group of thousands:
    // "1.234" has the shape of a grouped 1234. After a comma up to six digits are drawn.
    s += whole + (point ? "." : ",") + digits(rng, point ? pick(rng, 1, 2) : pick(rng, 1, 6));
    if (pick(rng, 0, 3) == 0) s += (pick(rng, 0, 1) ? " " : "") + one_of(rng, l.scales);
    return s;
}

std::string money(const Language& l, std::mt19937& rng) {
    std::string amount = pick(rng, 0, 4) == 0 ? "1" : pick(rng, 0, 6) == 0 ? "0" : number(rng, pick(rng, 1, 9));
    if (amount.size() > 3 && pick(rng, 0, 2) == 0) amount = grouped(amount, pick(rng, 0, 1) ? '.' : ' ');
    // Half the draws fall to the default and keep a whole amount. A comma may follow either kind
    // of grouping, as in "1.234,50".
    switch (pick(rng, 0, 3)) {
    case 0: amount += "," + digits(rng, pick(rng, 1, 2)); break;
    case 1:
        // Point decimals are added only to an ungrouped amount. A draw that lands here with
        // "1.234" or "1 234" stays whole rather than becoming "1.234.50".
        if (amount.find_first_of(". ") == std::string::npos) amount += "." + digits(rng, 2);
        break;
    default: break;
    }
    const bool after = pick(rng, 0, 2) == 0;
    const std::string gap = pick(rng, 0, 1) ? " " : "";
    // The gap goes on whichever side the sign is, so the four shapes are "5€", "5 €", "$5" and "$
    // 5".
    return after ? amount + gap + one_of(rng, l.signsAfter) : one_of(rng, l.signsBefore) + gap + amount;
}

std::string measure(const Language& l, std::mt19937& rng) {
    const std::string& unit = one_of(rng, l.units);
    std::string s = pick(rng, 0, 5) == 0 ? "-" : "";
    std::string whole = pick(rng, 0, 3) == 0 ? "1" : number(rng, pick(rng, 1, 12));
    if (whole.size() > 3 && pick(rng, 0, 3) == 0) whole = grouped(whole, '.');
    s += whole;
    if (pick(rng, 0, 3) == 0) s += "," + digits(rng, pick(rng, 1, 3));
    // A unit that is one ASCII letter is always set apart, so "5 m" can come up but "5m" cannot.
    // Longer units and signs come with and without the space. The cast is needed because
    // std::isalpha is undefined for negative char values, which the first byte of a UTF-8 sign can
    // be.
    const bool letter = unit.size() == 1 && std::isalpha(static_cast<unsigned char>(unit[0]));
    return s + (letter || pick(rng, 0, 1) ? " " : "") + unit;
}

// Four layouts are drawn: "030 1234567", "(030) 123-4567", "+49 30 1234567" and "030.123.4567".
// The language is not used; the parameter is there so that the function fits the same table in
// compare as the others.
std::string telephone(const Language&, std::mt19937& rng) {
    std::string s;
    switch (pick(rng, 0, 3)) {
    case 0: s = "0" + digits(rng, pick(rng, 1, 3)) + " " + digits(rng, pick(rng, 6, 8)); break;
    case 1: s = "(0" + digits(rng, 2) + ") " + digits(rng, 3) + "-" + digits(rng, 4); break;
    case 2: s = "+" + number(rng, 2) + " " + digits(rng, 2) + " " + digits(rng, 7); break;
    default: s = digits(rng, 3) + "." + digits(rng, 3) + "." + digits(rng, 4); break;
    }
    // A "+" after the first byte: between digits it joins their groups, beside a mark it is one.
    if (pick(rng, 0, 2) == 0) s.insert(static_cast<std::size_t>(pick(rng, 1, static_cast<int>(s.size()))), "+");
    return s;
}

std::string electronic(const Language& l, std::mt19937& rng) {
    static const std::vector<std::string> kWords = {"anna", "info", "Kontakt", "x9", "ventas", "b_c", "mail-1"};
    // The host has one or two words before the top-level domain, for instance "info.de" or
    // "info.x9.de". Capitals, digits, an underscore and a hyphen come in through the word list.
    const std::string host = one_of(rng, kWords) + (pick(rng, 0, 1) ? "." + one_of(rng, kWords) : "");
    switch (pick(rng, 0, 2)) {
    case 0: return one_of(rng, kWords) + (pick(rng, 0, 2) ? "" : "." + one_of(rng, kWords)) + "@" + host + "." + l.tld;
    case 1: return std::string(pick(rng, 0, 1) ? "https://" : "HTTP://") + "www." + host + "." + l.tld + (pick(rng, 0, 1) ? "/a-b" : "");
    default: return std::string(pick(rng, 0, 1) ? "www." : "WWW.") + host + "." + l.tld;
    }
}

// One separator is drawn and used twice, so "3/5-2024" never comes up. Day and month are drawn
// independently, which lets impossible dates such as 31/02 through; compare follows whatever the
// rules make of them. The separators string must not be empty.
std::string digit_date(std::mt19937& rng, const std::string& separators) {
    const char sep = separators[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(separators.size()) - 1))];
    const auto part = [&](int lo, int hi) {
        const int v = pick(rng, lo, hi);
        // Values below ten are padded half the time, so both "3" and "03" appear.
        return v < 10 && pick(rng, 0, 1) ? two_digits(v) : std::to_string(v);
    };
    // Two draws in three have a four-digit year from 1000 to 9999; the rest have two digits from
    // 00 to 99.
    const std::string year = pick(rng, 0, 2) ? number(rng, 4) : two_digits(pick(rng, 0, 99));
    return part(1, 31) + sep + part(1, 12) + sep + year;
}

// Three digits and a fixed zero: 198 gives "1980s".
std::string decade(std::mt19937& rng) { return number(rng, 3) + "0s"; }

// The order of the rules is part of the expected result. When several rules can read a text, the
// first one decides its words, so moving an entry can change what compare demands of the grammar
// path.
struct Chain {
    std::vector<std::pair<const char*, Rule>> rules;  // in the rule path's order
    // The first rule that reads the text, and its name.
    std::optional<std::pair<std::string, std::string>> read(std::string_view text) const {
        for (const auto& [name, rule] : rules) {
            if (auto spoken = rule(text)) return std::pair{std::string(name), *spoken};
        }
        return std::nullopt;
    }
};

// What the address sanitizer looks for shows on a class's first draws as on its later ones: it
// takes the first draws, and the ordinary build compares them all with the rule path.
constexpr int kDraws = platform::addressSanitized ? 40 : 400;

// Runs every class's generator against the grammar path, with the chain as the reference. The
// names in this table must match those in the chain, since that is how a draw is counted as read
// by its own rule. The order here does not affect which rule reads an input.
void compare(const Language& l, const Chain& chain) {
    const std::pair<const char*, std::function<std::string(const Language&, std::mt19937&)>> classes[] = {
        {"money", money},
        {"measure", measure},
        {"date", [](const Language& lang, std::mt19937& rng) { return lang.date(rng); }},
        {"time", [](const Language& lang, std::mt19937& rng) { return lang.time(rng); }},
        {"electronic", electronic},
        {"telephone", telephone},
        {"ordinal", [](const Language& lang, std::mt19937& rng) { return lang.ordinal(rng); }},
        {"decimal", decimal},
        {"cardinal", cardinal},
    };
    for (const auto& [name, generate] : classes) {
        // Each class starts again from the same fixed seed, so a failure comes back on the next
        // run and a change to one generator leaves the inputs of the others alone. The
        // distribution's algorithm is up to the standard library, so another library may draw
        // other inputs.
        std::mt19937 rng(20261215);
        int own = 0;
        for (int i = 0; i < kDraws; ++i) {
            const std::string input = generate(l, rng);
            const auto read = chain.read(input);
            // An input that no rule reads has no reference words and is skipped. An input read by
            // another class's rule is still compared, but does not count as the class's own.
            if (!read) continue;
            if (read->first == name) ++own;
            EXPECT_EQ(l.normalize(input), read->second) << l.code << " " << name << " (read as " << read->first << "): " << input;
        }
        // Guards against a loop that passes because nearly everything was skipped or read as
        // another class. With 400 draws at least 301 must be read by the class's own rule, with 40
        // draws at least 31.
        EXPECT_GT(own, kDraws * 3 / 4) << l.code << " " << name << ": the generator should mostly make inputs its rule reads";
    }
    // Thousands and signed numbers beside the telephone numbers they resemble.
    for (std::string_view input : {"1 000 000", "1.000.000", "12 345 678", "-1234567", "-1.000.000", "+1 000 000",
                                   "(1) 000 000", "012 345 678", "1-000-000"}) {
        // When no rule reads one of these, the grammar path is expected to return the text
        // unchanged, unlike the generated inputs above, which are skipped in that case.
        const auto read = chain.read(input).value_or(std::pair{std::string("no rule"), std::string(input)});
        EXPECT_EQ(l.normalize(input), read.second) << l.code << " (read as " << read.first << "): " << input;
    }
}

// Takes the written forms from the rule path's own unit table, so a unit added there is drawn here
// without a change to the test.
template <class Units>
std::vector<std::string> unit_symbols(const Units& units) {
    std::vector<std::string> out;
    for (const auto& [written, unit] : units) out.emplace_back(written);
    return out;
}

TEST(EuropeanClasses, GermanGrammarPathEqualsRulePath) {
    using namespace tn::de;
    // The values are positional and must follow the order of Language's fields. German allows no
    // point as decimal mark and no comma between groups. The three empty generators are filled in
    // below.
    Language l{"de", de::normalize, 18, {'.', ' '}, false,
               {"millionen", "million", "tausend", "milliarden"}, {"\u20AC", "$", "\u00A3", "\u00A5"}, {"\u20AC", "EUR"},
               unit_symbols(measure::UNITS), {}, {}, {}, "de"};
    // The inner draw caps half the ordinals at two digits, so short ones such as "3." or "03." are
    // not crowded out by lengths up to nine.
    l.ordinal = [](std::mt19937& rng) { return (pick(rng, 0, 5) == 0 ? "0" : "") + number(rng, pick(rng, 1, pick(rng, 0, 1) ? 2 : 9)) + "."; };
    l.date = [](std::mt19937& rng) {
        static const std::vector<std::string> kMonths = {"mai", "Januar", "DEZEMBER", "maerz", "oktober"};
        // Two of the four values reach the default, so about half the dates are all digits. The
        // others are decades such as "1980s" or forms such as "3. Januar 1987", with or without
        // the year.
        switch (pick(rng, 0, 3)) {
        case 0: return decade(rng);
        case 1: return std::to_string(pick(rng, 1, 31)) + ". " + one_of(rng, kMonths) + (pick(rng, 0, 1) ? " " + number(rng, 4) : "");
        default: return digit_date(rng, "./-");
        }
    };
    l.time = [](std::mt19937& rng) {
        const std::string hour = std::to_string(pick(rng, 0, 23));
        const std::string minute = pick(rng, 0, 1) ? two_digits(pick(rng, 0, 59)) : std::to_string(pick(rng, 0, 59));
        switch (pick(rng, 0, 3)) {
        case 0: return hour + " : " + minute;
        case 1: return hour + (pick(rng, 0, 1) ? " Uhr" : " uhr");
        case 2: return hour + " UHR " + minute;
        default: return hour + ":" + minute;
        }
    };
    // Before "::" only namespaces, types and templates are looked up, so money::parse finds the
    // rule's namespace even though this file has a function called money.
    const Chain chain{{{"money", money::parse}, {"measure", measure::parse}, {"date", date::parse}, {"time", time::parse},
                       {"electronic", electronic::parse}, {"telephone", telephone::parse}, {"ordinal", ordinal::parse},
                       {"decimal", decimal::parse}, {"cardinal", cardinal::parse}}};
    compare(l, chain);
}

// Endings come with and without a point, as in "21o" and "3.er". Half the numbers have at most two
// digits; the rest go up to 15, the widest number set for Spanish.
std::string spanish_ordinal(std::mt19937& rng) {
    static const std::vector<std::string> kEndings = {"o", "a", ".o", ".a", "er", ".er", "os", "as", ".os", ".as"};
    return number(rng, pick(rng, 1, pick(rng, 0, 1) ? 2 : 15)) + one_of(rng, kEndings);
}

TEST(EuropeanClasses, SpanishGrammarPathEqualsRulePath) {
    using namespace tn::es;
    // The comma is among the group marks here, so the guard in cardinal matters, and a lone point
    // may stand for the decimal mark. Date and time are assigned below.
    Language l{"es", es::normalize, 15, {'.', ' ', ','}, true,
               {"millones", "millon", "mil", "mil millones", "billones"}, {"$", "\u20AC", "\u00A3", "\u00A5"}, {"\u20AC", "EUR"},
               unit_symbols(measure::UNITS), spanish_ordinal, {}, {}, "es"};
    l.date = [](std::mt19937& rng) {
        static const std::vector<std::string> kMonths = {"mayo", "Enero", "DICIEMBRE", "septiembre"};
        switch (pick(rng, 0, 3)) {
        case 0: return decade(rng);
        case 1: return std::to_string(pick(rng, 1, 31)) + " de " + one_of(rng, kMonths) + (pick(rng, 0, 1) ? " de " + number(rng, 4) : "");
        default: return digit_date(rng, "/-");
        }
    };
    l.time = [](std::mt19937& rng) {
        const std::string hour = std::to_string(pick(rng, 0, 23));
        // A quarter of the draws are forced to minute zero, which would otherwise come up once in
        // sixty. Full hours thus appear often, as "8:00" and as "8:0".
        const int m = pick(rng, 0, 3) == 0 ? 0 : pick(rng, 0, 59);
        const std::string minute = pick(rng, 0, 1) ? two_digits(m) : std::to_string(m);
        // The spaced form also starts with a space, as in " 8 : 05", so this covers leading white
        // space as well.
        return pick(rng, 0, 2) ? hour + ":" + minute : " " + hour + " : " + minute;
    };
    const Chain chain{{{"money", money::parse}, {"measure", measure::parse}, {"date", date::parse}, {"time", time::parse},
                       {"electronic", electronic::parse}, {"telephone", telephone::parse}, {"ordinal", ordinal::parse},
                       {"decimal", decimal::parse}, {"cardinal", cardinal::parse}}};
    compare(l, chain);
}

std::string french_ordinal(std::mt19937& rng) {
    static const std::vector<std::string> kEndings = {"e", "eme", "ieme", "er", "ere", "re", "nd", "nde"};
    // A quarter of the values are 1 or 2, the numbers that endings such as "er" and "nd" belong
    // to; among lengths up to 18 digits they would be rare. The ending is drawn separately, so
    // pairs such as "2er" are tried too.
    const std::string value = pick(rng, 0, 3) == 0 ? std::to_string(pick(rng, 1, 2)) : number(rng, pick(rng, 1, pick(rng, 0, 1) ? 3 : 18));
    return value + one_of(rng, kEndings);
}

TEST(EuropeanClasses, FrenchGrammarPathEqualsRulePath) {
    using namespace tn::fr;
    Language l{"fr", fr::normalize, 18, {'.', ' ', ','}, true,
               {"millions", "million", "mille", "milliards", "billion"}, {"$", "\u20AC", "\u00A3", "\u00A5"}, {"\u20AC", "EUR"},
               unit_symbols(measure::UNITS), french_ordinal, {}, {}, "fr"};
    l.date = [](std::mt19937& rng) {
        static const std::vector<std::string> kMonths = {"mai", "Janvier", "DECEMBRE", "aout", "mars"};
        switch (pick(rng, 0, 3)) {
        case 0: return decade(rng);
        case 1: {
            // The day with or without an ordinal ending, which the date reads as the day.
            static const std::vector<std::string> kEndings = {"", "", "er", "ere", "e", "eme", "E", "Eme"};
            const int day = pick(rng, 1, 31);
            // A zero is put only before days below ten, in about a quarter of them. Results
            // include "03 mai", "1er mars" and "21E aout".
            const std::string written = (day < 10 && pick(rng, 0, 3) == 0 ? "0" : "") + std::to_string(day) + one_of(rng, kEndings);
            return written + " " + one_of(rng, kMonths) + (pick(rng, 0, 1) ? " " + number(rng, 4) : "");
        }
        default: return digit_date(rng, "/-");
        }
    };
    l.time = [](std::mt19937& rng) {
        const std::string hour = std::to_string(pick(rng, 0, 23));
        const std::string minute = pick(rng, 0, 1) ? two_digits(pick(rng, 0, 59)) : std::to_string(pick(rng, 0, 59));
        // The shapes are "14h30", "14h" or "14H", "14 : 30" and "14H 30". Minutes below ten come
        // with or without their zero, so "14h5" is tried as well.
        switch (pick(rng, 0, 3)) {
        case 0: return hour + "h" + minute;
        case 1: return hour + (pick(rng, 0, 1) ? "h" : "H");
        case 2: return hour + " : " + minute;
        default: return hour + "H " + minute;
        }
    };
    const Chain chain{{{"money", money::parse}, {"measure", measure::parse}, {"date", date::parse}, {"time", time::parse},
                       {"electronic", electronic::parse}, {"telephone", telephone::parse}, {"ordinal", ordinal::parse},
                       {"decimal", decimal::parse}, {"cardinal", cardinal::parse}}};
    compare(l, chain);
}

// A sentence with several classes is spoken token by token as the rules speak each.
TEST(EuropeanClasses, SentencesSpeakEachClassAsItsRule) {
    // The expected words are taken from the rules when the table is built. Calling value() on a
    // text its rule does not read throws, so a wrong piece fails the test instead of being
    // compared as empty.
    const struct {
        std::function<std::string(std::string_view)> normalize;
        const char* text;
        std::vector<std::pair<std::string, std::optional<std::string>>> pieces;  // a rule's words, or the text as it stands
    } cases[] = {
        {de::normalize, "Am 03.05.2024 um 8:15 kostet es 2,50 \u20AC.",
         {{"", tn::de::date::parse("Am 03.05.2024").value()}, {"um", std::nullopt}, {"", tn::de::time::parse("8:15").value()},
          {"kostet es", std::nullopt}, {"", tn::de::money::parse("2,50 \u20AC").value()}}},
        {es::normalize, "mi correo es ana@casa.com y pago $12,50",
         {{"mi correo es", std::nullopt}, {"", tn::es::electronic::parse("ana@casa.com").value()}, {"y pago", std::nullopt},
          {"", tn::es::money::parse("$12,50").value()}}},
        {fr::normalize, "Le 21e jour, 5 km a 14h30",
         {{"Le", std::nullopt}, {"", tn::fr::ordinal::parse("21e").value()}, {"jour,", std::nullopt}, {"", tn::fr::measure::parse("5 km").value()},
          {"a", std::nullopt}, {"", tn::fr::time::parse("14h30").value()}}},
    };
    for (const auto& c : cases) {
        std::string want;
        // Pieces are joined by single spaces. One without spoken words contributes its text as it
        // stands, so "um" is expected back as "um" between the words of the date and those of the
        // time.
        for (const auto& [text, spoken] : c.pieces) {
            if (!want.empty()) want += ' ';
            want += spoken ? *spoken : text;
        }
        // The closing full stop belongs to no piece, so it is added here directly after the last
        // word.
        if (std::string(c.text).back() == '.') want += '.';
        EXPECT_EQ(c.normalize(c.text), want) << c.text;
    }
}

// Control characters are words of their own, kept as written: glued to digits they make the digits
// a plain word too, and standing apart they leave the number between them spoken.
TEST(EuropeanClasses, ControlCharactersAroundDigitsStayAsWritten) {
    const struct {
        std::function<std::string(std::string_view)> normalize;
        std::string seven;  // the cardinal's words for 7
    } languages[] = {{de::normalize, tn::de::cardinal::parse("7").value()},
                     {es::normalize, tn::es::cardinal::parse("7").value()},
                     {fr::normalize, tn::fr::cardinal::parse("7").value()}};
    for (const auto& l : languages) {
        // The literals are split because a hex escape takes every hex digit that follows: "\x015"
        // would be one character, not a control character and a 5.
        for (const std::string glued : {"\x01" "5\x03", "\x02" "12\x03", "5\x01", "\x01\x03", "\x03" "1\x02"}) {
            EXPECT_EQ(l.normalize(glued), glued);
        }
        EXPECT_EQ(l.normalize("\x03 7 \x01"), "\x03 " + l.seven + " \x01");
        EXPECT_EQ(l.normalize("\x01 7 \x03"), "\x01 " + l.seven + " \x03");
    }
}

}  // namespace
}  // namespace lexwright::fst::european
