// What the German, Spanish and French classes share: numbers read in groups of three digits, the
// written forms of numbers, amounts, measures, telephone numbers, addresses, dates and times, each
// spoken with the language's words.
#include "textnorm/grammar/generator/AsianTables.h"
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/TelephoneClass.h"

#include "textnorm/text/TextHelpers.h"

#include <cstdio>
#include <stdexcept>

namespace lexwright::grammargen {

namespace {

// A start state that is not final: it reads no text at all, not even the empty one. That makes it
// the neutral start for a union, whereas `accept("")` would add an empty reading.
Grammar nothing() {
    Grammar g;
    g.SetStart(g.AddState());
    return g;
}

// An empty list gives a grammar that reads nothing, so callers that may have no parts need no
// special case.
Grammar unite_all(const std::vector<Grammar>& parts) {
    Grammar g = nothing();
    for (const auto& p : parts) ::fst::Union(&g, p);
    return g;
}

// The last three digits of `v`, padded with zeros: 5 gives "005" and 1984 gives "984".
std::string three(std::size_t v) {
    char s[8];
    std::snprintf(s, sizeof s, "%03zu", v % 1000);
    return s;
}

// The last two digits of `v`, padded: 5 gives "05".
std::string two(std::size_t v) { return three(v).substr(1); }

// The pieces of groups of value 0 (`zero`) or of 1 to 999.
Grammar group_map(const std::vector<std::string>& pieces, bool zero) {
    // Group 0 and groups 1 to 999 are built apart because `grouped_number` goes on differently
    // after each. `pieces` is indexed by the group's value, so it needs 1000 entries for the
    // nonzero case.
    std::vector<std::pair<std::string, std::string>> pairs;
    if (zero) {
        pairs.push_back({"000", pieces[0]});
    } else {
        for (std::size_t v = 1; v < 1000; ++v) pairs.push_back({three(v), pieces[v]});
    }
    return string_map(pairs);
}

// With `n` 0 the result reads the empty text.
Grammar repeat(const Grammar& g, std::size_t n) {
    Grammar out = accept("");
    for (std::size_t i = 0; i < n; ++i) ::fst::Concat(&out, g);
    return out;
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    // A string of blanks alone, or an empty one, gives the empty string.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

const Grammar& digit() {
    static const Grammar g = byte_class(is_digit);
    return g;
}

const Grammar& nonzero_digit() {
    static const Grammar g = byte_class(is_nonzero_digit);
    return g;
}

// One to three digits, the first not "0": the first group of a grouped number.
Grammar first_group() { return concat({nonzero_digit(), optional(digit()), optional(digit())}); }

}  // namespace

// Keeps the words of the lowest `groups` groups, as the vectors run from the highest group to the
// units: of six groups, two leave entries 4 and 5. `groups` must not exceed the number there are.
// `largest` is not carried over, so `grouped_number` bounds the result by its digit count alone.
GroupedNumberWords last_groups(const GroupedNumberWords& w, std::size_t groups) {
    GroupedNumberWords out;
    out.zero = w.zero;
    const auto first = static_cast<std::ptrdiff_t>(w.lead.size() - groups);
    out.lead.assign(w.lead.begin() + first, w.lead.end());
    out.follow.assign(w.follow.begin() + first, w.follow.end());
    out.gap.assign(w.gap.begin() + first, w.gap.end());
    return out;
}

// Reads a digit string as groups of three, highest first, where a group's words depend on what was
// spoken before it. With three groups "1000005" is padded to "001000005": 001 takes `lead[0][1]`,
// 000 takes `follow[1][0]` and 005 takes `gap[2][5]`. Strings of zeros have a branch of their own
// because the padded reading would write no word for them.
Grammar grouped_number(const GroupedNumberWords& w) {
    const std::size_t groups = w.lead.size();
    // The readings of the groups from k on, when no group before k spoke, when the one right before
    // did, and when a zero group stands between k and the last that did.
    Grammar none = accept(""), after = accept(""), gap = accept("");
    // Built from the units upwards, since the reading from group k on ends in the readings from k
    // + 1 on. At the top of the loop `none`, `after` and `gap` still describe group k + 1.
    for (std::size_t k = groups; k-- > 0;) {
        Grammar n = unite({concat({remove("000"), none}), concat({group_map(w.lead[k], false), after})});
        // No group stands before group 0, so `follow` has a meaning from k = 1. `gap` needs a
        // spoken group and a zero group in front, so it starts at k = 2.
        Grammar a = k >= 1 ? unite({concat({group_map(w.follow[k], true), gap}), concat({group_map(w.follow[k], false), after})})
                           : nothing();
        Grammar g = k >= 2 ? unite({concat({group_map(w.gap[k], true), gap}), concat({group_map(w.gap[k], false), after})})
                           : nothing();
        // Stored only after `n`, `a` and `g` are all built: each of them is made from the old
        // values, and an earlier assignment would mix the readings of group k into those of group
        // k + 1. Compacting in each round keeps the next round's copies small.
        none = compact(std::move(n));
        if (k >= 1) after = compact(std::move(a));
        if (k >= 2) gap = compact(std::move(g));
    }
    // Shorter digit strings are read as if zeros stood before them.
    std::vector<Grammar> pads;
    // One branch for each length, so that the group tables see whole groups: with two groups
    // "1234" becomes "001234". Strings of more than 3 * `groups` digits have no branch and are not
    // read.
    for (std::size_t n = 1; n <= 3 * groups; ++n) {
        pads.push_back(concat({insert(std::string(3 * groups - n, '0')), repeat(digit(), n)}));
    }
    // Keeps strings of zeros away from `none`, which passes over "000" silently and would give
    // them an empty reading.
    const auto someNonzero = concat({star(digit()), nonzero_digit(), star(digit())});
    const auto zeros = concat({remove(plus(accept("0"))), insert(sp(w.zero))});
    if (w.largest.empty()) return compact(unite({compose(compose(someNonzero, unite_all(pads)), none), zeros}));
    // Digit strings up to `largest`: zeros before them, then fewer digits, or as many with a
    // smaller digit after the same leading ones, or `largest` itself. The bound filters the digits
    // before they meet the words, as one deterministic acceptor: composed after the words, or
    // left nondeterministic, it paired each state of the words with many of its own (gigabytes).
    const std::string& top = w.largest;
    // The empty text is there for strings that consist of zeros alone, which the leading `star` of
    // `readable` has already read by then. The empty input it also lets through is refused later,
    // as both branches of the result need a digit.
    std::vector<Grammar> upTo = {accept(""), accept(top)};
    for (std::size_t n = 1; n < top.size(); ++n) upTo.push_back(concat({nonzero_digit(), repeat(digit(), n - 1)}));
    // With `top` "250" the shorter strings are covered above. Position 0 allows 1 and two more
    // digits (100 to 199), position 1 allows "2", then 0 to 4, then one digit (200 to 249), and
    // position 2 adds nothing because no digit is below 0.
    for (std::size_t i = 0; i < top.size(); ++i) {
        const char limit = top[i];
        const auto smaller = byte_class([&](unsigned char b) { return b >= (i == 0 ? '1' : '0') && b < static_cast<unsigned char>(limit); });
        upTo.push_back(concat({accept(top.substr(0, i)), smaller, repeat(digit(), top.size() - i - 1)}));
    }
    const auto readable = language(concat({star(accept("0")), unite_all(upTo)}));
    const auto padded = compact(compose(compose(readable, someNonzero), unite_all(pads)));
    return compact(unite({compose(padded, none), compose(readable, zeros)}));
}

// Reads an integer as written and writes its digits without separators: "1.234.567" becomes
// "1234567". Groups after the first must have exactly three digits and the first must not start
// with "0", so "1.23" and "0.123" are not read. Each kind of separator is a form of its own, so
// "1.234 567" is not read either.
Grammar integer_digits(bool blanks, bool commas) {
    const auto group3 = repeat(digit(), 3);
    std::vector<Grammar> forms = {plus(digit()), concat({first_group(), plus(concat({remove("."), group3}))})};
    if (blanks) {
        // The no-break and the narrow no-break space count as blanks here, and one number may use
        // different ones of the three between its groups.
        forms.push_back(concat({first_group(), plus(concat({remove(unite({accept(" "), accept("\u00A0"), accept("\u202F")})), group3}))}));
    }
    if (commas) forms.push_back(concat({first_group(), plus(concat({remove(","), group3}))}));
    return optimize(unite_all(forms));
}

// Takes its text in small letters and accepts each ASCII letter in either case, passing on what
// was read. Other bytes are accepted only as given, so an accented letter has to match exactly.
Grammar either_case(const std::string& lower) {
    Grammar g = accept("");
    for (char c : lower) {
        if (c >= 'a' && c <= 'z') {
            ::fst::Concat(&g, unite({accept(std::string(1, c)), accept(std::string(1, static_cast<char>(c - 'a' + 'A')))}));
        } else {
            ::fst::Concat(&g, accept(std::string(1, c)));
        }
    }
    return g;
}

// At least one blank, written as nothing; a gap that may be empty uses `star(remove(" "))`
// instead.
Grammar blanks() { return plus(remove(" ")); }

// Reads a monarch's name, blanks and a numeral, and writes the name in small letters followed by
// the numeral's words. Names are handled by gender because the words of the numeral may differ;
// `words` gets the value and the gender, and `firstForms` adds written forms for 1 with the gender
// they belong to.
Grammar regnal_numeral_after_name(const std::vector<tn::RegnalName>& names, std::uint32_t from,
                                  const std::function<std::string(std::uint32_t, bool)>& words,
                                  const std::vector<std::pair<std::string, bool>>& firstForms) {
    std::vector<Grammar> genders;
    for (const bool feminine : {false, true}) {
        std::vector<std::pair<std::string, std::string>> numerals;
        for (std::uint32_t v = from; v <= tn::kLargestRegnal; ++v) numerals.push_back({tn::regnal_numeral(v), " " + words(v, feminine)});
        for (const auto& [form, formFeminine] : firstForms) {
            if (formFeminine == feminine) numerals.push_back({form, " " + words(1, feminine)});
        }
        std::vector<Grammar> spelled;
        for (const auto& n : names) {
            if (n.feminine == feminine) spelled.push_back(cross(std::string(n.name), to_lower(n.name)));
        }
        // A gender without names adds no branch; without names of either gender the whole grammar
        // reads nothing.
        if (!spelled.empty()) genders.push_back(concat({unite_all(spelled), blanks(), string_map(numerals)}));
    }
    return concat({insert(" "), unite_all(genders)});
}

// Passes on a name and a one-letter numeral with a full stop as they stand, so the letter is not
// spoken as a number. However many blanks stood between them, one is written.
Grammar initial_after_name(const std::vector<tn::RegnalName>& names) {
    std::vector<Grammar> spelled;
    for (const auto& n : names) spelled.push_back(accept(std::string(n.name)));
    const auto letter = unite({accept("I"), accept("V"), accept("X")});
    return concat({insert(" "), unite_all(spelled), blanks(), insert(" "), letter, accept(".")});
}

// Paths are compared by their smallest total weight, so where two classes read the same text the
// lower number wins: money costs 0.10, measure 0.11 and so on up to cardinal with 0.18.
float EuropeanGrammars::weight(const std::string& cls) const {
    // The rule path's order: the earlier a rule, the cheaper its class.
    static const char* const kOrder[] = {"money", "measure", "date", "time", "electronic", "telephone", "ordinal", "decimal", "cardinal"};
    for (std::size_t i = 0; i < std::size(kOrder); ++i) {
        if (cls == kOrder[i]) return 0.1f + 0.01f * static_cast<float>(i);
    }
    // A class not in the list costs more than each listed one, so it gives way to them when both
    // read a text.
    return 0.19f;
}

namespace {

// Marks around the digits of a number reading in a class's words; the verbaliser speaks them. No
// class writes these bytes otherwise.
constexpr char kNumberMark = '\x01';
// The mark in front tells the verbaliser which set of number words to use. A set equal to the
// plain cardinal shares the plain mark, so this one and the feminine one occur only in languages
// whose words differ.
constexpr char kNumberBeforeNounMark = '\x02';
constexpr char kNumberEnd = '\x03';
constexpr char kNumberBeforeFeminineMark = '\x04';

// The digit strings `reading` reads, passed on between `mark` and the end mark. The verbaliser
// gives them the same words only if the reading weighs nothing and reads digits alone.
Grammar deferred(const Grammar& reading, char mark) {
    for (::fst::StateIterator<Grammar> s(reading); !s.Done(); s.Next()) {
        // In the tropical semiring Zero means that the state is not final and One that ending
        // there costs nothing; another value would be a cost.
        const auto weightless = reading.Final(s.Value()) == ::fst::TropicalWeight::Zero() ||
                                reading.Final(s.Value()) == ::fst::TropicalWeight::One();
        if (!weightless) throw std::runtime_error("a deferred number reading has weights");
        for (::fst::ArcIterator<Grammar> a(reading, s.Value()); !a.Done(); a.Next()) {
            const auto& arc = a.Value();
            // Input label 0 is allowed because it reads nothing: such transitions write words or
            // join the parts of the reading.
            if (arc.weight != ::fst::TropicalWeight::One() || (arc.ilabel != 0 && !is_digit(static_cast<unsigned char>(arc.ilabel)))) {
                throw std::runtime_error("a deferred number reading reads more than digits");
            }
        }
    }
    // Only the input side is kept, so the words drop out and the digits pass through: "1234"
    // leaves as the same digits between the two marks. A number too large for the reading is still
    // refused here, before a token is written.
    Grammar digits = reading;
    ::fst::Project(&digits, ::fst::ProjectType::INPUT);
    return concat({insert(std::string(1, mark)), compact(std::move(digits)), insert(std::string(1, kNumberEnd))});
}

}  // namespace

// Builds the number readings once for the class builders to share. `numberWords` and its variants
// write words and are kept for the verbaliser; `number` and its variants write marked digits and
// are what the classes use, which keeps the large word tables out of each class.
EuropeanGrammars european_grammars(EuropeanWords words) {
    EuropeanGrammars g;
    g.words = std::move(words);
    g.numberWords = grouped_number(g.words.cardinal);
    const auto& a = g.words.cardinal;
    const auto& b = g.words.cardinalBeforeNoun;
    // When the tables agree, the cardinal's reading is reused under the same mark, and
    // `distinctBeforeNoun` tells `european_members` not to add a second copy to the verbaliser.
    const bool same = a.lead == b.lead && a.follow == b.follow && a.gap == b.gap;
    g.numberBeforeNounWords = same ? g.numberWords : grouped_number(b);
    g.distinctBeforeNoun = !same;
    const char beforeNoun = same ? kNumberMark : kNumberBeforeNounMark;
    g.number = deferred(g.numberWords, kNumberMark);
    g.numberBeforeNoun = deferred(g.numberBeforeNounWords, beforeNoun);
    // An empty `lead` means the language supplies no feminine words; the cardinal's are then used,
    // the comparison below finds them equal and nothing extra is built.
    const auto& f = g.words.cardinalBeforeFeminineNoun.lead.empty() ? a : g.words.cardinalBeforeFeminineNoun;
    const bool sameFeminine = a.lead == f.lead && a.follow == f.follow && a.gap == f.gap;
    g.numberBeforeFeminineWords = sameFeminine ? g.numberWords : grouped_number(f);
    g.distinctFeminine = !sameFeminine;
    g.numberBeforeFeminine = deferred(g.numberBeforeFeminineWords, sameFeminine ? kNumberMark : kNumberBeforeFeminineMark);
    // Amounts are read over the whole range of the cardinal, as the money rules read them.
    g.amount = g.number;
    g.amountBeforeNoun = g.numberBeforeNoun;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int d = 0; d <= 9; ++d) pairs.push_back({std::string(1, static_cast<char>('0' + d)), sp(g.words.digits[static_cast<std::size_t>(d)])});
    // One or more digits, each spoken by its own word with zeros included, as after a decimal
    // mark. It writes words directly and not marked digits.
    g.spelled = plus(string_map(pairs));
    return g;
}

// The field is called "integer" whatever the class, since the openings built in `european_members`
// look for exactly that name.
Grammar european_token(const EuropeanGrammars& g, const std::string& cls, const Grammar& words) {
    return weighted(class_token(cls, "integer", words), g.weight(cls));
}

// The separators are removed first and the bare digits then go to the number reading. How a string
// that starts with "0" is spoken is the language's choice: as a cardinal, digit by digit, or in
// pairs.
Grammar european_cardinal(const EuropeanGrammars& g, bool dotGroupsOnly) {
    const auto body = compose(integer_digits(true, !dotGroupsOnly), g.number);
    const auto cardinal = compact(concat({optional(minus_sign(g.words.minus, true)), body}));
    const auto& w = g.words;
    if (w.zeroLed == EuropeanWords::ZeroLed::Cardinal) return cardinal;
    const auto digit = byte_class(is_digit);
    // At least one digit has to follow the "0", so "0" by itself stays a cardinal.
    const auto zeroLed = concat({accept("0"), plus(digit)});
    Grammar spoken = g.spelled;
    if (w.zeroLed == EuropeanWords::ZeroLed::Pairs) {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (std::size_t v = 0; v < 100; ++v) pairs.push_back({two(v), sp(w.zeroLedPairs[v])});
        const auto pair = string_map(pairs);
        std::vector<std::pair<std::string, std::string>> singles;
        for (int d = 0; d <= 9; ++d) singles.push_back({std::string(1, static_cast<char>('0' + d)), sp(w.digits[static_cast<std::size_t>(d)])});
        // Read from the left in twos with a comma between them, and a last odd digit by itself:
        // "01234" is spoken as 01, 23 and 4. A string led by "0" has two digits or more, so the
        // first pair is there.
        spoken = concat({pair, star(concat({insert(","), pair})), optional(concat({insert(","), string_map(singles)}))});
    }
    // The strings led by "0" are taken out of the cardinal before their own reading is added;
    // otherwise both would read "05" at the same weight. A signed "-05" does not start with "0"
    // and keeps the cardinal reading.
    return compact(unite({without(cardinal, zeroLed), compose(zeroLed, spoken)}));
}

namespace {

// The noun as written, and with a capital first letter (ASCII, or Latin-1 in UTF-8).
std::vector<std::string> noun_spellings(const std::string& noun) {
    // The second spelling is left out when it equals the first, so a noun listed with a capital
    // does not get two identical readings.
    std::vector<std::string> out{noun};
    std::string capital = noun;
    if (!capital.empty() && capital[0] >= 'a' && capital[0] <= 'z') {
        capital[0] = static_cast<char>(capital[0] - 32);
    } else if (capital.size() >= 2 && static_cast<unsigned char>(capital[0]) == 0xC3 &&
               (static_cast<unsigned char>(capital[1]) & 0xE0) == 0xA0) {
        // In UTF-8 these letters are the byte C3 and a byte from A0 to BF, and the capital's
        // second byte is 20 (hex) lower: "é" is C3 A9 and "É" is C3 89.
        capital[1] = static_cast<char>(static_cast<unsigned char>(capital[1]) & ~0x20);
    }
    if (capital != noun) out.push_back(capital);
    return out;
}

}  // namespace

// Reads a number, at least one blank and a listed noun, with the number in the form the noun's
// gender asks for. The noun is spoken in the spelling it was written in.
Grammar european_counted(const EuropeanGrammars& g, bool dotGroupsOnly) {
    std::vector<Grammar> masculine, feminine;
    for (const auto& [noun, isFeminine] : g.words.countedNouns) {
        for (const auto& written : noun_spellings(noun)) (isFeminine ? feminine : masculine).push_back(cross(written, sp(written)));
    }
    const auto digits = integer_digits(true, !dotGroupsOnly);
    std::vector<Grammar> forms;
    // Built only when there are such nouns; `unite_all` of an empty list reads nothing, so the
    // branch would cost a composition for no text.
    if (!masculine.empty()) forms.push_back(concat({compose(digits, g.numberBeforeNoun), blanks(), unite_all(masculine)}));
    if (!feminine.empty()) forms.push_back(concat({compose(digits, g.numberBeforeFeminine), blanks(), unite_all(feminine)}));
    return compact(concat({optional(minus_sign(g.words.minus, true)), unite_all(forms)}));
}

namespace {

// A scale word at the end, after optional blanks.
Grammar scale_word(const std::vector<std::string>& words, const std::string& after = "") {
    std::vector<Grammar> forms;
    // The blanks before the scale word may be missing, and the word has to be written exactly as
    // in the table. `after` follows the spoken word directly, so it must bring its own blank.
    for (const auto& w : words) forms.push_back(concat({star(remove(" ")), cross(w, sp(w) + after)}));
    return unite_all(forms);
}

// A lone "." as decimal mark: the text has no other mark, and the point groups nothing (the digits
// after it are not three, or those before are none, start with "0" or are more than three).
Grammar point_number(const Grammar& integer, const Grammar& fraction, const std::string& point) {
    // One, two, four, or five and more digits. "3.14" is read through this branch, while "1.234"
    // fits neither of the two and is left to the grouped integers.
    const auto notThree = unite({concat({digit(), optional(digit())}), repeat(digit(), 4), concat({repeat(digit(), 5), star(digit())})});
    // Three digits after the point are a fraction only if the part before cannot be a first group:
    // ".125", "0.125" and "1234.567" qualify. The two branches differ in the length of the
    // fraction, so no text has a reading through both.
    const auto ungrouped = unite({accept(""), concat({accept("0"), star(digit())}), concat({repeat(digit(), 4), star(digit())})});
    const auto any = star(digit());
    return unite({concat({compose(any, integer), cross(".", point), compose(notThree, fraction)}),
                  concat({compose(ungrouped, integer), cross(".", point), compose(repeat(digit(), 3), fraction)})});
}

// Integer digits (none read as 0) to the cardinal's words.
Grammar integer_or_none(const EuropeanGrammars& g, const Grammar& digits) {
    // The second part reads the empty text and writes the word for zero, so ",5" is spoken as if
    // "0,5" were written.
    return unite({compose(digits, g.number), insert(sp(g.words.cardinal.zero))});
}

}  // namespace

// The integer part is a cardinal and the digits after the mark are spoken one by one. Before a ","
// the integer may have "." between its groups, as in "1.234,5". With `point` set, a lone "." may
// also be the decimal mark, within the limits of `point_number`.
Grammar european_decimal(const EuropeanGrammars& g, bool point) {
    const auto& w = g.words;
    const auto mark = sp(w.decimalWord);
    const auto dotted = integer_digits(false, false);
    std::vector<Grammar> forms = {concat({integer_or_none(g, dotted), cross(",", mark), g.spelled})};
    if (point) {
        forms.push_back(point_number(integer_or_none(g, plus(digit())), g.spelled, mark));
    }
    return compact(concat({optional(cross("-", sp(w.minus))), unite_all(forms), optional(scale_word(w.decimalScaleWords))}));
}

namespace {

// A written amount as a number: units as words by `units`, subunits from the first two digits
// after a decimal mark as words by `cents`.
struct AmountParts {
    Grammar zeroUnits, oneUnit, moreUnits;  // integer parts as written, of value 0 (or none), 1, 2 and more
    Grammar fractionZero, fractionCents;    // what follows a mark, to nothing or to two digits 01 to 99
    Grammar onePoint;                       // amounts where a "." before the last digits is the only one
};

// The parts read what is written and pass on plain digits; `european_money` decides which words
// they get. Values 0, 1 and more are kept apart because each has its own wording.
AmountParts amount_parts() {
    const auto zeros = star(accept("0"));
    const auto written = integer_digits(true, false);
    AmountParts p;
    // The empty text counts as zero units, which is what lets ",50" be read as an amount of
    // subunits.
    p.zeroUnits = unite({accept(""), plus(accept("0"))});
    p.oneUnit = concat({zeros, accept("1")});
    // A filter on the digits after the separators are gone: leading zeros, then either one digit
    // from 2 to 9 or two and more digits not starting with "0". "1.000" therefore passes as 1000,
    // while "01" does not.
    p.moreUnits = compose(written, unite({concat({zeros, byte_class([](unsigned char b) { return b >= '2' && b <= '9'; })}),
                                          concat({zeros, nonzero_digit(), plus(digit())})}));
    p.oneUnit = compose(written, p.oneUnit);
    // "5" is fifty, "05" five; digits after the second are not spoken.
    const auto cents = unite({concat({digit(), insert("0")}), concat({digit(), digit(), remove(star(digit()))})});
    // "0", "00" and "001" all come out of `cents` as "00" and are removed, so an amount such as
    // "5,00" is spoken without subunits.
    p.fractionZero = compose(cents, remove(accept("00")));
    p.fractionCents = compose(cents, unite({concat({accept("0"), nonzero_digit()}), concat({nonzero_digit(), digit()})}));
    // A "." followed by one or two digits at the end is a decimal mark only when no other "." stands
    // before it.
    const auto anyByte = byte_class([](unsigned char) { return true; });
    const auto notDot = byte_class([](unsigned char b) { return b != '.'; });
    const auto shortEnd = concat({accept("."), digit(), optional(digit())});
    // The texts that end in "." and one or two digits, whatever stands before. `Difference` needs
    // its second argument as a deterministic acceptor without empty labels, hence the optimising
    // and the determinising before it is used.
    Grammar endsShort = optimize(concat({star(anyByte), shortEnd}));
    Grammar endsShortDet;
    ::fst::Determinize(endsShort, &endsShortDet);
    Grammar others;
    ::fst::Difference(optimize(star(anyByte)), endsShortDet, &others);
    // Lets through a text that does not end that way, or one whose only "." is the one near the
    // end. "1.234,56" and "1234.56" pass; "1.234.56" is stopped.
    p.onePoint = optimize(unite({others, concat({star(notDot), shortEnd})}));
    return p;
}

}  // namespace

// Builds for each currency the amounts of zero, one and more units with and without subunits, then
// puts the sign before or after as the currency allows. The sign itself is removed, since the
// currency's words already stand with the number.
Grammar european_money(const EuropeanGrammars& g) {
    const auto p = amount_parts();
    std::vector<Grammar> all;
    for (const auto& c : g.words.currencies) {
        std::vector<std::pair<std::string, std::string>> subunitPairs, joinedPairs;
        for (std::size_t v = 1; v <= 99; ++v) {
            // The same subunits in two wordings: by themselves when there are no units ("0,50"),
            // and behind the currency's joiner when units were spoken ("5,50").
            subunitPairs.push_back({two(v), sp(c.subunits[v])});
            joinedPairs.push_back({two(v), c.joiner + c.subunits[v]});
        }
        const auto subunits = compose(p.fractionCents, string_map(subunitPairs));
        const auto joined = compose(p.fractionCents, string_map(joinedPairs));
        // The feminine form goes before the noun form when a currency has both flags set.
        const auto& number = c.feminine ? g.numberBeforeFeminine : c.nounForm ? g.amountBeforeNoun : g.amount;
        // A decimal mark: "," always; "." when it is the only mark and groups nothing (one or two
        // digits after it, a plain integer before it).
        const auto shortFraction = unite({digit(), repeat(digit(), 2)});
        // A "," may follow units in each of their written forms, also none. Before a "." there
        // must be at least one plain digit, so ",50" is read here and ".50" is not.
        const auto withFraction = [&](const Grammar& units, const Grammar& fraction) {
            return unite({concat({units, remove(","), fraction}),
                          concat({compose(plus(digit()), units), remove("."), compose(shortFraction, fraction)})});
        };
        const auto zeroUnits = remove(p.zeroUnits);
        const auto oneUnit = concat({remove(p.oneUnit), insert(sp(c.one))});
        const auto noCents = remove(p.fractionZero);
        const auto anyCents = unite({noCents, joined});
        // The number is placed once with the fraction optional behind it, unlike `withFraction`,
        // which would copy the number for each mark. Groups may thus stand before the "." as well;
        // `onePoint` below stops the texts with a second "." in them.
        const auto moreUnits = concat({compose(p.moreUnits, number), insert(c.plural),
                                       optional(unite({concat({remove(","), anyCents}), concat({remove("."), compose(shortFraction, anyCents)})}))});
        std::vector<Grammar> forms = {
            concat({remove(plus(accept("0"))), insert(sp(c.zero))}),
            concat({withFraction(zeroUnits, noCents), insert(sp(c.zero))}),
            withFraction(zeroUnits, subunits),
            oneUnit,
            withFraction(oneUnit, anyCents),
            moreUnits,
        };
        // The check runs over the whole amount before it is split into units and fraction, because
        // neither part can see how many points the other holds.
        const auto value = compose(p.onePoint, unite_all(forms));
        const auto gap = star(remove(" "));
        if (c.before) all.push_back(concat({remove(c.sign), gap, value}));
        // Scaled amounts ("2,5 millionen"): the cardinal, a decimal's digits one by one, the scale
        // word as written, then the currency's plural.
        std::vector<Grammar> scales;
        // The scale word has to be written as listed, and the plural follows it whatever the
        // number, through the language's joiner.
        for (const auto& s : g.words.moneyScaleWords) scales.push_back(cross(s, sp(s) + g.words.moneyScaleJoiner + c.plural));
        // A whole number may have blanks or points between its groups; a number with a ","
        // fraction allows points only.
        const auto scaled = concat({unite({compose(integer_digits(true, false), g.number),
                                           concat({compose(integer_digits(false, false), g.number),
                                                   cross(",", sp(g.words.decimalWord)), g.spelled})}),
                                    gap, unite_all(scales)});
        if (c.before) all.push_back(concat({remove(c.sign), gap, scaled}));
        if (c.after) all.push_back(concat({scaled, gap, remove(c.sign)}));
        if (c.after) {
            // Signs after the amount with the same words share one reading ("€" and "EUR").
            Grammar signs = accept(c.sign);
            // Among currencies with equal words only the one standing first in the table writes
            // this form, with the signs of the others added to its own. The addresses can be
            // compared for that because both are elements of one vector. Without it, each of them
            // would add another copy of the amounts.
            bool first = true;
            for (const auto& other : g.words.currencies) {
                if (&other == &c || !other.after) continue;
                const bool same = other.zero == c.zero && other.one == c.one && other.plural == c.plural &&
                                  other.subunits == c.subunits && other.joiner == c.joiner && other.nounForm == c.nounForm &&
                                  other.feminine == c.feminine;
                if (!same) continue;
                if (&other < &c) first = false;
                signs = unite({signs, accept(other.sign)});
            }
            if (first) all.push_back(concat({value, gap, remove(signs)}));
        }
    }
    return compact(unite_all(all));
}

// The value 1 has its own wording and the unit's singular; 0, larger integers and decimals take
// the plural. The value decides and not the spelling, so "01 km" is one unit, while "1,0 km" is a
// decimal and plural.
Grammar european_measure(const EuropeanGrammars& g) {
    const auto& w = g.words;
    const auto zeros = star(accept("0"));
    const auto written = integer_digits(true, false);
    const auto one = compose(written, concat({zeros, accept("1")}));
    const auto notOne = compose(written, unite({plus(accept("0")), concat({zeros, byte_class([](unsigned char b) { return b >= '2' && b <= '9'; })}),
                                                concat({zeros, nonzero_digit(), plus(digit())})}));
    const auto& counted = w.unitNounForm ? g.numberBeforeNoun : g.number;
    // Without a feminine word for one, the language is taken not to distinguish the genders here,
    // and feminine units fall in with the others.
    const auto& countedFeminine = w.unitOneFeminine.empty() ? counted : g.numberBeforeFeminine;
    const auto mark = sp(w.decimalWord);
    // Decimals are spoken the same way for both genders, with the plain cardinal before the mark.
    // "," may follow a grouped integer; a lone "." falls under the rules of `point_number`.
    const auto decimal = unite({concat({integer_or_none(g, written), cross(",", mark), g.spelled}),
                                point_number(integer_or_none(g, plus(digit())), g.spelled, mark)});
    const auto sign = optional(minus_sign(w.minus, true));
    // The units as one or as more, each after its gap: a one-letter unit needs a blank.
    // Masculine units first, then feminine ones where the language tells them apart.
    std::vector<Grammar> singular[2], plural[2];
    for (const auto& u : w.units) {
        const bool letter = u.written.size() == 1 && std::isalpha(static_cast<unsigned char>(u.written[0]));
        const auto gap = letter ? blanks() : star(remove(" "));
        const std::size_t k = u.feminine && !w.unitOneFeminine.empty() ? 1 : 0;
        singular[k].push_back(concat({gap, cross(u.written, sp(u.singular))}));
        plural[k].push_back(concat({gap, cross(u.written, sp(u.plural))}));
    }
    std::vector<Grammar> forms;
    for (std::size_t k = 0; k < 2; ++k) {
        // A gender without units is passed over; for feminine units this is also the case when the
        // language has no separate words for them.
        if (singular[k].empty()) continue;
        const auto more = optimize(unite({compose(notOne, k == 0 ? counted : countedFeminine), decimal}));
        // The written 1 is removed and the language's own word for one unit is put in its place,
        // so the number reading is not involved.
        forms.push_back(concat({sign, remove(one), insert(sp(k == 0 ? w.unitOne : w.unitOneFeminine)), optimize(unite_all(singular[k]))}));
        forms.push_back(concat({sign, more, optimize(unite_all(plural[k]))}));
    }
    return compact(unite_all(forms));
}

Grammar european_telephone(const EuropeanGrammars& g) { return telephone_words({g.words.telephonePlus, g.words.telephoneDigits}); }

// The table lists whole fractions with their words; one that is not in it has no reading in this
// class.
Grammar european_fraction(const EuropeanGrammars& g) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [written, spoken] : g.words.fractions) pairs.push_back({written, sp(spoken)});
    return compact(string_map(pairs));
}

