#include "textnorm/itn/fr/Money.h"

#include "textnorm/itn/common/Written.h"
#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/itn/fr/Decimal.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::money {

static_assert(filled(SCALES) && filled(SYMBOLS) && filled(NAMES) && filled(SUB_UNITS));

namespace {

bool has_sub_units(std::size_t row) {
    for (const auto& [name, r] : SUB_UNITS)
        if (r == row) return true;
    return false;
}

// Hundredths: a whole number from 0 to 99, written with two digits. "cent cinquante centimes" is
// no hundredths of a euro, and "5,150 €" would read as a decimal.
std::optional<std::string> hundredths(std::string_view phrase) {
    const auto written = money_number(phrase);
    if (!written || written->size() > 2 || !is_ascii_digits(*written)) return std::nullopt;
    return written->size() == 1 ? "0" + *written : *written;
}

std::string with_hundredths(const std::string& units, const std::string& cents, std::size_t row) {
    return units + "," + cents + " " + std::string(SYMBOLS[row]);
}

std::string glued(std::string_view a, std::string_view b, std::string_view c = {}) {
    std::string out;
    out.reserve(a.size() + b.size() + c.size());
    out.append(a).append(b).append(c);
    return out;
}

std::optional<std::string> scaled(std::string_view t) {
    std::string u(t);
    if (u.find('-') != std::string::npos)
        for (std::string_view scale : SCALES) u = replace_all(u, glued("-", scale), glued(" ", scale));
    for (std::string_view scale : SCALES) {
        for (std::string_view after : {" de ", " d'", " d\u2019"}) {
            const std::string pattern = glued(" ", scale, after);
            const std::size_t at = u.find(pattern);
            if (at == std::string::npos) continue;
            const auto number = money_number(std::string_view(u).substr(0, at));
            if (!number) return std::nullopt;
            return *number + " " + u.substr(at + 1);
        }
    }
    return std::nullopt;
}

// A row's outcome: an amount, "this row fails", or "go on".
struct Attempt {
    std::optional<std::string> amount;
    bool failed = false;
};

Attempt with_name(std::string_view t, std::string_view name, std::size_t row) {
    const std::string blank_name = glued(" ", name);
    if (const std::size_t at = t.find(glued(blank_name, " et ")); at != std::string_view::npos) {
        const std::string_view units = t.substr(0, at);
        const std::string_view rest = t.substr(at + blank_name.size() + 4);
        for (const auto& [sub_unit, r] : SUB_UNITS) {
            if (r != row || !rest.ends_with(sub_unit)) continue;
            const auto whole = money_number(units);
            const auto cents = hundredths(trim_whitespace(rest.substr(0, rest.size() - sub_unit.size())));
            if (!whole || !cents) return {std::nullopt, true};
            return {with_hundredths(*whole, *cents, row)};
        }
        if (const auto cents = hundredths(rest)) {
            const auto whole = money_number(units);
            if (!whole) return {std::nullopt, true};
            return {with_hundredths(*whole, *cents, row)};
        }
    }
    if (const std::size_t at = t.find(glued(blank_name, " ")); at != std::string_view::npos) {
        const std::string_view rest = t.substr(at + blank_name.size() + 1);
        if (!rest.empty()) {
            const auto whole = money_number(t.substr(0, at));
            const auto cents = hundredths(rest);
            if (whole && cents) return {with_hundredths(*whole, *cents, row)};
        }
    }
    if (t.ends_with(blank_name)) {
        const auto whole = money_number(t.substr(0, t.size() - blank_name.size()));
        if (!whole) return {std::nullopt, true};
        return {*whole + " " + std::string(SYMBOLS[row])};
    }
    return {};
}

std::optional<std::string> hundredths_alone(std::string_view t, std::size_t row) {
    for (const auto& [sub_unit, r] : SUB_UNITS) {
        if (r != row || t.size() <= sub_unit.size() || !t.ends_with(sub_unit) || t[t.size() - sub_unit.size() - 1] != ' ')
            continue;
        const auto value = cardinal::words_to_number(trim_whitespace(t.substr(0, t.size() - sub_unit.size() - 1)));
        if (value && *value < 100) return "0," + at_least_two_digits(*value) + " " + std::string(SYMBOLS[row]);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> money_number(std::string_view phrase) {
    phrase = trim_whitespace(phrase);
    if (phrase.empty()) return std::nullopt;
    const std::string lowered = to_lower(phrase);
    if (lowered == "zéro" || lowered == "zero") return "0";
    if (lowered.find("virgule ") != std::string::npos) return decimal::parse(lowered);
    const auto value = cardinal::words_to_number(lowered);
    if (!value) return std::nullopt;
    return decimal::group_thousands(to_decimal(*value));
}

std::optional<std::string> parse(std::string_view text) {
    const std::string lowered = to_lower(trim_whitespace(text));
    const std::string_view t = lowered;
    if (auto amount = scaled(t)) return amount;

    for (std::size_t row = 0; row < SYMBOLS.size(); ++row) {
        bool failed = false;
        for (const auto& [name, r] : NAMES) {
            if (r != row) continue;
            Attempt attempt = with_name(t, name, row);
            if (attempt.amount) return attempt.amount;
            if ((failed = attempt.failed)) break;
        }
        if (failed || !has_sub_units(row)) continue;
        if (auto amount = hundredths_alone(t, row)) return amount;
    }
    return std::nullopt;
}

}  // namespace lexwright::itn::fr::money
