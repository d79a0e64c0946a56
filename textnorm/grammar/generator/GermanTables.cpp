/*
 * Fills the German word tables from the rule path's own functions, partly by copying its tables
 * and partly by cutting known words off the answers to sample inputs. The cardinal pieces come
 * first, and the ordinal is a copy of them with its last group replaced. Digits have to be stored
 * before the decimal word is cut out, and the currencies are finished by position after their
 * loop. Samples that a rule doesn't read end the run with an exception.
 */
#include "textnorm/grammar/generator/EuropeanTables.h"
#include "textnorm/grammar/generator/GroupPieces.h"

#include "textnorm/tn/de/Cardinal.h"
#include "textnorm/tn/de/Date.h"
#include "textnorm/tn/de/Decimal.h"
#include "textnorm/tn/de/Electronic.h"
#include "textnorm/tn/de/Measure.h"
#include "textnorm/tn/de/Money.h"
#include "textnorm/tn/de/NumberWords.h"
#include "textnorm/tn/de/Telephone.h"
#include "textnorm/tn/de/Time.h"

#include <cstdint>
#include <limits>

namespace lexwright::grammargen {

namespace {

// The argument must not exceed the largest signed 64-bit value, or the cast would change it; the
// caller that builds the groups checks this first.
std::string words_de(std::uint64_t v) { return tn::de::number_to_words(static_cast<std::int64_t>(v)); }

}  // namespace

EuropeanWords german_words() {
    EuropeanWords w;
    // Seven groups, read up to the rule's signed 64-bit width: the first group's values past 9 are
    // beyond it (their pieces are never read, `largest` bounds the digit strings).
    w.cardinal = grouped_pieces(7, [](std::uint64_t v) {
        // Only `lead` of the first group can pass the bound, from 10 times 10^18 on. `follow` and
        // `gap` start from a base of at most 10^18 and add at most 999 times 10^15, which stays
        // below it.
        return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? std::string() : words_de(v);
    });
    // Seven groups would take 21 digits, while this bound has 19, so the number of groups alone
    // can't limit the input.
    w.cardinal.largest = std::to_string(std::numeric_limits<std::int64_t>::max());
    w.cardinalBeforeNoun = w.cardinal;
    w.ordinal = w.cardinal;
    // This is a reference, so the loop below changes `w.ordinal` itself.
    auto& last = w.ordinal;
    const std::size_t lastGroup = last.lead.size() - 1;
    for (std::uint64_t v = 0; v < 1000; ++v) {
        // The ordinal pieces take the same shape as the cardinal ones, with a blank in front and
        // nothing for 0.
        last.lead[lastGroup][v] = v == 0 ? std::string() : std::string(" ").append(tn::de::ordinal_words(v));
        // The prefix is the cardinal of 1000 and the whole is the ordinal, so at v 0 the piece is
        // the ending that turns 1000 itself into an ordinal. `piece_after` throws if the ordinal
        // doesn't start with the cardinal's words.
        last.follow[lastGroup][v] = piece_after(words_de(1000), tn::de::ordinal_words(1000 + v));
        // A base of 1000000 leaves the thousands group at zero, which is the case `gap` stands
        // for: 1000005 gives the piece of 5 after a skipped group.
        last.gap[lastGroup][v] = piece_after(words_de(1000000), tn::de::ordinal_words(1000000 + v));
    }
    // The rule's table may run past nine, so the copy stops at ten entries.
    for (auto d : tn::de::DIGITS_DE) {
        if (w.digits.size() < 10) w.digits.emplace_back(d);
    }
    const auto negative = tn::de::decimal::parse("-1,5").value();  // "minus eins komma fuenf"
    w.minus = negative.substr(0, negative.find(' '));
    w.decimalWord = between(negative, w.minus + " " + words_de(1) + " ", " " + w.digits[5]);
    for (auto s : tn::de::decimal::SCALE_WORDS) w.decimalScaleWords.emplace_back(s);
    // Amounts share the decimal rule's scale words, in the same order.
    for (auto s : tn::de::decimal::SCALE_WORDS) w.moneyScaleWords.emplace_back(s);
    w.moneyScaleJoiner = "";  // as the money rule writes it
    for (std::uint32_t h = 0; h < 24; ++h) {
        for (std::uint32_t m = 0; m < 60; ++m) w.clock.push_back(tn::de::time::time_words(h, m));
    }
    // Telephone digits come from the telephone rule's own table and not from `w.digits`, so the
    // two may differ.
    for (auto d : tn::de::telephone::DIGITS) w.telephoneDigits.emplace_back(d);
    const auto plus = tn::de::telephone::parse("+1 234567").value();
    w.telephonePlus = plus.substr(0, plus.find(' '));
    for (std::size_t m = 1; m <= 12; ++m) w.monthNames.emplace_back(tn::de::date::MONTH_NAMES_DE[m]);
    // The empty entry lets the day number serve as the index.
    w.days.emplace_back();
    for (std::uint32_t d = 1; d <= 31; ++d) w.days.push_back(tn::de::date_ordinal_words(d));
    w.dayMonthJoiner = " ";
    w.monthYearJoiner = " ";
    const auto decade = tn::de::date::parse("1990s").value();
    // The decade is cut around the words of 1990 read as a year, not as a cardinal, and both sides
    // are kept.
    const auto decadeWords = tn::de::date::year_words(1990);
    w.decadeBefore = decade.substr(0, decade.find(decadeWords));
    w.decadeAfter = decade.substr(decade.find(decadeWords) + decadeWords.size());
    for (const auto& c : tn::de::money::CURRENCIES) {
        EuropeanWords::Currency cur;
        cur.sign = std::string(c.sign);
        cur.before = true;
        cur.zero = tn::de::money::speak_amount(0, 0, c);
        cur.one = tn::de::money::speak_amount(1, 0, c);
        // The count is cut off and the blank before the noun stays in the piece.
        cur.plural = piece_after(words_de(2), tn::de::money::speak_amount(2, 0, c));
        cur.subunits.emplace_back();
        for (std::int64_t cents = 1; cents <= 99; ++cents) cur.subunits.push_back(tn::de::money::speak_amount(0, cents, c));
        const auto both = tn::de::money::speak_amount(2, 1, c);
        cur.joiner = between(both, tn::de::money::speak_amount(2, 0, c), cur.subunits[1]);
        w.currencies.push_back(cur);
    }
    // The euro's sign and "EUR" may follow the amount.
    w.currencies[0].after = true;
    // The copy is made after `after` is set, so "EUR" inherits it and only has to clear `before`.
    // The first currency must be the euro, because it is picked by position.
    w.currencies.push_back(w.currencies[0]);
    w.currencies.back().sign = "EUR";
    w.currencies.back().before = false;
    for (const auto& [written, unit] : tn::de::measure::UNITS) {
        w.units.push_back({std::string(written), std::string(unit.singular), std::string(unit.plural)});
    }
    const auto oneUnit = tn::de::measure::parse("1 kg").value();
    // The count before a unit is the first word of the answer; `unitOneFeminine` stays empty for
    // German.
    w.unitOne = oneUnit.substr(0, oneUnit.find(' '));
    for (char c : std::string("-/:_~")) w.addressCharacters.emplace_back(c, tn::de::electronic::spell_chars_de(std::string(1, c)));
    w.addressAt = between(tn::de::electronic::parse("a@b").value(), "a", "b");
    // The blanks around the spoken sign stay in the result, since the flanks are the bare letters.
    w.addressDot = between(tn::de::electronic::spell_dotted("a.b"), "a", "b");
    w.http = tn::de::electronic::parse("http://").value();
    w.https = tn::de::electronic::parse("https://").value();
    // Throws if the cardinal rule leaves any of the 81 fractions unread.
    w.fractions = small_fractions(tn::de::cardinal::parse);
    return w;
}

}  // namespace lexwright::grammargen