Grammar european_electronic(const EuropeanGrammars& g) {
    const auto& w = g.words;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int d = 0; d <= 9; ++d) pairs.push_back({std::string(1, static_cast<char>('0' + d)), sp(w.digits[static_cast<std::size_t>(d)])});
    for (char c = 'a'; c <= 'z'; ++c) {
        pairs.push_back({std::string(1, c), sp(std::string(1, c))});
        pairs.push_back({std::string(1, static_cast<char>(c - 'a' + 'A')), sp(std::string(1, c))});
    }
    // Collects the characters that have a reading elsewhere. "." and "@" are in from the start
    // because they get their words below; without this list the loop over printable characters
    // would add a second, silent reading for each.
    std::string named = ".@";
    for (const auto& [c, spoken] : w.addressCharacters) {
        pairs.push_back({std::string(1, c), sp(spoken)});
        named += c;
    }
    // Other printable ASCII characters have no words and are left out.
    for (int b = 0x21; b <= 0x7E; ++b) {
        const char c = static_cast<char>(b);
        if (!std::isalnum(static_cast<unsigned char>(c)) && named.find(c) == std::string::npos) pairs.push_back({std::string(1, c), ""});
    }
    const auto character = string_map(pairs);
    const auto dot = cross(".", sp(trimmed(w.addressDot)));
    const auto piece = star(unite({character, dot}));
    const auto nonEmptyPiece = plus(unite({character, dot}));
    const auto email = concat({nonEmptyPiece, cross("@", sp(trimmed(w.addressAt))), nonEmptyPiece});
    const auto scheme = unite({concat({remove(either_case("https://")), insert(sp(w.https))}),
                               concat({remove(either_case("http://")), insert(sp(w.http))})});
    const auto web = unite({concat({scheme, piece}), compose(concat({either_case("www."), star(byte_class([](unsigned char b) { return b >= 0x21 && b <= 0x7E && b != '@'; }))}), nonEmptyPiece)});
    return compact(unite({email, web}));
}

