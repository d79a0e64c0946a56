#pragma once
// A metric tree over the texts of a custom vocabulary under the edit distance, so that the terms
// near a word are found without comparing the word with every term. Immutable once built.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"

namespace vocalith {

class BKTree {
public:
    struct SearchResult {
        CustomVocabularyTerm term;
        std::string normalizedText;
        int distance = 0;  // between the lower-cased query and `normalizedText`
        bool operator==(const SearchResult&) const = default;
    };

    // Terms enter under their lower-cased text, in list order; aliases are not entered.
    explicit BKTree(const std::vector<CustomVocabularyTerm>& terms);

    // Every term within `maxDistance` edits of the lower-cased query, in no defined order.
    std::vector<SearchResult> search(std::string_view query, int maxDistance) const;
    // The same terms as `search`, found by comparing the query with every term in list order:
    // the reference the tree's savings are measured against.
    std::vector<SearchResult> scan(std::string_view query, int maxDistance) const;

    bool isEmpty() const noexcept { return nodes_.empty(); }
    int count() const noexcept { return termCount_; }

private:
    struct Node {
        CustomVocabularyTerm term;
        std::string normalizedText;
        std::map<int, std::size_t> children;  // edit distance to this node -> child node
    };

    std::vector<Node> nodes_;  // nodes_[0] is the root
    int termCount_ = 0;
};

}  // namespace vocalith
