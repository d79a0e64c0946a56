#pragma once
// Exact solutions of the assignment problem: pair every row with a distinct column so that the
// total cost is minimal (integer costs) or the total similarity maximal (Double similarities).

#include <cstdint>
#include <span>
#include <vector>

namespace vocalith {

// Hungarian method with row and column potentials on a size × size row-major cost matrix.
// Returns the column of each row; among equal costs the lowest column wins. Throws
// std::invalid_argument when the matrix does not hold size × size costs, and
// std::overflow_error when costs are too large for the potentials to stay exact.
std::vector<int> minimumCostAssignment(std::span<const std::int64_t> costs, int size);

// Pairs the rows of a rectangular similarity matrix with columns for the largest total
// similarity, on costs quantised to a millionth of a similarity unit. Non-finite entries count
// as less than every finite one. Returns one entry per row: its column, or -1 for a row left
// over when there are more rows than columns. Rows must all be as long as the first
// (std::invalid_argument otherwise).
std::vector<int> hungarianAssignment(const std::vector<std::vector<double>>& similarities);

}  // namespace vocalith