// Brings an hour to two digits whatever its leading zeros: "7", "07" and "007" give "07". Zero has
// its own branch, as the pairs start at 1, and a value of 24 or more is not read.
Grammar hour_digits() {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t h = 1; h < 24; ++h) pairs.push_back({std::to_string(h), two(h)});
    return optimize(unite({concat({remove(star(accept("0"))), string_map(pairs)}), concat({remove(plus(accept("0"))), insert("00")})}));
}

// The same for minutes, up to 59. A single digit is a value and not a tens digit, so "5" gives
// "05".
Grammar minute_digits() {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t m = 1; m < 60; ++m) pairs.push_back({std::to_string(m), two(m)});
    return optimize(unite({concat({remove(star(accept("0"))), string_map(pairs)}), concat({remove(plus(accept("0"))), insert("00")})}));
}

// Reads the four digits that `hour_digits` and `minute_digits` write in that order. The table is
// indexed by the minute of the day: "0730" takes entry 7 * 60 + 30 = 450, so `clock` needs 1440
// entries.
Grammar clock_words(const EuropeanGrammars& g) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t h = 0; h < 24; ++h) {
        for (std::size_t m = 0; m < 60; ++m) pairs.push_back({two(h) + two(m), sp(g.words.clock[h * 60 + m])});
    }
    return string_map(pairs);
}

