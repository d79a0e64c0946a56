/*
 * Fills the French word tables by running the rule path's own functions on sample inputs and
 * cutting the wanted words out of the answers, so the grammars speak as the rules do. Later steps
 * cut with words stored earlier: the digits serve the decimal word and the month names serve the
 * days, so the order of the steps counts. A sample the rule no longer reads makes `value()` throw,
 * which stops the generator instead of writing a table with a hole.
 */
#include "textnorm/grammar/generator/EuropeanTables.h"
#include "textnorm/grammar/generator/GroupPieces.h"

#include "textnorm/tn/fr/Cardinal.h"
#include "textnorm/tn/fr/Date.h"
#include "textnorm/tn/fr/Decimal.h"
#include "textnorm/tn/fr/Electronic.h"
#include "textnorm/tn/fr/Measure.h"
#include "textnorm/tn/fr/Money.h"
#include "textnorm/tn/fr/NumberWords.h"
#include "textnorm/tn/fr/Ordinal.h"
#include "textnorm/tn/fr/Telephone.h"
#include "textnorm/tn/fr/Time.h"

#include <map>

namespace lexwright::grammargen {

namespace {

// The cast loses nothing for the pieces: six groups end at 999999999999999999, which fits in a
// signed 64-bit integer.
std::string words_fr(std::uint64_t v) { return tn::fr::number_to_words(static_cast<std::int64_t>(v)); }

// The text after the last blank or hyphen.
std::string last_word(const std::string& s) {
    // The two characters are a set, not a sequence: "vingt-deux" gives "deux" and "deux mille"
    // gives "mille". A text with neither comes back whole.
    const auto at = s.find_last_of(" -");
    return at == std::string::npos ? s : s.substr(at + 1);
}

}  // namespace

EuropeanWords french_words() {
    EuropeanWords w;
    // Six groups: the grammar reads up to 18 digits, below the rule's signed 64-bit width.
    w.cardinal = grouped_pieces(6, words_fr);
    w.cardinalBeforeNoun = w.cardinal;
    // The rewrite gets each piece with its leading blank, and the empty piece of value 0 as well,
    // not a bare word. Groups before the last keep their cardinal pieces.
    w.cardinalBeforeFeminineNoun = with_last_group(w.cardinal, [](const std::string& p, std::size_t) { return tn::fr::feminine_before_noun(p); });
    for (auto noun : tn::fr::FEMININE_NOUNS) w.countedNouns.emplace_back(std::string(noun), true);
    for (std::size_t d = 0; d < 10; ++d) w.digits.emplace_back(tn::fr::UNITS_FR[d]);
    w.zeroLed = EuropeanWords::ZeroLed::Pairs;
    // The pair is built from two characters so that the leading zero survives: 7 is asked as "07"
    // and stored at index 7.
    for (std::size_t v = 0; v < 100; ++v) w.zeroLedPairs.push_back(tn::fr::digit_pairs(std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}));
    const auto negative = tn::fr::decimal::parse("-1,5").value();  // "moins un virgule cinq"
    w.minus = negative.substr(0, negative.find(' '));
    // `between` cuts by the lengths of its flanks and doesn't compare their text, so both must be
    // exactly what the rule speaks. Here "moins un " and " cinq" come off and "virgule" stays.
    w.decimalWord = between(negative, w.minus + " " + words_fr(1) + " ", " " + w.digits[5]);
    for (auto s : tn::fr::decimal::SCALE_WORDS) w.decimalScaleWords.emplace_back(s);
    for (auto s : tn::fr::money::SCALE_WORDS) w.moneyScaleWords.emplace_back(s);
    w.moneyScaleJoiner = " de";  // as the money rule writes it
    for (std::uint32_t h = 0; h < 24; ++h) {
        // Hours outside and minutes inside give the index hour * 60 + minute: 13:05 lands at 785.
        for (std::uint32_t m = 0; m < 60; ++m) w.clock.push_back(tn::fr::time::clock_words(h, m));
    }
    w.telephoneDigits = w.digits;
    const auto plus = tn::fr::telephone::parse("+1 234567").value();
    // Everything before the first blank is taken, so the sign has to be spoken as one word.
    w.telephonePlus = plus.substr(0, plus.find(' '));
    // The rule's table counts months from 1 and this one from 0, so May is read at 5 and stored at
    // 4.
    for (std::size_t m = 1; m <= 12; ++m) w.monthNames.emplace_back(tn::fr::date::MONTH_NAMES_FR[m]);
    w.days.emplace_back();
    for (std::uint32_t d = 1; d <= 31; ++d) {
        // A whole date is asked for, so a day the date rule words in its own way is caught. Month
        // 5 is `monthNames[4]`, and the cut before it leaves just the day.
        const auto dated = tn::fr::date::parse(std::to_string(d) + "/5/2020").value();
        w.days.push_back(dated.substr(0, dated.find(" " + w.monthNames[4])));
    }
    w.dayMonthJoiner = " ";
    w.monthYearJoiner = " ";
    const auto decade = tn::fr::date::parse("1990s").value();
    // Only the words before the number are kept; `decadeAfter` stays empty for French.
    w.decadeBefore = decade.substr(0, decade.find(words_fr(1990)));
    // What the last word of a cardinal becomes in its ordinal, from the ordinals of numbers that
    // end in each word.
    std::map<std::string, std::string> lastWords;
    // 1 and 2 are left out because `smallOrdinals` holds them, yet their words are still met at
    // the end of larger numbers such as 21 and 22. Each scale is sampled alone and doubled since
    // its last word can differ in the plural, as in "un million" and "deux millions".
    std::vector<std::uint64_t> samples;
    for (std::uint64_t v = 3; v < 1000; ++v) samples.push_back(v);
    for (std::uint64_t scale = 1000; scale <= 1000000000000000ULL; scale *= 1000) {
        samples.push_back(scale);
        samples.push_back(2 * scale);
    }
    for (auto v : samples) {
        const auto cardinal = words_fr(v);
        const auto ordinal = tn::fr::ordinal::parse(std::to_string(v) + "e").value();
        // Samples with the same last word share one entry and the last sample wins, so the table
        // relies on a word having the same ordinal form wherever it ends a number. The map also
        // puts the pairs in a fixed order.
        lastWords[last_word(cardinal)] = last_word(ordinal);
    }
    for (const auto& [masculine, feminine] : {std::pair{"1er", "1ere"}, std::pair{"2nd", "2nde"}}) {
        w.smallOrdinals.emplace_back(tn::fr::ordinal::parse(masculine).value(), tn::fr::ordinal::parse(feminine).value());
    }
    w.ordinalLastWords.assign(lastWords.begin(), lastWords.end());
    for (const auto& c : tn::fr::money::CURRENCIES_FR) {
        EuropeanWords::Currency cur;
        cur.sign = std::string(c.sign);
        cur.zero = tn::fr::money::amount_words(0, 0, c);
        cur.one = tn::fr::money::amount_words(1, 0, c);
        cur.feminine = c.feminine;
        const auto twoUnits = tn::fr::money::amount_words(2, 0, c);
        // The piece keeps its leading blank, so it can be put straight after a count.
        // `piece_after` throws if the amount doesn't begin with the words of 2.
        cur.plural = piece_after(words_fr(2), twoUnits);
        cur.subunits.emplace_back();
        for (std::int64_t cents = 1; cents <= 99; ++cents) cur.subunits.push_back(tn::fr::money::amount_words(0, cents, c));
        // With the two units cut from the front and the single subunit from the end, what remains
        // is the joiner, blanks included.
        cur.joiner = between(tn::fr::money::amount_words(2, 1, c), twoUnits, cur.subunits[1]);
        w.currencies.push_back(cur);
    }
    // Signs after the amount: "€" and "EUR"; before it: "$", "€", "£" and "¥".
    for (auto& cur : w.currencies) {
        cur.after = cur.sign == "\u20AC" || cur.sign == "EUR";
        cur.before = cur.sign != "EUR";
    }
    for (const auto& [written, unit] : tn::fr::measure::UNITS) {
        w.units.push_back({std::string(written), std::string(unit.singular), std::string(unit.plural)});
    }
    // A unit is feminine where the rule reads a count of one before it as "une".
    for (auto& u : w.units) u.feminine = tn::fr::measure::parse("1 " + u.written).value().rfind("une ", 0) == 0;
    // "kg" stands for the units counted with the masculine one and "t" for those counted with the
    // feminine one. The first word of each answer is the count.
    const auto oneUnit = tn::fr::measure::parse("1 kg").value();
    w.unitOne = oneUnit.substr(0, oneUnit.find(' '));
    const auto oneFeminineUnit = tn::fr::measure::parse("1 t").value();  // "une tonne"
    w.unitOneFeminine = oneFeminineUnit.substr(0, oneFeminineUnit.find(' '));
    // One byte of the written form is kept, so the table suits single-byte characters.
    for (const auto& [c, spoken] : tn::fr::electronic::CHARACTER_WORDS) w.addressCharacters.emplace_back(c[0], std::string(spoken));
    w.addressAt = between(tn::fr::electronic::parse("a@b").value(), "a", "b");
    // The rule spells "www" letter by letter, hence the front flank with blanks between the
    // letters.
    w.addressDot = between(tn::fr::electronic::parse("www.b").value(), "w w w", "b");
    w.http = tn::fr::electronic::parse("http://").value();
    w.https = tn::fr::electronic::parse("https://").value();
    w.fractions = small_fractions(tn::fr::cardinal::parse);
    return w;
}

}  // namespace lexwright::grammargen
