/*
 * Turns a short written item into English words according to a requested kind. interpret
 * normalises the kind, trims the content and picks one reading function; that function filters or
 * splits the item, parses integers out of it and joins words from cardinalWords, ordinalWords and
 * yearWords. Number words come from spellOut, which uses an ICU formatter cloned once per thread
 * from a shared prototype, or from the small tables for digits, low ordinals and months. A number
 * that cannot be parsed normally sends the reading back to the text it was given, so callers need
 * no error path.
 */
#include "Vocalith/synthesis/frontend/SayAsInterpreter.h"

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/uchar.h>

#include <array>
#include <memory>
#include <vector>

#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith::SayAsInterpreter {

using namespace vocalith::synthesis;

namespace {

// Indexed by the digit's own value, so the order of the entries matters.
constexpr std::array<const char*, 10> kDigitWords{"zero", "one", "two",   "three", "four",
                                                  "five", "six", "seven", "eight", "nine"};
// Entry n - 1 holds the ordinal of n; ordinalWords checks for 1 to 19 before indexing.
constexpr std::array<const char*, 19> kOrdinalWords{
    "first",      "second",     "third",      "fourth",      "fifth",      "sixth",     "seventh",
    "eighth",     "ninth",      "tenth",      "eleventh",    "twelfth",    "thirteenth", "fourteenth",
    "fifteenth",  "sixteenth",  "seventeenth", "eighteenth", "nineteenth"};
constexpr std::array<const char*, 12> kMonths{"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};

// The process-wide formatter, built once; each thread formats with its own clone, since the
// rule-based formatter keeps working state of its own.
const icu::RuleBasedNumberFormat* sharedFormatter() {
    // Initialisation of a function-local static runs once even when threads race here. A failed
    // construction is kept as null, so each later call sees null too and spellOut reports no
    // words.
    static const std::unique_ptr<icu::RuleBasedNumberFormat> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto f = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) return std::unique_ptr<icu::RuleBasedNumberFormat>();
        f->setMaximumFractionDigits(0);
        f->setRoundingMode(icu::NumberFormat::kRoundDown);
        return f;
    }();
    return formatter.get();
}

std::optional<std::string> spellOut(std::int64_t n) {
    // The clone lives as long as its thread and is reused between calls, which avoids both locking
    // and repeated cloning. If cloning fails, the pointer stays null and the next call tries
    // again.
    thread_local std::unique_ptr<icu::RuleBasedNumberFormat> local;
    if (!local) {
        const auto* shared = sharedFormatter();
        if (!shared) return std::nullopt;
        local.reset(shared->clone());
        if (!local) return std::nullopt;
    }
    icu::UnicodeString out;
    local->format(static_cast<int64_t>(n), out);
    if (out.isEmpty()) return std::nullopt;
    return toUtf8(out);
}

const Pattern& integerPattern() {
    static const Pattern p("\\d+");
    return p;
}
const Pattern& primePattern() {
    static const Pattern p("(\\d+)'");
    return p;
}
const Pattern& doublePrimePattern() {
    static const Pattern p("(\\d+)\"");
    return p;
}

// The characters (grapheme clusters) of `text` that `keep` accepts, by their first scalar.
template <class F>
icu::UnicodeString keepCharacters(const icu::UnicodeString& text, F&& keep) {
    // A cluster is kept or dropped whole, so a mark attached to an accepted character travels with
    // it into the result.
    icu::UnicodeString out;
    for (auto [s, e] : graphemes(text))
        if (keep(text.char32At(s))) out.append(text, s, e - s);
    return out;
}

// The pieces of `text` between occurrences of `separator`, empty pieces dropped.
std::vector<icu::UnicodeString> splitDroppingEmpty(const icu::UnicodeString& text, char16_t separator) {
    std::vector<icu::UnicodeString> pieces;
    std::int32_t start = 0;
    // The bound includes length() so that text ending in a separator still finishes cleanly: the
    // last round finds an empty piece and steps past the end. "1::2" split on ':' gives "1" and
    // "2", and "/3" split on '/' gives only "3".
    while (start <= text.length()) {
        auto at = text.indexOf(separator, start);
        if (at < 0) at = text.length();
        if (at > start) pieces.emplace_back(text, start, at - start);
        start = at + 1;
    }
    return pieces;
}

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Each character that is one ASCII digit; a digit carrying a combining mark is another character.
std::string digitReading(const icu::UnicodeString& item) {
    std::string out;
    const auto read = [&](char16_t c) {
        if (c < u'0' || c > u'9') return;
        if (!out.empty()) out += ' ';
        out += kDigitWords[static_cast<std::size_t>(c - u'0')];
    };
    // In pure ASCII text no digit can carry a combining mark, so segmentation is skipped and the
    // result is the same. "4a2" reads "four two".
    bool ascii = true;
    for (std::int32_t i = 0; i < item.length() && ascii; ++i) ascii = item.charAt(i) < 0x80;
    if (ascii) {
        for (std::int32_t i = 0; i < item.length(); ++i) read(item.charAt(i));
        return out;
    }
    // A length of one UTF-16 unit means the cluster is a bare character. A digit followed by a
    // combining accent has length two and is passed over.
    for (const auto& [start, end] : graphemes(item))
        if (end - start == 1) read(item.charAt(start));
    return out;
}

