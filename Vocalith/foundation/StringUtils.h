#pragma once
// Edit distance between two strings (by user-perceived character) or two sequences.

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <numeric>
#include <span>
#include <string_view>
#include <vector>

namespace vocalith::StringUtils {

namespace detail {

// The distance, or `limit` when it is at least `limit`.
template <class T>
std::size_t levenshtein(std::span<const T> a, std::span<const T> b, std::size_t limit = SIZE_MAX) {
    const std::size_t n = a.size(), m = b.size();
    if ((n > m ? n - m : m - n) >= limit) return limit;
    if (n == 0) return m;
    if (m == 0) return n;
    // Two rows of the (n + 1) x (m + 1) table are enough; kept per thread, since searches compare
    // one word with thousands of terms.
    thread_local std::vector<std::size_t> previous, current;
    previous.resize(m + 1);
    current.resize(m + 1);
    std::iota(previous.begin(), previous.end(), std::size_t{0});
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j - 1] + cost, current[j - 1] + 1, previous[j] + 1});
        }
        // A row's minimum never falls in later rows.
        if (limit != SIZE_MAX && *std::min_element(current.begin(), current.end()) >= limit) return limit;
        std::swap(previous, current);
    }
    return std::min(previous[m], limit);
}

}  // namespace detail

// Levenshtein distance over elements compared with ==.
template <class T>
std::size_t levenshteinDistance(const std::vector<T>& a, const std::vector<T>& b) {
    return detail::levenshtein(std::span<const T>(a), std::span<const T>(b));
}

// Levenshtein distance over extended grapheme clusters of two UTF-8 strings; clusters compare
// equal when canonically equivalent (a precomposed letter equals base letter + combining mark).
std::size_t levenshteinDistance(std::string_view a, std::string_view b);
// The same distance when it is below `limit`, else `limit`; far cheaper for pairs far apart.
std::size_t levenshteinDistance(std::string_view a, std::string_view b, std::size_t limit);

}  // namespace vocalith::StringUtils
