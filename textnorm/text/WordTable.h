#pragma once
// Lookups in the constant word tables of the rules: small arrays of pairs, searched in order and
// compared as exact bytes. Being constant, they need no building and no lock.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>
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

// What each short word of a rule's tables stands for, as one sorted set of numbers: rows that name
// the same word (a word of two tables) are joined by `merge(into, row)` at compile time. A word is
// found through a hash of its number made free of collisions at compile time: one compare, where a
// binary search mispredicted a branch at nearly every step.
template <class Value, std::size_t N>
struct ShortWordClasses {
    // Sixteen slots a row or more: a multiplier free of collisions is found within a few tries.
    static constexpr int kSlotBits = std::bit_width(N) + 4;

    std::array<std::uint64_t, N> keys{};
    std::array<Value, N> values{};
    std::size_t size = 0;
    std::uint64_t multiplier = 0;
    std::array<std::uint8_t, std::size_t{1} << kSlotBits> slots{};  // a row's place plus one; 0 for none

    static constexpr std::size_t slot_of(std::uint64_t key, std::uint64_t multiplier) {
        std::uint64_t product = 0;
        (void)__builtin_mul_overflow(key, multiplier, &product);  // wraps on purpose
        return static_cast<std::size_t>(product >> (64 - kSlotBits));
    }

    // The word's value, or nothing for a word of no row.
    constexpr const Value* find(std::string_view word) const {
        if (word.size() > kShortWordBytes) return nullptr;
        const std::uint64_t key = short_word_key(word);
        const std::size_t row = slots[slot_of(key, multiplier)];
        if (row == 0 || keys[row - 1] != key) return nullptr;
        return &values[row - 1];
    }
};

template <class Value, std::size_t N, class Merge>
constexpr ShortWordClasses<Value, N> short_word_classes(std::array<std::pair<std::string_view, Value>, N> rows,
                                                        std::size_t used, Merge merge) {
    static_assert(N < 255, "a row's place is one byte");
    for (std::size_t i = 0; i < used; ++i)
        if (rows[i].first.size() > kShortWordBytes) throw "a word of the table is longer than a short word";
    std::sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(used), [](const auto& a, const auto& b) {
        return short_word_key(a.first) < short_word_key(b.first);
    });
    ShortWordClasses<Value, N> out{};
    for (std::size_t i = 0; i < used; ++i) {
        const std::uint64_t key = short_word_key(rows[i].first);
        if (out.size > 0 && out.keys[out.size - 1] == key) {
            merge(out.values[out.size - 1], rows[i].second);
        } else {
            out.keys[out.size] = key;
            out.values[out.size] = rows[i].second;
            ++out.size;
        }
    }
    // Odd multipliers from a fixed sequence (splitmix64, which wraps on purpose), the first that
    // gives each key a slot of its own.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (int attempt = 0; attempt < 100000; ++attempt) {
        (void)__builtin_add_overflow(state, 0x9E3779B97F4A7C15u, &state);
        std::uint64_t z = state;
        (void)__builtin_mul_overflow(z ^ (z >> 30), 0xBF58476D1CE4E5B9u, &z);
        (void)__builtin_mul_overflow(z ^ (z >> 27), 0x94D049BB133111EBu, &z);
        const std::uint64_t multiplier = (z ^ (z >> 31)) | 1;
        out.slots = {};
        bool free = true;
        for (std::size_t i = 0; i < out.size && free; ++i) {
            auto& slot = out.slots[ShortWordClasses<Value, N>::slot_of(out.keys[i], multiplier)];
            free = slot == 0;
            slot = static_cast<std::uint8_t>(i + 1);
        }
        if (free) {
            out.multiplier = multiplier;
            return out;
        }
    }
    throw "no multiplier gives each word a slot of its own";
}

// The word of a table row: the row itself in a list of words, its first member in a table of pairs.
template <class Row>
constexpr std::string_view row_word(const Row& row) {
    if constexpr (std::is_convertible_v<const Row&, std::string_view>)
        return row;
    else
        return row.first;
}

// The rows of a constant table grouped by the length of their word, made at compile time: a word
// meets only the rows as long as it. For tables whose words share their first bytes ("décimo",
// "decimoprimero", "duodécimo"), where a group by first byte stays long.
template <class Table>
class RowsByLength {
public:
    using Row = std::remove_cvref_t<decltype(*std::declval<const Table&>().begin())>;
    static constexpr std::size_t kLongestWord = 31;

