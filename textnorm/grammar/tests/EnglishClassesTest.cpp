// The English classes of the grammar path speak exactly as the rule path does, on generated inputs.
#include "TestGrammars.h"
#include "platform/core/Sanitizers.h"
#include "textnorm/grammar/Driver.h"
#include "textnorm/text/testing/HostileInput.h"
#include "textnorm/tn/en/Cardinal.h"
#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/en/Decimal.h"
#include "textnorm/tn/en/Electronic.h"
#include "textnorm/tn/en/Fraction.h"
#include "textnorm/tn/en/Math.h"
#include "textnorm/tn/en/Measure.h"
#include "textnorm/tn/en/Money.h"
#include "textnorm/tn/en/Ordinal.h"
#include "textnorm/tn/en/Range.h"
#include "textnorm/tn/en/Roman.h"
#include "textnorm/tn/en/Telephone.h"
#include "textnorm/tn/en/Time.h"
#include "textnorm/tn/en/Whitelist.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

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

// Also a scale word before the unit ("5 Million km"), dimensions before an area ("10x20 m2") and a
// decimal with a word after it ("1.5-inch", "2.5x").
std::string measure(std::mt19937& rng) {
    const auto& [unit, info] = tn::en::measure::UNITS[static_cast<std::size_t>(pick(rng, 0, tn::en::measure::UNITS.size() - 1))];
    std::string s = pick(rng, 0, 4) == 0 ? "-" : "";
    std::string whole = pick(rng, 0, 3) == 0 ? "1" : digits(rng, pick(rng, 1, 12));
    if (pick(rng, 0, 3) == 0) whole = grouped(whole);
    switch (pick(rng, 0, 5)) {
    case 0: {
        static const char* const kScales[] = {" million ", " Million  ", " THOUSAND ", " billion ", " trillion "};
        return whole.append(kScales[pick(rng, 0, 4)]).append(unit);
    }
    case 1: {
        const auto& area = tn::en::measure::AREA_VOLUME_UNITS[static_cast<std::size_t>(pick(rng, 0, tn::en::measure::AREA_VOLUME_UNITS.size() - 1))];
        return digits(rng, pick(rng, 1, 4)).append(pick(rng, 0, 1) ? "x" : "X").append(digits(rng, pick(rng, 1, 4))).append(" ").append(area.first);
    }
    case 2: {
        static const char* const kWords[] = {"-inch", "-Foot", "-x", "x", "X"};
        return whole.append(".").append(digits(rng, pick(rng, 1, 3))).append(kWords[pick(rng, 0, 4)]);
    }
    default: break;
    }
    s.append(whole);
    if (pick(rng, 0, 2) == 0) s.append(".").append(digits(rng, pick(rng, 1, 4)));
    const bool letter = unit.size() == 1 && std::isalpha(static_cast<unsigned char>(unit[0]));
    return s.append(letter || pick(rng, 0, 1) ? " " : "").append(unit);
}

template <class T>
const T& one_of(std::mt19937& rng, const std::vector<T>& items) {
    return items[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(items.size()) - 1))];
}

