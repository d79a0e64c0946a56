/*
 * Turns written English into words that can be spoken: abbreviations, symbols, amounts, dates,
 * times and numbers are spelled out. normalize folds the text, lets AbbreviationReader work on it,
 * and then sends it as a Marked value through a fixed chain of regular-expression rules, each
 * taking the previous one's output. Many rules leave digits in what they write, and the digits
 * rule at the end reads what is left, so the order of the rules decides the result. The grouped
 * flags carried beside the text tell that last rule which numbers had thousands separators.
 */
#include "Vocalith/synthesis/luxtts/LuxTtsEnglishNormalizer.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/luxtts/LuxTtsText.h"

namespace vocalith {

namespace {

// Indexed by value, 0 to 19; digitByDigit uses the first ten as digit names.
constexpr std::array<const char*, 20> kOnes = {
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
    "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit. The first two are empty because spellCardinal takes numbers below 20
// from kOnes.
constexpr std::array<const char*, 10> kTens = {"", "", "twenty", "thirty", "forty", "fifty",
                                               "sixty", "seventy", "eighty", "ninety"};
// Largest first: spellCardinal takes each scale off in this order and carries the remainder on.
constexpr std::array<std::pair<std::int64_t, const char*>, 4> kScales = {{
    {1'000'000'000'000, "trillion"}, {1'000'000'000, "billion"}, {1'000'000, "million"}, {1'000, "thousand"}}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kIrregularOrdinals = {{
    {"one", "first"}, {"two", "second"}, {"three", "third"}, {"five", "fifth"},
    {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}}};

// A compiled pattern is immutable and may be shared; the state of a search lives in the matcher
// that replaceAll makes for each call.
std::shared_ptr<const icu::RegexPattern> compile(const icu::UnicodeString& pattern, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::shared_ptr<const icu::RegexPattern> p(icu::RegexPattern::compile(pattern, flags, parseError, status));
    if (U_FAILURE(status)) std::abort();  // the patterns are fixed; one that fails is a programming error
    return p;
}

// Text with one flag per UTF-16 unit: whether the unit's digit run was written with thousands
// separators, so that it is read as a cardinal and never as a year.
struct Marked {
    // text and grouped must keep the same length, as flags are looked up by text offset; every
    // append below extends both.
    icu::UnicodeString text;
    std::vector<char> grouped;

    // Literal text starts ungrouped, so a caller that writes a grouped number must set the flags
    // itself.
    void append(std::string_view literal) {
        const auto s = icu::UnicodeString::fromUTF8(icu::StringPiece(literal.data(), static_cast<int32_t>(literal.size())));
        text.append(s);
        grouped.insert(grouped.end(), static_cast<std::size_t>(s.length()), 0);
    }
    void append(const Marked& from, int32_t start, int32_t end) {
        text.append(from.text, start, end - start);
        grouped.insert(grouped.end(), from.grouped.begin() + start, from.grouped.begin() + end);
    }
    // The slice with every `unit` written as `with`.
    void appendReplacing(const Marked& from, int32_t start, int32_t end, char16_t unit, std::string_view with) {
        for (int32_t i = start; i < end; ++i) {
            if (from.text.charAt(i) == unit)
                append(with);
            else
                append(from, i, i + 1);
        }
    }
    bool anyGrouped(int32_t start, int32_t end) const {
        for (int32_t i = start; i < end; ++i)
            if (grouped[static_cast<std::size_t>(i)]) return true;
        return false;
    }
};

// Groups kept per match; the telephone and currency patterns use all four. A pattern with more
// would have its later groups left out.
constexpr int32_t kMaxGroups = 4;

struct Match {
    int32_t start, end;
    std::array<int32_t, kMaxGroups + 1> groupStart{-1, -1, -1, -1, -1}, groupEnd{-1, -1, -1, -1, -1};
    // False for a group that took no part (-1, -1) and for one that matched an empty string.
    bool has(std::size_t g) const { return groupEnd[g] > groupStart[g]; }
};

// Every match first, then each replaced by `replace`, which writes the replacement into `out`;
// a replacement is never searched again. A text without any of `needs` (when given) is passed on.
template <class F>
Marked replaceAll(const Marked& in, const icu::RegexPattern& pattern, F&& replace, std::u16string_view needs = {}) {
    // A cheap scan spares the pattern a run. It is correct only if every possible match contains
    // one of `needs`.
    if (!needs.empty()) {
        const auto* text = reinterpret_cast<const char16_t*>(in.text.getBuffer());
        const std::u16string_view all(text, static_cast<std::size_t>(in.text.length()));
        if (all.find_first_of(needs) == std::u16string_view::npos) return in;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(in.text, status));
    if (U_FAILURE(status)) std::abort();
    std::vector<Match> matches;
    // Offsets are UTF-16 units of in.text, the same units that grouped is indexed by. The search
    // runs over the input alone, so lookbehinds and lookaheads never see a replacement.
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match m{matcher->start(status), matcher->end(status)};
        const int32_t groups = std::min<int32_t>(matcher->groupCount(), kMaxGroups);
        for (int32_t g = 1; g <= groups; ++g) {
            m.groupStart[static_cast<std::size_t>(g)] = matcher->start(g, status);
            m.groupEnd[static_cast<std::size_t>(g)] = matcher->end(g, status);
        }
        matches.push_back(m);
    }
    if (matches.empty()) return in;
    Marked out;
    int32_t at = 0;
    // Copies the text between matches with its flags, then lets `replace` write. A callback that
    // writes nothing deletes the match.
    for (const Match& m : matches) {
        out.append(in, at, m.start);
        replace(in, m, out);
        at = m.end;
    }
    out.append(in, at, in.text.length());
    return out;
}

// The value of ASCII digits, none when it does not fit a signed 64-bit integer.
std::optional<std::int64_t> valueOf(const icu::UnicodeString& text, int32_t start, int32_t end) {
    if (start >= end) return std::nullopt;
    std::int64_t v = 0;
    for (int32_t i = start; i < end; ++i) {
        const char16_t c = text.charAt(i);
        if (c < u'0' || c > u'9') return std::nullopt;
        // Overflow counts as no value: 9223372036854775807 is read, 9223372036854775808 is not.
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - u'0', &v)) return std::nullopt;
    }
    return v;
}

// A run too long for any number: each digit's word, one space between.
std::string digitByDigit(const icu::UnicodeString& text, int32_t start, int32_t end) {
    std::string out;
    for (int32_t i = start; i < end; ++i) {
        if (!out.empty()) out += ' ';
        // Indexes kOnes directly, so the range must hold ASCII digits only.
        out += kOnes[static_cast<std::size_t>(text.charAt(i) - u'0')];
    }
    return out;
}

std::string cardinalOrDigits(const icu::UnicodeString& text, int32_t start, int32_t end) {
    const auto v = valueOf(text, start, end);
    return v ? LuxTtsEnglishNormalizer::spellCardinal(*v) : digitByDigit(text, start, end);
}

std::string spaced(const std::string& words) { return " " + words + " "; }

// "1,990" arrives grouped and reads "one thousand, nine hundred ninety"; a plain 1990 reads
// "nineteen ninety".
std::string numberOrYear(std::int64_t n, bool grouped) {
    return grouped ? spaced(LuxTtsEnglishNormalizer::spellCardinal(n)) : LuxTtsEnglishNormalizer::spellNumberOrYear(n);
}

struct Currency {
    const char* one;
    const char* many;
    const char* minorOne;  // null: no smaller unit, a point is a decimal
    const char* minorMany;
};
constexpr Currency kDollar{"dollar", "dollars", "cent", "cents"};
constexpr Currency kEuro{"euro", "euros", "cent", "cents"};
constexpr Currency kYen{"yen", "yen", nullptr, nullptr};
constexpr Currency kPound{"pound", "pounds", "penny", "pence"};

// Any symbol not listed is taken as a dollar.
const Currency& currencyOf(char16_t symbol) {
    return symbol == u'\u20AC' ? kEuro : symbol == u'\u00A5' ? kYen : symbol == u'\u00A3' ? kPound : kDollar;
}

// Writes an amount given without its symbol as digits and unit words, which the later number rules
// then read. "5.07" gives 5 dollars, 7 cents; "12.5" gives 12 dollars, 50 cents; "0.50" gives 50
// cents alone; "0" gives zero dollars.
void dollars(const Marked& in, int32_t start, int32_t end, Marked& out, const Currency& currency = kDollar) {
    std::vector<std::pair<int32_t, int32_t>> pieces;
    int32_t from = start;
    // Runs one step past the last character to close the final piece, so there is always at least
    // one.
    for (int32_t i = start; i <= end; ++i) {
        if (i == end || in.text.charAt(i) == u'.') {
            pieces.emplace_back(from, i);
            from = i + 1;
        }
    }
    // The amount stays as written with the plural unit after it, and the decimal rule reads it
    // afterwards: "3.141" leaves here as "3.141 dollars".
    const auto unreadable = [&] {
        out.append(" ");
        out.append(in, start, end);
        out.append(std::string(" ") + currency.many + " ");
    };
    // Several points make no amount, and a currency without a smaller unit has nothing for the
    // digits after a point to count. Returning here also keeps the null minor names from being
    // read below, since c stays 0 without a second piece.
    if (pieces.size() >= 3 || (pieces.size() == 2 && !currency.minorOne)) return unreadable();
    const int32_t d0 = pieces[0].first, d1 = pieces[0].second;
    const auto d = valueOf(in.text, d0, d1);
    // A run of digits too long for a number is written back as it stands, for step 8 to read.
    const bool dollarsOverlong =
        !d && d1 > d0 && std::all_of(&in.text.getBuffer()[d0], &in.text.getBuffer()[d1], [](char16_t c) { return c >= u'0' && c <= u'9'; });
    std::int64_t c = 0;
    if (pieces.size() == 2) {
        const auto [c0, c1] = pieces[1];
        if (const auto v = valueOf(in.text, c0, c1)) {
            if (c1 - c0 > 2) return unreadable();  // no count of cents: read as a decimal later
            c = c1 - c0 == 1 ? *v * 10 : *v;       // '.5' is fifty cents
        } else if (c1 - c0 > 2 && std::all_of(&in.text.getBuffer()[c0], &in.text.getBuffer()[c1],
                                               [](char16_t ch) { return ch >= u'0' && ch <= u'9'; })) {
            return unreadable();
        }
    }
    // An empty part before the point, as in ".50", has no value and writes no dollars.
    const bool hasDollars = dollarsOverlong || (d && *d != 0);
    const auto writeDollars = [&] {
        out.append(" ");
        if (dollarsOverlong) {
            out.append(in, d0, d1);
        } else {
            // to_string writes fresh digits without flags, so they are marked again here;
            // otherwise "$1,990" would later be read as a year.
            const auto before = out.text.length();
            out.append(std::to_string(*d));
            if (in.anyGrouped(d0, d1))
                std::fill(out.grouped.begin() + before, out.grouped.end(), 1);
        }
        out.append(std::string(" ") + (!dollarsOverlong && *d == 1 ? currency.one : currency.many));
    };
    const auto cents = [&] { return std::to_string(c) + " " + (c == 1 ? currency.minorOne : currency.minorMany) + " "; };
    if (hasDollars && c != 0) {
        writeDollars();
        out.append(", " + cents());
    } else if (hasDollars) {
        writeDollars();
        out.append(" ");
    } else if (c != 0) {
        out.append(" " + cents());
    } else {
        out.append(std::string(" zero ") + currency.many + " ");
    }
}

// Goes to spellFraction when both values fit 64 bits. An overlong part is read digit by digit, and
// only the last digit of such a denominator turns ordinal.
std::string fraction(const icu::UnicodeString& text, int32_t n0, int32_t n1, int32_t d0, int32_t d1) {
    const auto n = valueOf(text, n0, n1);
    const auto d = valueOf(text, d0, d1);
    if (n && d) return LuxTtsEnglishNormalizer::spellFraction(*n, *d);
    // A numerator too long for a number is never 1: halves and quarters as for shorter ones.
    if (d && (*d == 2 || *d == 4)) return spaced(cardinalOrDigits(text, n0, n1) + (*d == 2 ? " halves" : " quarters"));
    return spaced(cardinalOrDigits(text, n0, n1) + " " + LuxTtsEnglishNormalizer::spellOrdinal(cardinalOrDigits(text, d0, d1)) +
                  (n && *n == 1 ? "" : "s"));
}

// A pattern and the characters of which a text must hold one for it to match: most texts lack
// them, and the pattern is then not run at all.
struct Rule {
    std::shared_ptr<const icu::RegexPattern> pattern;
    // A view, so it must point at a literal or other storage that outlives the rules.
    std::u16string_view needs;
};

Rule needing(const char16_t* pattern, std::u16string_view needs) { return {compile(pattern, 0), needs}; }

// rules() fills these by position, so a new rule needs its place in this list and its pattern at
// the same place there.
struct Rules {
    // Symbols and shapes of numbers read before the number rules.
    Rule romanNumeral, vulgarFraction, power, temperature, feetAndInches, unit, internationalTelephone,
        bracketedTelephone, spacedTelephone, telephone, isoDate, date, monthDay, dayMonth, timeWithSeconds, time, ratio,
        roundTheClock, minus, decade, at;
    Rule separators, dollars, currencyAfter, fraction, decimal, percent, ordinal, digits;
};

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};

