// Word-level clean-up of case variants that two windows heard at one seam.

#include <gtest/gtest.h>

#include "Vocalith/recognition/asr/chunking/ChunkProcessor.h"

using namespace vocalith;

namespace {

// Ids 1 to 3 spell one word in three ways, and 6 with 7 makes a word that starts with a digit. Id
// 9 carries the word mark and stands as a word of its own, whereas 5 and 8 attach to the word
// before.
const AsrVocabulary caseVariantVocabulary{{1, "\u2581Will"}, {2, "\u2581will"}, {3, "\u2581WILL"}, {4, "\u2581go"},
                                          {5, "."},          {6, "\u25813"},    {7, "rd"},         {8, ","},
                                          {9, "\u2581,"}};

std::vector<DecodedToken> list(std::initializer_list<std::pair<std::int64_t, std::int64_t>> items) {
    std::vector<DecodedToken> out;
    for (auto [id, ts] : items) out.push_back({id, ts, 0.9f, 1});
    return out;
}

std::vector<std::int64_t> ids(const std::vector<DecodedToken>& tokens) {
    std::vector<std::int64_t> out;
    for (const auto& t : tokens) out.push_back(t.token);
    return out;
}

}  // namespace

TEST(WordMerge, CaseVariantsInsideASeamKeepOneWord) {
    const ChunkProcessor p;
    // All tokens of the cases below lie within frames 90 to 130, so the seam never decides the
    // outcome; only spelling, distance and punctuation do.
    const SeamSpan seam[] = {{90, 130}};
    struct Case {
        const char* name;
        std::vector<DecodedToken> in;
        std::vector<std::int64_t> out;
    } cases[] = {
        {"capitalised then lower case keeps the lower", list({{1, 100}, {2, 110}, {4, 120}}), {2, 4}},
        {"lower then capitalised keeps the first", list({{2, 100}, {1, 110}}), {2}},
        {"two capitalised variants keep the earlier", list({{3, 100}, {1, 110}}), {3}},
        {"same word twice stays", list({{2, 100}, {2, 110}}), {2, 2}},
        {"after a sentence end both stay", list({{4, 95}, {5, 99}, {1, 100}, {2, 110}}), {4, 5, 2}},
        {"a full stop ends the word before", list({{1, 100}, {5, 101}, {2, 110}}), {1, 5, 2}},
        {"more than 25 frames apart both stay", list({{1, 100}, {2, 126}}), {1, 2}},
        {"punctuation-only word breaks the pair", list({{1, 100}, {9, 105}, {2, 110}}), {1, 9, 2}},
        {"unknown pieces join the word and add no text", list({{1, 100}, {77, 101}, {2, 110}}), {2}},
        {"a word starting with a digit is never dropped", list({{6, 100}, {7, 101}, {6, 110}}), {6, 7, 6}},
    };
    for (const auto& c : cases) {
        // The name goes into the failure message, which otherwise would not tell which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(p.mergeChunksByWords(c.in, caseVariantVocabulary, seam)), c.out);
    }
}

TEST(WordMerge, PairsOutsideTheSeamsAreGenuineSpeech) {
    const ChunkProcessor p;
    // The same two words twice: at 10 and 15 outside the seam, at 100 and 110 inside. Only the
    // second pair loses its capitalised variant.
    const auto tokens = list({{1, 10}, {2, 15}, {1, 100}, {2, 110}});
    const SeamSpan seam[] = {{90, 130}};
    EXPECT_EQ(ids(p.mergeChunksByWords(tokens, caseVariantVocabulary, seam)), (std::vector<std::int64_t>{1, 2, 2}));
    // With no seams nothing was heard twice, so even the close pairs stay.
    EXPECT_EQ(ids(p.mergeChunksByWords(tokens, caseVariantVocabulary, {})), ids(tokens));
}

TEST(WordMerge, TrivialInputsComeBackUnchanged) {
    const ChunkProcessor p;
    const SeamSpan seam[] = {{0, 1000}};
    const auto one = list({{1, 100}});
    // With the full vocabulary this pair would shrink to token 2. Without any texts there is
    // nothing to compare, so it must stay, although the seam covers it.
    const auto pair = list({{1, 100}, {2, 101}});
    EXPECT_EQ(p.mergeChunksByWords(one, caseVariantVocabulary, seam), one);
    EXPECT_EQ(p.mergeChunksByWords(pair, {}, seam), pair);
    EXPECT_TRUE(p.mergeChunksByWords({}, caseVariantVocabulary, seam).empty());
}