std::string cardinalReading(const icu::UnicodeString& item) {
    // Separators and currency signs fall away while the minus sign stays, so "$1,234" is parsed as
    // 1234.
    const auto kept = keepCharacters(item, [](UChar32 c) { return isNumeric(c) || c == '-'; });
    // Digits on both sides of one "." are a decimal ("3.5": three point five), read as the English
    // normaliser reads decimals; stripping the point would read thirty-five.
    const auto withPoint = keepCharacters(item, [](UChar32 c) { return isNumeric(c) || c == '-' || c == '.'; });
    const auto point = withPoint.indexOf(u'.');
    // The decimal path needs something before the point and no second point; anything else goes on
    // to the integer path below.
    if (point > 0 && withPoint.indexOf(u'.', point + 1) < 0) {
        const icu::UnicodeString whole(withPoint, 0, point), fraction(withPoint, point + 1);
        const auto value = parseInteger(whole);
        // The fraction must be plain ASCII digits because digitReading would silently skip other
        // characters. It is read digit by digit, which preserves zeros: "3.50" gives "three point
        // five zero".
        bool digitsOnly = !fraction.isEmpty();
        for (std::int32_t i = 0; i < fraction.length(); ++i)
            digitsOnly = digitsOnly && fraction.charAt(i) >= '0' && fraction.charAt(i) <= '9';
        if (value && digitsOnly) {
            if (auto words = spellOut(*value)) return *words + " point " + digitReading(fraction);
        }
    }
    if (kept.isEmpty()) return toUtf8(item);
    const auto value = parseInteger(kept);
    if (!value) return toUtf8(item);
    if (auto words = spellOut(*value)) return *words;
    return toUtf8(item);
}

std::string ordinalReading(const icu::UnicodeString& item) {
    // Only numeric characters survive, so the suffix of "21st" is dropped and 21 becomes
    // "twenty-first".
    const auto kept = keepCharacters(item, isNumeric);
    const auto value = kept.isEmpty() ? std::nullopt : parseInteger(kept);
    if (!value) return toUtf8(item);
    return ordinalWords(*value);
}

std::string yearReading(std::string_view content, const icu::UnicodeString& item) {
    const auto kept = keepCharacters(item, isNumeric);
    const auto value = kept.isEmpty() ? std::nullopt : parseInteger(kept);
    // The fallback is the caller's content, not the trimmed item, so its surrounding blanks are
    // preserved.
    if (!value) return std::string(content);
    return yearWords(*value);
}

std::string characterSpelling(const icu::UnicodeString& item) {
    std::string out;
    // Works on grapheme clusters, so a letter and its combining accent are never pulled apart:
    // "AB1" becomes "A B 1". A blank inside the item counts as a character as well.
    bool first = true;
    for (auto [s, e] : graphemes(item)) {
        if (!first) out += ' ';
        first = false;
        out += toUtf8(icu::UnicodeString(item, s, e - s));
    }
    return out;
}

// Grouping marks vanish without leaving a pause: "555-0199" reads "five five five zero one nine
// nine".
std::string telephoneReading(const icu::UnicodeString& item) { return digitReading(keepCharacters(item, isNumeric)); }