// Labels with digits, marks that are spoken and marks that are not, words of the split list and
// brand words in any case; last labels from the lists and outside them.
std::string address(std::mt19937& rng) {
    static const std::vector<std::string> kWords = {"anna", "info", "Kontakt", "x9", "b_c", "mail-1", "first", "viduzadeveloper",
                                                    "ZIZEhelp", "drive", "example", "programpro", "early~access", "a+b", "q&a",
                                                    "web!site", "Www", "voz", "cv2", "hi=there"};
    static const std::vector<std::string> kLast = {"com", "org", "io", "de", "uk", "xyz", "net", "jpg", "Com", "DE", "info", "ab"};
    static const std::vector<std::string> kPaths = {"/index.html", "/docs", "/x.php", "/a-b/c_d", "/photo.JPG",
                                                    "/file:v2", "/!html", "/viduzadeveloper", "/a.b.c"};
    const auto host = [&] {
        std::string h = one_of(rng, kWords);
        if (pick(rng, 0, 2) == 0) h += "." + one_of(rng, kWords);
        return h + "." + one_of(rng, kLast);
    };
    const std::string path = pick(rng, 0, 1) ? one_of(rng, kPaths) : "";
    switch (pick(rng, 0, 6)) {
    case 0:
    case 1: return one_of(rng, kWords) + (pick(rng, 0, 2) ? "" : "." + one_of(rng, kWords)) + "@" + host();
    case 2: {
        static const std::vector<std::string> kSchemes = {"https://", "http://", "HTTP://", "ftp://", "file:/", "https:"};
        return one_of(rng, kSchemes) + (pick(rng, 0, 1) ? "www." : "") + host() + path;
    }
    case 3: return (pick(rng, 0, 1) ? "www." : "WWW.") + host() + path;
    case 4: return host() + path;
    case 5: return std::to_string(pick(rng, 0, 999)) + "." + std::to_string(pick(rng, 0, 255)) + "." +
                   std::to_string(pick(rng, 0, 99)) + "." + std::to_string(pick(rng, 0, 9));
    default: {
        static const std::vector<std::string> kPieces = {"yes", "no", "TCP", "IP", "Either", "or", "and", "input", "Output"};
        std::string s = one_of(rng, kPieces);
        for (int i = pick(rng, 1, 2); i > 0; --i) s += "/" + one_of(rng, kPieces);
        return s;
    }
    }
}

