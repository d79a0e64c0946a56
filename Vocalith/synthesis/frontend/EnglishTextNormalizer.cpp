/*
 * Turns written English into words that can be spoken. Roman numerals and symbols are rewritten
 * first, then the text goes to Lexwright; when that gives no answer or an unchanged one, the regex
 * rules here read the numbers instead. Both roads end in the same pass over digits still stuck
 * inside words. Each rule is a pattern plus a callback, and a callback that returns no value
 * leaves its match as written. The patterns are function-local statics, built on first use and
 * shared by all calls.
 */
#include "Vocalith/synthesis/frontend/EnglishTextNormalizer.h"

#include <unicode/normalizer2.h>

#include <cstdint>
#include <optional>

#include "Vocalith/synthesis/frontend/LexwrightSeam.h"
#include "Vocalith/synthesis/frontend/SayAsInterpreter.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith::EnglishTextNormalizer {

using namespace vocalith::synthesis;
using OptText = std::optional<icu::UnicodeString>;

namespace {

// One to seven letters of a single case, so "(iv)" matches and "(Iv)" does not. The lookbehind
// refuses a bracket that directly follows a letter, as in "f(x)".
const Pattern& parenthesisedRoman() {
    static const Pattern p("(?<!\\p{L})\\(([ivx]{1,7}|[IVX]{1,7})\\)(?![\\p{L}0-9])");
    return p;
}
// A numeral that opens a line or follows punctuation and a blank, closed by a bracket or by a full
// stop with whitespace after it. Groups 1 and 3 hold the surroundings so that the replacement can
// put them back.
const Pattern& listedRoman() {
    static const Pattern p("(^[ \\t]*|[;:,.]\\s)([ivx]{1,7}|[IVX]{1,7})(\\)(?![\\p{L}0-9])|\\.(?=\\s))", UREGEX_MULTILINE);
    return p;
}
// Group 1 is the tens, group 2 the units. It refuses "IIII" and "VX", which the looser search
// patterns let through, but it also matches an empty string.
const Pattern& romanCheck() {
    static const Pattern p("^(X{0,3})(IX|IV|V?I{0,3})$");
    return p;
}
// Twelve-hour times only: in "13:00 pm" the lookbehind stops a match from starting at the 3. The
// dots of "p.m." belong to the match, so they vanish with it.
const Pattern& clockTime() {
    static const Pattern p(
        "(?<![A-Za-z0-9.,:])(1[0-2]|[1-9]):([0-5][0-9])\\s*([AaPp])(?:\\.[Mm]\\.?|[Mm])(?![A-Za-z])");
    return p;
}
// Two or four digits; "747s" is left to readDigitsInWords. The optional apostrophe of "'90s" is
// part of the match and is dropped with it.
const Pattern& decade() {
    static const Pattern p("(?<![A-Za-z0-9.,:])'?([0-9]{4}|[0-9]{2})s(?![A-Za-z0-9])");
    return p;
}
// The lookarounds keep this from reading a piece of a longer run: in "2.0.1", "2.0" is refused for
// the ".1" after it and "0.1" for the dot before it. Forbidding a digit right after the match also
// stops the regex from settling for a shorter fraction.
const Pattern& decimal() {
    static const Pattern p("(?<![A-Za-z0-9.,:])([0-9]+)\\.([0-9]+)(?![A-Za-z0-9])(?![.,:][0-9])");
    return p;
}
const Pattern& ordinal() {
    static const Pattern p("(?<![A-Za-z0-9.,:])([0-9]+)(st|nd|rd|th)(?![A-Za-z])");
    return p;
}
// Needs at least two digits, so a lone "0" is left to number().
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

// Feet and inches after a number: 6'2" (primes or quotes, a blank allowed between the parts).
const Pattern& feetAndInches() {
    // At most two digits for each part, and no digit before the first, so 106'2" is not read from
    // its tail.
    static const Pattern p(
        "(?<![\\p{L}\\p{N}.,'\u2032])([0-9]{1,2})[ \t]?['\u2032][ \t]?([0-9]{1,2})[ \t]?(?:\"|\u2033|''|\u2032\u2032)");
    return p;
}
// A vulgar fraction character; a whole number may be written right before it.
const Pattern& vulgarFraction() {
    static const Pattern p("[\u00BC-\u00BE\u2150-\u215E\u2189]");
    return p;
}
// A superscript two or three as a power of what it follows.
const Pattern& power() {
    // The superscript must follow a letter, a digit or a closing bracket, and no other numeric
    // character may come after it.
    static const Pattern p("(?<=[\\p{L}\\p{Nd})])([\u00B2\u00B3])(?!\\p{N})");
    return p;
}
const Pattern& degreeSign() {
    static const Pattern p("[\u2103\u2109]");
    return p;
}
// A word of letters and digits (digits possibly dotted), as a whole: never a part of a longer one.
const Pattern& alphanumericWord() {
    // The possessive quantifiers forbid giving characters back. Without them "abc.5", refused as a
    // whole because of the ".5", would still match as "ab".
    static const Pattern p(
        "(?<![\\p{L}\\p{M}\\p{N}.,:])(?:[\\p{L}\\p{M}]++|[0-9]++(?:\\.[0-9]++)*+)++(?!\\p{N}|\\.[0-9])");
    return p;
}
// The shapes of a decade and an ordinal: a word of this shape that their rules refused ("1995s",
// "22th") is left as written.
const Pattern& refusedDecadeOrOrdinal() {
    static const Pattern p("^(?:[0-9]{2}|[0-9]{4})s$|^[0-9]+(?:st|nd|rd|th)$");
    return p;
}

// Say-as words with hyphens as spaces, refused when a numeric character is left in them (the
// formatter writes grouped digits from 10^18 on).
OptText checkedWords(const std::string& words) {
    auto u = fromUtf8(words);
    // Moves by code point, so a numeric character stored as a surrogate pair is tested whole.
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        if (isNumeric(u.char32At(i))) return std::nullopt;
    u.findAndReplace(u"-", u" ");
    return u;
}

// No value means the interpreter's answer still held numeric characters; callers then leave the
// text alone or choose another reading.
OptText sayAs(const icu::UnicodeString& content, const char* kind) {
    return checkedWords(SayAsInterpreter::interpret(toUtf8(content), kind));
}

// The value of a numeral that passes the check: 1 to 39; none otherwise.
std::optional<int> romanValue(const icu::UnicodeString& numeral) {
    icu::UnicodeString upper(numeral);
    upper.toUpper(icu::Locale::getRoot());
    const auto m = findFirst(romanCheck(), upper);
    if (!m) return std::nullopt;
    static const char* units[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
    const auto tens = m->group(upper, 1).length();
    const auto unitText = m->groupUtf8(upper, 2);
    // The position in the table is the value: "XIV" has one X and the unit "IV" at index 4, which
    // gives 14.
    int unit = -1;
    for (int i = 0; i < 10; ++i)
        if (unitText == units[i]) unit = i;
    if (unit < 0) return std::nullopt;
    const int value = 10 * tens + unit;
    // An empty numeral passes the pattern with the value 0.
    if (value < 1) return std::nullopt;
    return value;
}

// Decides whether a numeral is meant as a number. With two or more valid numerals in the text,
// each valid one is read. A single one must be lower case and either "i" or at least two letters
// that are not all x: "(iv)" and "(i)" are read, while "(V)", "(v)" and "(xx)" stay.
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
    // Both patterns are counted on the untouched text before anything is replaced, because the
    // count decides how strict romanWords is. Counting after the first replacement would miss the
    // numerals already turned into words.
    std::size_t valid = 0;
    for (const auto& m : findAll(parenthesisedRoman(), text)) valid += romanValue(m.group(text, 1)).has_value();
    for (const auto& m : findAll(listedRoman(), text)) valid += romanValue(m.group(text, 2)).has_value();
    if (valid == 0) return text;
    auto out = replaceMatches(parenthesisedRoman(), text, [&](const icu::UnicodeString& t, const Match& m) -> OptText {
        auto words = romanWords(m.group(t, 1), valid);
        if (!words) return std::nullopt;
        return icu::UnicodeString(u"(") + *words + u")";
    });
    // Works on the output of the first replacement and puts the surroundings back: "ii) Next"
    // becomes "two) Next".
    return replaceMatches(listedRoman(), out, [&](const icu::UnicodeString& t, const Match& m) -> OptText {
        auto words = romanWords(m.group(t, 2), valid);
        if (!words) return std::nullopt;
        return m.group(t, 1) + *words + m.group(t, 3);
    });
}

icu::UnicodeString readDecades(const icu::UnicodeString& text) {
    return replaceMatches(decade(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        const auto digits = m.group(t, 1);
        const auto value = parseInteger(digits);
        // Only round, non-zero decades are read: "1995s" fails on its last digit and "00s" on its
        // value.
        if (digits.charAt(digits.length() - 1) != u'0' || !value || *value == 0) return std::nullopt;
        auto words = sayAs(digits, digits.length() == 4 ? "year" : "cardinal");
        if (!words || words->isEmpty()) return std::nullopt;
        // Forms the plural on the last word: "ninety" loses its y and becomes "nineties"; other
        // endings just take an s.
        if (words->endsWith(u"y")) {
            words->truncate(words->length() - 1);
            return words->append(u"ies");
        }
        return words->append(u"s");
    });
}

// Reads an ordinal only when its suffix fits the number, so "22nd" is read and "22th" stays. A
// number that parseInteger cannot give is left as well.
icu::UnicodeString readOrdinals(const icu::UnicodeString& text) {
    return replaceMatches(ordinal(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        const auto n = parseInteger(m.group(t, 1));
        if (!n) return std::nullopt;
        const auto last = *n % 10, lastTwo = *n % 100;
        const char16_t* expected = u"th";
        // Numbers ending in 11, 12 or 13 keep "th" whatever their last digit: 112 has the last two
        // digits 12, so "112th" is right and "112nd" is refused.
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
}

// Combining marks count too, so a letter written with a separate accent still gets its space.
bool isWordCharacter(UChar32 c) { return isLetter(c) || isNumeric(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

// `words` in place of a match, spaced from a word character on either side.
icu::UnicodeString spacedInPlace(const icu::UnicodeString& text, const Match& m, icu::UnicodeString words) {
    // char32At returns the whole code point even when the index falls on the second half of a
    // surrogate pair, so m.start - 1 is a valid way to look back.
    if (m.start > 0 && isWordCharacter(text.char32At(m.start - 1))) words.insert(0, u' ');
    if (m.end < text.length() && isWordCharacter(text.char32At(m.end))) words.append(u' ');
    return words;
}

// Symbols Lexwright and the rules would leave unread, put in words whose numbers either road then
// reads: 6'2" → 6 feet 2 inches, 2½ → 2 and one half, m² → m squared, 20℃ → 20 degrees Celsius.
icu::UnicodeString symbolPass(icu::UnicodeString text) {
    // The digits stay in place for the later number rules; only the units become words, in the
    // singular for a value of 1: 1'1" gives "1 foot 1 inch".
    text = replaceMatches(feetAndInches(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        const auto feet = m.group(t, 1), inches = m.group(t, 2);
        return feet + (parseInteger(feet) == 1 ? u" foot " : u" feet ") + inches +
               (parseInteger(inches) == 1 ? u" inch" : u" inches");
    });
    text = replaceMatches(vulgarFraction(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        // The compatibility form is numerator, U+2044, denominator.
        UErrorCode status = U_ZERO_ERROR;
        auto parts = icu::Normalizer2::getNFKCInstance(status)->normalize(t.tempSubStringBetween(m.start, m.end), status);
        if (U_FAILURE(status)) return std::nullopt;
        parts.findAndReplace(u"\u2044", u"/");
        auto words = sayAs(parts, "fraction");
        // A slash still in the answer means that the fraction was not put into words, so the
        // character is kept.
        if (!words || words->indexOf(u'/') >= 0) return std::nullopt;
        // The digit before the match makes the difference between "2½", which needs "and one
        // half", and a lone "½", which is just "one half".
        const bool afterWholeNumber = m.start > 0 && t.charAt(m.start - 1) >= u'0' && t.charAt(m.start - 1) <= u'9';
        return spacedInPlace(t, m, afterWholeNumber ? u"and " + *words : *words);
    });
    text = replaceMatches(power(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        return spacedInPlace(t, m, m.group(t, 1) == icu::UnicodeString(u"\u00B2") ? u"squared" : u"cubed");
    });
    return replaceMatches(degreeSign(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        return spacedInPlace(t, m, t.charAt(m.start) == 0x2103 ? u"degrees Celsius" : u"degrees Fahrenheit");
    });
}

// A run of digits with dots inside a word: a decimal reads its whole part as a number and its
// fraction digit by digit; a dotted version reads each part as a run ("two point zero point one").
std::string numberRunWords(const std::string& run) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        // With no dot left, find returns npos and substr takes the rest of the run, so the last
        // part is stored before the loop ends.
        const auto dot = run.find('.', start);
        parts.push_back(run.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (parts.size() == 2) {
        const auto whole = sayAs(fromUtf8(parts[0]), "cardinal");
        // A whole part too large for the cardinal reading falls back to digitRunWords, which
        // spells out runs of more than four digits.
        return (whole ? toUtf8(*whole) : digitRunWords(parts[0])) + " point " +
               SayAsInterpreter::interpret(parts[1], "digits");
    }
    std::string words;
    for (const auto& part : parts) words += (words.empty() ? "" : " point ") + digitRunWords(part);
    return words;
}

// Digits still written after either road, inside a word of letters and digits ("3D", "Q4",
// "747s") or as a dotted version ("2.0.1"): each run of letters stays, each run of digits is read.
// Decades and ordinals keep their own readings.
icu::UnicodeString readDigitsInWords(const icu::UnicodeString& text) {
    // Decades and ordinals must be read first: the callback below refuses anything of their shape,
    // so "1990s" or "22nd" coming from Lexwright would otherwise keep its digits.
    const auto readable = readOrdinals(readDecades(text));
    return replaceMatches(alphanumericWord(), readable, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        if (findFirst(refusedDecadeOrOrdinal(), t.tempSubStringBetween(m.start, m.end))) return std::nullopt;
        bool letters = false, digits = false, version = false;
        std::vector<icu::UnicodeString> pieces;
        for (std::int32_t i = m.start; i < m.end;) {
            std::int32_t j = i;
            if (t.charAt(i) >= u'0' && t.charAt(i) <= u'9') {
                std::int32_t dots = 0;
                // Within a match a dot always stands between two digits, so a run taken here never
                // ends in a dot.
                while (j < m.end && ((t.charAt(j) >= u'0' && t.charAt(j) <= u'9') || t.charAt(j) == u'.')) {
                    dots += t.charAt(j) == u'.';
                    ++j;
                }
                digits = true;
                // Two dots or more make a version: "2.0.1" counts, "3.14" does not.
                version = version || dots >= 2;
                pieces.push_back(fromUtf8(numberRunWords(toUtf8(t.tempSubStringBetween(i, j)))));
            } else {
                while (j < m.end && !(t.charAt(j) >= u'0' && t.charAt(j) <= u'9')) j = t.moveIndex32(j, 1);
                letters = true;
                pieces.push_back(t.tempSubStringBetween(i, j));
            }
            i = j;
        }
        // Plain words, plain numbers and simple decimals are left as they are; only a mix such as
        // "Q4" or a version goes on.
        if (!(letters && digits) && !version) return std::nullopt;
        icu::UnicodeString words;
        // A space between the pieces separates letters from number words: "747s" becomes "seven
        // forty seven s".
        for (const auto& piece : pieces) {
            if (!words.isEmpty()) words.append(u' ');
            words.append(piece);
        }
        return words;
    });
}

// Order matters, from the most specific shape to the plainest. A finished reading holds no digits,
// so later rules cannot read it again. Clock times, decades, decimals and ordinals go first, then
// numbers with leading zeros, years and whatever plain numbers remain.
icu::UnicodeString rules(icu::UnicodeString text) {
    text = replaceMatches(clockTime(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        auto words = sayAs(m.group(t, 1) + u":" + m.group(t, 2), "time");
        if (!words) return std::nullopt;
        auto letter = m.group(t, 3);
        letter.toLower(icu::Locale::getRoot());
        return *words + (letter == icu::UnicodeString(u"p") ? u" p m" : u" a m");
    });
    text = readDecades(text);
    text = replaceMatches(decimal(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        auto whole = sayAs(m.group(t, 1), "cardinal");
        auto fraction = sayAs(m.group(t, 2), "digits");
        if (!whole || !fraction) return std::nullopt;
        return *whole + u" point " + *fraction;
    });
    text = readOrdinals(text);
    // Must come before the plain number rule, which would also match "007" and read it as a
    // cardinal.
    text = replaceMatches(leadingZero(), text,
                          [](const icu::UnicodeString& t, const Match& m) { return sayAs(m.group(t, 1), "digits"); });
    text = replaceMatches(fourDigitYear(), text, [](const icu::UnicodeString& t, const Match& m) -> OptText {
        const auto n = parseInteger(m.group(t, 1));
        // Four digits outside 1000 to 2099 are no year; "2100" falls through to the cardinal rule
        // below.
        if (!n || *n < 1000 || *n > 2099) return std::nullopt;
        return sayAs(m.group(t, 1), "year");
    });
    return replaceMatches(number(), text,
                          [](const icu::UnicodeString& t, const Match& m) { return sayAs(m.group(t, 1), "cardinal"); });
}

}  // namespace

std::string normalize(std::string_view input) {
    const auto text = symbolPass(romanPass(fromUtf8(input)));
    const auto utf8 = toUtf8(text);
    // The comparison is with the text after the Roman and symbol passes, which is what Lexwright
    // was given. An unchanged answer counts as no reading, so the rules still get their turn.
    if (auto spoken = lexwrightWrittenToSpoken(utf8, "en"); spoken && *spoken != utf8)
        return toUtf8(readDigitsInWords(fromUtf8(*spoken)));
    return toUtf8(readDigitsInWords(rules(text)));
}

// Reads a run the way labels and model numbers are spoken. One or two digits are a cardinal, three
// split after the first ("747" is "seven forty seven", "705" is "seven oh five", "700" is "seven
// hundred") and four are read as a year. Longer runs and those with a leading zero, such as "07",
// go digit by digit. An empty run gives an empty string.
std::string digitRunWords(std::string_view digits) {
    if (digits.empty()) return {};
    std::string words;
    // Runs of more than four digits are not parsed at all, so the missing value sends them to the
    // digit reading.
    const auto n = digits.size() <= 4 ? parseInteger(digits) : std::nullopt;
    if (!n || (digits.front() == '0' && digits.size() > 1)) {
        words = SayAsInterpreter::interpret(digits, "digits");
    } else if (digits.size() <= 2) {
        words = SayAsInterpreter::cardinalWords(*n);
    } else if (digits.size() == 3) {
        const auto lead = SayAsInterpreter::cardinalWords(*n / 100);
        const auto pair = *n % 100;
        if (pair == 0) words = lead + " hundred";
        else if (pair < 10) words = lead + " oh " + SayAsInterpreter::cardinalWords(pair);
        else words = lead + " " + SayAsInterpreter::cardinalWords(pair);
    } else {
        words = SayAsInterpreter::yearWords(*n);
    }
    // Hyphens become spaces as in checkedWords, so both ways of making number words give the same
    // form.
    for (auto& c : words)
        if (c == '-') c = ' ';
    return words;
}

// Built once, on the first call, and returned by reference. The transparent comparator lets
// callers look up a string_view without making a std::string.
const std::set<std::string, std::less<>>& specialAcronymSet() {
    static const std::set<std::string, std::less<>> set{"AI", "US"};
    return set;
}

}  // namespace vocalith::EnglishTextNormalizer