// The time is first brought to four digits and then looked up: "7 : 5" becomes "0705". Blanks
// around the colon are optional.
Grammar colon_clock(const EuropeanGrammars& g) {
    const auto around = star(remove(" "));
    return compact(compose(concat({hour_digits(), around, remove(":"), around, minute_digits()}), clock_words(g)));
}

// One to four digits read as a cardinal, so leading zeros are not heard.
Grammar year_words(const EuropeanGrammars& g) {
    return compose(concat({digit(), optional(digit()), optional(digit()), optional(digit())}), g.number);
}

// Days below 10 are listed with and without a leading zero. `days` is indexed by the day itself,
// so entry 0 is not read.
std::vector<std::pair<std::string, std::string>> day_pairs(const EuropeanGrammars& g) {
    std::vector<std::pair<std::string, std::string>> days;
    for (std::size_t d = 1; d <= 31; ++d) {
        days.push_back({std::to_string(d), sp(g.words.days[d])});
        if (d < 10) days.push_back({"0" + std::to_string(d), sp(g.words.days[d])});
    }
    return days;
}

// The name may be written in either case for its ASCII letters, and is spoken as the table spells
// it.
Grammar month_name(const EuropeanGrammars& g) {
    std::vector<Grammar> names;
    for (const auto& name : g.words.monthNames) names.push_back(concat({remove(either_case(name)), insert(sp(name))}));
    return unite_all(names);
}

