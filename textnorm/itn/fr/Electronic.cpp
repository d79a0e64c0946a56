#include "textnorm/itn/fr/Electronic.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/fr/Telephone.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::electronic {

static_assert(filled(ADDRESS_WORDS));

namespace {

void append_address(std::string& out, std::string_view text) {
    std::size_t pos = 0;
    for (std::string_view w = next_word(text, pos); !w.empty(); w = next_word(text, pos)) {
        if (w == "tiret") {
            std::size_t after = pos;
            const std::string_view du = next_word(text, after);
            if (du == "du" && next_word(text, after) == "bas") {
                out += '_';
                pos = after;
                continue;
            }
        }
        if (const auto digit = telephone::digit_word_value(w)) {
            out += static_cast<char>('0' + *digit);
        } else if (const auto written = lookup(ADDRESS_WORDS, w)) {
            out += *written;
        } else {
            out += w;
        }
    }
}

}  // namespace

std::string spoken_address_to_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_address(out, text);
    return out;
}

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    const std::string_view t = lower_latin_view(trim_whitespace(text), buffer);
    std::string_view separator = " arobase ";
    std::size_t at = t.find(separator);
    if (at == std::string_view::npos) {
        separator = " at ";
        at = t.find(separator);
    }
    if (at == std::string_view::npos) return std::nullopt;
    std::string out;
    out.reserve(t.size());
    append_address(out, trim_whitespace(t.substr(0, at)));
    if (out.empty()) return std::nullopt;
    out += '@';
    const std::size_t local = out.size();
    append_address(out, trim_whitespace(t.substr(at + separator.size())));
    if (out.size() == local) return std::nullopt;
    return out;
}

}  // namespace lexwright::itn::fr::electronic
