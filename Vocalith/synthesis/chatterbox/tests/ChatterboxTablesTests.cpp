/*
 * Checks the size rules for embedding tables and voices, and the reading of both from safetensors
 * files. The validation tests use zero-filled tables in memory, since only the shapes matter
 * there. The file tests write small files into a temporary directory, load them and compare values
 * or the failure message. Loading and validation are separate steps: a file with tiny tables loads
 * without complaint and is refused only by validate.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxTables.h"
#include "Vocalith/synthesis/chatterbox/tests/AssetFailure.h"
#include "Vocalith/testkit/synthesis/safetensors/SafetensorsWriter.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using vocalith::testkit::SafetensorsWriter;
using Table = ChatterboxTables::Table;
using Voice = ChatterboxTables::Voice;

namespace {

Table table(std::int64_t rows, std::int64_t cols) {
    // The storage always matches the stated shape, and zero rows give an empty table.
    return Table{rows, cols, std::vector<float>(static_cast<std::size_t>(rows * cols))};
}

Voice voice(std::int64_t condCols, int promptTokens, std::int64_t featRows, std::size_t embedding = 192) {
    // The three conditioning rows are an arbitrary choice, as validation leaves that count free;
    // the width is what the cases vary.
    return Voice{table(3, condCols), std::vector<std::int32_t>(static_cast<std::size_t>(promptTokens)),
                 table(featRows, 80), std::vector<float>(embedding)};
}

ChatterboxTables multilingual(std::int64_t textRows = 2454) {
    // The members are filled by position: text, speech, text positions, speech positions. Swapping
    // two of them would still compile.
    return ChatterboxTables{table(textRows, 1024), table(8194, 1024), table(256, 1024), table(1024, 1024)};
}


TEST(ChatterboxTablesValidation, Dimensions) {
    struct Case {
        const char* what;
        ChatterboxTables tables;
        Voice voice;
        std::string expected;
    };
    // Text rows have a lower bound, so 2453 fails and 3000 passes, while the embedding must hold
    // exactly 192 values. The 501-token voice has 1002 feature rows, the same two per token as the
    // accepted 500 with 1000, so its token count is what fails. The last case is wrong in both
    // parts and shows which message comes first.
    const std::vector<Case> cases{
        {"75 prompt tokens, 150 rows", multilingual(), voice(1024, 75, 150), ""},
        {"74 prompt tokens", multilingual(), voice(1024, 74, 150), "voice dimensions mismatch"},
        {"501 prompt tokens", multilingual(), voice(1024, 501, 1002), "voice dimensions mismatch"},
        {"500 prompt tokens", multilingual(), voice(1024, 500, 1000), ""},
        {"191 embedding values", multilingual(), voice(1024, 75, 150, 191), "voice dimensions mismatch"},
        {"193 embedding values", multilingual(), voice(1024, 75, 150, 193), "voice dimensions mismatch"},
        {"conditioning of the Nano width", multilingual(), voice(768, 75, 150), "voice dimensions mismatch"},
        {"2453 text rows", multilingual(2453), voice(1024, 75, 150), "tables dimensions mismatch"},
        {"3000 text rows", multilingual(3000), voice(1024, 75, 150), ""},
        {"tables fail before the voice", multilingual(2453), voice(1024, 74, 150), "tables dimensions mismatch"},
    };
    for (const Case& c : cases) EXPECT_EQ(testing_support::malformedAssetMessage([&] { c.tables.validate(c.voice); }), c.expected) << c.what;

    auto narrowPos = multilingual();
    // One row short of the 1024 that the helper gives.
    narrowPos.speechPos = table(1023, 1024);
    EXPECT_EQ(testing_support::malformedAssetMessage([&] { narrowPos.validate(voice(1024, 75, 150)); }), "tables dimensions mismatch");
    // Any number of conditioning rows is accepted here, even none.
    for (int condRows : {0, 1, 34, 500}) {
        auto v = voice(1024, 75, 150);
        v.condEmb = table(condRows, 1024);
        EXPECT_EQ(testing_support::malformedAssetMessage([&] { multilingual().validate(v); }), "") << condRows;
    }
}

TEST(ChatterboxTablesValidation, Nano) {
    // The Nano check takes its two tables directly, with no position tables, and expects a width
    // of 768 in the tables and in the voice's conditioning.
    EXPECT_EQ(testing_support::malformedAssetMessage([] { ChatterboxTables::validateNano(table(50276, 768), table(6563, 768), voice(768, 75, 150)); }),
              "");
    EXPECT_EQ(testing_support::malformedAssetMessage([] { ChatterboxTables::validateNano(table(50275, 768), table(6563, 768), voice(768, 75, 150)); }),
              "tables dimensions mismatch");
    // The row count is right here; the width alone makes the speech table fail.
    EXPECT_EQ(testing_support::malformedAssetMessage([] { ChatterboxTables::validateNano(table(50276, 768), table(6563, 1024), voice(768, 75, 150)); }),
              "tables dimensions mismatch");
    EXPECT_EQ(testing_support::malformedAssetMessage([] { ChatterboxTables::validateNano(table(50276, 768), table(6563, 768), voice(1024, 75, 150)); }),
              "voice dimensions mismatch");
}

// GoogleTest builds a new fixture object for each test, so every test gets its own directory and
// no file carries over to the next.
class VoiceFiles : public ::testing::Test {
protected:
    // Shape and value count are separate arguments, so a caller that changes one must keep the
    // other in step. The other tensors have sizes that pass multilingual validation.
    SafetensorsWriter voiceWriter(std::vector<std::int64_t> embeddingShape, std::size_t embeddingValues = 192) {
        SafetensorsWriter w;
        w.f16("t3_cond_emb", {1, 2, 1024}, std::vector<float>(2048, 0.5f))
            .f32("prompt_feat", {1, 150, 80}, std::vector<float>(150 * 80, 1.0f))
            .i32("prompt_token", {1, 75}, std::vector<std::int32_t>(75, 9))
            .f32("embedding", std::move(embeddingShape), std::vector<float>(embeddingValues, 2.0f));
        return w;
    }
    testsupport::TempDir dir;
};

TEST_F(VoiceFiles, LoadsTheVoiceWithEitherEmbeddingShape) {
    for (const auto& shape : {std::vector<std::int64_t>{1, 192}, std::vector<std::int64_t>{192}}) {
        const auto path = dir / "voice.safetensors";
        // The second round overwrites the file of the first.
        voiceWriter(shape).write(path);
        const Voice v = Voice::load(path);
        // The stored shape 1 x 2 x 1024 comes back as 2 rows of 1024, without the leading 1.
        EXPECT_EQ(v.condEmb.rows, 2);
        EXPECT_EQ(v.condEmb.cols, 1024);
        EXPECT_EQ(v.promptFeat.rows, 150);
        EXPECT_EQ(v.promptTokens, std::vector<std::int32_t>(75, 9));
        EXPECT_EQ(v.embedding, std::vector<float>(192, 2.0f));
        EXPECT_EQ(testing_support::malformedAssetMessage([&] { multilingual().validate(v); }), "");
    }
}

TEST_F(VoiceFiles, ReaderErrorsComeBeforeDimensions) {
    const auto path = dir / "voice.safetensors";
    SafetensorsWriter w;
    // One prompt token and two feature rows are also too few for validation, but the wrong element
    // type is reported because it is found while loading.
    w.f16("t3_cond_emb", {1, 1024}, std::vector<float>(1024))
        .f32("prompt_feat", {2, 80}, std::vector<float>(160))
        .f32("prompt_token", {1}, std::vector<float>{1.0f})
        .f32("embedding", {192}, std::vector<float>(192));
    w.write(path);
    EXPECT_EQ(testing_support::malformedAssetMessage([&] { Voice::load(path); }), "tensor 'prompt_token': expected I32, got F32");

    // "prompt_feat" is read before "prompt_token": a missing one names itself.
    SafetensorsWriter noFeat;
    // "embedding" is absent as well, yet the message names only the tensor that is read first.
    noFeat.f16("t3_cond_emb", {1, 1024}, std::vector<float>(1024)).i32("prompt_token", {1}, std::vector<std::int32_t>{1});
    noFeat.write(path);
    EXPECT_EQ(testing_support::malformedAssetMessage([&] { Voice::load(path); }), "missing tensor 'prompt_feat'");
}

TEST_F(VoiceFiles, LoadsTablesInOrder) {
    const auto path = dir / "tables.safetensors";
    SafetensorsWriter w;
    // The values differ between the text and speech position tables, so a mix-up of the two would
    // show. Half and full precision stand side by side in one file, and small whole numbers
    // survive both exactly.
    w.f32("text_emb", {2, 3}, std::vector<float>{1, 2, 3, 4, 5, 6})
        .f16("speech_emb", {1, 3}, std::vector<float>{1, 2, 3})
        .f32("text_pos_emb", {1, 3}, std::vector<float>{0, 0, 0})
        .f32("speech_pos_emb", {1, 3}, std::vector<float>{7, 8, 9});
    w.write(path);
    const auto tables = ChatterboxTables::load(path);
    EXPECT_EQ(tables.textEmb, (Table{2, 3, {1, 2, 3, 4, 5, 6}}));
    EXPECT_EQ(tables.speechPos, (Table{1, 3, {7, 8, 9}}));
    // The voice is valid here, so the 2 x 3 text table and its equally small companions cause the
    // failure.
    EXPECT_EQ(testing_support::malformedAssetMessage([&] { tables.validate(voice(1024, 75, 150)); }), "tables dimensions mismatch");

    SafetensorsWriter missing;
    // Both speech tensors are left out; the message names "speech_emb", so it is looked up before
    // "speech_pos_emb".
    missing.f32("text_emb", {1, 1}, std::vector<float>{1}).f32("text_pos_emb", {1, 1}, std::vector<float>{1});
    missing.write(path);
    EXPECT_EQ(testing_support::malformedAssetMessage([&] { ChatterboxTables::load(path); }), "missing tensor 'speech_emb'");
}

}  // namespace
