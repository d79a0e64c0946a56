/*
 * Turns the search for the largest total similarity into a square minimum-cost problem on
 * integers, solves it, and maps padding columns back to -1. Costs are distances below the largest
 * finite similarity, so they are never negative, and integers make ties exact.
 */
#include "Vocalith/diarization/offline/clustering/SimilarityAssignment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vocalith {
namespace {

// Square Hungarian method with potentials (1-based working arrays); strict comparisons, so equal
// reduced costs go to the lowest column.
std::vector<int> minimumCost(const std::vector<int64_t>& cost, int n) {
    constexpr int64_t inf = (int64_t{1} << 61) - 1;
    std::vector<int64_t> u(n + 1, 0), v(n + 1, 0), minv(n + 1);
    // p[j] is the row holding column j, 0 while it is free; way[j] is the column before j on the
    // search path. Column 0 is a dummy that holds the row being placed.
    std::vector<int> p(n + 1, 0), way(n + 1, 0);
    std::vector<char> used(n + 1);
    for (int i = 1; i <= n; ++i) {
        p[0] = i;
        int j0 = 0;
        std::fill(minv.begin(), minv.end(), inf);
        std::fill(used.begin(), used.end(), 0);
        do {
            used[j0] = 1;
            const int i0 = p[j0];
            int64_t delta = inf;
            int j1 = 0;
            for (int j = 1; j <= n; ++j) {
                if (used[j]) continue;
                const int64_t cur = cost[static_cast<std::size_t>(i0 - 1) * n + (j - 1)] - u[i0] - v[j];
                if (cur < minv[j]) {
                    minv[j] = cur;
                    way[j] = j0;
                }
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                }
            }
            // Shifting the potentials by delta keeps matched pairs at reduced cost 0 and brings
            // column j1 to 0 as well, so the path can grow through it.
            for (int j = 0; j <= n; ++j) {
                if (used[j]) {
                    u[p[j]] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            j0 = j1;
        } while (p[j0] != 0);
        // Walks the path back, each column taking its predecessor's row. With costs {0, 100000;
        // 200000, 800000}, row 2 takes column 1 and row 1 moves to column 2, for 300000 instead of
        // 800000.
        do {
            const int j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<int> result(n, -1);
    for (int j = 1; j <= n; ++j)
        if (p[j] != 0) result[p[j] - 1] = j - 1;
    return result;
}

}  // namespace

std::vector<int> maximumSimilarityAssignment(const Eigen::MatrixXd& similarity) {
    const auto rows = static_cast<int>(similarity.rows());
    const auto columns = static_cast<int>(similarity.cols());
    if (rows == 0) return {};
    if (columns == 0) return std::vector<int>(rows, -1);

    double top = -std::numeric_limits<double>::infinity(), bottom = std::numeric_limits<double>::infinity();
    for (Eigen::Index i = 0; i < similarity.size(); ++i) {
        const double value = similarity.data()[i];
        if (!std::isfinite(value)) continue;
        top = std::max(top, value);
        bottom = std::min(bottom, value);
    }
    const bool anyFinite = std::isfinite(top);
    if (!anyFinite) top = 0;
    // With finite values from 0.2 to 0.9 this is -0.8: a non-finite entry costs 1700000, the worst
    // finite one 700000.
    const double fill = anyFinite ? bottom - 1 : -1;

    const int size = std::max(rows, columns);
    // Padding cells stay 0. The number of them in a full assignment is fixed, so they do not sway
    // which real pairs win.
    std::vector<int64_t> cost(static_cast<std::size_t>(size) * size, 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double value = similarity(r, c);
            cost[static_cast<std::size_t>(r) * size + c] =
                std::llround((top - (std::isfinite(value) ? value : fill)) * 1'000'000.0);
        }
    std::vector<int> paired = minimumCost(cost, size);
    std::vector<int> result(rows);
    for (int r = 0; r < rows; ++r) result[r] = paired[r] < columns ? paired[r] : -1;
    return result;
}

}  // namespace vocalith