    constexpr explicit RowsByLength(const Table& table) : table_(&table) {
        if (table.size() > 255) throw "the table has more rows than a row number holds";
        for (const Row& row : table) {
            if (row_word(row).size() > kLongestWord) throw "a word of the table is longer than the longest word";
            ++begin_[row_word(row).size() + 1];
        }
        for (std::size_t n = 1; n < begin_.size(); ++n) begin_[n] = static_cast<std::uint8_t>(begin_[n] + begin_[n - 1]);
        // In table order within a length, so that the first row of a word answers.
        auto next = begin_;
        for (std::size_t r = 0; r < table.size(); ++r) {
            const std::size_t k = next[row_word(table[r]).size()]++;
            rows_[k] = static_cast<std::uint8_t>(r);
            heads_[k] = head_key(row_word(table[r]));
        }
    }

    // The first row whose word is `word`, or null. The first eight bytes are compared as one number.
    constexpr const Row* find(std::string_view word) const {
        if (word.size() > kLongestWord) return nullptr;
        const std::size_t end = begin_[word.size() + 1];
        std::size_t k = begin_[word.size()];
        if (k == end) return nullptr;
        const std::uint64_t key = head_key(word);
        for (; k < end; ++k) {
            if (heads_[k] != key) continue;
            const Row& row = (*table_)[rows_[k]];
            if (word.size() <= kHeadBytes || same_word(row_word(row).substr(kHeadBytes), word.substr(kHeadBytes))) return &row;
        }
        return nullptr;
    }

private:
    static constexpr std::size_t kHeadBytes = 8;

    static constexpr std::uint64_t head_key(std::string_view word) {
        std::uint64_t key = 0;
        for (std::size_t i = 0; i < kHeadBytes && i < word.size(); ++i)
            key |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
        return key;
    }

    const Table* table_;
    std::array<std::uint8_t, std::tuple_size_v<Table>> rows_{};    // row numbers, shortest words first
    std::array<std::uint64_t, std::tuple_size_v<Table>> heads_{};  // the first bytes of their words
    std::array<std::uint8_t, kLongestWord + 2> begin_{};            // rows_[begin_[n]..begin_[n + 1]) have length n
};

// A set of words asked about every word of a text: grouped by first byte and compared by length
// first, so that a word meets only the few entries that begin as it does.
class WordSet {
public:
    template <class... Tables>
    explicit WordSet(const Tables&... tables) {
        (add_all(tables), ...);
    }

    bool contains(std::string_view word) const {
        if (word.empty()) return false;
        for (std::string_view entry : by_first_[static_cast<unsigned char>(word[0])])
            if (same_word(entry, word)) return true;
        return false;
    }

private:
    template <class Table>
    void add_all(const Table& table) {
        for (const auto& entry : table) {
            std::string_view word;
            if constexpr (std::is_convertible_v<decltype(entry), std::string_view>)
                word = entry;
            else
                word = entry.first;
            if (!word.empty()) by_first_[static_cast<unsigned char>(word[0])].push_back(word);
        }
    }

    std::array<std::vector<std::string_view>, 256> by_first_;
};

// Whether a word holds any piece of a set (the words of some phrases), for rules that find a phrase
// glued to the word before or after it. The pieces are grouped by their first byte, so that a word
// is compared only with the pieces that begin with one of its bytes.
class PieceSet {
public:
    template <class Phrases>
    explicit PieceSet(const Phrases& phrases) {
        for (std::string_view phrase : phrases) {
            for (std::size_t from = 0; from < phrase.size();) {
                const std::size_t blank = std::min(phrase.find(' ', from), phrase.size());
                if (blank > from) add(phrase.substr(from, blank - from));
                from = blank + 1;
            }
        }
    }

    bool found_in(std::string_view word) const {
        for (std::size_t i = 0; i < word.size(); ++i) {
            for (std::string_view piece : by_first_[static_cast<unsigned char>(word[i])])
                if (word.substr(i, piece.size()) == piece) return true;
        }
        return false;
    }

private:
    void add(std::string_view piece) {
        auto& pieces = by_first_[static_cast<unsigned char>(piece[0])];
        if (std::find(pieces.begin(), pieces.end(), piece) == pieces.end()) pieces.push_back(piece);
    }

    std::array<std::vector<std::string_view>, 256> by_first_;
};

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
