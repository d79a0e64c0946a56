/*
 * Solves the assignment problem on 64-bit integer costs, with arithmetic on potentials checked for
 * overflow. The integer solver adds one row at a time along a cheapest augmenting path. The
 * similarity version turns its matrix into a square of non-negative costs, runs that solver and
 * drops pairings with padding columns.
 */
#include "Vocalith/diarization/MinimumCostAssignment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace vocalith {

namespace {

[[noreturn]] void overflow() {
    throw std::overflow_error("assignment costs are too large to be solved exactly");
}

// Signed overflow is undefined in C++, so the potentials go through checked helpers that throw
// instead of giving a wrong pairing.
std::int64_t sub(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) overflow();
    return r;
}

std::int64_t add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) overflow();
    return r;
}

}  // namespace

std::vector<int> minimumCostAssignment(std::span<const std::int64_t> costs, int size) {
    if (size < 0) throw std::invalid_argument("assignment size must not be negative");
    const auto n = static_cast<std::size_t>(size);
    if (costs.size() != n * n)
        throw std::invalid_argument("assignment needs " + std::to_string(n * n) + " costs, got " +
                                    std::to_string(costs.size()));
    if (n == 0) return {};

    constexpr std::int64_t inf = (std::int64_t{1} << 61) - 1;
    // 1-based: row 0 and column 0 are the algorithm's sentinels.
    std::vector<std::int64_t> u(n + 1, 0), v(n + 1, 0), minv(n + 1);
    // p[j] is the row held by column j, 0 while it is free; way[j] is the column that precedes j
    // on the cheapest path found.
    std::vector<std::size_t> p(n + 1, 0), way(n + 1, 0);
    std::vector<char> used(n + 1);

    for (std::size_t i = 1; i <= n; ++i) {
        p[0] = i;
        std::size_t j0 = 0;
        std::fill(minv.begin(), minv.end(), inf);
        std::fill(used.begin(), used.end(), 0);
        // Grows the path until it reaches a free column. One exists, since only i - 1 of the n
        // columns are taken.
        do {
            used[j0] = 1;
            const std::size_t i0 = p[j0];
            std::int64_t delta = inf;
            std::size_t j1 = 0;
            const std::int64_t* row = costs.data() + (i0 - 1) * n;
            for (std::size_t j = 1; j <= n; ++j) {
                if (used[j]) continue;
                const std::int64_t cur = sub(sub(row[j - 1], u[i0]), v[j]);
                if (cur < minv[j]) {
                    minv[j] = cur;
                    way[j] = j0;
                }
                // The strict comparison keeps the lowest column on ties.
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                }
            }
            // Shifting rows and columns in the tree by opposite amounts keeps matched pairs at
            // reduced cost 0.
            for (std::size_t j = 0; j <= n; ++j) {
                if (used[j]) {
                    u[p[j]] = add(u[p[j]], delta);
                    v[j] = sub(v[j], delta);
                } else {
                    minv[j] = sub(minv[j], delta);
                }
            }
            j0 = j1;
        } while (p[j0] != 0);
        // Walks back to column 0, handing each column its predecessor's row. For costs {1, 2} and
        // {1, 4}, row 2 takes column 1 and row 1 moves to column 2, for a total of 3 rather than
        // 5.
        do {
            const std::size_t j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }

    std::vector<int> result(n, -1);
    for (std::size_t j = 1; j <= n; ++j)
        if (p[j] != 0) result[p[j] - 1] = static_cast<int>(j - 1);
    return result;
}

std::vector<int> hungarianAssignment(const std::vector<std::vector<double>>& similarities) {
    const std::size_t rows = similarities.size();
    if (rows == 0) return {};
    const std::size_t cols = similarities.front().size();
    for (const auto& row : similarities)
        if (row.size() != cols) throw std::invalid_argument("similarity rows must all be as long as the first");
    if (cols == 0) return std::vector<int>(rows, -1);

    double top = -std::numeric_limits<double>::infinity();
    double bottom = std::numeric_limits<double>::infinity();
    for (const auto& row : similarities)
        for (double s : row)
            if (std::isfinite(s)) {
                top = std::max(top, s);
                bottom = std::min(bottom, s);
            }
    const bool anyFinite = std::isfinite(top);
    // With no finite entry, top 0 and fill -1 make all real cells cost the same.
    if (!anyFinite) top = 0;
    const double fill = anyFinite ? bottom - 1 : -1;

    constexpr double scale = 1'000'000.0;
    // The largest quantised cost must stay well inside the potentials' range.
    constexpr double maxCost = 0x1.0p52;
    // The negated form also rejects a range that overflowed to infinity. The limit is a span of
    // about 4.5 billion units.
    if (!((top - fill) * scale <= maxCost))
        throw std::invalid_argument("similarities span too wide a range to be quantised for assignment");

    const std::size_t size = std::max(rows, cols);
    // Padding cells cost 0 throughout, so they do not sway which real pairs are chosen.
    std::vector<std::int64_t> costs(size * size, 0);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            const double s = similarities[r][c];
            // The best similarity costs 0. With finite values from 0.2 to 0.9, 0.2 costs 700000
            // and a NaN, filled as -0.8, costs 1700000.
            costs[r * size + c] = std::llround((top - (std::isfinite(s) ? s : fill)) * scale);
        }

    std::vector<int> assignment = minimumCostAssignment(costs, static_cast<int>(size));
    std::vector<int> result(rows);
    // A column at or past cols is padding, so its row is left over.
    for (std::size_t r = 0; r < rows; ++r)
        result[r] = assignment[r] < static_cast<int>(cols) ? assignment[r] : -1;
    return result;
}

}  // namespace vocalith
