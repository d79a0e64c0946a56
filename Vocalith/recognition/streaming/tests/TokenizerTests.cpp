/*
 * Checks how a vocabulary in JSON becomes a tokenizer, how ids turn back into text, and which
 * error each kind of bad input raises. The later tests cover the helpers around it, which collect
 * converted audio in a pending buffer, hand over the padded remainder as a last chunk, and clear
 * the shared state.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "Vocalith/cache/CocoaError.h"
#include "Vocalith/recognition/streaming/StreamingAsrUtils.h"
#include "Vocalith/recognition/streaming/Tokenizer.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;

namespace {

// In a raw string the escapes stay as typed, so it is the JSON parser that turns them into the
// word marker, the tab and the line break.
const char* vocabularyFile = R"({"0": "\u2581the", "1": "re", "2": "\u2581cat", "3": "\u2581", "4": "\t\u2581sat\n"})";

}  // namespace

TEST(StreamingTokenizer, DecodesSequencesAsThePiecesSpellThem) {
    const auto tokenizer = Tokenizer::fromJson(vocabularyFile);
    const struct {
        std::vector<std::int64_t> ids;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{0, 1, 2}, "there cat"},  // a continuation joins its word; one space, none leading
        {{0, 3, 2}, "the  cat"},   // a marker-only piece leaves two spaces
        {{0, 99, -1, 2}, "the cat"},  // unknown ids contribute nothing
        {{4}, "sat\n"},            // spaces and tabs are trimmed, line breaks are not
        {{3, 3}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokenizer.decode(c.ids), c.text);
        EXPECT_EQ(StreamingAsrUtils::decodeTokens(c.ids, tokenizer), c.text);
    }
    // Single lookups return the piece as stored, marker included, and nothing for an id that is
    // not in the vocabulary.
    EXPECT_EQ(tokenizer.piece(0), "\u2581the");
    EXPECT_EQ(tokenizer.rawToken(2), "\u2581cat");
    EXPECT_FALSE(tokenizer.piece(5));
    EXPECT_FALSE(tokenizer.rawToken(-1));
}

// A key that is not wholly a decimal number, or does not fit in 64 bits, is skipped without
// rejecting the rest. Of the seven entries only 5 and -2 remain.
TEST(StreamingTokenizer, ReadsOnlyDecimalKeys) {
    const auto tokenizer =
        Tokenizer::fromJson(R"({"+5": "five", "-2": "minus", "6 ": "space", "x7": "letter", "8a": "letter", "": "empty",
                               "99999999999999999999": "overflow"})");
    EXPECT_EQ(tokenizer.piece(5), "five");  // "+5" is the id 5
    EXPECT_EQ(tokenizer.piece(-2), "minus");
    EXPECT_EQ(tokenizer.vocabulary().size(), 2u);
    const auto none = Tokenizer::fromJson(R"({"a": "x", "b": "y"})");
    EXPECT_TRUE(none.vocabulary().empty());
    EXPECT_EQ(none.decode(std::vector<std::int64_t>{0, 1}), "");
}

TEST(StreamingTokenizer, LoadsAFileAndRefusesMissingMalformedAndOtherShapes) {
    testsupport::TempDir dir("tokenizer");
    testsupport::writeFile(dir / "vocab.json", vocabularyFile);
    EXPECT_EQ(Tokenizer(dir / "vocab.json").decode(std::vector<std::int64_t>{0, 2}), "the cat");

    const auto missing = catchError<CocoaError>([&] { Tokenizer(dir / "absent.json"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCode(), CocoaError::Code::fileReadNoSuchFile);

    testsupport::writeFile(dir / "broken.json", "{\"0\": ");
    // Broken syntax surfaces as the parser's own exception, while valid JSON of the wrong shape,
    // below, is reported as a corrupt file.
    EXPECT_THROW(Tokenizer(dir / "broken.json"), nlohmann::json::parse_error);

    // One value that is not a string is enough to refuse the whole file, even beside a good entry,
    // whereas a bad key is merely skipped.
    for (const char* text : {R"(["a", "b"])", R"({"0": 1})", R"({"0": "a", "1": null})", "\"text\"", "null"}) {
        SCOPED_TRACE(text);
        testsupport::writeFile(dir / "shape.json", text);
        const auto wrong = catchError<CocoaError>([&] { Tokenizer(dir / "shape.json"); });
        ASSERT_TRUE(wrong);
        EXPECT_EQ(wrong->errorCode(), CocoaError::Code::fileReadCorruptFile);
        EXPECT_NE(wrong->description().find("shape.json"), std::string::npos);
    }
}

// A vocabulary that is a pipe or a link to a device fails at once, neither blocking nor filling memory.
TEST(StreamingTokenizer, RefusesAVocabularyThatIsNoRegularFile) {
    testsupport::TempDir dir("tokenizer");
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.json");
    for (const char* name : {"fifo.json", "zero.json"}) {
        // Nobody opens the pipe for writing, so an ordinary blocking open for reading would hang
        // here instead of failing.
        const auto error = catchError<std::filesystem::filesystem_error>([&] { Tokenizer(dir / name); });
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->code(), std::errc::invalid_argument) << name;
    }
}

TEST(StreamingAsrUtils, ProcessRemainingAudioPadsACopyToOneChunk) {
    std::vector<float> pending(100, 0.5f);
    std::vector<float> handed;
    EXPECT_TRUE(StreamingAsrUtils::processRemainingAudio(pending, 2560, [&](std::span<const float> chunk) {
        // A span owns no samples, so they are copied out while the callback runs.
        handed.assign(chunk.begin(), chunk.end());
    }));
    // Must stop the test on a mismatch, since the counts below step 100 samples into the vector.
    ASSERT_EQ(handed.size(), 2560u);
    EXPECT_EQ(std::count(handed.begin(), handed.begin() + 100, 0.5f), 100);
    EXPECT_EQ(std::count(handed.begin() + 100, handed.end(), 0.0f), 2460);
    EXPECT_TRUE(pending.empty());

    int calls = 0;
    // The first call emptied the buffer, so there is nothing to pad: no chunk of pure silence is
    // handed over, and the result is false.
    EXPECT_FALSE(StreamingAsrUtils::processRemainingAudio(pending, 2560, [&](std::span<const float>) { ++calls; }));
    EXPECT_EQ(calls, 0);
}

// The pending samples may be cleared only once the callback has returned, and the zeros must go
// into a copy. Otherwise a throw would lose the 100 samples or leave 2560.
TEST(StreamingAsrUtils, AFailedFinalChunkLeavesThePendingSamplesAsTheyWere) {
    std::vector<float> pending(100, 0.25f);
    EXPECT_THROW(StreamingAsrUtils::processRemainingAudio(
                     pending, 2560, [](std::span<const float>) { throw std::runtime_error("decoder failed"); }),
                 std::runtime_error);
    // No artificial silence: a retry or further audio carries on from the real samples.
    EXPECT_EQ(pending, std::vector<float>(100, 0.25f));

    std::vector<std::int64_t> tokens{1, 2};
    // Starts away from zero so that the reset is visible.
    std::int64_t chunks = 7;
    StreamingAsrUtils::resetSharedState(pending, tokens, chunks);
    EXPECT_TRUE(pending.empty());
    EXPECT_TRUE(tokens.empty());
    EXPECT_EQ(chunks, 0);
}

TEST(StreamingAsrUtils, AppendAudioConvertsToSixteenKilohertzMono) {
    // The input already has the target format, so the samples should arrive unchanged. The rising
    // ramp would show a lost or reordered sample.
    AudioConverter converter;
    platform::media::PCMBuffer buffer(platform::media::AudioFormat::standard(16000, 1), 320);
    buffer.setFrameLength(320);
    for (int i = 0; i < 320; ++i) buffer.floatChannelData(0)[i] = float(i) / 320.0f;
    // An earlier sample shows that new audio is appended: 1 + 320 gives 321, and the buffer's
    // sample 319 ends up at index 320.
    std::vector<float> pending{9.0f};
    StreamingAsrUtils::appendAudio(buffer, converter, pending);
    ASSERT_EQ(pending.size(), 321u);
    EXPECT_EQ(pending[0], 9.0f);
    EXPECT_FLOAT_EQ(pending[320], 319.0f / 320.0f);
}
