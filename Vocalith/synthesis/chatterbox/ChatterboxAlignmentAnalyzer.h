#pragma once
// Watches how the speech model's attention moves over the text while speech tokens are generated,
// and edits the next-token logits: no stop while the attention is well inside the text, a forced
// stop on a long tail after the text, attention falling back into it, or a token repeated.

#include <optional>
#include <vector>

namespace vocalith {

struct ChatterboxAlignmentAnalyzer {
    int textStart = 0;
    int textEnd = 0;
    int eosIndex = 6562;
    std::vector<std::vector<float>> alignment;
    int currFramePos = 0;
    int textPosition = 0;
    bool complete = false;
    std::optional<int> completedAt;
    std::vector<int> generatedTokens;

    // Throws std::invalid_argument unless 0 <= textStart <= textEnd.
    ChatterboxAlignmentAnalyzer(int textStart, int textEnd, int eosIndex = 6562);

    // One generation step before sampling. Throws std::invalid_argument, changing nothing, when
    // there is no row, a row is shorter than textStart, or eosIndex is not inside the logits.
    void step(std::vector<float>& logits, const std::vector<std::vector<float>>& attentionRows, int lastToken);

    bool operator==(const ChatterboxAlignmentAnalyzer&) const = default;
};

}  // namespace vocalith
