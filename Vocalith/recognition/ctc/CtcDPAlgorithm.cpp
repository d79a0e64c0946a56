/*
 * Finds where a keyword's tokens occur in per-frame log probabilities by dynamic programming.
 * forwardPass puts blanks around the tokens and reports one row of best scores, with start and end
 * frames, after each frame. alignKeyword stores these rows for every prefix of the keyword.
 * alignExpandedKeyword keeps only the full keyword's column, divides it by the token count, picks
 * the peaks and can join overlapping ones. Both read a row through resultPosition, so they agree
 * on whether a prefix ends on its token or on the blank after it.
 */
#include "Vocalith/recognition/ctc/CtcDPAlgorithm.h"

#include <algorithm>

namespace vocalith {

namespace {

constexpr float unreachable = -1.7014117e38f;  // half of the lowest float: candidates at or below are dead

// Runs the keyword pass and hands every row's working cells (2N + 1 positions) to `row`. Only two
// rows are kept: each depends on the one before.
template <class Row>
void forwardPass(std::span<const std::vector<float>> logProbs, std::span<const int> tokens, int blankId, Row&& row) {
    using Kind = CtcDPAlgorithm::ExpandedSymbolKind;
    // Even positions are blanks and odd ones are symbols: tokens {7, 9} become blank, 7, blank, 9,
    // blank.
    const int positions = 2 * static_cast<int>(tokens.size()) + 1;
    std::vector<CtcDPAlgorithm::ExpandedSymbol> symbols(static_cast<std::size_t>(positions), {Kind::blank, 0});
    for (std::size_t k = 0; k < tokens.size(); ++k)
        symbols[2 * k + 1] = tokens[k] == CtcDPAlgorithm::wildcard ? CtcDPAlgorithm::ExpandedSymbol{Kind::wildcard, 0}
                                                                   : CtcDPAlgorithm::ExpandedSymbol{Kind::token, tokens[k]};
    // A skip over the blank between two symbols is allowed unless they are the same token or both wildcards.
    std::vector<char> canSkip(static_cast<std::size_t>(positions), 0);
    for (int j = 2; j < positions; ++j) {
        const auto& a = symbols[static_cast<std::size_t>(j)];
        const auto& b = symbols[static_cast<std::size_t>(j - 2)];
        if (a.kind == Kind::blank) continue;
        // Without a blank between them, two frames of the same token would read as one long token.
        // So {7, 7} must pass through position 2, while {7, 9} may jump from position 1 to 3.
        const bool same = (a.kind == Kind::token && b.kind == Kind::token && a.id == b.id) ||
                          (a.kind == Kind::wildcard && b.kind == Kind::wildcard);
        canSkip[static_cast<std::size_t>(j)] = !same;
    }

    std::vector<float> alpha(static_cast<std::size_t>(positions), CtcDPAlgorithm::low), nextAlpha(alpha.size());
    std::vector<int> start(alpha.size(), 0), nextStart(alpha.size()), end(alpha.size(), 0), nextEnd(alpha.size());
    // Before any frame only the empty prefix is reachable. Row t describes the state after t
    // frames.
    alpha[0] = 0;
    // The pointers are good only during the call, since the buffers are swapped and overwritten
    // afterwards.
    row(0, alpha.data(), start.data(), end.data());
    const int frames = static_cast<int>(logProbs.size());
    for (int t = 1; t <= frames; ++t) {
        const auto& frame = logProbs[static_cast<std::size_t>(t - 1)];
        const auto width = static_cast<std::int64_t>(frame.size());
        // A blank id outside the frame costs nothing, whereas a token id outside it scores low
        // below.
        const float blankEmission = blankId >= 0 && blankId < width ? frame[static_cast<std::size_t>(blankId)] : 0.0f;
        // Position 0 stays at 0 in every row, so the keyword can begin at any frame without paying
        // for the frames before it.
        nextAlpha[0] = 0;
        nextStart[0] = t;
        nextEnd[0] = 0;
        for (int j = 1; j < positions; ++j) {
            const auto& symbol = symbols[static_cast<std::size_t>(j)];
            // A wildcard keeps this 0 and so takes in any frame at no cost.
            float emission = 0;
            if (symbol.kind == Kind::blank) emission = blankEmission;
            else if (symbol.kind == Kind::token)
                emission = symbol.id >= 0 && symbol.id < width ? frame[static_cast<std::size_t>(symbol.id)] : CtcDPAlgorithm::low;
            const float stay = alpha[static_cast<std::size_t>(j)];
            const float advance = alpha[static_cast<std::size_t>(j - 1)];
            const float skip = canSkip[static_cast<std::size_t>(j)] ? alpha[static_cast<std::size_t>(j - 2)] : CtcDPAlgorithm::low;
            int from;  // the predecessor position
            float chosen;
            // On ties staying is preferred to advancing, and a skip is taken only when it is
            // strictly better than both.
            if (advance > stay) {
                if (advance >= skip) chosen = advance, from = j - 1;
                else chosen = skip, from = j - 2;
            } else {
                if (stay >= skip) chosen = stay, from = j;
                else chosen = skip, from = j - 2;
            }
            const auto jj = static_cast<std::size_t>(j);
            // Dead cells are reset to low instead of having emissions added, so their values do
            // not drift from row to row.
            if (chosen <= unreachable) {
                nextAlpha[jj] = CtcDPAlgorithm::low;
                nextStart[jj] = 0;
                nextEnd[jj] = 0;
                continue;
            }
            nextAlpha[jj] = emission + chosen;
            // Position 0's start is the previous row's index, so an advance from it starts at t - 1.
            nextStart[jj] = from == 0 ? t - 1 : start[static_cast<std::size_t>(from)];
            // Blanks carry the end along, so trailing silence does not lengthen a match. A keyword
            // on zero-based frames 3 and 4 gets start 3 and end 5, one past its last frame.
            nextEnd[jj] = symbol.kind == Kind::blank ? end[static_cast<std::size_t>(from)] : t;
        }
        // Swapping suffices because the next pass writes each cell of the other buffers before
        // they are read.
        std::swap(alpha, nextAlpha);
        std::swap(start, nextStart);
        std::swap(end, nextEnd);
        row(t, alpha.data(), start.data(), end.data());
    }
}

// The keyword's n-th token (from 1) or the blank after it, whichever scores higher (the token on ties).
inline int resultPosition(const float* alpha, int n) {
    return alpha[2 * n] > alpha[2 * n - 1] ? 2 * n : 2 * n - 1;
}

}  // namespace

float CtcDPAlgorithm::scoreDivisor(std::span<const int> tokens) {
    // Wildcards add no score, so they are not counted: a score of -3 over two tokens and one
    // wildcard becomes -1.5. The minimum of 1 avoids dividing by zero.
    const auto count = std::count_if(tokens.begin(), tokens.end(), [](int t) { return t != wildcard; });
    return count > 0 ? static_cast<float>(count) : 1.0f;
}

CtcDPAlgorithm::AlignmentTables CtcDPAlgorithm::alignKeyword(std::span<const std::vector<float>> logProbs,
                                                             std::span<const int> tokens, int blankId) {
    AlignmentTables tables;
    tables.rows = static_cast<int>(logProbs.size()) + 1;
    tables.columns = static_cast<int>(tokens.size()) + 1;
    // The tables are stored row by row. With two tokens there are three columns, and row 4, column
    // 2 is cell 4 * 3 + 2 = 14.
    const auto cells = static_cast<std::size_t>(tables.rows) * static_cast<std::size_t>(tables.columns);
    tables.score.assign(cells, low);
    tables.start.assign(cells, 0);
    tables.end.assign(cells, 0);
    // Column 0 is the empty prefix, which scores 0 after any number of frames.
    for (int t = 0; t < tables.rows; ++t) tables.score[static_cast<std::size_t>(t * tables.columns)] = 0;
    if (tokens.empty()) return tables;

    const int n = static_cast<int>(tokens.size());
    forwardPass(logProbs, tokens, blankId, [&](int t, const float* alpha, const int* start, const int* end) {
        for (int k = 1; k <= n; ++k) {
            const int p = resultPosition(alpha, k);
            const auto cell = static_cast<std::size_t>(t * tables.columns + k);
            tables.score[cell] = alpha[p];
            tables.start[cell] = start[p];
            tables.end[cell] = end[p];
        }
    });
    return tables;
}

std::vector<CtcDPAlgorithm::Detection> CtcDPAlgorithm::alignExpandedKeyword(std::span<const std::vector<float>> logProbs,
                                                                            std::span<const int> tokens,
                                                                            bool mergeOverlapping, int blankId,
                                                                            float minScore) {
    std::vector<Detection> detections;
    if (tokens.empty() || logProbs.empty()) return detections;
    const int n = static_cast<int>(tokens.size());
    const int frames = static_cast<int>(logProbs.size());
    // Each token needs a frame of its own, so fewer frames than tokens cannot hold the keyword.
    if (frames < n) return detections;

    // Only the full keyword's column is needed here.
    std::vector<Detection> column(static_cast<std::size_t>(frames) + 1);
    const float divisor = scoreDivisor(tokens);
    forwardPass(logProbs, tokens, blankId, [&](int t, const float* alpha, const int* start, const int* end) {
        const int p = resultPosition(alpha, n);
        column[static_cast<std::size_t>(t)] = {alpha[p] / divisor, start[p], end[p]};
    });

    // A peak must not be below the row before it and must exceed the row after it, so a plateau is
    // reported once, at its last row: -2, -1, -1, -3 gives the second -1. Outside the range the
    // neighbours count as low, which lets a score still rising at the last frame qualify.
    for (int t = n; t <= frames; ++t) {
        const float current = column[static_cast<std::size_t>(t)].score;
        const float previous = t == n ? low : column[static_cast<std::size_t>(t - 1)].score;
        const float next = t == frames ? low : column[static_cast<std::size_t>(t + 1)].score;
        if (previous <= current && next < current && current >= minScore) detections.push_back(column[static_cast<std::size_t>(t)]);
    }
    // With no peak found, the best single row is tried. The earliest wins a tie, and minScore
    // still applies.
    if (detections.empty()) {
        int best = -1;
        float bestScore = low;
        for (int t = n; t <= frames; ++t)
            if (column[static_cast<std::size_t>(t)].score > bestScore) bestScore = column[static_cast<std::size_t>(t)].score, best = t;
        if (best >= 0 && bestScore >= minScore) detections.push_back(column[static_cast<std::size_t>(best)]);
    }

    if (mergeOverlapping && detections.size() > 1) {
        // Sorted by start, each detection needs comparing only with the last merged one, whose end
        // is the furthest of its group.
        std::stable_sort(detections.begin(), detections.end(),
                         [](const Detection& a, const Detection& b) { return a.startFrame < b.startFrame; });
        std::vector<Detection> merged;
        for (const auto& d : detections) {
            // Since an end lies one past the last frame, detections that merely touch are joined
            // too.
            if (!merged.empty() && d.startFrame <= merged.back().endFrame) {
                Detection& last = merged.back();
                const bool higher = d.score > last.score;
                // The start comes from the higher score and the end from the later one. Score -0.5
                // over 3 to 5 and -1 over 5 to 8 give -0.5 over 3 to 8; with the scores exchanged
                // the result starts at 5.
                last = {std::max(last.score, d.score), higher ? d.startFrame : last.startFrame,
                        std::max(last.endFrame, d.endFrame)};
            } else {
                merged.push_back(d);
            }
        }
        detections = std::move(merged);
    }
    return detections;
}

}  // namespace vocalith
