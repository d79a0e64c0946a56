// Token-level seam merge, its vocabulary tables and the ordering repairs.

#include <gtest/gtest.h>

#include "Vocalith/recognition/asr/chunking/ChunkProcessor.h"

using namespace vocalith;

namespace {

using Tokens = std::vector<DecodedToken>;

// (id, frame) pairs; confidence tells the windows apart.
Tokens list(std::initializer_list<std::pair<std::int64_t, std::int64_t>> items, float confidence) {
    Tokens out;
    for (auto [id, ts] : items) out.push_back({id, ts, confidence, 1});
    return out;
}

std::vector<std::pair<std::int64_t, std::int64_t>> idsAndFrames(const Tokens& tokens) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& t : tokens) out.emplace_back(t.token, t.timestamp);
    return out;
}

// The sign U+2581 marks the start of a word. Ids 6 and 9 lack it and continue the word before
// them, and ids 1 and 8 differ only in case.
const AsrVocabulary seamVocabulary{{1, "\u2581the"}, {2, "\u2581cat"}, {3, "\u2581sat"}, {4, "\u2581on"},
                                   {5, "\u2581mat"}, {6, "s"},         {7, ","},         {8, "\u2581The"},
                                   {9, "x"},         {10, "\u2581dog"}};

}  // namespace

TEST(SeamMerge, EmptyAndDisjointListsAreJoined) {
    const ChunkProcessor p;
    const auto a = list({{1, 10}, {2, 12}}, 0.5f), b = list({{3, 20}}, 0.6f);
    EXPECT_EQ(p.mergeChunks({}, b, nullptr, nullptr), b);
    EXPECT_EQ(p.mergeChunks(a, {}, nullptr, nullptr), a);
    // The left list ends at frame 12 and the right one starts at 20, so nothing can be a repeat
    // and plain concatenation is expected.
    auto joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    EXPECT_EQ(p.mergeChunks(a, b, nullptr, nullptr), joined);
}

TEST(SeamMerge, RepeatedTokensAreKeptOnceFromTheLeftWindow) {
    const ChunkProcessor p;
    const auto boundary = *ChunkProcessor::punctuationTokenIds(seamVocabulary);
    // Tokens 3 and 4 appear in both windows one frame apart, 110 against 111 and 115 against 116.
    // The merged list must show the left frames, then go on with 5 and 10 from the right.
    const auto left = list({{1, 100}, {2, 105}, {3, 110}, {4, 115}}, 0.5f);
    const auto right = list({{3, 111}, {4, 116}, {5, 120}, {10, 125}}, 0.6f);
    const auto merged = p.mergeChunks(left, right, &boundary, nullptr);
    EXPECT_EQ(idsAndFrames(merged), (std::vector<std::pair<std::int64_t, std::int64_t>>{
                               {1, 100}, {2, 105}, {3, 110}, {4, 115}, {5, 120}, {10, 125}}));
    // The confidence shows the origin: index 2 is the shared token 3, taken from the left, and
    // index 4 is token 5, which only the right window has.
    EXPECT_EQ(merged[2].confidence, 0.5f);
    EXPECT_EQ(merged[4].confidence, 0.6f);
}

TEST(SeamMerge, CaseVariantsMatchThroughTheFoldingMapAndDifferentWordsDoNot) {
    const ChunkProcessor p;
    const auto fold = *ChunkProcessor::caseFoldedTokenMap(seamVocabulary);
    EXPECT_EQ(fold.at(8), fold.at(1));
    // Left id 8 and right id 1 stand at the same frame and match only through the map. The left
    // spelling survives, so the result holds 8 and not 1.
    const auto left = list({{2, 90}, {8, 100}, {2, 105}}, 0.5f);
    const auto right = list({{1, 100}, {2, 105}, {3, 110}}, 0.6f);
    EXPECT_EQ(idsAndFrames(p.mergeChunks(left, right, nullptr, &fold)),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 90}, {8, 100}, {2, 105}, {3, 110}}));
    // With no pair of entries that differ only in case, the result is no map at all, not an empty
    // one.
    EXPECT_FALSE(ChunkProcessor::caseFoldedTokenMap({{1, "a"}, {2, "b"}}));
}

TEST(SeamMerge, EqualTokensMatchOnlyWithinHalfTheOverlap) {
    const ChunkProcessor p;  // overlap 2.0 s: a tolerance of 1.0 s, 12.5 frames
    const auto left = list({{1, 100}, {2, 105}, {3, 110}, {4, 115}}, 0.5f);
    // A shift of 12 frames is 0.96 s and falls inside the tolerance; 13 frames are 1.04 s and fall
    // outside. The two values pin the limit from both sides.
    for (std::int64_t shift : {12, 13}) {
        SCOPED_TRACE(shift);
        const auto right = list({{1, 100 + shift}, {2, 105 + shift}, {3, 110 + shift}, {4, 115 + shift}, {5, 125 + shift}}, 0.6f);
        const auto merged = idsAndFrames(p.mergeChunks(left, right, nullptr, nullptr));
        // For a shift of 13 the left list ends at frame 116 (9.28 s) and the right one starts at
        // 113 (9.04 s), which gives the midpoint of 9.16 s. Left token 4 at 115 and right token 1
        // at 113 are on the wrong side and go.
        if (shift == 12) {
            // The repeat is one utterance heard twice: kept once, from the left window.
            EXPECT_EQ(merged, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                                  {1, 100}, {2, 105}, {3, 110}, {4, 115}, {5, 137}}));
        } else {
            // Too far apart to be the same words: no match, so the windows are cut at the midpoint
            // (9.16 s, between frames 114 and 115).
            EXPECT_EQ(merged, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                                  {1, 100}, {2, 105}, {3, 110}, {2, 118}, {3, 123}, {4, 128}, {5, 138}}));
        }
    }
}