// Units written after a number, with their singular and plural words.
struct Unit {
    std::u16string_view symbol;
    const char* one;
    const char* many;
};
// Must cover every symbol in the unit pattern: a match whose symbol is missing here would write
// nothing and lose its number.
constexpr std::array<Unit, 7> kUnits = {{
    {u"km/h", "kilometer per hour", "kilometers per hour"}, {u"kph", "kilometer per hour", "kilometers per hour"},
    {u"mph", "mile per hour", "miles per hour"}, {u"km", "kilometer", "kilometers"}, {u"kg", "kilogram", "kilograms"},
    {u"cm", "centimeter", "centimeters"}, {u"mm", "millimeter", "millimeters"}}};

// Points into the text's own buffer and is valid only until the text changes.
std::u16string_view slice(const icu::UnicodeString& text, int32_t start, int32_t end) {
    return {reinterpret_cast<const char16_t*>(text.getBuffer()) + start, static_cast<std::size_t>(end - start)};
}

// Each pattern matches what its plain form would (a digit run with separators, an amount, a
// fraction, ...), written so that a backtracking engine stays linear in the text: no repetition
// nested in another with the same characters, and a run is tried only from its first character
// (a later start in the same run fails wherever the first one does).
const Rules& rules() {
    // Built on the first call and shared after that. Groups are numbered in the order they open,
    // and the callbacks address them by these numbers, so adding a capturing group to a pattern
    // means renumbering its callback.
    static const Rules r{
        needing(u"\\b([A-Z][a-z]+) ([IVX]{2,6})\\b(?![-'])", u"IVX"),
        needing(u"([0-9]?)([\u00BD\u00BC\u00BE\u2153\u2154])", u"\u00BD\u00BC\u00BE\u2153\u2154"),
        needing(u"([\u00B2\u00B3])", u"\u00B2\u00B3"),
        needing(u" ?(?:\u00B0 ?([CF])(?![A-Za-z])|(\u2103)|(\u2109)|\u00B0)", u"\u00B0\u2103\u2109"),
        needing(u"(?<![0-9])([0-9]+)['\u2032] ?([0-9]+)(?:\"|''|\u2033)", u"\'\u2032"),
        needing(u"(?<![0-9.,])([0-9.,]*[0-9]) ?(km/h|kph|mph|km|kg|cm|mm)(?![A-Za-z0-9/])", u"kmc"),
        needing(u"(?<![0-9A-Za-z+])\\+([0-9]{1,3})((?:[ .\\-][0-9]{1,4}){1,5})(?![0-9]|[.\\-][0-9])", u"+"),
        needing(u"(?<![0-9A-Za-z])\\(([0-9]{3})\\) ?([0-9]{3})[\\-. ]([0-9]{4})(?![0-9]|[.\\-][0-9])", u"("),
        needing(u"(?<![0-9A-Za-z.,\\-])([0-9]{3})([. ])([0-9]{3})\\2([0-9]{4})(?![0-9]|[.,\\-][0-9])", u" ."),
        needing(u"(?<![0-9A-Za-z.,\\-])(?:(1)-(?=[0-9]{3}-[0-9]{3}-))?(?:([0-9]{3})-)?([0-9]{3})-([0-9]{4})(?![0-9A-Za-z]|-[0-9])",
                u"-"),
        needing(u"(?<![0-9\\-.,])([0-9]{4})-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])(?![0-9]|-[0-9])", u"-"),
        needing(u"(?<![0-9/.,])(0?[1-9]|1[0-2])/(0?[1-9]|[12][0-9]|3[01])/([0-9]{4}|[0-9]{2})(?![0-9]|/[0-9])", u"/"),
        needing(u"\\b(January|February|March|April|May|June|July|August|September|October|November|December|Jan|Feb|Mar|Apr|"
                u"Jun|Jul|Aug|Sept|Sep|Oct|Nov|Dec)(?:\\.(?= [0-9]))? ([0-9]{1,2})(?:st|nd|rd|th)?(?![0-9A-Za-z]|[.,:/][0-9])",
                u"JFMASOND"),
        needing(u"(?<![0-9A-Za-z.,:/])([0-9]{1,2})(?:st|nd|rd|th)? (?:of )?(January|February|March|April|May|June|July|August|"
                u"September|October|November|December|Jan|Feb|Mar|Apr|Jun|Jul|Aug|Sept|Sep|Oct|Nov|Dec)\\b(?:\\.(?= [0-9]))?",
                u"JFMASOND"),
        needing(u"(?<![0-9:.,])([01]?[0-9]|2[0-4]):([0-5][0-9]):([0-5][0-9])(?![0-9]|:[0-9])", u":"),
        needing(u"(?<![0-9:.,])([01]?[0-9]|2[0-4]):([0-5][0-9])(?![0-9]|:[0-9])", u":"),
        needing(u"(?<![0-9:.,])([0-9]+):([0-9]+)(?![0-9]|:[0-9])", u":"),
        needing(u"(?<![0-9/.,])24/7(?![0-9]|/[0-9])", u"/"),
        needing(u"(?<![0-9A-Za-z.,)\\-])[\\-\u2212](?=[$\u20AC\u00A3\u00A5]?[0-9])", u"-\u2212"),
        needing(u"(?<![0-9A-Za-z'])'?([1-9]0|[12][0-9]{2}0)'?s(?![0-9A-Za-z])", u"s"),
        needing(u"(?<=[A-Za-z0-9_.%+\\-])@(?=[A-Za-z0-9])", u"@"),
        needing(u"(?<![0-9])([0-9][0-9,]+[0-9])", u","),
        needing(u"([$\u20AC\u00A5\u00A3])([0-9.,]*[0-9])(?: ?(thousand|million|billion|trillion)\\b|(bn|[kKmMbB])(?![0-9A-Za-z]))?",
                u"$\u20AC\u00A5\u00A3"),
        needing(u"(?<![0-9.,])([0-9.,]*[0-9]) ?([\u20AC\u00A5\u00A2])", u"\u20AC\u00A5\u00A2"), needing(u"(?<![0-9])([0-9]+)/([0-9]+)", u"/"),
        needing(u"(?<![0-9])([0-9]+(?:\\.[0-9]+)+)(%?)", u"."), needing(u"(?<![0-9.,])([0-9.,]*[0-9]%)", u"%"),
        needing(u"(?<![0-9])[0-9]+(st|nd|rd|th)", u"snrt"), needing(u"[0-9]+", u"0123456789")};
    return r;
}

