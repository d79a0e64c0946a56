#include "textnorm/tn/en/Whitelist.h"

#include <vector>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Whitelist.h"
#include "textnorm/tn/en/Address.h"

namespace lexwright::tn::en::whitelist {

static_assert(filled(WHITELIST));

namespace {

// "U.S.A.", "U. S. A.": pieces between full stops and blanks, each one capital letter A to Z.
std::optional<std::string> dotted_initials(std::string_view text) {
    if (text.find('.') == std::string_view::npos) return std::nullopt;
    std::string letters;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '.' && text[i] != ' ') continue;
        const std::string_view piece = text.substr(start, i - start);
        start = i + 1;
        if (piece.empty()) continue;
        if (piece.size() != 1 || !is_ascii_upper(piece[0])) return std::nullopt;
        letters += piece[0];
    }
    if (letters.size() < 2) return std::nullopt;
    return letters;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    if (auto spoken = whitelist_lookup(WHITELIST, text)) return spoken;
    // After a street's name an abbreviation names the street, not a saint or a doctor.
    if (auto street = address::parse_street(text)) return street;
    return dotted_initials(trim_whitespace(text));
}

}  // namespace lexwright::tn::en::whitelist