std::string telephone(std::mt19937& rng) {
    static const std::vector<std::string> kWords = {"CALL", "NOW", "FLOWERS", "HELP", "A"};
    switch (pick(rng, 0, 6)) {
    case 0: return "(" + digits(rng, 3) + ") " + digits(rng, 3) + "-" + digits(rng, 4);
    case 1: return digits(rng, 3) + "-" + digits(rng, 3) + "-" + digits(rng, 4);
    case 2: return "+" + std::to_string(pick(rng, 1, 99)) + (pick(rng, 0, 1) ? " " : "") + digits(rng, 2) + " " + digits(rng, 4) + " " + digits(rng, 4);
    case 3: return digits(rng, 3) + "." + digits(rng, 3) + "." + digits(rng, 4);
    case 4: return "+1 (" + digits(rng, 3) + ") " + digits(rng, 3) + "-" + digits(rng, 4);
    case 5: return digits(rng, pick(rng, 2, 5)) + " " + digits(rng, pick(rng, 3, 6)) + " " + digits(rng, pick(rng, 2, 4));
    default: {
        std::string s = std::to_string(pick(rng, 1, 9)) + "-" + digits(rng, 3) + "-" + one_of(rng, kWords);
        if (pick(rng, 0, 1)) s += "-" + (pick(rng, 0, 1) ? one_of(rng, kWords) : digits(rng, pick(rng, 1, 4)));
        return s;
    }
    }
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
        // A four-digit number the date rule reads as a year ("1958") is a year on both paths, and a
        // bare run of ten digits or more a telephone number or a code.
        {"cardinal", cardinal, [](std::string_view t) {
             if (auto year = tn::en::date::parse(t)) return year;
             if (auto code = tn::en::telephone::parse(t)) return code;
             return tn::en::cardinal::parse(t);
         }},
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

// The rules the rule path tries on a whole English token, in its order.
const std::vector<std::pair<const char*, Rule>>& english_chain() {
    using namespace tn::en;
    static const std::vector<std::pair<const char*, Rule>> chain = {
        {"whitelist", whitelist::parse}, {"math", math::parse}, {"roman", roman::parse}, {"money", money::parse},
        {"measure", measure::parse}, {"date", date::parse}, {"time", time::parse}, {"fraction", fraction::parse},
        {"electronic", electronic::parse}, {"range", range::parse}, {"telephone", telephone::parse},
        {"ordinal", ordinal::parse}, {"decimal", decimal::parse}, {"cardinal", cardinal::parse}};
    return chain;
}

std::optional<std::string> first_answer(std::string_view text, std::string* by = nullptr) {
    for (const auto& [name, rule] : english_chain()) {
        if (auto spoken = rule(text)) {
            if (by) *by = name;
            return spoken;
        }
    }
    return std::nullopt;
}

// Numbers and one-letter names joined by operators with an "=" ("x = -5", "2*3=6").
std::string arithmetic(std::mt19937& rng) {
    static const char* const kOperators[] = {"+", "-", "*", "/", "="};
    static const char* const kLetters[] = {"x", "y", "a", "Z"};
    const auto gap = [&] { return pick(rng, 0, 2) == 0 ? " " : ""; };
    const auto operand = [&] { return pick(rng, 0, 2) == 0 ? std::string(kLetters[pick(rng, 0, 3)]) : digits(rng, pick(rng, 1, 7)); };
    std::string s = pick(rng, 0, 4) == 0 ? "-" : "";
    s += operand();
    const int equals = pick(rng, 0, 2);
    for (int i = 0; i < 3; ++i) {
        s.append(gap()).append(i == equals ? "=" : kOperators[pick(rng, 0, 4)]).append(pick(rng, 0, 5) == 0 ? "-" : "").append(gap());
        if (i == 2 && pick(rng, 0, 5) == 0) break;  // an operator at the end ("a=")
        s += operand();
    }
    return s;
}

// Draws inputs and compares each the rule chain reads with the grammar path's reading; most draws
// must be read.
void expect_draws_read_as_the_chain_reads_them(const Generator& generate, unsigned seed) {
    std::mt19937 rng(seed);
    int compared = 0;
    for (int i = 0; i < kDraws; ++i) {
        const std::string input = generate(rng);
        const auto spoken = first_answer(input);
        if (!spoken) continue;
        ++compared;
        EXPECT_EQ(en::normalize(input), *spoken) << input;
    }
    EXPECT_GT(compared, kDraws * 3 / 4) << "the generator should mostly make inputs the rules read";
}

TEST(EnglishClasses, ArithmeticEqualsTheRulePath) {
    expect_draws_read_as_the_chain_reads_them(arithmetic, 20261217);
    // A mark before an "=" stays a mark, and so does a word longer than a letter before it.
    for (std::string_view input : {"a <= b", "x<=5", "page?id=5"}) EXPECT_NE(en::normalize(input).find('='), std::string::npos) << input;
}

// Two numbers joined by "+" or "x", and clock times with blanks around the colon, blanks or none
// on either side: each is spoken as the first rule of the chain that reads it speaks it.
std::string joined_pair(std::mt19937& rng) {
    static const char* const kGaps[] = {"", "", " ", "  "};
    const auto gap = [&] { return kGaps[pick(rng, 0, 3)]; };
    if (pick(rng, 0, 2) == 0) {
        const int hour = pick(rng, 0, 23);
        std::string s = pick(rng, 0, 2) == 0 ? two_digits(hour) : std::to_string(hour);
        s.append(gap()).append(":").append(gap()).append(two_digits(pick(rng, 0, 59)));
        if (pick(rng, 0, 2) == 0) s.append(gap()).append(":").append(gap()).append(two_digits(pick(rng, 0, 59)));
        static const char* const kAfter[] = {"", "", " am", "PM", " p.m.", " am EST", " utc"};
        return s.append(kAfter[pick(rng, 0, 6)]);
    }
    return cardinal(rng).append(gap()).append(pick(rng, 0, 1) ? "+" : "x").append(gap()).append(cardinal(rng));
}

TEST(EnglishClasses, NumbersJoinedByPlusOrTimesAndSpacedClocksEqualTheRulePath) {
    expect_draws_read_as_the_chain_reads_them(joined_pair, 20261218);
    // The edges: an "=" makes arithmetic of the pair; an "x" with a number on one side only, a capital "X" or a
    // decimal side is no pair; a telephone number, a date, a range and dimensions keep their reading.
    for (std::string_view input : {"1+1=2", "x4", "4x", "2x", "2X4", "1.5x2", "555+123-4567", "2024-01-05", "1990-1995",
                                   "5-10 km", "10x20 m2", "2.5x", "0x1F", "10:30 am", "1 : 01 : 15"}) {
        std::string by = "no rule";
        const auto spoken = first_answer(input, &by);
        EXPECT_EQ(en::normalize(input), spoken.value_or(std::string(input))) << by << ": " << input;
    }
    // A run of joined numbers is read on, as the sentence mode reads it; the rule leaves the whole
    // token as written.
    const auto words = [](std::string_view n) { return tn::en::cardinal::parse(n).value(); };
    EXPECT_EQ(en::normalize("1+2+3"), words("1") + " plus " + words("2") + " plus " + words("3"));
    EXPECT_EQ(en::normalize("2x4 x 12345"), words("2") + " by " + words("4") + " by " + words("12345"));
    EXPECT_EQ(en::normalize("buy 2x4 boards"), "buy " + words("2") + " by " + words("4") + " boards");
}

// Addresses and telephone numbers share their marks with other classes: each input is spoken as the
// first rule of the rule path's chain that reads it speaks it.
TEST(EnglishClasses, AddressesAndTelephoneNumbersEqualTheRulePath) {
    const std::pair<const char*, Generator> cases[] = {{"electronic", address}, {"telephone", telephone}};
    for (const auto& [name, generate] : cases) {
        std::mt19937 rng(20261216);
        int own = 0;
        for (int i = 0; i < kDraws; ++i) {
            const std::string input = generate(rng);
            std::string by;
            const auto spoken = first_answer(input, &by);
            if (!spoken) continue;
            if (by == name) ++own;
            EXPECT_EQ(en::normalize(input), *spoken) << name << " (read by " << by << "): " << input;
        }
        EXPECT_GT(own, kDraws * 3 / 4) << name << ": the generator should mostly make inputs its rule reads";
    }
    // A sign makes a number; the English cardinal groups thousands with ",", so blanks still make
    // telephone groups. A "+" after the first byte is passed over, inside a group or among marks.
    for (std::string_view input : {"-1234567", "1 000 000", "1.000.000", "+1 000 000", "555+123-4567", "+1 555+123 4567",
                                   "555 +123 4567", "555+ 123-4567", "(555)+123-4567"}) {
        std::string by = "no rule";
        const auto spoken = first_answer(input, &by);
        EXPECT_EQ(en::normalize(input), spoken.value_or(std::string(input))) << by << ": " << input;
    }
}

// Inside running text an address or number is one token; the mark after it stays the sentence's.
TEST(EnglishClasses, AddressesAndNumbersInSentences) {
    const char* tokens[] = {"Mail", "first.last@example.co.uk,", "call", "(555) 123-4567", "or", "+44 20 7946 0958,",
                            "see", "https://www.viduza.com/index.html", "and", "1-800-CALL-NOW", "at", "3:30 pm!"};
    std::string text, want;
    for (std::string token : tokens) {
        std::string mark;
        if (token.back() == ',' || token.back() == '!') {
            mark = token.back();
            token.pop_back();
        }
        const std::string spoken = first_answer(token).value_or(token);
        text += (text.empty() ? "" : " ") + token + mark;
        want += (want.empty() ? "" : " ") + spoken + mark;
    }
    EXPECT_EQ(en::normalize(text), want);
}

// A number is read whole or not at all: digits glued to letters stay as written, and so does the
// rest of their number after a "." or ","; a number standing on its own is still read, a mark after
// it kept.
TEST(EnglishClasses, NumbersGluedToLettersStayAsWritten) {
    const std::string decimal = tn::en::decimal::parse("12.34").value();
    const struct {
        std::string in, want;
    } cases[] = {
        {"x12.34", "x12.34"},
        {"12.34y", "12.34y"},
        // An "x" after a decimal is the measure rule's multiplier.
        {"12.34x", tn::en::measure::parse("12.34x").value()},
        {"Gate B12,5 opens", "Gate B12,5 opens"},
        {"pay x12.34 now", "pay x12.34 now"},
        {"x 12.34", "x " + decimal},
        {"(12.34)", "(" + decimal + ")"},
        {"It was 12.34.", "It was " + decimal + "."},
    };
    for (const auto& c : cases) EXPECT_EQ(en::normalize(c.in), c.want) << c.in;
}

// Letters after a capitalised word stay as written unless they are a numeral of a reign ("DC" is no
// numeral, "VIII" is); after a keyword of the roman rule they are read as its number.
TEST(EnglishClasses, RomanNumeralsAfterAKeywordOrAName) {
    const struct {
        std::string in, want;
    } cases[] = {
        {"Washington DC is far", "Washington DC is far"},
        {"Henry V and HENRY VIII", "Henry V and HENRY VIII"},
        {"Henry VIII ruled", tn::en::roman::parse("Henry VIII").value() + " ruled"},
        {"Stage XIV", tn::en::roman::parse("Stage XIV").value()},
        {"Chapter IV", tn::en::roman::parse("Chapter IV").value()},
        {"see section ix now", "see " + tn::en::roman::parse("section ix").value() + " now"},
    };
    for (const auto& c : cases) EXPECT_EQ(en::normalize(c.in), c.want) << c.in;
}

// White space other than a blank after a mark stands for a blank too: the full stop is not glued
// to the next word.
TEST(EnglishClasses, AMarkBeforeALineBreakKeepsTheBlankAfterIt) {
    const std::string eight = tn::en::cardinal::parse("8").value();
    const struct {
        std::string in, want;
    } cases[] = {
        {"It is 8.\nSee you", "It is " + eight + ". See you"},
        {"It is 8.\tSee", "It is " + eight + ". See"},
        {"It is 8.See", "It is " + eight + ".See"},
        {"Yes,\r\nno", "Yes, no"},
    };
    for (const auto& c : cases) EXPECT_EQ(en::normalize(c.in), c.want) << c.in;
}

// Random and hostile text, and mutations of every class's shapes: each call returns, and no answer
// is longer than the longest spelling of its input (a mark spoken as "underscore").
TEST(EnglishClasses, HostileTextReturnsBoundedAnswers) {
    const std::vector<std::string> samples = {
        "1,234", "-12", "22nd", "3.14", "1.5 million", "9:05 a.m.", "12:00 PM EST", "$1,234.56", "$2.5m", "12/25/2024",
        "2024-01-15", "-2.5 kg", "50%", "first.last@example.co.uk", "https://www.example.com/index.html", "ftp://files.de",
        "www.viduza.com", "my-site_2.org/a:b", "192.168.0.1", "yes/no", "(555) 123-4567", "+44 20 7946 0958",
        "1-800-CALL-NOW", "a_b~c&d@e+f.xyz/_~&"};
    lexwright::testing::HostileInputGenerator generator(0x67e1, samples);
    std::size_t changed = 0;
    // Inputs run to the grammar path's longest text: a small count, whatever the time.
    lexwright::testing::feed_hostile_inputs(generator, std::chrono::milliseconds(0), [&](const std::string& input) {
        const std::string out = en::normalize(input);
        EXPECT_LE(out.size(), 16 * input.size() + 64) << input;
        if (out != input) ++changed;
    }, 64);
    EXPECT_GT(changed, 0u);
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