// Exactly four digits, for places where a shorter number should not pass as a year.
Grammar four_digit_year(const EuropeanGrammars& g) { return compose(repeat(digit(), 4), g.number); }

// Reads English month names with the month first and speaks them in the target language's order,
// the day before the month. `yearWords` replaces the plain cardinal for the year when given; null
// means the cardinal.
Grammar month_name_first(const EuropeanGrammars& g, const Grammar* yearWords) {
    const auto& w = g.words;
    const auto english = english_month_names();
    const auto mark = remove(unite({accept(" "), accept(",")}));
    // The English ending is not checked against the day, so each of the four is accepted after
    // each day, in either case.
    const auto ending = optional(remove(unite({either_case("st"), either_case("nd"), either_case("rd"), either_case("th")})));
    std::vector<Grammar> months;
    for (std::size_t m = 0; m < english.size(); ++m) {
        // The day is spoken before the month: one pair per day and month.
        std::vector<std::pair<std::string, std::string>> days;
        // `monthNames` has to follow the order of the English names, because both are indexed by
        // the same month.
        for (const auto& [written, spoken] : day_pairs(g)) days.push_back({written, spoken + w.dayMonthJoiner + sp(w.monthNames[m])});
        months.push_back(concat({remove(either_case(english[m])), mark, star(mark), string_map(days), ending}));
    }
    // One to nine digits: one that must be there and eight optional ones.
    const auto yearDigits = concat({digit(), repeat(optional(digit()), 8)});
    const auto year = yearWords ? compose(yearDigits, *yearWords) : compose(yearDigits, g.number);
    // A comma or a blank is required before the year. Without it "March 12" could also be read as
    // day 1 and year 2.
    const auto beforeYear = unite({concat({star(remove(" ")), remove(","), star(remove(" "))}), blanks()});
    return compact(concat({unite_all(months), optional(concat({beforeYear, insert(w.monthYearJoiner), year}))}));
}

