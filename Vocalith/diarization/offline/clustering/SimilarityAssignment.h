#pragma once
// Pairs the rows of a similarity matrix with distinct columns so that the total similarity is
// largest: the Hungarian method on costs quantised to a millionth of a similarity unit, with
// non-finite entries counting as the worst. The constrained assignment solves one per chunk.

#include <vector>

#include <Eigen/Core>

namespace vocalith {

// One entry per row: its column, or -1 for a row left without one (more rows than columns).
std::vector<int> maximumSimilarityAssignment(const Eigen::MatrixXd& similarity);

}  // namespace vocalith