std::string utf8(const icu::UnicodeString& text, int32_t start, int32_t end) {
    std::string out;
    text.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

// The value of a roman numeral of I, V and X written the usual way (II, IV, XIV), 0 when it is not one.
std::int64_t romanValue(std::u16string_view s) {
    const auto digit = [](char16_t c) { return c == u'I' ? 1 : c == u'V' ? 5 : 10; };
    std::int64_t value = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int d = digit(s[i]);
        // A smaller digit before a larger one is subtracted: XIV is 10 - 1 + 5 = 14.
        value += i + 1 < s.size() && digit(s[i + 1]) > d ? -d : d;
    }
    // Written back, it must give the same letters (no IIII, VV or IIX).
    static constexpr std::array<std::u16string_view, 10> ones = {u"", u"I", u"II", u"III", u"IV", u"V", u"VI", u"VII", u"VIII", u"IX"};
    // 40 is written with an L, which is not read here.
    if (value < 1 || value > 39) return 0;
    // IIX sums to 1 - 1 + 10 = 10, is rebuilt as X, differs from the input and so gives 0.
    std::u16string canonical(static_cast<std::size_t>(value / 10), u'X');
    canonical += ones[static_cast<std::size_t>(value % 10)];
    return canonical == s ? value : 0;
}

// Words after which a roman numeral counts (World War II); after any other capitalised word it
// is a name's ordinal (Henry VIII).
bool countsRomanNumerals(std::u16string_view word) {
    static constexpr std::array<std::u16string_view, 16> kCounting = {
        u"War", u"Chapter", u"Part", u"Volume", u"Book", u"Act", u"Scene", u"Phase",
        u"Stage", u"Level", u"Section", u"Article", u"Title", u"Type", u"Class", u"Episode"};
    return std::find(kCounting.begin(), kCounting.end(), word) != kCounting.end();
}