// The endings are matched exactly as written and have no spoken form; an empty list reads nothing.
Grammar removed_endings(std::initializer_list<const char*> endings) {
    std::vector<Grammar> all;
    for (const char* e : endings) all.push_back(remove(e));
    return unite_all(all);
}

namespace {

// Values lo to hi (1 or more) as written, leading zeros allowed as the rules read them ("5", "05",
// "005"), spoken as given.
Grammar values(std::size_t lo, std::size_t hi, const std::vector<std::string>& spoken, std::size_t offset) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // `offset` is the value that entry 0 of `spoken` stands for: 0 for the days, which are indexed
    // by the day, and 1 for the months, where entry 0 is January.
    for (std::size_t v = lo; v <= hi; ++v) pairs.push_back({std::to_string(v), sp(spoken[v - offset])});
    return optimize(concat({remove(star(accept("0"))), string_map(pairs)}));
}

}  // namespace

// Day, month and year in that order, with the joiners written between their words. A null `year`
// means that the year is a plain cardinal.
Grammar digit_date(const EuropeanGrammars& g, const std::string& separators, const Grammar* year) {
    const auto& w = g.words;
    const auto yearWords = year ? compose(concat({digit(), optional(digit()), optional(digit()), optional(digit())}), *year) : year_words(g);
    const auto day = values(1, 31, w.days, 0);
    const auto month = values(1, 12, w.monthNames, 1);
    std::vector<Grammar> forms;
    // One form for each separator, so both places need the same one: "5.3.2020" is read with "."
    // among the separators, "5.3/2020" is not.
    for (char s : separators) {
        const auto sep = remove(std::string(1, s));
        forms.push_back(concat({day, insert(w.dayMonthJoiner), sep, month, insert(w.monthYearJoiner), sep, yearWords}));
    }
    return compact(unite_all(forms));
}

