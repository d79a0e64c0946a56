/*
 * Fills the word tables of the Spanish grammar, partly by copying the rules' own tables and partly
 * by running the rules on probe texts and cutting the wanted words out of the answers. Later steps
 * use earlier entries as the text to cut away: the digits serve the decimal word, the month names
 * and days serve the date joiners, so the order of the steps matters. A probe that its rule
 * refuses makes `value()` throw, and no tables are returned.
 */
#include "textnorm/grammar/generator/EuropeanTables.h"
#include "textnorm/grammar/generator/GroupPieces.h"

#include "textnorm/tn/es/Cardinal.h"
#include "textnorm/tn/es/Date.h"
#include "textnorm/tn/es/Decimal.h"
#include "textnorm/tn/es/Electronic.h"
#include "textnorm/tn/es/Measure.h"
#include "textnorm/tn/es/Money.h"
#include "textnorm/tn/es/NumberWords.h"
#include "textnorm/tn/es/Ordinal.h"
#include "textnorm/tn/es/Telephone.h"
#include "textnorm/tn/es/Time.h"

namespace lexwright::grammargen {

namespace {

std::string words_es(std::uint64_t v) { return tn::es::number_to_words(static_cast<std::int64_t>(v)); }

}  // namespace

EuropeanWords spanish_words() {
    EuropeanWords w;
    // Five groups: the grammar reads up to 15 digits, below the rule's signed 64-bit width. A
    // count of thousands of millions is read with the millions: its group says "mil" and the
    // group after it says "millones".
    constexpr std::uint64_t kThousandMillions = 1000000000ULL;
    const std::string millions = " " + std::string(tn::es::SCALES[1].plural);
    // "mil millones" less " millones" leaves "mil".
    const std::string thousandMillions = without_suffix(words_es(kThousandMillions), millions);
    // Groups count from the highest, so k = 2 is the millions. 1234000000 is "mil doscientos
    // treinta y cuatro millones", which does not begin with "mil millones", so the piece after one
    // thousand million is cut behind "mil" alone.
    w.cardinal = grouped_pieces(5, words_es, [&](std::size_t k, std::uint64_t base, std::uint64_t value) -> std::optional<std::string> {
        if (k == 2 && base == kThousandMillions) return piece_after(thousandMillions, words_es(base + value));
        return std::nullopt;
    });
    // Group 1 counts the thousands of millions. Its own "millones" is dropped, or 2345000000 would
    // say the word twice.
    for (auto* pieces : {&w.cardinal.lead[1], &w.cardinal.follow[1]}) {
        for (auto& p : *pieces) p = without_suffix(p, millions);
    }
    w.cardinalBeforeNoun = with_last_group(w.cardinal, [](const std::string& p, std::size_t) { return tn::es::shorten_before_noun(p); });
    // Feminine hundreds reach into the thousands ("doscientas mil"), a feminine "una" only the last group.
    w.cardinalBeforeFeminineNoun = w.cardinal;
    // Of the five groups these are indexes 3 and 4, the thousands and the units; the higher ones
    // count "millones", which is masculine, and keep their form.
    for (std::size_t k = w.cardinal.lead.size() - 2; k < w.cardinal.lead.size(); ++k) {
        auto& f = w.cardinalBeforeFeminineNoun;
        for (auto* pieces : {&f.lead[k], &f.follow[k], &f.gap[k]}) {
            for (auto& p : *pieces) p = tn::es::feminine_before_noun(p);
        }
    }
    for (auto noun : tn::es::FEMININE_NOUNS) w.countedNouns.emplace_back(std::string(noun), true);
    for (auto noun : tn::es::MASCULINE_NOUNS) w.countedNouns.emplace_back(std::string(noun), false);
    for (std::size_t d = 0; d < 10; ++d) w.digits.emplace_back(tn::es::ONES[d]);
    // Guards the digit-by-digit setting made next: "01" must come back as the words of 0 and 1
    // with one blank between.
    if (tn::es::cardinal::parse("01") != w.digits[0] + " " + w.digits[1]) throw std::runtime_error("the Spanish cardinal no longer spells \"01\"");
    w.zeroLed = EuropeanWords::ZeroLed::Digits;
    const auto negative = tn::es::decimal::parse("-1,5").value();  // "menos uno coma cinco"
    w.minus = negative.substr(0, negative.find(' '));
    // Cutting "menos uno " and " cinco" leaves "coma", without blanks.
    w.decimalWord = between(negative, w.minus + " " + words_es(1) + " ", " " + w.digits[5]);
    for (auto s : tn::es::money::SCALE_WORDS) w.decimalScaleWords.emplace_back(s);
    for (auto s : tn::es::money::SCALE_WORDS) w.moneyScaleWords.emplace_back(s);
    w.moneyScaleJoiner = " de";  // as the money rule writes it
    // Entry 60 * h + m holds the words of a time, so 9:05 is entry 545. The minutes are probed
    // unpadded, here as "9:5".
    for (std::uint32_t h = 0; h < 24; ++h) {
        for (std::uint32_t m = 0; m < 60; ++m) {
            w.clock.push_back(tn::es::time::parse(std::to_string(h) + ":" + std::to_string(m)).value());
        }
    }
    for (std::size_t d = 0; d < 10; ++d) w.telephoneDigits.emplace_back(tn::es::ONES[d]);
    const auto plus = tn::es::telephone::parse("+1 234567").value();
    w.telephonePlus = plus.substr(0, plus.find(' '));
    for (auto m : tn::es::date::MONTHS_ES) w.monthNames.emplace_back(m);
    // The empty entry 0 makes a day's number its index.
    w.days.emplace_back();
    for (std::uint32_t d = 1; d <= 31; ++d) w.days.push_back(words_es(d));
    const auto dated = tn::es::date::parse("5/5/2020").value();  // "cinco de mayo de dos mil veinte"
    // Month names count from 0, so index 4 is "mayo". Both joiners keep their blanks: "cinco de
    // mayo" gives " de ".
    w.dayMonthJoiner = between(dated.substr(0, dated.find(w.monthNames[4]) + w.monthNames[4].size()), w.days[5], w.monthNames[4]);
    w.monthYearJoiner = between(dated.substr(dated.find(w.monthNames[4])), w.monthNames[4], words_es(2020));
    const auto decade = tn::es::date::parse("1990s").value();
    w.decadeBefore = decade.substr(0, decade.find(words_es(1990)));
    for (std::size_t v = 1; v <= tn::es::ordinal::ORDINALS.size(); ++v) {
        const auto& o = tn::es::ordinal::ORDINALS[v - 1];
        w.smallOrdinals.emplace_back(std::string(o.masculine), std::string(o.feminine));
    }
    for (const auto& c : tn::es::money::CURRENCIES) {
        EuropeanWords::Currency cur;
        cur.sign = std::string(c.sign);
        cur.before = true;
        cur.zero = tn::es::money::amount_words(0, 0, c);
        cur.one = tn::es::money::amount_words(1, 0, c);
        cur.nounForm = true;
        cur.feminine = c.feminine;
        const auto twoUnits = tn::es::money::amount_words(2, 0, c);
        cur.plural = piece_after(words_es(2), twoUnits);
        // Entry 0 stays empty so that entry n is the reading of n cents alone.
        cur.subunits.emplace_back();
        for (std::int64_t cents = 1; cents <= 99; ++cents) cur.subunits.push_back(tn::es::money::amount_words(0, cents, c));
        // Two units and one cent, less the words of both amounts, leave what joins them.
        cur.joiner = between(tn::es::money::amount_words(2, 1, c), twoUnits, cur.subunits[1]);
        w.currencies.push_back(cur);
    }
    // The euro's sign may also follow the amount, and so may "EUR".
    w.currencies[1].after = true;
    // Copied after `after` is set, so "EUR" inherits it with the euro's words; clearing `before`
    // then leaves it only behind an amount. Index 1 relies on the euro being second in CURRENCIES.
    w.currencies.push_back(w.currencies[1]);
    w.currencies.back().sign = "EUR";
    w.currencies.back().before = false;
    for (const auto& [written, unit] : tn::es::measure::UNITS) {
        // The first word of the singular decides the gender; a one-word name is taken whole, since
        // `find` then returns npos. A noun of unknown gender counts as masculine.
        const std::string_view noun = unit.singular.substr(0, unit.singular.find(' '));
        w.units.push_back({std::string(written), std::string(unit.singular), std::string(unit.plural),
                           tn::es::noun_is_feminine(noun).value_or(false)});
    }
    const auto oneUnit = tn::es::measure::parse("1 kg").value();
    w.unitOne = oneUnit.substr(0, oneUnit.find(' '));
    const auto oneFeminineUnit = tn::es::measure::parse("1 lb").value();  // "una libra"
    w.unitOneFeminine = oneFeminineUnit.substr(0, oneFeminineUnit.find(' '));
    w.unitNounForm = true;
    for (const auto& [c, spoken] : tn::es::electronic::CHARACTER_WORDS) w.addressCharacters.emplace_back(c[0], std::string(spoken));
    w.addressAt = between(tn::es::electronic::parse("a@b").value(), "a", "b");
    // The rule spells "www" letter by letter, so that is the prefix to cut; any blanks around the
    // dot's word stay in the piece.
    w.addressDot = between(tn::es::electronic::parse("www.b").value(), "w w w", "b");
    w.http = tn::es::electronic::parse("http://").value();
    w.https = tn::es::electronic::parse("https://").value();
    w.fractions = small_fractions(tn::es::cardinal::parse);
    return w;
}

}  // namespace lexwright::grammargen
