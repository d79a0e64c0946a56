#pragma once
// Where a keyword, as a short sequence of CTC token ids, is spoken in a matrix of per-frame CTC
// log-probabilities, and how well: a Viterbi pass over the keyword with blanks between its
// tokens, free to start at any frame. Pure functions.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace vocalith {

// The log-probability of what cannot happen.
inline constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();

// One row of natural-log probabilities per frame, indexed by token id.
using CtcLogProbs = std::vector<std::vector<float>>;

struct CtcDPAlgorithm {
    CtcDPAlgorithm() = delete;

    static constexpr float low = -std::numeric_limits<float>::max();  // an unreachable cell
    static constexpr int wildcard = -1;                                 // a token that matches any frame

    enum class ExpandedSymbolKind : std::uint8_t { token, blank, wildcard };
    struct ExpandedSymbol {
        ExpandedSymbolKind kind;
        int id = 0;  // for a token
    };

    // (T + 1) x (N + 1) tables: row t has consumed frames 0..t-1, column n matched n tokens.
    struct AlignmentTables {
        int rows = 0;
        int columns = 0;
        std::vector<float> score;
        std::vector<int> start;  // frame where the alignment's first keyword symbol began
        std::vector<int> end;    // one past the last frame that emitted a non-blank symbol

        float scoreAt(int t, int n) const { return score[static_cast<std::size_t>(t * columns + n)]; }
        int startAt(int t, int n) const { return start[static_cast<std::size_t>(t * columns + n)]; }
        int endAt(int t, int n) const { return end[static_cast<std::size_t>(t * columns + n)]; }
    };

    struct Detection {
        float score = 0;  // summed log-probability over the number of non-wildcard tokens
        int startFrame = 0;
        int endFrame = 0;  // exclusive
        bool operator==(const Detection&) const = default;
    };

    static AlignmentTables alignKeyword(std::span<const std::vector<float>> logProbs, std::span<const int> tokens,
                                        int blankId);

    // Detections at the local maxima of the per-token score that reach `minScore` (the best row
    // when there is no local maximum); with `mergeOverlapping`, overlapping or touching detections
    // are folded into one, in start order.
    static std::vector<Detection> alignExpandedKeyword(std::span<const std::vector<float>> logProbs,
                                                       std::span<const int> tokens, bool mergeOverlapping, int blankId,
                                                       float minScore);

    // Tokens other than the wildcard, as the divisor of a summed score (1 when all are wildcards).
    static float scoreDivisor(std::span<const int> tokens);
};

}  // namespace vocalith
