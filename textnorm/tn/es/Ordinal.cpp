/*
 * Reads a Spanish ordinal token as words by two routes. parse trims the token and first tries a
 * roman numeral after a monarch's name or a century's word. Failing that, it looks for a gender
 * ending, cuts it off and reads what is left as digits. Both routes take small values from
 * ORDINALS and larger ones from number_to_words, but a monarch's numeral changes over after ten
 * and a digit ordinal after the table's end.
 */
#include "textnorm/tn/es/Ordinal.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/es/NumberWords.h"

namespace lexwright::tn::es::ordinal {

static_assert([] {
    for (const OrdinalWord& w : ORDINALS)
        if (w.masculine.empty() || w.feminine.empty()) return false;
    return true;
}());

namespace {

struct Ending {
    std::size_t size = 0;
    bool feminine = false;
};

// The endings after a full stop first, then the bare ones; a bare "a" or "o" ends digits only.
std::optional<Ending> ending_of(std::string_view token) {
    // The ordinal indicators "º" and "ª", with or without a full stop before them ("1.º", "2ª").
    if (token.ends_with(".\u00BA")) return Ending{3, false};
    // Sizes count bytes: the indicator takes two in UTF-8 and the full stop one more. The dotted
    // form is tested first, or the stop would stay with the digits.
    if (token.ends_with("\u00BA")) return Ending{2, false};
    if (token.ends_with(".\u00AA")) return Ending{3, true};
    if (token.ends_with("\u00AA")) return Ending{2, true};
    if (token.ends_with(".a")) return Ending{2, true};
    if (token.ends_with(".as")) return Ending{3, true};
    if (token.ends_with(".o")) return Ending{2, false};
    if (token.ends_with(".os") || token.ends_with(".er")) return Ending{3, false};
    if (token.ends_with("er") || token.ends_with("os")) return Ending{2, false};
    if (token.ends_with("as")) return Ending{2, true};
    // back() needs a token that is not empty, which parse ensures by turning down fewer than two
    // bytes.
    if (token.back() == 'a') return Ending{1, true};
    if (token.back() == 'o') return Ending{1, false};
    return std::nullopt;
}

// "Felipe VI", "Juan Pablo II", "siglo XXI": the words before the numeral, then the numeral.
std::optional<std::string> numeral_after_word(std::string_view token) {
    // The last blank is the split, so "Juan Pablo II" gives "Juan Pablo" and "II".
    const std::size_t blank = token.rfind(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const auto value = regnal_value(token.substr(blank + 1));
    if (!value) return std::nullopt;
    const std::string_view before = trim_whitespace(token.substr(0, blank));
    for (std::string_view w : CENTURY_WORDS) {
        if (before == w) return std::string(before) + " " + number_to_words(*value);
    }
    const auto* name = find_regnal_name(REGNAL_NAMES, before);
    if (!name) return std::nullopt;
    return to_lower(name->name) + " " + regnal_words(*value, name->feminine);
}

}  // namespace

std::string regnal_words(std::uint32_t value, bool feminine) {
    if (value > 10) return number_to_words(value);
    // The table starts at one: VI is 6 and takes ORDINALS[5], "sexto" or "sexta".
    const OrdinalWord& word = ORDINALS[value - 1];
    return std::string(feminine ? word.feminine : word.masculine);
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.size() < 2) return std::nullopt;
    if (auto spoken = numeral_after_word(token)) return spoken;
    const auto ending = ending_of(token);
    if (!ending) return std::nullopt;
    const auto value = parse_i64_digits(token.substr(0, token.size() - ending->size));
    // Zero is refused here, which also keeps the index *value - 1 from going below the table.
    if (!value || *value < 1) return std::nullopt;
    if (*value <= static_cast<std::int64_t>(ORDINALS.size())) {
        const OrdinalWord& word = ORDINALS[static_cast<std::size_t>(*value - 1)];
        return std::string(ending->feminine ? word.feminine : word.masculine);
    }
    return number_to_words(*value);
}

}  // namespace lexwright::tn::es::ordinal
