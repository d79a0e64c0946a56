/*
 * Collects the Japanese words for the grammars from the rule path's tables and from samples with
 * the known words cut away. Numbers are broken into four decimal places, and that split is proved
 * against the rule before anything builds on it. Digits, hours, months and days are stored before
 * the cuts that use them as flanks. A failed check throws, so no tables are returned.
 */
#include "textnorm/grammar/generator/RuleProbes.h"

#include "textnorm/tn/ja/Cardinal.h"
#include "textnorm/tn/ja/Date.h"
#include "textnorm/tn/ja/Decimal.h"
#include "textnorm/tn/ja/Electronic.h"
#include "textnorm/tn/ja/Measure.h"
#include "textnorm/tn/ja/Money.h"
#include "textnorm/tn/ja/NumberWords.h"
#include "textnorm/tn/ja/Ordinal.h"
#include "textnorm/tn/ja/Telephone.h"
#include "textnorm/tn/ja/Time.h"

namespace lexwright::grammargen {

JapaneseWords japanese_words() {
    namespace ja = tn::ja;
    JapaneseWords w;
    // A group's words are its places' words side by side; the generator checks that on every group.
    std::uint32_t place = 1;
    // `place` runs through 1, 10, 100 and 1000 beside `p`, so `places[2][3]` holds the words of
    // 300.
    for (int p = 0; p < 4; ++p, place *= 10) {
        w.places.emplace_back();
        for (std::uint32_t d = 0; d <= 9; ++d) w.places.back().push_back(ja::group_to_words(d * place));
    }
    for (std::uint32_t g = 0; g <= 9999; ++g) {
        std::string joined;
        for (int p = 3; p >= 0; --p) {
            // For 305 the places give 3, 0 and 5 after an empty thousands place; the empty words
            // are skipped, so the words of 300 and 5 are joined by a single blank.
            const auto& word = w.places[static_cast<std::size_t>(p)][g / (p == 3 ? 1000 : p == 2 ? 100 : p == 1 ? 10 : 1) % 10];
            if (!word.empty()) joined += joined.empty() ? word : " " + word;
        }
        // Group 0 is checked too, which passes only if the rule speaks an empty group as nothing.
        if (joined != ja::group_to_words(g)) throw std::runtime_error("a Japanese group is not spoken place by place");
    }
    for (auto d : ja::DIGITS_JA) w.digits.emplace_back(d);
    // 10000 is spoken with a leading one, which is cut off with its blank; the next line does the
    // same for 100000000.
    w.man = between(ja::positive_to_words(10000), w.digits[1] + " ", "");
    w.oku = between(ja::positive_to_words(100000000), w.digits[1] + " ", "");
    // Zero needs its own word because a group of zero adds none.
    w.zero = ja::number_to_words(0);
    w.minus = between(ja::number_to_words(-1), "", " " + w.digits[1]);
    for (auto s : ja::decimal::SCALE_WORDS) w.decimalScales.emplace_back(s);
    // The zero before the point is the number's word and the one after it is the digit's, so they
    // may differ.
    w.point = between(answer(ja::decimal::parse("0.0"), "0.0"), w.zero + " ", " " + w.digits[0]);
    // The ordinal word stands before the number, hence the empty front flank.
    w.dai = between(answer(ja::ordinal::parse("1st"), "1st"), "", " " + w.digits[1]);
    for (int h = 0; h <= 23; ++h) w.hours.push_back(ja::time::ja_time_words(h, 0));
    w.minutes.emplace_back();
    // Minutes are asked at hour 0 and the hour's words cut off, so `hours` must be filled first.
    // The empty entry before the loop makes the minute the index.
    for (std::uint32_t m = 1; m <= 59; ++m) w.minutes.push_back(between(ja::time::ja_time_words(0, m), w.hours[0] + " ", ""));
    for (std::uint32_t m = 1; m <= 12; ++m) w.months.push_back(ja::date::ja_month_words(m));
    // Days start at index 0 with the first, without an empty entry in front.
    for (int d = 1; d <= 31; ++d) w.days.push_back(ja::date::ja_day_words(d));
    const std::string kanji = "1\u5E741\u67081\u65E5";
    // The sample is year 1, month 1, day 1; taking off the digit in front and the month and day
    // behind leaves the word after the year.
    w.year = between(answer(ja::date::parse(kanji), kanji), w.digits[1] + " ", " " + w.months[0] + " " + w.days[0]);
    w.decade = between(answer(ja::date::parse("1990s"), "1990s"), ja::number_to_words(1990) + " ", "");
    for (const auto& [written, unit] : ja::measure::UNITS) {
        // The rule has one spoken form for a unit, which fills both the singular and the plural.
        w.units.push_back({std::string(written), std::string(unit.spoken), std::string(unit.spoken)});
    }
    for (const auto& c : ja::money::CURRENCIES) w.currencies.push_back({std::string(c.sign), std::string(c.major), std::string(c.minor)});
    w.yenAfter = "\u5186";
    // Confirms that the sign after an amount is read with the first currency's name, so that entry
    // has to be the yen.
    if (answer(ja::money::parse("1\u5186"), "1\u5186") != w.digits[1] + " " + w.currencies[0].major) {
        throw std::runtime_error("the yen after an amount moved");
    }
    for (auto s : ja::money::SCALE_WORDS) w.moneyScales.emplace_back(s);
    w.address = probe_address([](std::string_view t) { return ja::electronic::parse(t); }, ja::DIGITS_JA);
    w.telephone = probe_telephone([](std::string_view t) { return ja::telephone::parse(t); }, ja::DIGITS_JA);
    w.fractions = probe_fractions([](std::string_view t) { return ja::cardinal::parse(t); });
    return w;
}

}  // namespace lexwright::grammargen
