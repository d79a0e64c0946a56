#include "textnorm/itn/fr/Electronic.h"

#include <vector>

#include "textnorm/itn/fr/Telephone.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::electronic {

static_assert(filled(ADDRESS_WORDS));

std::string spoken_address_to_text(std::string_view text) {
    const std::vector<std::string_view> words = split_whitespace(text);
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i];
        if (w == "tiret" && i + 2 < words.size() && words[i + 1] == "du" && words[i + 2] == "bas") {
            out += '_';
            i += 2;
        } else if (const auto digit = telephone::digit_word_value(w)) {
            out += static_cast<char>('0' + *digit);
        } else if (const auto written = lookup(ADDRESS_WORDS, w)) {
            out += *written;
        } else {
            out += w;
        }
    }
    return out;
}

std::optional<std::string> parse(std::string_view text) {
    const std::string lowered = to_lower(trim_whitespace(text));
    const std::string_view t = lowered;
    std::string_view separator = " arobase ";
    std::size_t at = t.find(separator);
    if (at == std::string_view::npos) {
        separator = " at ";
        at = t.find(separator);
    }
    if (at == std::string_view::npos) return std::nullopt;
    const std::string local = spoken_address_to_text(trim_whitespace(t.substr(0, at)));
    const std::string domain = spoken_address_to_text(trim_whitespace(t.substr(at + separator.size())));
    if (local.empty() || domain.empty()) return std::nullopt;
    return local + "@" + domain;
}

}  // namespace lexwright::itn::fr::electronic
