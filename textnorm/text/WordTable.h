#pragma once
// Lookups in the constant word tables of the rules: small arrays of pairs, searched in order and
// compared as exact bytes. Being constant, they need no building and no lock.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace lexwright {

// Equal bytes; most table entries differ from a word in length or first byte. Table words are
// short: a loop over their bytes costs less than a call to compare them.
constexpr bool same_word(std::string_view entry, std::string_view word) {
    if (entry.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (entry[i] != word[i]) return false;
    return true;
}

template <class Table>
constexpr auto lookup(const Table& table, std::string_view key)
    -> std::optional<std::remove_cvref_t<decltype(table.begin()->second)>> {
    for (const auto& [k, v] : table)
        if (same_word(k, key)) return v;
    return std::nullopt;
}

template <class Set>
constexpr bool contains(const Set& set, std::string_view word) {
    return std::any_of(set.begin(), set.end(), [word](const auto& entry) { return same_word(entry, word); });
}

// A word set in byte order, made at compile time, for `contains_sorted`: larger sets that are
// searched for every word of a text.
template <std::size_t N>
constexpr std::array<std::string_view, N> sorted_words(const std::array<std::string_view, N>& words) {
    auto out = words;
    std::sort(out.begin(), out.end());
    return out;
}

// Byte order, as std::string_view orders; most steps of a search are settled by the first byte,
// without a call to compare the rest.
constexpr bool word_before(std::string_view a, std::string_view b) {
    if (!a.empty() && !b.empty() && a[0] != b[0])
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    return a < b;
}

template <std::size_t N>
constexpr bool contains_sorted(const std::array<std::string_view, N>& sorted, std::string_view word) {
    return std::binary_search(sorted.begin(), sorted.end(), word, word_before);
}

// Sets of short words, for tables asked about every word of a text: a word of at most seven bytes
// as one number (its length in the top byte), and a set as its words' numbers sorted at compile
// time, so that a search compares numbers instead of bytes.
inline constexpr std::size_t kShortWordBytes = 7;

constexpr std::uint64_t short_word_key(std::string_view word) {
    std::uint64_t key = word.size();
    for (char c : word) key = key << 8 | static_cast<unsigned char>(c);
    return key;
}

template <std::size_t N>
constexpr std::array<std::uint64_t, N> short_word_keys(const std::array<std::string_view, N>& words) {
    std::array<std::uint64_t, N> keys{};
    for (std::size_t i = 0; i < N; ++i) {
        if (words[i].size() > kShortWordBytes) throw "a word of the set is longer than a short word";
        keys[i] = short_word_key(words[i]);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

template <std::size_t N>
constexpr bool contains_short_word(const std::array<std::uint64_t, N>& keys, std::string_view word) {
    return word.size() <= kShortWordBytes && std::binary_search(keys.begin(), keys.end(), short_word_key(word));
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
