/*
 * Turns spoken Spanish quantities with a unit, and spoken sums and differences, into figures and
 * symbols. After a quick check of the first word, parse tries an equation, a number and a half, a
 * fraction of a unit, a decimal and last a plain number; the first step with a result wins, and an
 * empty result passes the text on to the next. The unit steps walk MEASURE_UNITS from the top and
 * match at the end of the text, so they depend on longer forms standing before the forms that end
 * them.
 */
#include "textnorm/itn/es/Measure.h"

#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/itn/es/Decimal.h"
#include "textnorm/itn/es/Fraction.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::measure {

// An empty form would count as the ending of every text, so the table must have no blank entries.
static_assert(filled(MEASURE_UNITS));

namespace {

using Text = std::optional<std::string>;

std::string written(std::string_view a, std::string_view b, std::string_view c = {}, std::string_view d = {}) {
    std::string out(a);
    out.append(b).append(c).append(d);
    return out;
}

// The ending must be no longer than the text: the subtraction is unsigned and would wrap, giving
// back the whole text. Callers match the ending first.
std::string_view before_end(std::string_view text, std::size_t ending) { return text.substr(0, text.size() - ending); }

// The 12 is the length of " es igual a ". Each operand and the result must read as a number, but
// the sum itself is not checked: "dos más dos es igual a cinco" gives "2 + 2 = 5".
Text equation(std::string_view t) {
    const std::size_t equals = t.find(" es igual a ");
    if (equals == std::string_view::npos) return std::nullopt;
    const auto c = cardinal::words_to_number(trim_whitespace(t.substr(equals + 12)));
    if (!c) return std::nullopt;
    const std::string_view left = trim_whitespace(t.substr(0, equals));
    for (const auto& [spoken, sign] : {std::pair{" más ", " + "}, std::pair{" menos ", " - "}}) {
        const std::size_t at = left.find(spoken);
        if (at == std::string_view::npos) continue;
        const auto a = cardinal::words_to_number(left.substr(0, at));
        const auto b = cardinal::words_to_number(left.substr(at + std::string_view(spoken).size()));
        if (!a || !b) return std::nullopt;
        return written(to_decimal(*a), sign, to_decimal(*b), written(" = ", to_decimal(*c)));
    }
    return std::nullopt;
}

// "dos kilos y medio" and "dos y medio kilos"; a half whose number reads as nothing ends the step.
Text half_units(std::string_view sign, std::string_view u) {
    for (const auto& [form, unit] : MEASURE_UNITS) {
        for (std::string_view half : {" y medio", " y media"}) {
            if (!u.ends_with(half)) continue;
            const std::string_view with_unit = before_end(u, half.size());
            // The blank before the unit keeps "metros" from matching inside "kilómetros".
            if (!with_unit.ends_with(form) || !before_end(with_unit, form.size()).ends_with(' ')) continue;
            const auto n = cardinal::words_to_number(trim_whitespace(before_end(with_unit, form.size() + 1)));
            if (!n) return std::nullopt;
            return written(sign, to_decimal(*n), " 1/2 ", unit);
        }
        if (!u.ends_with(form)) continue;
        const std::string_view before = trim_whitespace(before_end(u, form.size()));
        // Here the half stands before the unit, and 8 is the length of " y medio" and of " y
        // media". "dos y medio kilos" leaves "dos y medio", then "dos", and gives "2 1/2 kg".
        if (before.size() < 8 || (!before.ends_with(" y medio") && !before.ends_with(" y media"))) continue;
        const auto n = cardinal::words_to_number(trim_whitespace(before_end(before, 8)));
        if (!n) return std::nullopt;
        return written(sign, to_decimal(*n), " 1/2 ", unit);
    }
    return std::nullopt;
}

Text fraction_of_unit(std::string_view t) {
    for (const auto& [form, unit] : MEASURE_UNITS) {
        if (!t.ends_with(form) || !before_end(t, form.size()).ends_with(" de ")) continue;
        // A fraction that does not read lets the search go on to later units, unlike a failed
        // number in half_units or plain_amount.
        if (const auto f = fraction::parse(trim_whitespace(before_end(t, form.size() + 4)))) return written(*f, " ", unit);
    }
    return std::nullopt;
}

Text decimal_amount(std::string_view t) {
    if (t.find(" coma ") == std::string_view::npos) return std::nullopt;
    for (const auto& [form, unit] : MEASURE_UNITS) {
        if (!t.ends_with(form)) continue;
        if (const auto d = decimal::parse(trim_whitespace(before_end(t, form.size())))) return written(*d, " ", unit);
    }
    return std::nullopt;
}

Text plain_amount(std::string_view sign, std::string_view u) {
    for (const auto& [form, unit] : MEASURE_UNITS) {
        // No blank is required before the unit, so "doskilómetros" is read too. The first form
        // with something before it decides: "cinco kilómetros" stops at "kilómetros" and never
        // reaches "metros" with "cinco kiló" left over.
        if (!u.ends_with(form)) continue;
        const std::string_view before = trim_whitespace(before_end(u, form.size()));
        if (before.empty()) continue;
        std::optional<std::int64_t> n;
        if (before == "un" || before == "una") {
            n = 1;
        } else if (const auto value = cardinal::words_to_number(before)) {
            n = to_int64(*value);
        }
        if (!n) return std::nullopt;
        return written(sign, std::to_string(*n), " ", unit);
    }
    return std::nullopt;
}

// Every form begins with its number, "menos", or the words of a fraction or a decimal; or, in a text of
// one word, with a unit glued to its number. A unit of several words may be glued to the number that
// begins the text ("doskilómetros por hora").
bool may_begin(std::string_view t) {
    std::size_t pos = 0;
    const std::string_view first = next_word(t, pos);
    // A text of one word passes because its unit may be glued on. A new form that begins with some
    // other word has to be let in by this function, or parse never reaches its step.
    if (next_word(t, pos).empty() || cardinal::is_reading_word(first)) return true;
    for (std::string_view w : {"menos", "un", "una", "uno", "cero", "punto", "medio", "media"})
        if (first == w) return true;
    for (const auto& [form, unit] : MEASURE_UNITS) {
        const std::size_t blank = form.find(' ');
        if (blank != std::string_view::npos && first.ends_with(form.substr(0, blank))) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(text, lowered_buffer);
    const std::string_view t = trim_whitespace(lowered);
    if (!may_begin(t)) return std::nullopt;
    if (auto result = equation(t)) return result;
    std::string_view sign;
    std::string_view u = t;
    if (t.size() >= 6 && t.starts_with("menos ")) {
        sign = "-";
        u.remove_prefix(6);
    }
    if (auto result = half_units(sign, u)) return result;
    // This step and the decimal one get the text with its "menos"; fraction::parse writes the
    // minus itself, so "menos tres cuartos de hora" gives "-3/4 h".
    if (auto result = fraction_of_unit(t)) return result;
    if (auto result = decimal_amount(t)) return result;
    return plain_amount(sign, u);
}

}  // namespace lexwright::itn::es::measure