// Numbers are matched to the letters of the format by position, whatever separates them.
// "3/14/2024" as "mdy" gives "March fourteenth twenty twenty-four"; "14/3/2024" as "dmy" gives
// "fourteenth March twenty twenty-four".
std::string dateReading(const icu::UnicodeString& item, const std::optional<std::string>& format) {
    std::vector<std::int64_t> numbers;
    for (const auto& m : findAll(integerPattern(), item))
        if (auto v = parseInteger(m.group(item, 0))) numbers.push_back(*v);
    if (numbers.empty()) return toUtf8(item);
    std::string f = "mdy";
    if (format) {
        icu::UnicodeString lower = fromUtf8(*format);
        lower.toLower(icu::Locale::getRoot());
        f = toUtf8(lower);
    }
    // After this check f holds only the letters m, d and y, which is why the switch below can
    // treat its default case as the year.
    if (f != "mdy" && f != "dmy" && f != "ymd" && f != "md" && f != "dm" && f != "y" && f != "m" && f != "d") f = "mdy";
    // Guards the indexing of numbers below. A lone "2024" under the default format has one number
    // for three letters and comes back as written; surplus numbers are ignored.
    if (numbers.size() < f.size()) return toUtf8(item);
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < f.size(); ++i) {
        const auto n = numbers[i];
        switch (f[i]) {
            case 'm':
                // The month indexes a table, so a value outside 1 to 12 abandons the whole date.
                // Days and years go through word functions that accept other values.
                if (n < 1 || n > 12) return toUtf8(item);
                pieces.emplace_back(kMonths[static_cast<std::size_t>(n - 1)]);
                break;
            case 'd': pieces.push_back(ordinalWords(n)); break;
            default: pieces.push_back(yearWords(n)); break;
        }
    }
    std::string out;
    for (const auto& p : pieces) {
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out.empty() ? toUtf8(item) : out;
}

std::string timeReading(const icu::UnicodeString& item) {
    // Prime marks denote a duration and are tested before the colon. 5'30" gives "five minutes
    // thirty seconds"; a part that is absent or zero is left out, and if both are, the item is
    // returned.
    if (item.indexOf(u'\'') >= 0 || item.indexOf(u'"') >= 0) {
        auto count = [&](const Pattern& p) -> std::int64_t {
            const auto m = findFirst(p, item);
            if (!m) return 0;
            return parseInteger(m->group(item, 1)).value_or(0);
        };
        const auto minutes = count(primePattern()), seconds = count(doublePrimePattern());
        std::string out;
        if (minutes > 0) out = cardinalWords(minutes) + (minutes == 1 ? " minute" : " minutes");
        if (seconds > 0) {
            if (!out.empty()) out += ' ';
            out += cardinalWords(seconds) + (seconds == 1 ? " second" : " seconds");
        }
        return out.empty() ? toUtf8(item) : out;
    }
    if (item.indexOf(u':') >= 0) {
        std::vector<std::int64_t> values;
        for (const auto& piece : splitDroppingEmpty(item, u':'))
            if (auto v = parseInteger(trimBlanks(piece))) values.push_back(*v);
        // Hours and minutes are both required, and later values are not read: "14:05:30" gives
        // "fourteen oh five", and "7:00" gives "seven o'clock".
        if (values.size() < 2) return toUtf8(item);
        const auto h = values[0], m = values[1];
        if (m == 0) return cardinalWords(h) + " o'clock";
        if (m >= 1 && m <= 9) return cardinalWords(h) + " oh " + cardinalWords(m);
        return cardinalWords(h) + " " + cardinalWords(m);
    }
    return toUtf8(item);
}

std::optional<std::string> simpleFraction(const icu::UnicodeString& text) {
    const auto pieces = splitDroppingEmpty(text, u'/');
    if (pieces.size() != 2) return std::nullopt;
    const auto n = parseInteger(trimBlanks(pieces[0]));
    const auto d = parseInteger(trimBlanks(pieces[1]));
    // A zero or negative denominator is refused here. Past this point 2 and 4 have their own nouns
    // and the rest use ordinals, plural unless the numerator is 1: "3/8" gives "three eighths".
    if (!n || !d || *d < 1) return std::nullopt;
    if (*d == 2) return *n == 1 ? std::string("one half") : cardinalWords(*n) + " halves";
    if (*d == 4) return *n == 1 ? std::string("one quarter") : cardinalWords(*n) + " quarters";
    return cardinalWords(*n) + " " + ordinalWords(*d) + (*n == 1 ? "" : "s");
}

std::string fractionReading(const icu::UnicodeString& item) {
    icu::UnicodeString spaced(item);
    // Makes "1+1/2" and "1 1/2" split alike, both giving "one and one half". The later attempt
    // uses the untouched item, so "1 / 2", which splits into three pieces here, still reads "one
    // half".
    spaced.findAndReplace(u"+", u" ");
    const auto pieces = splitDroppingEmpty(spaced, u' ');
    if (pieces.size() == 2)
        if (auto w = parseInteger(pieces[0]))
            if (auto f = simpleFraction(pieces[1])) return cardinalWords(*w) + " and " + *f;
    if (auto f = simpleFraction(item)) return *f;
    return toUtf8(item);
}

}  // namespace