template <class F>
Marked replaceAllOf(const Marked& in, const Rule& rule, F&& replace) {
    return replaceAll(in, *rule.pattern, std::forward<F>(replace), rule.needs);
}

// Symbols, units, telephone numbers, dates, times, ratios and signs, written as words around
// their digits, which the number rules then read.
Marked readSymbolsAndShapes(Marked m) {
    // Order matters where shapes overlap. A time must be taken before the ratio rule, which
    // accepts any two numbers with a colon between them, and 24/7 must be taken here before
    // normalize reaches the fraction rule. Numbers are mostly left as digits for the rules that
    // follow in normalize.
    const Rules& r = rules();
    const auto digits = [](const Marked& in, const Match& x, std::size_t g) {
        return utf8(in.text, x.groupStart[g], x.groupEnd[g]);
    };
    m = replaceAllOf(m, r.romanNumeral, [&](const Marked& in, const Match& x, Marked& out) {
        const auto value = romanValue(slice(in.text, x.groupStart[2], x.groupEnd[2]));
        // Not a numeral after all, such as IIX after a capitalised word: written back unchanged.
        if (value == 0) return out.append(in, x.start, x.end);
        out.append(in, x.groupStart[1], x.groupEnd[1]);
        const auto words = LuxTtsEnglishNormalizer::spellCardinal(value);
        // "Chapter IV" becomes "Chapter four", "Henry VIII" becomes "Henry the eighth".
        out.append(countsRomanNumerals(slice(in.text, x.groupStart[1], x.groupEnd[1]))
                       ? " " + words
                       : " the " + LuxTtsEnglishNormalizer::spellOrdinal(words));
    });
    m = replaceAllOf(m, r.vulgarFraction, [&](const Marked& in, const Match& x, Marked& out) {
        // Only the digit next to the sign is captured; earlier digits lie outside the match and
        // are copied as text, so "12½" becomes "12 and one half".
        if (x.has(1)) out.append(digits(in, x, 1) + " and");
        switch (in.text.charAt(x.groupStart[2])) {
            case u'\u00BD': return out.append(" one half ");
            case u'\u00BC': return out.append(" one quarter ");
            case u'\u00BE': return out.append(" three quarters ");
            case u'\u2153': return out.append(" one third ");
            default: return out.append(" two thirds ");
        }
    });
    m = replaceAllOf(m, r.power, [](const Marked& in, const Match& x, Marked& out) {
        out.append(in.text.charAt(x.start) == u'\u00B2' ? " squared " : " cubed ");
    });
    m = replaceAllOf(m, r.temperature, [](const Marked& in, const Match& x, Marked& out) {
        // Group 1 is the letter after a degree sign, groups 2 and 3 are the single-character
        // signs; with none of them it is a bare degree.
        const bool celsius = x.has(2) || (x.has(1) && in.text.charAt(x.groupStart[1]) == u'C');
        const bool fahrenheit = x.has(3) || (x.has(1) && in.text.charAt(x.groupStart[1]) == u'F');
        out.append(celsius ? " degrees Celsius " : fahrenheit ? " degrees Fahrenheit " : " degrees ");
    });
    m = replaceAllOf(m, r.feetAndInches, [&](const Marked& in, const Match& x, Marked& out) {
        const auto feet = digits(in, x, 1), inches = digits(in, x, 2);
        // The text 5'11" becomes 5 feet 11 inches, with the digits read later.
        out.append(" " + feet + (feet == "1" ? " foot " : " feet ") + inches + (inches == "1" ? " inch " : " inches "));
    });
    m = replaceAllOf(m, r.unit, [&](const Marked& in, const Match& x, Marked& out) {
        const auto symbol = slice(in.text, x.groupStart[2], x.groupEnd[2]);
        for (const Unit& u : kUnits) {
            if (u.symbol != symbol) continue;
            // The number keeps its separators and points, since the separators and decimal rules
            // have not run yet. Only a written "1" takes the singular, so "1.0 km" says
            // kilometers.
            out.append(in, x.groupStart[1], x.groupEnd[1]);
            out.append(std::string(" ") + (digits(in, x, 1) == "1" ? u.one : u.many) + " ");
        }
    });
    // Telephone numbers digit by digit, a pause between their groups.
    const auto groups = [](const Marked& in, const Match& x, std::initializer_list<std::size_t> which, Marked& out) {
        // The comma makes the pause: "(555) 123-4567" becomes "five five five, one two three, four
        // five six seven". Groups that took no part are skipped, so the telephone rule can pass
        // all four whether or not the leading ones were written.
        std::string words;
        for (const std::size_t g : which) {
            if (!x.has(g)) continue;
            if (!words.empty()) words += ", ";
            words += digitByDigit(in.text, x.groupStart[g], x.groupEnd[g]);
        }
        out.append(spaced(words));
    };
    m = replaceAllOf(m, r.internationalTelephone, [](const Marked& in, const Match& x, Marked& out) {
        // Fewer digits than the shortest numbers dialled abroad: a signed amount ("+2.5%").
        int32_t digitCount = 0;
        // "+2.5%" matches the shape but has two digits, so it is written back for the later rules.
        for (int32_t i = x.start; i < x.end; ++i) digitCount += in.text.charAt(i) >= u'0' && in.text.charAt(i) <= u'9';
        if (digitCount < 7) return out.append(in, x.start, x.end);
        std::string words = "plus " + digitByDigit(in.text, x.groupStart[1], x.groupEnd[1]);
        // Each group is a separator and one to four digits; j runs to the next separator.
        for (int32_t i = x.groupStart[2]; i < x.groupEnd[2];) {
            int32_t j = ++i;  // past the separator
            while (j < x.groupEnd[2] && in.text.charAt(j) >= u'0' && in.text.charAt(j) <= u'9') ++j;
            words += ", " + digitByDigit(in.text, i, j);
            i = j;
        }
        out.append(spaced(words));
    });
    m = replaceAllOf(m, r.bracketedTelephone, [&](const Marked& in, const Match& x, Marked& out) { groups(in, x, {1, 2, 3}, out); });
    // Group 2 is the separator itself, captured so that the pattern can demand the same one twice.
    m = replaceAllOf(m, r.spacedTelephone, [&](const Marked& in, const Match& x, Marked& out) { groups(in, x, {1, 3, 4}, out); });
    m = replaceAllOf(m, r.telephone, [&](const Marked& in, const Match& x, Marked& out) { groups(in, x, {1, 2, 3, 4}, out); });
    const auto date = [&](const Marked& in, const Match& x, std::size_t month, std::size_t day, std::size_t year,
                          Marked& out) {
        // The patterns admit only months 1 to 12 and days 1 to 31, so both values exist and the
        // month index is in range. The year stays in digits: "2024-06-03" becomes "June third,
        // 2024", and the digits rule then says "twenty twenty-four".
        const auto m = *valueOf(in.text, x.groupStart[month], x.groupEnd[month]);
        const auto d = *valueOf(in.text, x.groupStart[day], x.groupEnd[day]);
        out.append(std::string(" ") + kMonths[static_cast<std::size_t>(m - 1)] + " " +
                   LuxTtsEnglishNormalizer::spellOrdinal(LuxTtsEnglishNormalizer::spellCardinal(d)) + ", " +
                   digits(in, x, year));
    };
    m = replaceAllOf(m, r.isoDate, [&](const Marked& in, const Match& x, Marked& out) { date(in, x, 2, 3, 1, out); });
    // Month first, as English here writes it.
    m = replaceAllOf(m, r.date, [&](const Marked& in, const Match& x, Marked& out) { date(in, x, 1, 2, 3, out); });
    // A month and its day: "June 3" is June third, "2 March" the second of March.
    const auto month = [](std::u16string_view name) {
        // The name may be short, so the first month that begins with it is taken: "Mar" gives
        // March, "Jun" gives June. The patterns allow month names and their short forms only, so
        // the January fallback is not reached.
        for (std::size_t k = 0; k < kMonths.size(); ++k)
            if (icu::UnicodeString(kMonths[k]).startsWith(icu::UnicodeString(false, name.data(), static_cast<int32_t>(name.size()))))
                return kMonths[k];
        return kMonths[0];
    };
    const auto dayOrdinal = [](const Marked& in, const Match& x, std::size_t g) {
        // The patterns take any one or two digits, so "May 45" gets here. 0 and numbers above 31
        // give no ordinal, and the callers then leave the text as it is.
        const auto d = *valueOf(in.text, x.groupStart[g], x.groupEnd[g]);
        return d >= 1 && d <= 31 ? std::optional(LuxTtsEnglishNormalizer::spellOrdinal(LuxTtsEnglishNormalizer::spellCardinal(d)))
                                 : std::nullopt;
    };
    m = replaceAllOf(m, r.monthDay, [&](const Marked& in, const Match& x, Marked& out) {
        const auto day = dayOrdinal(in, x, 2);
        if (!day) return out.append(in, x.start, x.end);
        out.append(std::string(month(slice(in.text, x.groupStart[1], x.groupEnd[1]))) + " " + *day);
    });
    m = replaceAllOf(m, r.dayMonth, [&](const Marked& in, const Match& x, Marked& out) {
        const auto day = dayOrdinal(in, x, 1);
        if (!day) return out.append(in, x.start, x.end);
        // Looks back in the input for "the ", so that "the 2nd of March" does not get a second
        // article.
        const bool afterThe = x.start >= 4 && in.text.tempSubStringBetween(x.start - 4, x.start).caseCompare(u"the ", 0) == 0;
        out.append((afterThe ? "" : "the ") + *day + " of " + month(slice(in.text, x.groupStart[2], x.groupEnd[2])));
    });
    // "3:00" gives "3 o'clock", "15:00" gives "15 hundred" and "9:05" gives "9 oh 5". Going
    // through to_string drops a leading zero; with it kept, the digits rule would spell "05" as a
    // code, "zero five".
    const auto clock = [](const Marked& in, const Match& x) {
        const auto hour = *valueOf(in.text, x.groupStart[1], x.groupEnd[1]);
        const auto minutes = *valueOf(in.text, x.groupStart[2], x.groupEnd[2]);
        const std::string h = " " + std::to_string(hour) + " ";
        if (minutes == 0) return h + (hour >= 1 && hour <= 12 ? "o'clock " : "hundred ");
        return h + (minutes < 10 ? "oh " : "") + std::to_string(minutes) + " ";
    };
    m = replaceAllOf(m, r.timeWithSeconds, [&](const Marked& in, const Match& x, Marked& out) {
        const auto seconds = *valueOf(in.text, x.groupStart[3], x.groupEnd[3]);
        out.append(clock(in, x) + "and " + std::to_string(seconds) + (seconds == 1 ? " second " : " seconds "));
    });
    m = replaceAllOf(m, r.time, [&](const Marked& in, const Match& x, Marked& out) { out.append(clock(in, x)); });
    // Takes what the time rule left: "16:9" has a single digit after the colon and becomes "16 to
    // 9".
    m = replaceAllOf(m, r.ratio, [&](const Marked& in, const Match& x, Marked& out) {
        out.append(" ");
        out.append(in, x.groupStart[1], x.groupEnd[1]);
        out.append(" to ");
        out.append(in, x.groupStart[2], x.groupEnd[2]);
        out.append(" ");
    });
    m = replaceAllOf(m, r.roundTheClock, [](const Marked&, const Match&, Marked& out) { out.append(" 24 7 "); });
    // The pattern refuses a sign after a letter, digit or closing bracket, so the hyphen in "3-4"
    // stays.
    m = replaceAllOf(m, r.minus, [](const Marked&, const Match&, Marked& out) { out.append("minus "); });
    // Decades: "1990s" and "'80s" are the nineteen nineties and the eighties.
    m = replaceAllOf(m, r.decade, [](const Marked& in, const Match& x, Marked& out) {
        // 1990 gives "nineteen ninety", whose y turns into "ie" before the s: "nineteen nineties".
        // 1900 gives "nineteen hundreds". The padding blanks of spellNumberOrYear must go first,
        // or the test for a final y would fail.
        const auto n = *valueOf(in.text, x.groupStart[1], x.groupEnd[1]);
        std::string words = n < 100 ? LuxTtsEnglishNormalizer::spellCardinal(n) : LuxTtsEnglishNormalizer::spellNumberOrYear(n);
        while (!words.empty() && words.back() == ' ') words.pop_back();
        out.append(spaced((words.ends_with('y') ? words.substr(0, words.size() - 1) + "ie" : words) + "s"));
    });
    return replaceAllOf(m, r.at, [](const Marked&, const Match&, Marked& out) { out.append(" at "); });
}

}  // namespace

