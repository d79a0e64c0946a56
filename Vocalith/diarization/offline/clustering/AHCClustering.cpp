/*
 * Groups embeddings by building a merge tree over their unit-length rows and cutting it at a
 * distance. The rows are normalised, the linkage writes its merges into a flat array, the checked
 * threshold cuts the tree into raw labels, and a last pass renumbers these in row order. The
 * logger is the only member, so calls do not influence each other.
 */
#include "Vocalith/diarization/offline/clustering/AHCClustering.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Vocalith/diarization/offline/clustering/LogText.h"
#include "Vocalith/diarization/offline/clustering/fastcluster/CentroidLinkage.h"

namespace vocalith {

AHCClustering::AHCClustering() : logger_("OfflineAHC") {}

std::vector<int> AHCClustering::cluster(const RowMatrix& embeddings, double threshold) const {
    const auto n = static_cast<std::size_t>(embeddings.rows());
    const auto d = static_cast<std::size_t>(embeddings.cols());
    if (n == 0) return {};
    if (d == 0) return std::vector<int>(n, 0);
    // A single row has no merge to compute, so the linkage is skipped.
    if (n == 1) return {0};

    std::vector<double> points = normalizedRows(embeddings);
    // Joining n rows takes n - 1 merges, each stored as four values.
    std::vector<double> linkage(4 * (n - 1), 0.0);
    uint32_t status = fastcluster_compute_centroid_linkage(points.data(), n, d, linkage.data(), linkage.size());
    if (status != 0) {
        logger_.error("fastcluster failed with status " + std::to_string(status));
        // These labels already run from 0 in row order, so they need no compacting.
        std::vector<int> singletons(n);
        for (std::size_t i = 0; i < n; ++i) singletons[i] = static_cast<int>(i);
        return singletons;
    }
    // Unit-length rows lie at most 2 apart, which is why the threshold is held to [0, 2].
    return compactLabels(labelsFromLinkage(linkage, n, validatedThreshold(threshold)));
}

std::vector<double> AHCClustering::normalizedRows(const RowMatrix& rows) {
    std::vector<double> flat(static_cast<std::size_t>(rows.size()));
    // The map writes straight into flat, which must therefore have its full size beforehand.
    Eigen::Map<RowMatrix> out(flat.data(), rows.rows(), rows.cols());
    for (Eigen::Index i = 0; i < rows.rows(); ++i) {
        const double s = rows.row(i).squaredNorm();
        out.row(i) = rows.row(i) * (s > 0 ? 1.0 / std::sqrt(s) : 0.0);
    }
    return flat;
}

double AHCClustering::validatedThreshold(double threshold) const {
    // Has to come first: both range comparisons are false for NaN, which would otherwise be
    // returned unchanged.
    if (std::isnan(threshold)) {
        logger_.warning("Clustering threshold is NaN; disabling AHC merging");
        return 0;
    }
    if (threshold < 0 || threshold > 2) {
        logger_.warning("Clustering threshold " + logtext::number(threshold) + " outside [0, 2]; clamping");
        return std::clamp(threshold, 0.0, 2.0);
    }
    return threshold;
}

std::vector<int> AHCClustering::labelsFromLinkage(std::span<const double> linkage, std::size_t count,
                                                  double threshold) {
    if (count < 1) return {};
    if (count == 1) return {0};
    // Leaves are nodes 0 to count - 1 and merge k is node count + k, so the root comes last. For
    // three leaves with merges (0, 1) at 0.2 and (2, 3) at 0.9, a threshold of 0.5 splits root 4,
    // joins 0 and 1 under node 3 and leaves 2 alone: labels 0, 0, 1.
    const std::size_t nodes = 2 * count - 1;
    struct Node {
        long left = -1, right = -1;
        double height = 0;
    };
    std::vector<Node> tree(nodes);
    // A child must be an older node; anything else (only in a malformed matrix) is treated as
    // absent, which also rules out cycles.
    for (std::size_t k = 0; k + 1 < count && 4 * k + 2 < linkage.size(); ++k) {
        const auto self = static_cast<double>(count + k);
        // The range test also fails for NaN, so only values that fit a node index are cast.
        auto child = [&](double v) { return v >= 0 && v < self ? static_cast<long>(v) : -1L; };
        tree[count + k] = {child(linkage[4 * k]), child(linkage[4 * k + 1]), linkage[4 * k + 2]};
    }
    auto valid = [&](long v) { return v >= 0 && static_cast<std::size_t>(v) < nodes; };

    std::vector<int> labels(count, -1);
    int next = 0;
    std::vector<long> stack{static_cast<long>(nodes - 1)};
    std::vector<long> subtree;
    while (!stack.empty()) {
        long v = stack.back();
        stack.pop_back();
        if (!valid(v)) continue;
        const auto node = static_cast<std::size_t>(v);
        if (node < count) {
            if (labels[node] < 0) labels[node] = next++;
            continue;
        }
        // Heights below this node are not looked at again. Centroid linkage can place a child
        // higher than its parent: with a threshold of 0.5, a node at 0.4 still takes in a child at
        // 0.6.
        if (tree[node].height <= threshold) {
            subtree.assign(1, v);
            while (!subtree.empty()) {
                long u = subtree.back();
                subtree.pop_back();
                if (!valid(u)) continue;
                const auto inner = static_cast<std::size_t>(u);
                if (inner < count) {
                    // The number advances only after the whole subtree is emptied, so all its
                    // leaves share it.
                    labels[inner] = next;
                } else {
                    subtree.push_back(tree[inner].left);
                    subtree.push_back(tree[inner].right);
                }
            }
            ++next;
        } else {
            // Pushed left then right, so the right child is taken first.
            if (tree[node].left >= 0) stack.push_back(tree[node].left);
            if (tree[node].right >= 0) stack.push_back(tree[node].right);
        }
    }
    // Leaves the walk never reached, as with a malformed matrix, each get a cluster of their own.
    for (int& label : labels)
        if (label < 0) label = next++;
    return labels;
}

std::vector<int> AHCClustering::compactLabels(std::span<const int> labels) {
    std::unordered_map<int, int> numbers;
    std::vector<int> compact;
    compact.reserve(labels.size());
    for (int label : labels) {
        // The size is read before the insertion, so a new label gets the next free number: 2, 0,
        // 2, 1 becomes 0, 1, 0, 2.
        auto [it, inserted] = numbers.try_emplace(label, static_cast<int>(numbers.size()));
        compact.push_back(it->second);
    }
    return compact;
}

}  // namespace vocalith
