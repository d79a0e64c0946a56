/*
 * Pins down how chunk sizes map to raw values and repositories, and how streaming settings are
 * read from JSON text or a file. The config tests separate three outcomes: an absent or wrongly
 * typed key takes a default, a well-typed but unusable number raises an ASRError naming its key,
 * and broken JSON or an absent file surfaces as the library's own exception. Expected numbers are
 * literals, so changing a default or a bound in the reader means changing them here too.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "Vocalith/asr/ASRError.h"
#include "Vocalith/nemotron/NemotronChunkSize.h"
#include "Vocalith/nemotron/NemotronStreamingConfig.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;

TEST(NemotronChunkSize, RawValuesCasesRepositoriesAndSubfolders) {
    // The lookup yields an optional, so this passes only if a value is present and equal. 1000
    // lies between two valid sizes and must give nothing rather than the nearest one.
    EXPECT_EQ(NemotronChunkSize::fromRawValue(1120), NemotronChunkSize(NemotronChunkSize::ms1120));
    EXPECT_EQ(NemotronChunkSize::fromRawValue(1000), std::nullopt);
    EXPECT_EQ(NemotronChunkSize::fromRawValue(0), std::nullopt);
    const auto all = NemotronChunkSize::allCases();
    // Has to stop the test on a mismatch, because the indexing below would run past a shorter
    // list. The order, longest chunk first, is checked as well.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].rawValue(), 2240);
    EXPECT_EQ(all[1].rawValue(), 1120);
    EXPECT_EQ(all[2].rawValue(), 560);
    EXPECT_EQ(NemotronChunkSize(NemotronChunkSize::ms560).subdirectory(), "nemotron_coreml_560ms");
    EXPECT_EQ(NemotronChunkSize(NemotronChunkSize::ms560).repo(), Repo::nemotronStreaming560);
    EXPECT_EQ(NemotronChunkSize(NemotronChunkSize::ms2240).repo().folderName(), "nemotron-streaming/2240ms");
    EXPECT_EQ(NemotronChunkSize(NemotronChunkSize::ms1120).repo().folderName(), "nemotron-streaming/1120ms");
}

TEST(NemotronStreamingConfig, DefaultsOfNoFileAndOfAnEmptyObject) {
    const NemotronStreamingConfig defaults;
    // 224 frames give 35840 samples, or 160 per frame.
    EXPECT_EQ(defaults.chunkMelFrames, 224);
    EXPECT_EQ(defaults.chunkSamples(), 35840);
    EXPECT_EQ(defaults.totalMelFrames, 233);

    // The reader's per-key defaults are the 1120 ms model's in the three chunk fields.
    auto expected = defaults;
    expected.chunkMelFrames = 112;
    expected.chunkMs = 1120;
    expected.totalMelFrames = 121;
    // Comparing whole configs also shows that the fields not adjusted above match the
    // default-constructed ones.
    EXPECT_EQ(NemotronStreamingConfig::fromJson("{}"), expected);
}

TEST(NemotronStreamingConfig, KeysOfTheWrongTypeFallBackSilently) {
    const auto c = NemotronStreamingConfig::fromJson(
        R"({"chunk_ms": "2240", "cache_time_shape": [1, 24, 1024], "cache_channel_shape": [1, "24", 70, 1024],
            "chunk_mel_frames": 56.0, "total_mel_frames": 65.5, "vocab_size": null, "other": [1, 2]})");
    EXPECT_EQ(c.chunkMs, 1120);
    // A shape of three entries is kept as given, so the reader demands no fixed length here.
    EXPECT_EQ(c.cacheTimeShape, (std::vector<std::int64_t>{1, 24, 1024}));
    EXPECT_EQ(c.cacheChannelShape, (std::vector<std::int64_t>{1, 24, 70, 1024}));
    EXPECT_EQ(c.chunkMelFrames, 56);  // an integral number counts
    // The sample count follows the frames, not the milliseconds: 56 * 160 = 8960, although chunkMs
    // stayed at 1120.
    EXPECT_EQ(c.chunkSamples(), 8960);
    // 65.5 has a fractional part, so it is neither rounded nor truncated; the default 121 stands.
    EXPECT_EQ(c.totalMelFrames, 121);
    EXPECT_EQ(c.vocabSize, 1024);
}

TEST(NemotronStreamingConfig, AFileIsReadAndItsErrorsPass) {
    testsupport::TempDir dir{"nemotron-config"};
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(dir / "metadata.json") << R"({"chunk_mel_frames": 56, "chunk_ms": 560, "total_mel_frames": 65})";
    const auto c = NemotronStreamingConfig::fromFile(dir / "metadata.json");
    EXPECT_EQ(c.chunkMs, 560);
    EXPECT_EQ(c.totalMelFrames, 65);

    EXPECT_THROW(NemotronStreamingConfig::fromFile(dir / "absent.json"), std::filesystem::filesystem_error);
    EXPECT_THROW(NemotronStreamingConfig::fromJson("chunk_ms: 560"), nlohmann::json::parse_error);
    // Valid JSON whose top level is not an object, hence an ASRError instead of a parse error.
    const auto array = catchError<ASRError>([] { NemotronStreamingConfig::fromJson("[1, 2]"); });
    ASSERT_TRUE(array);
    EXPECT_EQ(array->errorCase(), ASRError::Case::processingFailed);
    EXPECT_EQ(array->message(), "Invalid metadata.json format");
}

// A value the recognizer could not size its loop, buffers or tensors from is refused, naming the key.
TEST(NemotronStreamingConfig, ValuesOutOfBoundsAreRefusedNamingTheKey) {
    // Large values probe products as well as single numbers: 4611686018427387904 is 2^62, which
    // overflows 64 bits once multiplied by 160, and four sides of 1048576 make 2^80. A million by
    // a million is only 10^12, which would fit, so that refusal needs a limit tighter than
    // overflow.
    const struct {
        const char* json;
        const char* key;
    } cases[] = {
        {R"({"chunk_mel_frames": 0})", "chunk_mel_frames"},
        {R"({"chunk_mel_frames": -112})", "chunk_mel_frames"},
        {R"({"chunk_mel_frames": 4611686018427387904})", "chunk_mel_frames"},
        {R"({"mel_features": 0})", "mel_features"},
        {R"({"sample_rate": -16000})", "sample_rate"},
        {R"({"chunk_ms": 0})", "chunk_ms"},
        {R"({"pre_encode_cache": -1})", "pre_encode_cache"},
        {R"({"pre_encode_cache": 9, "total_mel_frames": 8})", "total_mel_frames"},
        {R"({"mel_features": 1000000, "total_mel_frames": 1000000})", "total_mel_frames"},
        {R"({"vocab_size": 0})", "vocab_size"},
        {R"({"encoder_dim": -1})", "encoder_dim"},
        {R"({"decoder_hidden": 0})", "decoder_hidden"},
        {R"({"decoder_layers": 0})", "decoder_layers"},
        {R"({"decoder_layers": 1000000, "decoder_hidden": 1000000})", "decoder_hidden"},
        {R"({"cache_channel_shape": []})", "cache_channel_shape"},
        {R"({"cache_channel_shape": [1, 0, 70, 1024]})", "cache_channel_shape"},
        {R"({"cache_time_shape": [1, -24, 1024, 8]})", "cache_time_shape"},
        {R"({"cache_time_shape": [1048576, 1048576, 1048576, 1048576]})", "cache_time_shape"},
        {R"({"cache_time_shape": [9223372036854775807, 2]})", "cache_time_shape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto error = catchError<ASRError>([&] { NemotronStreamingConfig::fromJson(c.json); });
        // Guards the dereferences below; a case that is not refused ends the whole test, so later
        // cases do not run.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), ASRError::Case::processingFailed);
        // Searching for the key with its quotes keeps a bare mention of the word from passing.
        EXPECT_NE(error->message().find(std::string("\"") + c.key + "\""), std::string::npos) << error->message();
    }
    // The edges that are still usable.
    const auto edge = NemotronStreamingConfig::fromJson(
        R"({"pre_encode_cache": 0, "total_mel_frames": 1, "chunk_mel_frames": 1, "cache_time_shape": [1]})");
    // Zero is allowed here, unlike for the frame counts, provided the total is not smaller than
    // the cache.
    EXPECT_EQ(edge.preEncodeCache, 0);
    EXPECT_EQ(edge.totalMelFrames, 1);
}
