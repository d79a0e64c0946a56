/*
 * Fills the Chinese word tables by running the rule path on small inputs and cutting the already
 * known words out of its answers. Later cuts rely on earlier fields, so the order matters: digits
 * before the words probed with them, the month before the day, the hour parts before the minute
 * parts. The time parts and the yuan sign are compared with the rules again, and a mismatch
 * throws.
 */
#include "textnorm/grammar/generator/RuleProbes.h"

#include "textnorm/tn/zh/Cardinal.h"
#include "textnorm/tn/zh/Date.h"
#include "textnorm/tn/zh/Decimal.h"
#include "textnorm/tn/zh/Electronic.h"
#include "textnorm/tn/zh/Measure.h"
#include "textnorm/tn/zh/Money.h"
#include "textnorm/tn/zh/NumberWords.h"
#include "textnorm/tn/zh/Ordinal.h"
#include "textnorm/tn/zh/Telephone.h"
#include "textnorm/tn/zh/Time.h"

namespace lexwright::grammargen {

ChineseWords chinese_words() {
    namespace zh = tn::zh;
    ChineseWords w;
    for (std::uint32_t g = 0; g <= 9999; ++g) w.groups.push_back(zh::group_to_words(g));
    for (const auto& [value, word] : zh::SCALES) {
        int power = 0;
        // Counts the divisions by ten until one digit is left, so 10000 gives 4.
        for (auto v = value; v >= 10; v /= 10) ++power;
        w.scales.emplace_back(power, std::string(word));
    }
    for (auto d : zh::DIGITS_ZH) w.digits.emplace_back(d);
    w.zero = zh::number_to_words(0);
    w.minus = between(zh::number_to_words(-1), "", " " + w.digits[1]);
    for (auto s : zh::decimal::SCALE_WORDS) w.decimalScales.emplace_back(s);
    // The integer zero and the digit zero are cut separately, as their words need not be the same.
    w.point = between(answer(zh::decimal::parse("0.0"), "0.0"), w.zero + " ", " " + w.digits[0]);
    w.di = between(answer(zh::ordinal::parse("1st"), "1st"), "", " " + w.digits[1]);
    const std::string zero = zh::time::time_words(0, 0), one = zh::time::time_words(0, 1);
    std::size_t common = 0;
    while (common < zero.size() && common < one.size() && zero[common] == one[common]) ++common;
    // The match above goes byte by byte and can stop inside a character or a word, so this backs
    // up to the last blank. With no blank found, npos + 1 wraps to 0.
    common = zero.rfind(' ', common) + 1;  // the parts meet at a blank
    for (std::uint32_t h = 0; h <= 23; ++h) {
        const std::string full = zh::time::time_words(h, 0);
        // Cuts as many bytes as the full-hour ending takes; the blank before that ending stays in
        // the hour part.
        w.hourParts.push_back(full.substr(0, full.size() - (zero.size() - common)));
    }
    w.oclock = zero.substr(common);
    // An empty entry at 0 lets the minute itself be the index.
    w.minuteParts.emplace_back();
    for (std::uint32_t m = 1; m <= 59; ++m) w.minuteParts.push_back(between(zh::time::time_words(0, m), w.hourParts[0], ""));
    // Hour parts were taken at minute 0 and minute parts at hour 0, so all 1,440 combinations are
    // compared.
    for (std::uint32_t h = 0; h <= 23; ++h) {
        for (std::uint32_t m = 0; m <= 59; ++m) {
            if (zh::time::time_words(h, m) != w.hourParts[h] + (m == 0 ? w.oclock : w.minuteParts[m])) {
                throw std::runtime_error("a Chinese time is not its hour's words and its minute's");
            }
        }
    }
    const std::string year = "1\u5E74", month = "1\u6708", monthDay = "1\u67081\u65E5";
    w.year = between(answer(zh::date::parse(year), year), w.digits[1] + " ", "");
    w.month = between(answer(zh::date::parse(month), month), w.digits[1] + " ", "");
    // The day is probed behind a month, so the month's words have to be cut off too and w.month
    // must already be set.
    w.day = between(answer(zh::date::parse(monthDay), monthDay), w.digits[1] + " " + w.month + " " + w.digits[1] + " ", "");
    w.decade = between(answer(zh::date::parse("1990s"), "1990s"), zh::spell_digits("1990") + " ", "");
    for (const auto& [written, unit] : zh::measure::UNITS) {
        // Singular and plural get the same word, so number_and_unit speaks alike for either.
        w.units.push_back({std::string(written), std::string(unit.spoken), std::string(unit.spoken)});
    }
    w.percent = between(answer(zh::measure::parse("1%"), "1%"), "", " " + w.digits[1]);
    for (const auto& c : zh::money::CURRENCIES) {
        w.currencies.push_back({std::string(c.sign), std::string(c.name), std::string(c.tenth), std::string(c.hundredth)});
    }
    w.yuanAfter = "\u5143";
    // Ties the sign to currencies[0]; a table that starts with another currency name throws here.
    if (answer(zh::money::parse("1\u5143"), "1\u5143") != w.digits[1] + " " + w.currencies[0].name) {
        throw std::runtime_error("the yuan after an amount moved");
    }
    for (auto s : zh::money::SCALE_WORDS) w.moneyScales.emplace_back(s);
    w.address = probe_address([](std::string_view t) { return zh::electronic::parse(t); }, zh::DIGITS_ZH);
    w.telephone = probe_telephone([](std::string_view t) { return zh::telephone::parse(t); }, zh::DIGITS_ZH);
    w.fractions = probe_fractions([](std::string_view t) { return zh::cardinal::parse(t); });
    return w;
}

}  // namespace lexwright::grammargen