const std::vector<LuxTtsEnglishNormalizer::Abbreviation>& LuxTtsEnglishNormalizer::abbreviations() {
    // Keys are lowercase and at most four letters long, because readWord looks up the lowercased
    // word and passes over anything longer. The flag marks titles, whose stop does not end a
    // sentence before a name.
    static const std::vector<Abbreviation> list = {
        {"mrs", "missus", true},    {"mr", "mister", true},     {"dr", "doctor", true},      {"st", "saint", true},
        {"co", "company", false},   {"jr", "junior", false},    {"maj", "major", true},      {"gen", "general", true},
        {"drs", "doctors", true},   {"rev", "reverend", true},  {"lt", "lieutenant", true},  {"hon", "honorable", true},
        {"sgt", "sergeant", true},  {"capt", "captain", true},  {"esq", "esquire", false},   {"ltd", "limited", false},
        {"col", "colonel", true},   {"ft", "fort", true},       {"etc", "et cetera", false}, {"btw", "by the way", false},
        {"mt", "mount", true},      {"rd", "road", false},      {"ms", "Ms", true}};
    return list;
}

namespace {

// The words of a text (runs of letters, digits and marks, as a regular expression's \b sees them)
// with what stands around an abbreviation, which decides how it is read and whether its stop ends
// the sentence.
class AbbreviationReader {
public:
    explicit AbbreviationReader(std::u32string_view s) : s_(s) {}