TEST(SeamMerge, LeftTokensAfterTheLastMatchStayWhenTheRightWindowEndsThere) {
    const ChunkProcessor p;
    const auto left = list({{1, 100}, {2, 105}, {3, 110}, {4, 115}}, 0.5f);
    // The right window stops at the last match, frame 105, and has nothing to offer after it.
    // Taking the tail from the right regardless would lose tokens 3 and 4.
    const auto right = list({{1, 100}, {2, 105}}, 0.6f);
    EXPECT_EQ(idsAndFrames(p.mergeChunks(left, right, nullptr, nullptr)),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 100}, {2, 105}, {3, 110}, {4, 115}}));
}

TEST(SeamMerge, LongerRightGapReplacesTheLeftGapAndTiesKeepTheLeft) {
    const ChunkProcessor p;
    // Runs of one pair are too short, so the alignment decides: 1, 2 and 3 match.
    const auto left = list({{1, 100}, {9, 102}, {2, 105}, {8, 106}, {3, 108}}, 0.5f);
    // Between 1 and 2 the right window heard two tokens (6, 7) against one on the left (9), so the
    // right gap wins. Between 2 and 3 each side has one, so the left token 8 stays.
    const auto right = list({{1, 100}, {6, 101}, {7, 102}, {2, 105}, {6, 106}, {3, 108}}, 0.6f);
    EXPECT_EQ(idsAndFrames(p.mergeChunks(left, right, nullptr, nullptr)),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 100}, {6, 101}, {7, 102}, {2, 105}, {8, 106}, {3, 108}}));
}

TEST(SeamMerge, SingleTokenOverlapIsCutAtTheMidpointOnWordBoundaries) {
    const ChunkProcessor p;
    const auto boundary = *ChunkProcessor::punctuationTokenIds(seamVocabulary);
    // Left ends at frame 111 (8.96 s), right starts at frame 100 (8.0 s): cut at 8.48 s = frame 106.
    const auto left = list({{1, 20}, {2, 104}, {6, 107}, {9, 108}, {3, 110}}, 0.5f);
    // Pieces 6 and 9 occur in both lists but in opposite order, so an alignment can hold only one
    // of them, too little to merge on.
    const auto right = list({{9, 100}, {6, 106}, {4, 109}, {5, 130}}, 0.6f);
    // Left pieces 6 and 9 at 107 and 108 stay because they continue the word begun at 104, while 3
    // at 110 starts a new word and is dropped. On the right, 9 and 6 continue a word, so it enters
    // at token 4. Without the boundary set the cut could split a word.
    const auto cut = p.mergeChunks(left, right, &boundary, nullptr);
    // Left keeps "cat" with its tail pieces up to the next word; right starts at its next word.
    EXPECT_EQ(idsAndFrames(cut), (std::vector<std::pair<std::int64_t, std::int64_t>>{
                            {1, 20}, {2, 104}, {6, 107}, {9, 108}, {4, 109}, {5, 130}}));
}

TEST(SeamMerge, SequenceAlignmentAndOrderingRepairs) {
    auto indexed = [](std::initializer_list<std::int64_t> tokens) {
        std::vector<IndexedToken> out;
        std::int64_t k = 0;
        // Index, frame and times all follow from k. The comma makes the increment run after the
        // whole push, so each entry uses one value of k.
        for (auto t : tokens) out.push_back({k, {t, k, 0, 0}, double(k) * 0.08, double(k + 1) * 0.08}), ++k;
        return out;
    };
    const auto l = indexed({1, 2, 3, 4}), r = indexed({2, 9, 4});
    const auto m = findSequenceMatch(l, r, [](const IndexedToken& a, const IndexedToken& b) {
        return a.token.token == b.token.token;
    });
    // The longest common sequence is 2, 4. Token 2 is at index 1 on the left and 0 on the right,
    // token 4 at 3 and 2. The unmatched 3 and 9 between them keep the two matches from becoming
    // one run.
    EXPECT_EQ(m, (std::vector<SequenceMatch>{{1, 0, 1}, {3, 2, 1}}));

    // Order is kept and frames are raised to the highest seen so far: 5, 3, 7, 6 becomes 5, 5, 7,
    // 7.
    auto raised = ChunkProcessor::enforceMonotonicTimestamps(list({{1, 5}, {2, 3}, {3, 7}, {4, 6}}, 0.5f));
    EXPECT_EQ(idsAndFrames(raised), (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 5}, {2, 5}, {3, 7}, {4, 7}}));
    // Sorting does the reverse: frames are kept and tokens move. Tokens 1 and 3 share frame 5 and
    // must stay in their earlier order.
    auto sorted = list({{1, 5}, {2, 3}, {3, 5}, {4, 1}}, 0.5f);
    sortTimedTokens(sorted);
    EXPECT_EQ(idsAndFrames(sorted), (std::vector<std::pair<std::int64_t, std::int64_t>>{{4, 1}, {2, 3}, {1, 5}, {3, 5}}));
}

TEST(SeamMerge, BoundarySetHoldsWordStartsAndPunctuation) {
    // An empty vocabulary gives no set at all, so the caller has to test the optional before using
    // it.
    EXPECT_FALSE(ChunkProcessor::punctuationTokenIds({}));
    // A plain leading space counts as a word start just like U+2581, which lets id 5 in. The bare
    // letter and the empty piece stay out.
    EXPECT_EQ(*ChunkProcessor::punctuationTokenIds({{1, "\u2581go"}, {2, ","}, {3, "a"}, {4, ""}, {5, " x"}}),
              (TokenIdSet{1, 2, 5}));
}
