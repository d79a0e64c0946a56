#pragma once
// The custom vocabulary as a token-level bias of the greedy transducer decoder: tokens that would
// start a term, or continue one the recent output has begun, get a fixed bonus on their logit.
// Not shared between recognizers; its owner serialises the calls.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"

namespace vocalith {

class NemotronMultilingualTokenizer;

class NemotronVocabularyBias {
public:
    struct Candidate {
        std::int64_t tokenId = 0;
        float boost = 0;

        bool operator==(const Candidate&) const = default;
    };

    static constexpr float defaultBoost = 4.5f;
    // A larger weight is a rescoring value, not a logit bonus: the default boost stands in.
    static constexpr float maxBoost = 6.0f;

    // Bounds on what one bias holds, so that building it and every decoder step stay cheap
    // whatever the terms: a form whose piece form (lower-cased, word markers included) is longer
    // than maxPieceFormScalars scalars is not usable, and forms past the first maxForms (in term
    // and form order) are dropped.
    static constexpr std::size_t maxPieceFormScalars = 100;
    static constexpr std::size_t maxForms = 4096;

    // None when no term yields a usable form (weight above 0; at least 3 characters without
    // white space, 2 when a scalar is ideographic; within the bounds above).
    static std::unique_ptr<NemotronVocabularyBias> make(const std::vector<CustomVocabularyTerm>& terms,
                                                        const std::map<std::int64_t, std::string>& vocabulary,
                                                        float defaultBoost = NemotronVocabularyBias::defaultBoost);

    // The boosts for the current tail, in ascending token id: of two candidates whose boosted
    // scores tie exactly, the lower id wins (the decision takes only a strictly better score).
    const std::vector<Candidate>& candidates();
    // Feeds one emitted token; ids without a vocabulary piece (blank, tags, specials) change nothing.
    void observe(std::int64_t tokenId);
    void reset();
    // The recent text the boosts follow, to put back when a decode is undone.
    const std::u32string& history() const noexcept { return tail_; }
    void restoreHistory(std::u32string tail) {
        tail_ = std::move(tail);
        cached_.reset();
    }

    struct Choice {
        std::int64_t raw = 0;     // the plain argmax, the first of equal maxima
        std::int64_t chosen = 0;  // after the boosts
    };
    // The decision over one step's logits.
    Choice choose(std::span<const float> logits);

    // The piece forms of the usable forms, in term and form order (for inspection).
    std::vector<std::u32string> pieceForms() const;
    std::size_t tailCap() const noexcept { return tailCap_; }

private:
    struct Entry {
        std::u32string pieceForm;
        float boost;
    };
    struct TrieNode {
        std::unordered_map<char32_t, std::unique_ptr<TrieNode>> children;
        std::vector<std::size_t> entryIndices;
    };

    NemotronVocabularyBias() = default;
    void addPrefixCandidates(const std::u32string& piece, std::size_t start, float boost,
                             std::unordered_map<std::int64_t, float>& into) const;
    // The vocabulary's normalised pieces as a trie, so that every piece beginning at one position
    // of a piece form is found in one walk: node 0 is the root.
    void addPiece(const std::u32string& piece, std::int64_t id);
    std::optional<std::uint32_t> pieceChild(std::uint32_t node, char32_t scalar) const;

    std::vector<Entry> entries_;
    TrieNode trieRoot_;
    std::unordered_map<std::int64_t, float> freshStartCandidates_;
    std::unordered_map<std::uint64_t, std::uint32_t> pieceEdges_;  // (node << 21 | scalar) -> child
    std::vector<std::vector<std::int64_t>> idsByPieceNode_{1};      // the ids whose piece ends at the node
    std::unordered_map<std::int64_t, std::u32string> pieceById_;
    std::u32string tail_;
    std::size_t tailCap_ = 0;
    std::optional<std::vector<Candidate>> cached_;
};

// The terms whose weight is above the largest boost (they fall back to the default boost).
std::size_t overweightTermCount(const std::vector<CustomVocabularyTerm>& terms);

// The pieces of ids 0 ..< vocabSize that the tokenizer has: what a bias is built from.
std::map<std::int64_t, std::string> biasVocabulary(const NemotronMultilingualTokenizer& tokenizer,
                                                   std::int64_t vocabSize);

// Whether a value of "VOCALITH_BIAS_LOG" turns the flip log on: set, not empty, not "0" and not
// "false" in any letter case.
bool biasLogValueEnabled(const char* value);
// The variable's verdict, read once per process.
bool biasLogEnabled();
// Writes "bias-flip: '<from>'(logit) -> '<to>'(logit)" when the log is on (`enabled` defaults to
// the variable). The blank prints as "<blank>", an id without a piece (or no tokenizer) as "?".
void logBiasFlip(std::ostream& out, const NemotronMultilingualTokenizer* tokenizer, std::int64_t blankIdx,
                 std::int64_t from, std::int64_t to, float fromLogit, float toLogit,
                 std::optional<bool> enabled = std::nullopt);

}  // namespace vocalith
