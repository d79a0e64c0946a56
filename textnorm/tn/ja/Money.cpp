#include "textnorm/tn/ja/Money.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Money.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/ja/NumberWords.h"

namespace lexwright::tn::ja::money {

static_assert(filled(SCALE_WORDS));
static_assert(std::none_of(CURRENCIES.begin(), CURRENCIES.end(), [](const Currency& c) { return c.sign.empty(); }));

namespace {

constexpr std::string_view kYenAfter = "\u5186";
constexpr NumberFormat kAmount{',', true};

// "円" after the amount is the yen's; a sign before it is one of CURRENCIES.
const Currency& currency(std::string_view sign) {
    if (sign == kYenAfter) return CURRENCIES[0];
    return *std::find_if(CURRENCIES.begin(), CURRENCIES.end(), [&](const Currency& c) { return c.sign == sign; });
}

}  // namespace

std::string speak_amount(std::int64_t units, std::int64_t cents, const Currency& cur) {
    const std::string major(cur.major);
    if (cur.minor.empty() || cents == 0) return (units == 0 ? "zero" : number_to_words(units)) + " " + major;
    std::string out = units == 0 ? "" : number_to_words(units) + " " + major + " ";
    return out.append(number_to_words(cents)).append(" ").append(cur.minor);
}

std::optional<std::string> read_amount(std::string_view text, const Currency& cur) {
    const auto value = read_plain_amount(text, kAmount);
    if (!value) return std::nullopt;
    return speak_amount(value->units, value->cents, cur);
}

std::optional<std::string> parse(std::string_view text) {
    const auto read = read_money(text, {{kYenAfter}, {"\u00A5", "$", "\u20AC", "\u00A3"}}, SCALE_WORDS, kAmount);
    if (!read) return std::nullopt;
    const Currency& cur = currency(read->sign);
    // The yen has no minor unit: its fraction is a decimal's ("12.5円" is "juu ni ten go en").
    if (read->scale.empty() && cur.minor.empty() && read->fraction) {
        const std::string_view fraction = trim_end_char(*read->fraction, U'0');
        if (!fraction.empty()) {
            return number_to_words(read->units) + " ten " + spell_digits(fraction) + " " + std::string(cur.major);
        }
    }
    if (read->scale.empty()) return speak_amount(read->units, read->cents, cur);
    // A blank in the integer part before the decimal mark reads as nothing ("$1 000.5man").
    std::string out = number_to_words(read->units);
    if (read->fraction) out.append(" ten ").append(spell_digits(*read->fraction));
    return out.append(" ").append(read->scale).append(" ").append(cur.major);
}

}  // namespace lexwright::tn::ja::money
