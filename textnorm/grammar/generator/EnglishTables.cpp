#include "textnorm/grammar/generator/EnglishTables.h"

#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/en/Decimal.h"
#include "textnorm/tn/en/Measure.h"
#include "textnorm/tn/en/Money.h"
#include "textnorm/tn/en/NumberWords.h"
#include "textnorm/tn/en/Ordinal.h"
#include "textnorm/tn/en/Time.h"

namespace lexwright::grammargen {

EnglishNumberWords english_number_words() {
    EnglishNumberWords w;
    for (auto word : tn::en::ONES) w.ones.emplace_back(word);
    for (auto word : tn::en::TENS) w.tens.emplace_back(word);
    w.scales.assign(tn::en::SCALES.size() + 1, std::string());
    for (const auto& [value, word] : tn::en::SCALES) {
        std::size_t power = 0;
        for (auto v = value; v >= 1000; v /= 1000) ++power;
        w.scales.at(power) = std::string(word);
    }
    for (const auto& [cardinal, ordinal] : tn::en::ordinal::ORDINALS) w.ordinals.emplace_back(cardinal, ordinal);
    for (auto word : tn::en::decimal::SCALE_WORDS) w.decimalScaleWords.emplace_back(word);
    w.decimalScaleLetters = std::string(tn::en::decimal::SCALE_LETTERS);
    for (const auto& [written, spoken] : tn::en::time::TIME_ZONES) w.timeZones.emplace_back(written, spoken);
    for (const auto& [written, spoken] : tn::en::time::DAY_HALVES) w.dayHalves.emplace_back(written, spoken);
    for (auto unit : tn::en::time::DURATION_UNITS) w.durationUnits.emplace_back(unit);
    for (const auto& c : tn::en::money::CURRENCIES) {
        w.currencies.push_back({std::string(c.symbol), std::string(c.singular), std::string(c.plural),
                                std::string(c.subunitSingular), std::string(c.subunitPlural)});
    }
    for (auto word : tn::en::money::SCALE_WORDS) w.moneyScaleWords.emplace_back(word);
    for (const auto& [letter, word] : tn::en::money::SCALE_LETTERS) w.moneyScaleLetters.emplace_back(letter, word);
    for (auto name : tn::en::date::MONTH_NAMES) w.monthNames.emplace_back(name);
    for (auto ordinal : tn::en::date::DAY_ORDINALS) w.dayOrdinals.emplace_back(ordinal);
    for (std::uint32_t y = 0; y <= 9999; ++y) w.years.push_back(tn::en::date::verbalize_year(y));
    for (const auto& [written, unit] : tn::en::measure::UNITS) {
        w.units.push_back({std::string(written), std::string(unit.singular), std::string(unit.plural)});
    }
    return w;
}

}  // namespace lexwright::grammargen
