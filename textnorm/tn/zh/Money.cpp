/*
 * Turns a written amount of money into Mandarin words. A token that starts with a currency sign
 * has its rest split into a number and an optional scale word, while a token that ends with the
 * yuan character must hold a plain amount before it. Both ways check the characters first and then
 * read the number through one shared helper. The Currency row picked by the sign decides how the
 * digits after the point are spoken.
 */
#include "textnorm/tn/zh/Money.h"

#include <algorithm>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/zh/NumberWords.h"

namespace lexwright::tn::zh::money {

// std::array takes fewer entries than its size and leaves the rest empty; an empty scale word
// would match the end of every text in after_sign.
static_assert(filled(SCALE_WORDS));
// starts_with is true for an empty sign, so such a row would stop the loop in parse for every
// token that gets to it.
static_assert(std::none_of(CURRENCIES.begin(), CURRENCIES.end(), [](const Currency& c) { return c.sign.empty(); }));

namespace {

constexpr std::string_view kYuanSign = "\u5143";
constexpr NumberFormat kAmount{',', true};

bool amount_characters(std::string_view text, bool blanks_and_commas) {
    return std::all_of(text.begin(), text.end(), [&](char c) {
        return is_ascii_digit(c) || c == '.' || (blanks_and_commas && (c == ' ' || c == ','));
    });
}

// A number with "," grouping thousands and "." as its only decimal point.
std::optional<WrittenNumber> read_amount_number(std::string_view text) {
    // read_amount can be called from outside without the character check, so a minus sign or a
    // comma as decimal mark is refused here.
    auto read = read_number(text, kAmount);
    if (!read || read->negative || read->decimal_mark == ',') return std::nullopt;
    return read;
}

// The scale is spoken after the number and not multiplied in: "1.5" with "yi" and the yuan gives
// "yi dian wu yi yuan".
std::optional<std::string> with_scale(std::string_view number, std::string_view scale, const Currency& cur) {
    const auto read = read_amount_number(number);
    if (!read) return std::nullopt;
    std::string out;
    if (read->decimal_mark) {
        // A point needs digits on both sides before a scale word, so ".5wan" is refused.
        if (read->integer.empty() || read->fraction.empty()) return std::nullopt;
        const auto integer = parse_i64_digits(read->integer);
        if (!integer) return std::nullopt;
        out = number_to_words(*integer) + " dian " + spell_digits(read->fraction);
    } else {
        const auto integer = parse_i64_digits(read->integer);
        if (!integer) return std::nullopt;
        out = number_to_words(*integer);
    }
    return out.append(" ").append(scale).append(" ").append(cur.name);
}

std::optional<std::string> after_sign(std::string_view rest, const Currency& cur) {
    if (rest.size() > 1) {
        for (std::string_view scale : SCALE_WORDS) {
            if (!rest.ends_with(scale)) continue;
            const std::string_view number = trim_end_whitespace(rest.substr(0, rest.size() - scale.size()));
            if (number.empty() || !amount_characters(number, true)) continue;
            return with_scale(number, scale, cur);
        }
    }
    // Letters and "-" fail here, so "$-5" gets no reading.
    if (!amount_characters(rest, true)) return std::nullopt;
    return read_amount(rest, cur);
}

}  // namespace

std::optional<std::string> read_amount(std::string_view text, const Currency& cur) {
    const auto read = read_amount_number(text);
    if (!read || (!read->decimal_mark && read->integer.empty())) return std::nullopt;
    const auto units = integer_value(*read);
    if (!units) return std::nullopt;
    // The first two digits after the point; one digit counts as tenths ("12.5").
    const std::string& f = read->fraction;
    const std::int64_t tenths = f.empty() ? 0 : f[0] - '0';
    const std::int64_t hundredths = f.size() < 2 ? 0 : f[1] - '0';
    if (cur.tenth.empty()) {
        std::string out = number_to_words(*units);
        // Cents of zero drop the point too: "$5.00" is "wu meiyuan", while "$1.05" is "yi dian
        // ling wu meiyuan".
        if (tenths != 0 || hundredths != 0) {
            const char cents[] = {static_cast<char>('0' + tenths), static_cast<char>('0' + hundredths), '\0'};
            out.append(" dian ").append(spell_digits(cents));
        }
        return out.append(" ").append(cur.name);
    }
    // Parts that are zero are left out without a "ling" between the others: "12.34" gives "shi er
    // yuan san jiao si fen", "1.05" gives "yi yuan wu fen".
    std::vector<std::string> pieces;
    if (*units != 0) pieces.push_back(number_to_words(*units) + " " + std::string(cur.name));
    if (tenths != 0) pieces.push_back(number_to_words(tenths) + " " + std::string(cur.tenth));
    if (hundredths != 0) pieces.push_back(number_to_words(hundredths) + " " + std::string(cur.hundredth));
    if (pieces.empty()) return "ling " + std::string(cur.name);
    std::string out = pieces[0];
    for (std::size_t i = 1; i < pieces.size(); ++i) out.append(" ").append(pieces[i]);
    return out;
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    for (const Currency& cur : CURRENCIES) {
        if (!token.starts_with(cur.sign)) continue;
        const std::string_view rest = trim_whitespace(token.substr(cur.sign.size()));
        if (rest.empty()) break;
        if (auto spoken = after_sign(rest, cur)) return spoken;
        // No other sign is tried after a match, but the form with the yuan character at the end
        // still is.
        break;
    }
    if (!token.ends_with(kYuanSign)) return std::nullopt;
    const std::string_view amount = trim_whitespace(token.substr(0, token.size() - kYuanSign.size()));
    // Stricter than after a sign: "100 元" is read, but "1,000元" is refused for its comma.
    if (amount.empty() || !amount_characters(amount, false)) return std::nullopt;
    return read_amount(amount, CURRENCIES[0]);
}

}  // namespace lexwright::tn::zh::money