std::string cardinalWords(std::int64_t n) {
    if (auto words = spellOut(n)) return *words;
    return std::to_string(n);
}

// Above the table, only the tail of the cardinal changes: 21 goes from "twenty-one" to
// "twenty-first" and 40 from "forty" to "fortieth".
std::string ordinalWords(std::int64_t n) {
    if (n >= 1 && n <= 19) return kOrdinalWords[static_cast<std::size_t>(n - 1)];
    const auto spelled = spellOut(n);
    if (!spelled) return std::to_string(n) + "th";
    std::string words = *spelled;
    const auto lastTwo = n % 100, last = n % 10;
    auto replaceEnd = [&](std::string_view end, std::string_view replacement) {
        if (!endsWith(words, end)) return false;
        words.replace(words.size() - end.size(), end.size(), replacement);
        return true;
    };
    bool done = false;
    // The teens are separated because their last digit would pick the wrong ending: for 112 the
    // case for 2 looks for "two", finds none, and a bare "th" would give "twelveth".
    if (lastTwo == 11 || lastTwo == 12 || lastTwo == 13) {
        done = replaceEnd("eleven", "eleventh") || replaceEnd("twelve", "twelfth") || replaceEnd("thirteen", "thirteenth");
    } else {
        switch (last) {
            case 0: done = replaceEnd("y", "ieth"); break;
            case 1: done = replaceEnd("one", "first"); break;
            case 2: done = replaceEnd("two", "second"); break;
            case 3: done = replaceEnd("three", "third"); break;
            case 5: done = replaceEnd("five", "fifth"); break;
            case 8: done = replaceEnd("eight", "eighth"); break;
            case 9: done = replaceEnd("nine", "ninth"); break;
            default: break;
        }
    }
    // Also catches endings the switch tried and did not find: 100 does not end in "y" and becomes
    // "one hundredth", and 115 ends in "fifteen", not "five", and becomes "one hundred fifteenth".
    if (!done) words += "th";
    return words;
}

// Four-digit years are read in pairs: 1984 is "nineteen eighty-four", 1900 "nineteen hundred" and
// 1905 "nineteen oh five". Values outside 1000 to 9999 are plain cardinals.
std::string yearWords(std::int64_t n) {
    if (n < 1000 || n > 9999) return cardinalWords(n);
    if (n == 2000) return "two thousand";
    // Whole thousands are read as cardinals: "thirty hundred" says nothing anyone says.
    if (n % 1000 == 0) return cardinalWords(n);
    if (n % 100 == 0) return cardinalWords(n / 100) + " hundred";
    // Must come before the "oh" rule, which would otherwise turn 2005 into "twenty oh five"
    // instead of "two thousand five".
    if (n >= 2001 && n <= 2009) return "two thousand " + cardinalWords(n % 100);
    if (n % 100 >= 1 && n % 100 <= 9) return cardinalWords(n / 100) + " oh " + cardinalWords(n % 100);
    return cardinalWords(n / 100) + " " + cardinalWords(n % 100);
}

std::string interpret(std::string_view content, std::string_view interpretAs, const std::optional<std::string>& format) {
    icu::UnicodeString kindText = fromUtf8(interpretAs);
    // The root locale keeps matching independent of the system language; under Turkish casing
    // rules "DIGITS" would lower to a dotless i and match nothing.
    kindText.toLower(icu::Locale::getRoot());
    const auto kind = toUtf8(trimBlanks(kindText));
    const auto item = trimBlanks(fromUtf8(content));
    if (kind == "characters" || kind == "spell-out") return characterSpelling(item);
    if (kind == "cardinal" || kind == "number") return cardinalReading(item);
    if (kind == "ordinal") return ordinalReading(item);
    if (kind == "year") return yearReading(content, item);
    if (kind == "digits") return digitReading(item);
    if (kind == "date") return dateReading(item, format);
    if (kind == "time") return timeReading(item);
    if (kind == "telephone") return telephoneReading(item);
    if (kind == "fraction") return fractionReading(item);
    // An unknown kind returns the content exactly as passed, blanks included.
    return std::string(content);
}

}  // namespace vocalith::SayAsInterpreter
