/*
 * Each step cuts the attention rows to the text range, adds them to a growing history and follows
 * the strongest entry of the newest row as the position in the text. When that position comes near
 * the end, the state latches as complete, and sums over the rows added later decide whether to
 * force the stop token. Steps must run in generation order on one object per utterance, since the
 * frame counter, history and recent tokens carry over.
 */
#include "Vocalith/synthesis/chatterbox/ChatterboxAlignmentAnalyzer.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vocalith {
namespace {

constexpr float suppressed = -32768.0f;
constexpr float forced = 32768.0f;
constexpr int tailLength = 3;
// Attention summed over rows: ten rows with 0.5 on the same final position reach it.
constexpr float longTailSum = 5.0f;
constexpr int repetitionMargin = 5;
constexpr float repetitionSum = 5.0f;
constexpr std::size_t tokensRemembered = 8;
// One more than repetitionMargin, so the head examined for repetition has at least one column.
constexpr int protectedTextLength = 6;

}  // namespace

ChatterboxAlignmentAnalyzer::ChatterboxAlignmentAnalyzer(int textStart, int textEnd, int eosIndex)
    : textStart(textStart), textEnd(textEnd), eosIndex(eosIndex) {
    if (textStart < 0 || textEnd < textStart) throw std::invalid_argument("text range must satisfy 0 <= start <= end");
}

void ChatterboxAlignmentAnalyzer::step(std::vector<float>& logits, const std::vector<std::vector<float>>& attentionRows,
                                       int lastToken) {
    if (attentionRows.empty()) throw std::invalid_argument("alignment step needs at least one attention row");
    for (const auto& row : attentionRows)
        if (row.size() < static_cast<std::size_t>(textStart))
            throw std::invalid_argument("attention row shorter than the text start");
    if (eosIndex < 0 || static_cast<std::size_t>(eosIndex) >= logits.size())
        throw std::invalid_argument("stop token index outside the logits");

    const int s = textEnd - textStart;
    const auto width = static_cast<std::size_t>(s);
    for (const auto& row : attentionRows) {
        // Starts as zeros, so a row ending before textEnd is padded to the full width.
        std::vector<float> cut(width, 0.0f);
        const std::size_t available = std::min(width, row.size() - static_cast<std::size_t>(textStart));
        std::copy_n(row.begin() + textStart, available, cut.begin());
        // Monotonic mask: at step k only the first k + 1 text positions may carry attention.
        for (int p = currFramePos + 1; p < s; ++p) cut[static_cast<std::size_t>(p)] = 0.0f;
        alignment.push_back(std::move(cut));
    }
    const int rowCount = static_cast<int>(alignment.size());

    const auto& last = alignment.back();
    // The first maximum wins, so an all-zero row gives 0.
    const int cur = last.empty() ? 0 : static_cast<int>(std::max_element(last.begin(), last.end()) - last.begin());
    // Larger jumps are taken as stray attention and ignored: from position 10 only 7 to 16 are
    // accepted.
    if (const int move = cur - textPosition; move >= -3 && move <= 6) textPosition = cur;

    bool longTail = false;
    bool repetition = false;
    // Never reset. A text of 20 positions completes at 17, one of 3 or fewer at the first step.
    if (!complete) complete = textPosition >= s - tailLength;
    if (complete) {
        // Set after the rows were appended, so the completing step's own rows are left out and
        // both sums start at zero.
        if (!completedAt) completedAt = rowCount;
        std::array<float, tailLength> tail{};
        float maxima = 0.0f;
        for (int r = *completedAt; r < rowCount; ++r) {
            const auto& row = alignment[static_cast<std::size_t>(r)];
            const std::size_t from = row.size() > tailLength ? row.size() - tailLength : 0;
            // Each of the last three columns is summed by itself; the tail is long only when one
            // single column reaches the limit.
            for (std::size_t k = from; k < row.size(); ++k) tail[k - from] += row[k];
            if (s >= protectedTextLength) {
                // Leaves out the last five columns: with 20 positions, the maxima are taken over
                // columns 0 to 14.
                const std::size_t head = std::min(row.size(), static_cast<std::size_t>(s - repetitionMargin));
                float m = 0.0f;
                for (std::size_t k = 0; k < head; ++k) m = std::max(m, row[k]);
                maxima += m;
            }
        }
        longTail = *std::max_element(tail.begin(), tail.end()) >= longTailSum;
        repetition = s >= protectedTextLength && maxima > repetitionSum;
    }

    generatedTokens.push_back(lastToken);
    if (generatedTokens.size() > tokensRemembered)
        generatedTokens.erase(generatedTokens.begin(),
                              generatedTokens.begin() + static_cast<std::ptrdiff_t>(generatedTokens.size() - tokensRemembered));
    const std::size_t n = generatedTokens.size();
    // Just the two newest tokens are compared, and only from the third step on.
    const bool tokenRepetition = n >= 3 && generatedTokens[n - 1] == generatedTokens[n - 2];

    // Uses the newest row's peak, not the smoothed position. It comes before the forced stop,
    // which overwrites it when both apply.
    if (s >= protectedTextLength && cur < s - tailLength) logits[static_cast<std::size_t>(eosIndex)] = suppressed;
    if (longTail || repetition || tokenRepetition) {
        std::fill(logits.begin(), logits.end(), suppressed);
        logits[static_cast<std::size_t>(eosIndex)] = forced;
    }
    // Counts steps, not rows: all the rows of one step share the same mask.
    ++currFramePos;
}

}  // namespace vocalith
