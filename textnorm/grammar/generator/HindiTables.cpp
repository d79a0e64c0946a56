/*
 * Collects the Hindi words for the grammars, copying the rule path's tables where they exist and
 * otherwise cutting known words off a spoken sample. `hundred` is filled first because nearly
 * every later cut uses its words as flanks. The cuts go by length, so a flank must match the
 * rule's wording exactly, blanks included.
 */
#include "textnorm/grammar/generator/RuleProbes.h"

#include "textnorm/tn/hi/Cardinal.h"
#include "textnorm/tn/hi/Date.h"
#include "textnorm/tn/hi/Decimal.h"
#include "textnorm/tn/hi/Electronic.h"
#include "textnorm/tn/hi/Measure.h"
#include "textnorm/tn/hi/Money.h"
#include "textnorm/tn/hi/NumberWords.h"
#include "textnorm/tn/hi/Ordinal.h"
#include "textnorm/tn/hi/Telephone.h"
#include "textnorm/tn/hi/Time.h"

namespace lexwright::grammargen {

HindiWords hindi_words() {
    namespace hi = tn::hi;
    HindiWords w;
    for (auto word : hi::HUNDRED_WORDS) w.hundred.emplace_back(word);
    // The scales are stored in the reverse of the rule's order, and only their words are kept.
    for (auto it = hi::SCALES.rbegin(); it != hi::SCALES.rend(); ++it) w.scales.emplace_back(it->second);
    // 100 is spoken as the word for one, a blank and this word, so taking off the first two leaves
    // it alone.
    w.sau = between(hi::count_to_words(100), w.hundred[1] + " ", "");
    w.minus = between(hi::number_to_words(-1), "", " " + w.hundred[1]);
    for (auto d : hi::DIGITS) w.digits.emplace_back(d);
    for (auto s : hi::decimal::SCALE_WORDS) w.decimalScales.emplace_back(s);
    // Both sides of the point are zero, but the left one is a number word and the right one a
    // digit word, so each flank comes from its own table.
    w.point = between(answer(hi::decimal::parse("0.0"), "0.0"), w.hundred[0] + " ", " " + w.digits[0]);
    for (auto o : hi::ordinal::ORDINALS) w.ordinals.emplace_back(o);
    // The flank has no blank at its end, so anything the rule puts between number and suffix stays
    // in the suffix.
    w.ordinalSuffix = between(answer(hi::ordinal::parse("11th"), "11th"), w.hundred[11], "");
    // At minute 0 the rule's answer is the hour and this closing word.
    w.oclock = between(hi::time::clock_words(0, 0), w.hundred[0] + " ", "");
    const std::string clock = hi::time::clock_words(0, 1);
    // One minute past hour 0 reads as zero, joiner, one, minute word. The text is first cut before
    // the one, searched with blanks on both sides so that it can't match inside a longer word;
    // dropping the zero then leaves the joiner.
    w.hourJoin = between(clock.substr(0, clock.find(" " + w.hundred[1] + " ")), w.hundred[0] + " ", "");
    // Needs `hourJoin` from the step before as part of its front flank.
    w.minuteWord = between(clock, w.hundred[0] + " " + w.hourJoin + " " + w.hundred[1] + " ", "");
    for (auto m : hi::date::MONTHS_HI) w.months.emplace_back(m);
    // Each of the 900 years is stored whole with its written form, so no rule for composing them
    // is needed here.
    for (std::uint32_t y = 1100; y <= 1999; ++y) w.centuryYears.emplace_back(std::to_string(y), hi::date::year_words(y));
    for (const auto& [written, month] : hi::date::MONTHS_DEVANAGARI) w.writtenMonths.emplace_back(written, static_cast<int>(month));
    // The flank is the cardinal of 1990, not the `year_words` reading used for the years above.
    w.decade = between(answer(hi::date::parse("1990s"), "1990s"), hi::number_to_words(1990) + " ", "");
    for (const auto& [written, unit] : hi::measure::UNITS) {
        w.units.push_back({std::string(written), std::string(unit.singular), std::string(unit.plural)});
    }
    // Leading and trailing signs map to the same currency type, so one conversion serves both
    // loops.
    const auto currency = [](const hi::money::Currency& c) {
        return HindiWords::Currency{std::string(c.major_singular), std::string(c.major_plural), std::string(c.minor_singular),
                                    std::string(c.minor_plural)};
    };
    for (const auto& [sign, c] : hi::money::LEADING_SIGNS) w.leadingSigns.emplace_back(sign, currency(c));
    for (const auto& [sign, c] : hi::money::TRAILING_SIGNS) w.trailingSigns.emplace_back(sign, currency(c));
    for (auto s : hi::money::SCALE_WORDS) w.moneyScales.emplace_back(s);
    const auto& rupee = hi::money::RUPEE;
    // One unit and one subunit are asked for, so both flanks use the singular names and the joiner
    // between them is left.
    w.amountJoin = between(hi::money::speak_amount(1, 1, rupee), w.hundred[1] + " " + std::string(rupee.major_singular) + " ",
                           " " + w.hundred[1] + " " + std::string(rupee.minor_singular));
    w.address = probe_address([](std::string_view t) { return hi::electronic::parse(t); }, hi::DIGITS);
    w.telephone = probe_telephone([](std::string_view t) { return hi::telephone::parse(t); }, hi::DIGITS);
    // The probes take the rule as a callable, which lets the Japanese tables use the same helpers.
    w.fractions = probe_fractions([](std::string_view t) { return hi::cardinal::parse(t); });
    return w;
}

}  // namespace lexwright::grammargen
