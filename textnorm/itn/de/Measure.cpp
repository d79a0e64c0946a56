#include "textnorm/itn/de/Measure.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/itn/de/Decimal.h"
#include "textnorm/itn/de/Fraction.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::measure {

static_assert(filled(SPOKEN_UNITS) && filled(AREA_VOLUME_UNITS) && filled(SPEED_UNITS) && filled(SCALE_WORDS));

namespace {

std::string_view without_suffix(std::string_view text, std::string_view suffix) {
    return trim_whitespace(text.substr(0, text.size() - suffix.size()));
}

// "{number} {symbol}" for the first unit of the table that ends the text: nothing when none does
// or when the number in front of it is none.
template <class Table>
std::optional<std::string> number_and_symbol(std::string_view text, const Table& units, std::string_view sign = {}) {
    for (const auto& [spoken, symbol] : units) {
        if (!text.ends_with(spoken)) continue;
        const auto number = parse_measure_number(without_suffix(text, spoken));
        if (!number) return std::nullopt;
        return std::string(sign) + *number + " " + std::string(symbol);
    }
    return std::nullopt;
}

std::optional<std::string> per_unit(std::string_view t) {
    const std::size_t pro = t.find(" pro ");
    if (pro == std::string_view::npos) return std::nullopt;
    const std::string_view unit = trim_whitespace(t.substr(pro + 5));
    auto symbol = lookup(AREA_VOLUME_UNITS, unit);
    if (!symbol) symbol = lookup(SPOKEN_UNITS, unit);
    if (!symbol) return std::nullopt;
    const auto number = parse_measure_number(trim_whitespace(t.substr(0, pro)));
    if (!number) return std::nullopt;
    return *number + " /" + std::string(*symbol);
}

// Every form reads a number (number words, "komma", a fraction's denominator), "pro" and the words of
// a unit. Units and "komma" are found by `ends_with` and `find`, glued to the words around them
// ("fünfkilometer"), and so is a denominator ending in "stel": a word holding any of them may be
// read.
bool is_foreign(std::string_view w) {
    static const PieceSet glued = [] {
        std::vector<std::string_view> all{"komma", "stel", "quadrat", "kubik"};
        for (const auto& [spoken, symbol] : SPOKEN_UNITS) all.push_back(spoken);
        for (const auto& [word, value] : fraction::DENOMINATORS) all.push_back(word);
        return PieceSet(all);
    }();
    return w != "pro" && !cardinal::is_number_word(w) && !glued.found_in(w);
}

}  // namespace

std::optional<std::string> parse_measure_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (auto fraction = fraction::parse(text)) return fraction;
    if (text.find("komma") != std::string_view::npos) return decimal::parse(text);
    for (std::string_view scale : SCALE_WORDS) {
        if (!text.ends_with(scale)) continue;
        if (const auto value = cardinal::words_to_number(without_suffix(text, scale)))
            return to_decimal(*value) + " " + std::string(scale);
    }
    if (const auto value = cardinal::words_to_number(text)) return to_decimal(*value);
    if (text == "null") return "0";
    return std::nullopt;
}

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    std::string_view t = trim_whitespace(lower_latin_view(text, buffer));
    if (cardinal::holds_word(t, text, &is_foreign)) return std::nullopt;

    if (auto answer = per_unit(t)) return answer;
    if (auto answer = number_and_symbol(t, SPEED_UNITS)) return answer;
    if (auto answer = number_and_symbol(t, AREA_VOLUME_UNITS)) return answer;

    // Only a plain unit takes a sign.
    std::string_view sign;
    if (t.starts_with("minus ")) {
        t.remove_prefix(6);
        sign = "-";
    }
    return number_and_symbol(t, SPOKEN_UNITS, sign);
}

}  // namespace lexwright::itn::de::measure
