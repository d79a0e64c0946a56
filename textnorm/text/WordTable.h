#pragma once
// Lookups in the constant word tables of the rules: small arrays of pairs, searched in order and
// compared as exact bytes. Being constant, they need no building and no lock.

#include <algorithm>
#include <optional>
#include <string_view>
#include <type_traits>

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

// True when every entry of a table was written out: an array sized larger than its list of
// entries is padded with empty ones, which would silently never match.
template <class Table>
constexpr bool filled(const Table& table) {
    for (const auto& entry : table) {
        if constexpr (std::is_convertible_v<decltype(entry), std::string_view>) {
            if (std::string_view(entry).empty()) return false;
        } else {
            if (entry.first.empty()) return false;
        }
    }
    return true;
}

}  // namespace lexwright
