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

std::optional<std::string> with_scale(std::string_view number, std::string_view scale, const Currency& cur) {
    // A blank in the integer part before the decimal mark reads as nothing ("$1 000.5man").
    const auto read = read_scaled_amount(number, scale, kAmount);
    if (!read) return std::nullopt;
    std::string out = number_to_words(read->units);
    if (read->fraction) out.append(" ten ").append(spell_digits(*read->fraction));
    return out.append(" ").append(scale).append(" ").append(cur.major);
}

// The amount after a sign or before one.
std::optional<std::string> amount(std::string_view text, const Currency& cur) {
    return read_amount_with_scale(
        text, SCALE_WORDS, [&](std::string_view number, std::string_view scale) { return with_scale(number, scale, cur); },
        [&](std::string_view plain) { return read_amount(plain, cur); });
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
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    if (token.ends_with(kYenAfter)) {
        if (auto spoken = amount(trim_whitespace(token.substr(0, token.size() - kYenAfter.size())), CURRENCIES[0]))
            return spoken;
    }
    for (const Currency& cur : CURRENCIES) {
        if (token.starts_with(cur.sign)) return amount(trim_whitespace(token.substr(cur.sign.size())), cur);
    }
    return std::nullopt;
}

}  // namespace lexwright::tn::ja::money
