/*
 * Builds and searches a tree of vocabulary terms keyed by edit distance. Nodes live in one vector
 * and refer to their children by index. Everything below the child keyed d lies exactly d edits
 * from the parent, and the search relies on this to skip branches.
 */
#include "Vocalith/recognition/rescoring/BKTree.h"

#include "Vocalith/foundation/StringUtils.h"

#include <cstdint>

namespace vocalith {

namespace {

// Without a limit the distance is exact; with one, it need be exact just up to that limit.
int distance(std::string_view a, std::string_view b, std::size_t limit = SIZE_MAX) {
    return static_cast<int>(StringUtils::levenshteinDistance(a, b, limit));
}

}  // namespace

BKTree::BKTree(const std::vector<CustomVocabularyTerm>& terms) : termCount_(static_cast<int>(terms.size())) {
    nodes_.reserve(terms.size());
    for (const auto& term : terms) {
        if (nodes_.empty()) {
            nodes_.push_back({term, term.textLowercased, {}});
            continue;
        }
        std::size_t at = 0;
        for (;;) {
            // This must be the exact distance, since it becomes the child's key. A repeated text
            // has distance 0 and gets a node of its own under key 0.
            const int d = distance(term.textLowercased, nodes_[at].normalizedText);
            const auto child = nodes_[at].children.find(d);
            if (child == nodes_[at].children.end()) {
                // The size is read before the push, so it is the index the new node is about to
                // get.
                nodes_[at].children.emplace(d, nodes_.size());
                nodes_.push_back({term, term.textLowercased, {}});
                break;
            }
            at = child->second;
        }
    }
}

std::vector<BKTree::SearchResult> BKTree::search(std::string_view query, int maxDistance) const {
    std::vector<SearchResult> results;
    if (nodes_.empty() || maxDistance < 0) return results;
    const std::string lowered = lowercasedText(query);
    std::vector<std::size_t> stack{0};
    while (!stack.empty()) {
        const Node& node = nodes_[stack.back()];
        stack.pop_back();
        // Beyond k + the largest child key neither the node nor a child can qualify, so the
        // distance need not be exact there.
        const int largestKey = node.children.empty() ? 0 : node.children.rbegin()->first;
        // With k = 1 and a largest key of 3, a distance above 4 leaves no child in reach, so
        // counting stops at 5.
        const int d = distance(lowered, node.normalizedText, static_cast<std::size_t>(maxDistance + largestKey + 1));
        if (d <= maxDistance) results.push_back({node.term, node.normalizedText, d});
        // The triangle inequality rules out every child keyed outside [d - k, d + k].
        for (auto it = node.children.lower_bound(std::max(0, d - maxDistance));
             it != node.children.end() && it->first <= d + maxDistance; ++it)
            stack.push_back(it->second);
    }
    return results;
}

std::vector<BKTree::SearchResult> BKTree::scan(std::string_view query, int maxDistance) const {
    std::vector<SearchResult> results;
    if (maxDistance < 0) return results;
    const std::string lowered = lowercasedText(query);
    for (const Node& node : nodes_) {
        // Here it matters just whether the distance exceeds k, so k + 1 is limit enough.
        const int d = distance(lowered, node.normalizedText, static_cast<std::size_t>(maxDistance + 1));
        if (d <= maxDistance) results.push_back({node.term, node.normalizedText, d});
    }
    return results;
}

}  // namespace vocalith
