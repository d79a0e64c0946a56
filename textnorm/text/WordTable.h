#pragma once
// Lookups in the constant word tables of the rules: small arrays of pairs, searched in order and
// compared as exact bytes. Being constant, they need no building and no lock.

#include <algorithm>
#include <optional>
#include <string_view>

namespace lexwright {

template <class Table>
constexpr auto lookup(const Table& table, std::string_view key)
    -> std::optional<std::remove_cvref_t<decltype(table.begin()->second)>> {
    for (const auto& [k, v] : table)
        if (k == key) return v;
    return std::nullopt;
}

template <class Set>
constexpr bool contains(const Set& set, std::string_view word) {
    return std::find(set.begin(), set.end(), word) != set.end();
}

}  // namespace lexwright
