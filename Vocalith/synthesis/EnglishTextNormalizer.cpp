/*
 * Turns written English into words that can be spoken: Roman list numerals, clock times, decades,
 * decimals, ordinals, years and plain numbers. normalize runs the Roman numeral pass first and
 * offers the result to lexwrightWrittenToSpoken. If that returns nothing or changes nothing, the
 * regex rules take over. They go from the most specific pattern to the most general, each working
 * on the output of the one before, and a callback declines a match by returning no text.
 */
#include "Vocalith/synthesis/EnglishTextNormalizer.h"

#include <cstdint>
#include <optional>

#include "Vocalith/synthesis/LexwrightSeam.h"
#include "Vocalith/synthesis/SayAsInterpreter.h"
#include "Vocalith/synthesis/UnicodeText.h"

namespace vocalith::EnglishTextNormalizer {

using namespace vocalith::synthesis;
using OptText = std::optional<icu::UnicodeString>;

namespace {

// Accepts "(iv)" and "(IV)" but not the mixed "(Iv)", and nothing right after a letter, so "f(x)"
// is left alone. Seven letters are enough for the longest numeral below 40, XXXVIII. Like the
// patterns below, it is built once, on first use.
const Pattern& parenthesisedRoman() {
    static const Pattern p("(?<!\\p{L})\\(([ivx]{1,7}|[IVX]{1,7})\\)(?![\\p{L}0-9])");
    return p;
}
// Matches "ii)" or "ii. " at the start of a line or after punctuation and a space. The lead-in and
// the closing mark are captured so that romanPass can put them back.
const Pattern& listedRoman() {
    static const Pattern p("(^[ \\t]*|[;:,.]\\s)([ivx]{1,7}|[IVX]{1,7})(\\)(?![\\p{L}0-9])|\\.(?=\\s))", UREGEX_MULTILINE);
    return p;
}
// Every part is optional, so this also matches empty text; romanValue rejects that as zero.
const Pattern& romanCheck() {
    static const Pattern p("^(X{0,3})(IX|IV|V?I{0,3})$");
    return p;
}
// Hours run from 1 to 12. In "13:05 pm" the lookbehind also stops a match from starting at the 3.
const Pattern& clockTime() {
    static const Pattern p(
        "(?<![A-Za-z0-9.,:])(1[0-2]|[1-9]):([0-5][0-9])\\s*([AaPp])(?:\\.[Mm]\\.?|[Mm])(?![A-Za-z])");
    return p;
}
const Pattern& decade() {
    static const Pattern p("(?<![A-Za-z0-9.,:])'?([0-9]{4}|[0-9]{2})s(?![A-Za-z0-9])");
    return p;
}
// The last lookahead refuses chains such as "1.2.3", yet a full stop after the number is allowed.
const Pattern& decimal() {
    static const Pattern p("(?<![A-Za-z0-9.,:])([0-9]+)\\.([0-9]+)(?![A-Za-z0-9])(?![.,:][0-9])");
    return p;
}
const Pattern& ordinal() {
    static const Pattern p("(?<![A-Za-z0-9.,:])([0-9]+)(st|nd|rd|th)(?![A-Za-z])");
    return p;
}
const Pattern& leadingZero() {
    static const Pattern p("(?<![A-Za-z0-9.,:])(0[0-9]+)(?![A-Za-z0-9])(?![.,:][0-9])");
    return p;
}
const Pattern& fourDigitYear() {
    static const Pattern p("(?<![A-Za-z0-9.,:])([0-9]{4})(?![A-Za-z0-9])(?![.,:][0-9])");
    return p;
}
const Pattern& number() {
    static const Pattern p("(?<![A-Za-z0-9.,:])([0-9]+)(?![A-Za-z0-9])(?![.,:][0-9])");
    return p;
}

// Say-as words with hyphens as spaces, refused when a numeric character is left in them (the
// formatter writes grouped digits from 10^18 on).
OptText checkedWords(const std::string& words) {
    // Steps by code point, so a character stored as a surrogate pair is tested whole.
    auto u = fromUtf8(words);
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        if (isNumeric(u.char32At(i))) return std::nullopt;
    u.findAndReplace(u"-", u" ");
    return u;
}

OptText sayAs(const icu::UnicodeString& content, const char* kind) {
    return checkedWords(SayAsInterpreter::interpret(toUtf8(content), kind));
}

// The value of a numeral that passes the check: 1 to 39; none otherwise.
std::optional<int> romanValue(const icu::UnicodeString& numeral) {
    // The root locale keeps "i" from turning into a dotted capital under Turkish rules, which the
    // check would not match.
    icu::UnicodeString upper(numeral);
    upper.toUpper(icu::Locale::getRoot());
    const auto m = findFirst(romanCheck(), upper);
    if (!m) return std::nullopt;
    static const char* units[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
    const auto tens = m->group(upper, 1).length();
    const auto unitText = m->groupUtf8(upper, 2);
    int unit = -1;
    for (int i = 0; i < 10; ++i)
        if (unitText == units[i]) unit = i;
    if (unit < 0) return std::nullopt;
    // XXIV has two X and the unit IV, so 10 * 2 + 4 = 24.
    const int value = 10 * tens + unit;
    if (value < 1) return std::nullopt;
    return value;
}

// Decides whether a numeral is really a list marker. Two or more valid numerals in the text vouch
// for one another. A lone one must be lowercase and either "i" or at least two letters that are
// not all x: "iv" passes, while "v", "xx" and "IV" do not.
OptText romanWords(const icu::UnicodeString& numeral, std::size_t validCount) {
    bool allowed = validCount > 1;
    if (!allowed) {
        bool lower = true, someNotX = false;
        for (std::int32_t i = 0; i < numeral.length(); ++i) {
            const auto c = numeral.charAt(i);
            lower = lower && c >= 'a' && c <= 'z';
            someNotX = someNotX || c != 'x';
        }
        allowed = lower && (numeral == icu::UnicodeString(u"i") || (numeral.length() >= 2 && someNotX));
    }
    if (!allowed) return std::nullopt;
    const auto value = romanValue(numeral);
    if (!value) return std::nullopt;
    return checkedWords(SayAsInterpreter::interpret(std::to_string(*value), "cardinal"));
}

icu::UnicodeString romanPass(const icu::UnicodeString& text) {
    // Counted over both patterns before anything is replaced, since the first replacement removes
    // numerals the second would otherwise miss.
    std::size_t valid = 0;
    for (const auto& m : findAll(parenthesisedRoman(), text)) valid += romanValue(m.group(text, 1)).has_value();
    for (const auto& m : findAll(listedRoman(), text)) valid += romanValue(m.group(text, 2)).has_value();
    if (valid == 0) return text;
    auto out = replaceMatches(parenthesisedRoman(), text, [&](const icu::UnicodeString& t, const Match& m) -> OptText {
        auto words = romanWords(m.group(t, 1), valid);
        if (!words) return std::nullopt;
        return icu::UnicodeString(u"(") + *words + u")";
    });
    return replaceMatches(listedRoman(), out, [&](const icu::UnicodeString& t, const Match& m) -> OptText {
        auto words = romanWords(m.group(t, 2), valid);
        if (!words) return std::nullopt;
        return m.group(t, 1) + *words + m.group(t, 3);
    });
}

// The order matters: a time or decimal must be taken before its digits are seen as numbers, and a
// year before the cardinal rule. Words from checkedWords hold no digits, so later rules pass over
// them.
icu::UnicodeString rules(icu::UnicodeString text) {
    text = replaceMatches(clockTime(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        auto words = sayAs(m.group(t, 1) + u":" + m.group(t, 2), "time");
        if (!words) return std::nullopt;
        auto letter = m.group(t, 3);
        letter.toLower(icu::Locale::getRoot());
        return *words + (letter == icu::UnicodeString(u"p") ? u" p m" : u" a m");
    });
    text = replaceMatches(decade(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        const auto digits = m.group(t, 1);
        const auto value = parseInteger(digits);
        // Lets through round decades such as "1990s" and "90s"; "1995s" and "00s" are declined.
        if (digits.charAt(digits.length() - 1) != u'0' || !value || *value == 0) return std::nullopt;
        auto words = sayAs(digits, digits.length() == 4 ? "year" : "cardinal");
        if (!words || words->isEmpty()) return std::nullopt;
        // A final y becomes "ies", so "ninety" turns into "nineties".
        if (words->endsWith(u"y")) {
            words->truncate(words->length() - 1);
            return words->append(u"ies");
        }
        return words->append(u"s");
    });
    text = replaceMatches(decimal(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        auto whole = sayAs(m.group(t, 1), "cardinal");
        auto fraction = sayAs(m.group(t, 2), "digits");
        if (!whole || !fraction) return std::nullopt;
        return *whole + u" point " + *fraction;
    });
    text = replaceMatches(ordinal(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        const auto n = parseInteger(m.group(t, 1));
        if (!n) return std::nullopt;
        const auto last = *n % 10, lastTwo = *n % 100;
        const char16_t* expected = u"th";
        // 11, 12 and 13 keep "th" despite their last digit: 112 takes "th" but 122 takes "nd". A
        // wrong suffix, as in "2th", is declined.
        if (lastTwo < 11 || lastTwo > 13) {
            if (last == 1) expected = u"st";
            if (last == 2) expected = u"nd";
            if (last == 3) expected = u"rd";
        }
        auto suffix = m.group(t, 2);
        suffix.toLower(icu::Locale::getRoot());
        if (suffix != icu::UnicodeString(expected)) return std::nullopt;
        return sayAs(m.group(t, 1), "ordinal");
    });
    // Comes before the year and cardinal rules, so "007" is read digit by digit.
    text = replaceMatches(leadingZero(), text,
                          [](const icu::UnicodeString& t, const Match& m) { return sayAs(m.group(t, 1), "digits"); });
    text = replaceMatches(fourDigitYear(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        const auto n = parseInteger(m.group(t, 1));
        // 2100 and above are left for the cardinal rule.
        if (!n || *n < 1000 || *n > 2099) return std::nullopt;
        return sayAs(m.group(t, 1), "year");
    });
    return replaceMatches(number(), text,
                          [](const icu::UnicodeString& t, const Match& m) { return sayAs(m.group(t, 1), "cardinal"); });
}

}  // namespace

std::string normalize(std::string_view input) {
    const auto text = romanPass(fromUtf8(input));
    const auto utf8 = toUtf8(text);
    // Unchanged text counts as no result, so the rules below still get their turn.
    if (auto spoken = lexwrightWrittenToSpoken(utf8, "en"); spoken && *spoken != utf8) return *spoken;
    return toUtf8(rules(text));
}

// The transparent comparator allows lookups by string_view without building a string.
const std::set<std::string, std::less<>>& specialAcronymSet() {
    static const std::set<std::string, std::less<>> set{"AI", "US"};
    return set;
}

}  // namespace vocalith::EnglishTextNormalizer
