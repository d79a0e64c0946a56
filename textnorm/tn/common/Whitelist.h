#pragma once
// The whitelist lookup every language's whitelist rule makes in its own table.

#include <optional>
#include <string>
#include <string_view>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::tn {

// The spoken form of the trimmed text when it equals a key byte for byte (case, stops, accents and
// inner blanks count).
template <class Table>
std::optional<std::string> whitelist_lookup(const Table& table, std::string_view text) {
    const auto spoken = lookup(table, trim_whitespace(text));
    if (!spoken) return std::nullopt;
    return std::string(*spoken);
}

}  // namespace lexwright::tn
