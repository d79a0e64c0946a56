#include "textnorm/tn/fr/Money.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/fr/NumberWords.h"

namespace lexwright::tn::fr::money {

static_assert(filled(SCALE_WORDS));

namespace {

constexpr NumberFormat kAmount{'.', true};

const Currency& currency(std::string_view sign) {
    return *std::find_if(CURRENCIES_FR.begin(), CURRENCIES_FR.end(), [&](const Currency& c) { return c.sign == sign; });
}

bool amount_characters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_digit(c) || c == ' ' || c == ',' || c == '.'; });
}

std::optional<std::string> with_scale(std::string_view number, std::string_view scale, const Currency& cur) {
    const auto read = read_number(number, kAmount);
    if (!read) return std::nullopt;
    std::string out;
    if (read->decimal_mark) {
        // A blank in the integer part before the separator reads as nothing ("€1 000,5 millions").
        if (read->integer.empty() || read->blank_grouped || read->fraction.empty()) return std::nullopt;
        const auto integer = parse_i64_digits(read->integer);
        if (!integer) return std::nullopt;
        out = number_to_words(*integer) + " virgule " + spell_digits(read->fraction);
    } else {
        const auto integer = parse_i64_digits(read->integer);
        if (!integer) return std::nullopt;
        out = number_to_words(*integer);
    }
    out.append(" ").append(scale).append(" de ").append(cur.plural);
    return out;
}

// The amount after or before a sign: with a scale word, or digits, blanks, "," and "." only.
std::optional<std::string> amount(std::string_view text, const Currency& cur) {
    if (text.empty()) return std::nullopt;
    for (std::string_view scale : SCALE_WORDS) {
        if (!text.ends_with(scale)) continue;
        const std::string_view number = trim_end_whitespace(text.substr(0, text.size() - scale.size()));
        if (number.empty() || !amount_characters(number)) continue;
        return with_scale(number, scale, cur);
    }
    if (!amount_characters(text)) return std::nullopt;
    return read_amount(text, cur);
}

}  // namespace

std::string amount_words(std::int64_t n, std::int64_t c, const Currency& cur) {
    const std::string count = n == 1 ? std::string(cur.feminine ? "une" : "un") : number_to_words(n);
    const std::string_view unit = n == 1 ? cur.singular : cur.plural;
    const std::string_view subunit = c == 1 ? cur.subunit_singular : cur.subunit_plural;
    if (n == 0 && c == 0) return "zero " + std::string(cur.plural);
    if (n == 0) return number_to_words(c) + " " + std::string(subunit);
    std::string out = count + " " + std::string(unit);
    if (c != 0) out.append(" et ").append(number_to_words(c)).append(" ").append(subunit);
    return out;
}

std::optional<std::string> read_amount(std::string_view text, const Currency& cur) {
    const auto read = read_number(text, kAmount);
    if (!read || read->negative) return std::nullopt;
    if (!read->decimal_mark && read->integer.empty()) return std::nullopt;
    const auto whole = integer_value(*read);
    if (!whole) return std::nullopt;
    // Subunits are the first two digits after the separator; one digit counts as tens ("2,5").
    std::int64_t sub = 0;
    const std::string& f = read->fraction;
    if (f.size() == 1) sub = (f[0] - '0') * 10;
    else if (f.size() >= 2) sub = (f[0] - '0') * 10 + (f[1] - '0');
    return amount_words(*whole, sub, cur);
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    if (token.size() >= 3) {
        for (std::string_view sign : {std::string_view("\u20AC"), std::string_view("EUR")}) {
            if (!token.ends_with(sign)) continue;
            if (auto spoken = amount(trim_whitespace(token.substr(0, token.size() - sign.size())), currency("\u20AC")))
                return spoken;
            break;
        }
    }
    for (std::string_view sign : {"$", "\u20AC", "\u00A3", "\u00A5"}) {
        if (token.starts_with(sign)) return amount(trim_whitespace(token.substr(sign.size())), currency(sign));
    }
    return std::nullopt;
}

}  // namespace lexwright::tn::fr::money