    // Copies everything that is not a word as it stands. At a word it first tries a dotted run
    // such as "U.S.", then splits a unit from its number, and otherwise leaves the word to
    // readWord, which also decides where reading resumes.
    std::string read() {
        std::u32string out;
        std::size_t i = 0;
        while (i < s_.size()) {
            if (!isWordScalar(s_[i])) {
                out += s_[i++];
                continue;
            }
            std::size_t j = i;
            while (j < s_.size() && isWordScalar(s_[j])) ++j;
            if (const auto dotted = dottedLetters(i); dotted > i) {
                out += readDotted(i, dotted);
                i = dotted;
                continue;
            }
            // A unit glued to its number: "5ft", "9am".
            std::size_t letters = j;
            while (letters > i && isAsciiLetter(s_[letters - 1])) --letters;
            // "5ft" is one run of word characters. The number and a blank are written first, and
            // readWord then starts at "ft"; numberBefore looks back in s_, not in the output, and
            // needs no blank there.
            if (letters > i && letters < j && isDigit(s_[letters - 1]) && gluedUnit(lowerAscii(s_.substr(letters, j - letters)))) {
                out += s_.substr(i, letters - i);
                out += U' ';
                i = letters;
            }
            out += readWord(i, j);
            i = stopEnd_;
        }
        return utf8Of(out);
    }

private:
    static bool isWordScalar(char32_t c) {
        const auto u = static_cast<UChar32>(c);
        return c == U'_' || u_isalnum(u) || (U_GET_GC_MASK(u) & U_GC_M_MASK) != 0;
    }
    static bool isAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
    static bool isDigit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }
    static bool isUpper(char32_t c) { return u_isupper(static_cast<UChar32>(c)); }
    static bool isHorizontalSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u00A0'; }

    static std::string lowerAscii(std::u32string_view s) {
        std::string out;
        for (const char32_t c : s) out += static_cast<char>(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c);
        return out;
    }

    static bool gluedUnit(std::string_view w) { return w == "ft" || w == "am" || w == "pm"; }

    // The end of a run of two or more single letters each followed by a stop ("U.S.", "p.m."),
    // or `i` when there is none there.
    std::size_t dottedLetters(std::size_t i) const {
        // A letter right after a stop is inside a run or an address, so no run starts there.
        if (i > 0 && s_[i - 1] == U'.') return i;
        std::size_t k = i, pairs = 0;
        // Each pair must be followed by the end, a non-word character or another pair. "p.m."
        // counts two pairs and ends after the second stop; "a.b" counts none, and a single initial
        // counts one, which is too few.
        while (k + 1 < s_.size() && isAsciiLetter(s_[k]) && s_[k + 1] == U'.' && (k + 2 == s_.size() || !isWordScalar(s_[k + 2]) ||
                                                                                   (k + 3 < s_.size() && isAsciiLetter(s_[k + 2]) && s_[k + 3] == U'.'))) {
            k += 2;
            ++pairs;
            if (k < s_.size() && isWordScalar(s_[k])) continue;
            break;
        }
        return pairs >= 2 && (k == s_.size() || !isWordScalar(s_[k])) ? k : i;
    }

    // The letters as one capital word, which the conversion spells ("p.m." is "PM"), or what they
    // stand for ("e.g.").
    std::u32string readDotted(std::size_t i, std::size_t end) const {
        std::u32string letters;
        // Steps over the stops; dottedLetters has made sure that every second position from i
        // holds an ASCII letter.
        for (std::size_t k = i; k < end; k += 2) letters += s_[k] >= U'a' ? s_[k] - U'a' + U'A' : s_[k];
        const std::string key = lowerAscii(letters);
        std::u32string reading = letters;
        if (key == "eg") reading = U"for example";
        if (key == "ie") reading = U"that is";
        // What they stand for leads on to what follows, a name too: as a title, no sentence ends there.
        return withStop(reading, end - 1, key == "eg" || key == "ie");
    }

    // The word [i, j) read as an abbreviation where it is one; `stopEnd_` is where reading goes on.
    std::u32string readWord(std::size_t i, std::size_t j) {
        // The default for the early returns: reading goes on right after the word, with its stop
        // untouched.
        stopEnd_ = j;
        const std::u32string written(s_.substr(i, j - i));
        if (written.size() > 4 || !std::all_of(written.begin(), written.end(), isAsciiLetter)) return written;
        // A word joined to others by stops is part of an address ("dr.brown@clinic.org").
        const bool joined = (i > 0 && s_[i - 1] == U'.') || (j + 1 < s_.size() && s_[j] == U'.' && isWordScalar(s_[j + 1]));
        if (joined) return written;
        const std::string w = lowerAscii(written);
        const bool stop = j < s_.size() && s_[j] == U'.' && (j + 1 == s_.size() || !isWordScalar(s_[j + 1]));
        const auto& list = LuxTtsEnglishNormalizer::abbreviations();
        const auto entry = std::find_if(list.begin(), list.end(), [&](const auto& a) { return a.word == w; });
        std::string reading;
        bool title = false;
        if (w == "am" || w == "pm") {
            // After a time or a number, the letters.
            if (!numberBefore(i)) return written;
            reading = w == "am" ? "AM" : "PM";
        } else if (entry == list.end()) {
            return written;
        } else if ((w == "co" && !(stop && written == U"Co")) || (w == "ms" && !(stop && written == U"Ms"))) {
            // Only "Co." and "Ms.": not the "co" of a domain or of co-op, nor milliseconds.
            return written;
        } else {
            reading = entry->replacement;
            title = entry->title;
            // Looks past the abbreviation's own stop, so that a name is found with and without
            // one.
            const bool beforeName = nextIsCapitalised(stop ? j + 1 : j);
            // "5 ft" is feet and "1 ft" a foot; without a number before it the list's "fort"
            // stays.
            if (const auto number = w == "ft" ? numberBefore(i) : std::nullopt) {
                reading = *number == "1" ? "foot" : "feet";
                // A measure is no title, so "5 ft. Then" keeps its stop.
                title = false;
            } else if ((w == "st" || w == "dr") && !beforeName && (wordBeforeIsCapitalised(i) || ordinalBefore(i))) {
                // After a street's name or number: "Main St.", "5th St.", "Elm Dr."
                reading = w == "st" ? "street" : "drive";
                title = false;
            }
        }
        if (!stop) return decodeScalars(reading);
        // The stop is consumed with the word; withStop puts one back where the sentence ends.
        stopEnd_ = j + 1;
        return withStop(decodeScalars(reading), j, title);
    }

    // The reading, and its stop at `stop` kept where it ends the sentence: at the end of the text,
    // or (after anything but a title before a name) before a capitalised word.
    std::u32string withStop(std::u32string reading, std::size_t stop, bool title) const {
        // Closing quotes, brackets and line ends are passed over, so a stop before a final quote
        // still counts as the end of the text. "etc. Then" keeps its stop, while a title before a
        // name loses it.
        std::size_t k = stop + 1;
        while (k < s_.size() && (isHorizontalSpace(s_[k]) || s_[k] == U'\n' || s_[k] == U'\r' ||
                                 std::u32string_view(U"\"')]\u00BB").find(s_[k]) != std::u32string_view::npos))
            ++k;
        if (k == s_.size() || (!title && nextIsCapitalised(stop + 1))) reading += U'.';
        return reading;
    }

