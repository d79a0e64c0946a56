/*
 * Checks what accepting an emitted token does to the stream, the chunk's token list, the decoder
 * state and the vocabulary bias. Every token goes into both id lists and becomes the last token,
 * but only those outside the tag set get a timing. The first tag with a known text fixes the
 * detected language.
 */
#include <gtest/gtest.h>

#include "Vocalith/ml/MultiArrays.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronEmittedTokens.h"

using namespace vocalith;
using platform::ml::MLMultiArrayDataType;

namespace {

// 1 "▁new", 2 "▁york", 5 "<en>", 6 "<de>", 8 "fr" (a tag without brackets); 7 is a tag id the
// vocabulary lacks, 9 a token without a piece.
const NemotronMultilingualTokenizer tokenizer{
    Tokenizer::fromJson(R"({"1": "▁new", "2": "▁york", "5": "<en>", "6": "<de>", "8": "fr"})"), {5, 6, 7, 8}};
const std::set<std::int64_t> tags{5, 6, 7, 8};

}  // namespace

TEST(EmittedTokens, TagsAdvanceTheStateButGetNoTimeAndTheFirstLanguageStays) {
    NemotronStreamTokens stream;
    // Frames passed in are relative to the chunk, and this base makes them absolute. Frame 3
    // becomes 31, and at 0.08 seconds a frame the token runs from 2.48 to 2.56.
    stream.absoluteFrameBase = 28;
    NemotronDecoderState state;
    std::vector<std::int64_t> chunk;
    auto bias = NemotronVocabularyBias::make(
        {{"New York", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {{1, "\u2581new"}, {2, "\u2581york"}});
    const NemotronTokenContext context{tokenizer, tags, bias.get()};
    const auto h = makeMultiArray({2, 1, 4}, MLMultiArrayDataType::float32);
    const auto c = makeMultiArray({2, 1, 4}, MLMultiArrayDataType::float32);

    acceptEmittedToken(stream, chunk, state, 7, 3, h, c, context);  // a tag the vocabulary lacks: no language yet
    EXPECT_EQ(stream.firstDetectedLanguage, std::nullopt);
    acceptEmittedToken(stream, chunk, state, 5, 3, h, c, context);
    acceptEmittedToken(stream, chunk, state, 1, 3, h, c, context);
    acceptEmittedToken(stream, chunk, state, 6, 4, h, c, context);
    acceptEmittedToken(stream, chunk, state, 9, 5, h, c, context);

    EXPECT_EQ(chunk, (std::vector<std::int64_t>{7, 5, 1, 6, 9}));
    EXPECT_EQ(stream.accumulatedTokenIds, chunk);
    EXPECT_EQ(stream.firstDetectedLanguage, "en");
    EXPECT_EQ(state.lastToken, 9);
    EXPECT_EQ(state.h, h);
    EXPECT_EQ(state.c, c);
    // Five tokens give two timings, for ids 1 and 9; the tags 7, 5 and 6 get none.
    ASSERT_EQ(stream.accumulatedTokenTimings.size(), 2u);
    const auto& first = stream.accumulatedTokenTimings[0];
    EXPECT_EQ(first.token, "\u2581new");
    EXPECT_EQ(first.tokenId, 1);
    EXPECT_DOUBLE_EQ(first.startTime, 2.48);
    EXPECT_DOUBLE_EQ(first.endTime, 2.56);
    EXPECT_EQ(first.confidence, 1.0f);
    EXPECT_EQ(stream.accumulatedTokenTimings[1].token, "");  // no piece
    // The bias saw ▁new: ▁york now continues the term.
    const auto candidates = bias->candidates();
    // This holds although the tag 6 and the token 9 were accepted after ▁new.
    EXPECT_TRUE(std::any_of(candidates.begin(), candidates.end(), [](const auto& c) { return c.tokenId == 2; }));

    NemotronStreamTokens fresh;
    // Recording alone needs neither a chunk list nor a decoder state, and the bias may be null.
    // With a base of 0, frame 0 spans 0.0 to 0.08.
    recordEmittedToken(fresh, 2, 0, {tokenizer, tags, nullptr});
    EXPECT_EQ(fresh.accumulatedTokenTimings, (std::vector<TokenTiming>{{"\u2581york", 2, 0.0, 0.08, 1.0f}}));
}

TEST(EmittedTokens, TagTextsAndTheirCodes) {
    EXPECT_EQ(languageTagText(5, tokenizer), "<en>");
    // A piece without brackets gets them added, so both spellings of a tag give the same form.
    EXPECT_EQ(languageTagText(8, tokenizer), "<fr>");
    EXPECT_EQ(languageTagText(7, tokenizer), std::nullopt);
    // An ordinary word piece loses its leading marker and gets no brackets.
    EXPECT_EQ(languageTagText(1, tokenizer), "new");

    NemotronStreamTokens stream;
    NemotronDecoderState state;
    std::vector<std::int64_t> chunk;
    // Null state arrays are accepted here, and the language code comes out without brackets.
    acceptEmittedToken(stream, chunk, state, 8, 0, nullptr, nullptr, {tokenizer, tags, nullptr});
    EXPECT_EQ(stream.firstDetectedLanguage, "fr");
}