Grammar decade(const EuropeanGrammars& g, const Grammar* year) {
    const auto& w = g.words;
    // Four digits that end in "0" and do not start with it, so "1990s" is read and "1995s" is not.
    // The "s" is removed, and the decade's meaning is carried by the words before and after the
    // number.
    const auto tens = concat({nonzero_digit(), digit(), digit(), accept("0")});
    return compact(concat({insert(sp(trimmed(w.decadeBefore))), compose(tens, year ? *year : g.number), remove("s"), insert(w.decadeAfter)}));
}

// Makes the language's two members: a classifier that wraps what each class writes in a weighted
// token, and a verbaliser that unwraps the token and speaks the marked digits. They depend on each
// other through the token text and the number marks, so a change to either has to be made on both
// sides.
std::vector<Member> european_members(const std::string& lang, const EuropeanGrammars& g,
                                     const std::vector<std::pair<std::string, Grammar>>& classes) {
    std::vector<Grammar> tokens, openings;
    for (const auto& [cls, words] : classes) {
        tokens.push_back(european_token(g, cls, without_outer_blanks(words)));
        // This has to match the token text byte for byte, blanks included, or the verbaliser does
        // not read the class.
        openings.push_back(remove(" tokens {  " + cls + " { integer: \""));
    }
    // Every class's words, with the marked digits spoken: one copy of each reading for all classes.
    const auto plain = byte_class([](unsigned char b) {
        // The marks are excluded so that marked digits cannot slip through as ordinary bytes: they
        // have to go through one of the number pieces below, which speak them and remove both
        // marks.
        return b != kNumberMark && b != kNumberBeforeNounMark && b != kNumberBeforeFeminineMark && b != kNumberEnd;
    });
    std::vector<Grammar> pieces = {plain, concat({remove(std::string(1, kNumberMark)), g.numberWords, remove(std::string(1, kNumberEnd))})};
    // Added only when `european_grammars` gave this reading its own mark; otherwise those numbers
    // carry the plain mark and the first number piece speaks them.
    if (g.distinctBeforeNoun) {
        pieces.push_back(concat({remove(std::string(1, kNumberBeforeNounMark)), g.numberBeforeNounWords, remove(std::string(1, kNumberEnd))}));
    }
    if (g.distinctFeminine) {
        pieces.push_back(concat({remove(std::string(1, kNumberBeforeFeminineMark)), g.numberBeforeFeminineWords, remove(std::string(1, kNumberEnd))}));
    }
    // The pieces repeat freely, so one token may mix words and several marked numbers, as a date
    // with a spoken day and a marked year does.
    const auto classWords = concat({unite_all(openings), star(unite_all(pieces)), remove("\"  }  } ")});
    const auto all = optimize(unite_all(tokens));
    std::vector<Member> out;
    out.push_back({lang + "_classify.fst", name_classifier(false, &all)});
    out.push_back({lang + "_verbalize.fst", optimize(unite({name_verbalizer(), classWords}))});
    return out;
}

}  // namespace lexwright::grammargen