    // A capitalised word follows; another abbreviation ("Co. Ltd.") does not count.
    bool nextIsCapitalised(std::size_t k) const {
        while (k < s_.size() && (isHorizontalSpace(s_[k]) || s_[k] == U'\n' || s_[k] == U'\r' ||
                                 std::u32string_view(U"\"'([\u00AB").find(s_[k]) != std::u32string_view::npos))
            ++k;
        if (k == s_.size() || !isUpper(s_[k])) return false;
        std::size_t e = k;
        while (e < s_.size() && isAsciiLetter(s_[e])) ++e;
        const std::string next = lowerAscii(s_.substr(k, e - k));
        const auto& list = LuxTtsEnglishNormalizer::abbreviations();
        return e >= s_.size() || s_[e] != U'.' ||
               std::none_of(list.begin(), list.end(), [&](const auto& a) { return a.word == next; });
    }

    // The word before position i with only blanks between, empty when there is none.
    std::u32string_view wordBefore(std::size_t i) const {
        std::size_t e = i;
        while (e > 0 && isHorizontalSpace(s_[e - 1])) --e;
        // e == i means that no blank lies between, so a word glued to position i is not returned.
        // Punctuation before the blanks gives an empty view as well.
        if (e == i || e == 0) return {};
        std::size_t b = e;
        while (b > 0 && isWordScalar(s_[b - 1])) --b;
        return s_.substr(b, e - b);
    }
    // A capitalised name before position i: a determiner is capitalised only where it starts the
    // sentence ("The Dr. said").
    bool wordBeforeIsCapitalised(std::size_t i) const {
        static constexpr std::array<std::string_view, 12> kDeterminers = {"the", "a",   "an",    "my",   "our",  "your",
                                                                          "his", "her", "their", "its",  "this", "that"};
        const auto w = wordBefore(i);
        return !w.empty() && isUpper(w[0]) && std::all_of(w.begin(), w.end(), [](char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }) &&
               std::find(kDeterminers.begin(), kDeterminers.end(), lowerAscii(w)) == kDeterminers.end();
    }
    bool ordinalBefore(std::size_t i) const {
        const auto w = wordBefore(i);
        // Needs at least one digit before the two-letter suffix: "5th" passes, "th" does not.
        if (w.size() < 3 || !isDigit(w[0])) return false;
        const std::string suffix = lowerAscii(w.substr(w.size() - 2));
        return std::all_of(w.begin(), w.end() - 2, isDigit) && (suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th");
    }
    // The number written right before position i (one blank at most between), in ASCII digits.
    std::optional<std::string> numberBefore(std::size_t i) const {
        std::size_t e = i;
        if (e > 0 && isHorizontalSpace(s_[e - 1])) --e;
        if (e == 0 || !isDigit(s_[e - 1])) return std::nullopt;
        std::size_t b = e;
        while (b > 0 && (isDigit(s_[b - 1]) || s_[b - 1] == U'.' || s_[b - 1] == U',')) --b;
        // A letter right before the digits makes them part of a name or code such as "A4", not a
        // number.
        if (b > 0 && isWordScalar(s_[b - 1])) return std::nullopt;
        std::string number;
        // Digits of other scripts become ASCII, so the test for "1" in readWord works for them
        // too.
        for (std::size_t k = b; k < e; ++k) number += isDigit(s_[k]) ? static_cast<char>('0' + u_charDigitValue(static_cast<UChar32>(s_[k]))) : static_cast<char>(s_[k]);
        return number;
    }

    std::u32string_view s_;
    // Set by each readWord call and used by read() right after it.
    std::size_t stopEnd_ = 0;
};

}  // namespace

std::string LuxTtsEnglishNormalizer::expandAbbreviations(std::string_view text) {
    const auto s = decodeScalars(text);
    return AbbreviationReader(s).read();
}

// The order follows from what each rule needs to see. Separators go before amounts so that these
// are plain digits, amounts before decimals so that "$5.07" is not read as five point zero seven,
// and fractions and ordinals before the digits rule, which takes the digits still left.
std::string LuxTtsEnglishNormalizer::normalize(std::string_view text) {
    const Rules& r = rules();
    Marked m;
    m.append(expandAbbreviations(luxtts::foldToAscii(text)));
    m = readSymbolsAndShapes(m);
    m = replaceAllOf(m, r.separators, [](const Marked& in, const Match& x, Marked& out) {
        const auto before = out.text.length();
        bool hadSeparator = false;
        for (int32_t i = x.start; i < x.end; ++i) {
            if (in.text.charAt(i) == u',')
                hadSeparator = true;
            else
                out.append(in, i, i + 1);
        }
        // Marks the whole number, not just the units beside a comma. A run without a comma, such
        // as 1990, also matches the pattern and stays unmarked.
        if (hadSeparator) std::fill(out.grouped.begin() + before, out.grouped.end(), 1);
    });
    m = replaceAllOf(m, r.dollars, [](const Marked& in, const Match& x, Marked& out) {
        const Currency& currency = currencyOf(in.text.charAt(x.groupStart[1]));
        if (!x.has(3) && !x.has(4)) return dollars(in, x.groupStart[2], x.groupEnd[2], out, currency);
        // '$3 billion' and '$2.5M' are three billion and two point five million dollars: the amount
        // is a number, the scale before the unit.
        std::string scale = "billion";
        // The starting value "billion" covers the short forms bn, b and B.
        if (x.has(3)) {
            scale = utf8(in.text, x.groupStart[3], x.groupEnd[3]);
        } else if (const char16_t letter = in.text.charAt(x.groupStart[4]); letter == u'k' || letter == u'K') {
            scale = "thousand";
        } else if (letter == u'm' || letter == u'M') {
            scale = "million";
        }
        out.append(" ");
        out.append(in, x.groupStart[2], x.groupEnd[2]);
        out.append(" " + scale + " " + currency.many + " ");
    });
    m = replaceAllOf(m, r.currencyAfter, [](const Marked& in, const Match& x, Marked& out) {
        const char16_t symbol = in.text.charAt(x.groupStart[2]);
        // A cent sign is a unit of its own; the other signs are handled as if they stood in front.
        if (symbol != u'\u00A2') return dollars(in, x.groupStart[1], x.groupEnd[1], out, currencyOf(symbol));
        const auto v = valueOf(in.text, x.groupStart[1], x.groupEnd[1]);
        out.append(" ");
        out.append(in, x.groupStart[1], x.groupEnd[1]);
        out.append(v && *v == 1 ? " cent " : " cents ");
    });
    m = replaceAllOf(m, r.fraction, [](const Marked& in, const Match& x, Marked& out) {
        out.append(fraction(in.text, x.groupStart[1], x.groupEnd[1], x.groupStart[2], x.groupEnd[2]));
    });
    m = replaceAllOf(m, r.decimal, [](const Marked& in, const Match& x, Marked& out) {
        // Digits after a point that begin with 0 or are more than two are read one by one: read as
        // a number, '1.05' would say "one point five" and '3.14159' a count of thousands.
        int32_t from = x.groupStart[1];
        // One step past the end closes the last part. The first part is copied as digits with its
        // flags, and each later part follows a " point ": "1.05" gives "1 point zero five", "2.5"
        // gives "2 point 5" for the digits rule to finish.
        for (int32_t i = from; i <= x.groupEnd[1]; ++i) {
            if (i < x.groupEnd[1] && in.text.charAt(i) != u'.') continue;
            if (from == x.groupStart[1]) {
                out.append(in, from, i);
            } else {
                out.append(" point ");
                if (i - from > 2 || in.text.charAt(from) == u'0')
                    out.append(digitByDigit(in.text, from, i) + " ");
                else
                    out.append(in, from, i);
            }
            from = i + 1;
        }
        if (x.groupEnd[2] > x.groupStart[2]) out.append(" percent");
    });
    // Serves percentages without a point, since the decimal rule has already consumed the sign in
    // "2.5%".
    m = replaceAllOf(m, r.percent, [](const Marked& in, const Match& x, Marked& out) {
        out.appendReplacing(in, x.groupStart[1], x.groupEnd[1], u'%', " percent");
    });
    m = replaceAllOf(m, r.ordinal, [](const Marked& in, const Match& x, Marked& out) {
        // The two suffix letters are cut off: "21st" reads 21 and gives "twenty-first".
        out.append(spaced(spellOrdinal(cardinalOrDigits(in.text, x.start, x.end - 2))));
    });
    // Must run last: the rules before it leave digits in their output and count on this one to
    // read them.
    m = replaceAllOf(m, r.digits, [](const Marked& in, const Match& x, Marked& out) {
        // A number written with a leading zero is a code ('007'): each digit is read.
        if (x.end - x.start >= 2 && in.text.charAt(x.start) == u'0')
            return out.append(spaced(digitByDigit(in.text, x.start, x.end)));
        const auto v = valueOf(in.text, x.start, x.end);
        out.append(v ? numberOrYear(*v, in.anyGrouped(x.start, x.end)) : spaced(digitByDigit(in.text, x.start, x.end)));
    });
    std::string result;
    m.text.toUTF8String(result);
    return result;
}

// Works by recursion: 1234567 gives "one million, two hundred thirty-four thousand, five hundred
// sixty-seven". n must not be negative, as it indexes kOnes; valueOf never yields a negative
// value.
std::string LuxTtsEnglishNormalizer::spellCardinal(std::int64_t n) {
    if (n < 20) return kOnes[static_cast<std::size_t>(n)];
    if (n < 100) {
        std::string out = kTens[static_cast<std::size_t>(n / 10)];
        if (n % 10 != 0) out += std::string("-") + kOnes[static_cast<std::size_t>(n % 10)];
        return out;
    }
    if (n < 1000) {
        std::string out = std::string(kOnes[static_cast<std::size_t>(n / 100)]) + " hundred";
        if (n % 100 != 0) out += " " + spellCardinal(n % 100);
        return out;
    }
    std::string out;
    std::int64_t rest = n;
    // A count of trillions above 999 goes through the scales again, so 5000 trillion reads "five
    // thousand trillion".
    for (const auto& [scale, word] : kScales) {
        if (rest >= scale) {
            if (!out.empty()) out += ", ";
            out += spellCardinal(rest / scale) + " " + word;
            rest %= scale;
        }
    }
    // Nothing is added for a zero remainder, so 1000 is just "one thousand".
    if (rest >= 1) {
        if (!out.empty()) out += ", ";
        out += spellCardinal(rest);
    }
    return out;
}

std::string LuxTtsEnglishNormalizer::spellOrdinal(std::string_view words) {
    // Only the last word changes: "twenty" gives "twentieth", "twenty-one" gives "twenty-first"
    // and "four" gives "fourth".
    const auto cut = words.find_last_of(" -");
    const std::string_view head = cut == std::string_view::npos ? std::string_view() : words.substr(0, cut + 1);
    const std::string_view last = cut == std::string_view::npos ? words : words.substr(cut + 1);
    std::string ordinal;
    for (const auto& [word, irregular] : kIrregularOrdinals)
        if (last == word) ordinal = irregular;
    if (ordinal.empty()) {
        ordinal = last.ends_with('y') ? std::string(last.substr(0, last.size() - 1)) + "ieth" : std::string(last) + "th";
    }
    return std::string(head) + ordinal;
}

std::string LuxTtsEnglishNormalizer::spellNumberOrYear(std::int64_t n) {
    // Both bounds are open, so 1000 and 3000 are read as cardinals. Between them, 1905 gives
    // "nineteen oh five", 1900 "nineteen hundred" and 1984 "nineteen eighty-four".
    if (n > 1000 && n < 3000) {
        if (n == 2000) return " two thousand ";
        // Covers 2001 to 2009; from 2010 on the century split below applies, as in "twenty ten".
        if (n < 2010 && n > 2000) return std::string(" two thousand ") + kOnes[static_cast<std::size_t>(n % 10)] + " ";
        const std::int64_t h = n / 100, r = n % 100;
        if (r == 0) return " " + spellCardinal(h) + " hundred ";
        if (r < 10) return " " + spellCardinal(h) + " oh " + kOnes[static_cast<std::size_t>(r)] + " ";
        return " " + spellCardinal(h) + " " + spellCardinal(r) + " ";
    }
    return spaced(spellCardinal(n));
}

// Halves and quarters are handled first because the ordinal form would give "second" and "fourth".
// 3/4 gives "three quarters", while 2/3 reaches the last line and gives "two thirds".
std::string LuxTtsEnglishNormalizer::spellFraction(std::int64_t numerator, std::int64_t denominator) {
    if (numerator == 1 && denominator == 2) return " one half ";
    if (numerator == 1 && denominator == 4) return " one quarter ";
    if (denominator == 4) return " " + spellCardinal(numerator) + " quarters ";
    if (denominator == 2) return " " + spellCardinal(numerator) + " halves ";
    // A split ("50/50", "60/40") is two numbers, not sixty fortieths.
    if ((numerator == denominator && numerator >= 10) || (numerator <= 100 && denominator <= 100 && numerator + denominator == 100))
        return spaced(spellCardinal(numerator) + " " + spellCardinal(denominator));
    return spaced(spellCardinal(numerator) + " " + spellOrdinal(spellCardinal(denominator)) + (numerator == 1 ? "" : "s"));
}

// Runs the amount step alone, so numbers come back as digits: "5.07" gives "5 dollars, 7 cents".
// The amount must come without a dollar sign or separators, which valueOf does not accept.
std::string LuxTtsEnglishNormalizer::spellDollars(std::string_view amount) {
    Marked in;
    in.append(amount);
    Marked out;
    dollars(in, 0, in.text.length(), out);
    std::string result;
    out.text.toUTF8String(result);
    return result;
}

bool LuxTtsEnglishNormalizer::isAllLetters(std::string_view text) {
    // Empty text has no character to fail the test and counts as all letters.
    for (const auto& c : luxtts::characters(text))
        if (!luxtts::isLetter(c)) return false;
    return true;
}

}  // namespace vocalith
