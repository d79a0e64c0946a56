/*
 * Checks how chunk sizes map to names and how the two metadata readers turn JSON into a
 * configuration. Missing or wrongly typed keys take defaults, while numbers of the right type but
 * outside their bounds raise an error that names the key. The English and multilingual
 * configurations are separate types, so they are wrapped in a common MetadataReader and run
 * through the same tables. Where their rules differ, a table row says which reader it applies to,
 * or the expected value depends on the reader.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/nemotron/NemotronChunkSize.h"
#include "Vocalith/recognition/nemotron/NemotronStreamingConfig.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualStreamingConfig.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;

TEST(NemotronChunkSize, RawValuesCasesRepositoriesAndSubfolders) {
    EXPECT_EQ(NemotronChunkSize::fromRawValue(1120), NemotronChunkSize(NemotronChunkSize::ms1120));
    // A length that is not one of the sizes gives no value; it is not rounded to the nearest one.
    EXPECT_EQ(NemotronChunkSize::fromRawValue(1000), std::nullopt);
    EXPECT_EQ(NemotronChunkSize::fromRawValue(0), std::nullopt);
    // The order is part of the check: longest chunk first.
    const auto all = NemotronChunkSize::allCases();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].rawValue(), 2240);
    EXPECT_EQ(all[1].rawValue(), 1120);
    EXPECT_EQ(all[2].rawValue(), 560);
    // The subdirectory and the repository's folder are named differently, so one cannot be derived
    // from the other by adding a path.
    EXPECT_EQ(NemotronChunkSize(NemotronChunkSize::ms560).subdirectory(), "nemotron_coreml_560ms");
    EXPECT_EQ(NemotronChunkSize(NemotronChunkSize::ms560).repo(), Repo::nemotronStreaming560);
    EXPECT_EQ(NemotronChunkSize(NemotronChunkSize::ms2240).repo().folderName(), "nemotron-streaming/2240ms");
    EXPECT_EQ(NemotronChunkSize(NemotronChunkSize::ms1120).repo().folderName(), "nemotron-streaming/1120ms");
}

TEST(NemotronStreamingConfig, DefaultsOfNoFileAndOfAnEmptyObject) {
    const NemotronStreamingConfig defaults;
    EXPECT_EQ(defaults.chunkMelFrames, 224);
    // 224 mel frames of 160 samples each are 35840 samples, and the total adds 9 cached frames:
    // 224 + 9 = 233.
    EXPECT_EQ(defaults.chunkSamples(), 35840);
    EXPECT_EQ(defaults.totalMelFrames, 233);

    // The reader's per-key defaults are the 1120 ms model's in the three chunk fields.
    auto expected = defaults;
    // Parsing an empty object is therefore not the same as default construction: it gives 112
    // frames, 1120 ms and 112 + 9 = 121 in total. All other fields must match.
    expected.chunkMelFrames = 112;
    expected.chunkMs = 1120;
    expected.totalMelFrames = 121;
    EXPECT_EQ(NemotronStreamingConfig::fromJson("{}"), expected);
}

TEST(NemotronStreamingConfig, KeysOfTheWrongTypeFallBackSilently) {
    // A bad key affects only itself: the valid ones beside it are still used, and an unknown key
    // is ignored.
    const auto c = NemotronStreamingConfig::fromJson(
        R"({"chunk_ms": "2240", "cache_time_shape": [1, 24, 1024], "cache_channel_shape": [1, "24", 70, 1024],
            "chunk_mel_frames": 56.0, "total_mel_frames": 65.5, "vocab_size": null, "other": [1, 2]})");
    EXPECT_EQ(c.chunkMs, 1120);
    // A list of integers is taken as it stands, here with three entries.
    EXPECT_EQ(c.cacheTimeShape, (std::vector<std::int64_t>{1, 24, 1024}));
    EXPECT_EQ(c.cacheChannelShape, (std::vector<std::int64_t>{1, 24, 70, 1024}));
    EXPECT_EQ(c.chunkMelFrames, 56);  // an integral number counts
    // The sample count follows the mel frames, 56 * 160 = 8960, and not chunkMs, which stays at
    // its default of 1120.
    EXPECT_EQ(c.chunkSamples(), 8960);
    // 65.5 is a number but not an integral one, so it falls back like a string would.
    EXPECT_EQ(c.totalMelFrames, 121);
    EXPECT_EQ(c.vocabSize, 1024);
}

namespace {

using ChunkAndTotal = std::pair<std::int64_t, std::int64_t>;

// The two "metadata.json" readers, English and multilingual, seen through what they share.
struct MetadataReader {
    const char* name;
    const char* file;  // as the reader's messages name it
    std::function<std::pair<std::int64_t, std::int64_t>(std::string_view)> fromJson;  // chunkMs, totalMelFrames
    std::function<std::pair<std::int64_t, std::int64_t>(const std::filesystem::path&)> fromFile;
};

// Hides the configuration type behind plain functions and keeps only the two fields compared for
// both readers. Errors thrown by the parser pass through unchanged.
template <class Config>
MetadataReader readerOf(const char* name, const char* file) {
    return {name, file,
            [](std::string_view json) {
                const auto c = Config::fromJson(json);
                return std::pair(c.chunkMs, c.totalMelFrames);
            },
            [](const std::filesystem::path& path) {
                const auto c = Config::fromFile(path);
                return std::pair(c.chunkMs, c.totalMelFrames);
            }};
}

// One object per reader: the tables below tell the readers apart by address, so a copy would not
// be recognized.
const MetadataReader englishReader = readerOf<NemotronStreamingConfig>("english", "metadata.json");
const MetadataReader multilingualReader =
    readerOf<NemotronMultilingualStreamingConfig>("multilingual", "multilingual metadata.json");

}  // namespace

TEST(NemotronMetadataReaders, AFileIsReadAndItsErrorsPass) {
    testsupport::TempDir dir{"nemotron-config"};
    // The multilingual chunk length and total follow the chunk's mel frames.
    const struct {
        const MetadataReader& reader;
        const char* text;
    } cases[] = {
        {englishReader, R"({"chunk_mel_frames": 56, "chunk_ms": 560, "total_mel_frames": 65})"},
        {multilingualReader, R"({"chunk_mel_frames": 56, "lang_tag_token_ids": [5]})"},
    };
    // Each pass overwrites the same file, and the check after the loop relies on the multilingual
    // text being the last one written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader.name);
        std::ofstream(dir / "metadata.json") << c.text;
        // Both texts must give the same pair. The English one states it, while the multilingual
        // one has only 56 frames, from which come 56 * 10 ms = 560 and 56 + 9 = 65.
        EXPECT_EQ(c.reader.fromFile(dir / "metadata.json"), ChunkAndTotal(560, 65));
        EXPECT_THROW(c.reader.fromFile(dir / "absent.json"), std::filesystem::filesystem_error);
        // Text that is not JSON raises the JSON library's own error; only well-formed JSON with
        // the wrong root type, as below, becomes an ASRError.
        EXPECT_THROW(c.reader.fromJson("chunk_ms: 560"), nlohmann::json::parse_error);
        EXPECT_THROW(c.reader.fromJson("{"), nlohmann::json::parse_error);
        const auto array = catchError<ASRError>([&] { c.reader.fromJson("[1, 2]"); });
        ASSERT_TRUE(array);
        EXPECT_EQ(array->errorCase(), ASRError::Case::processingFailed);
        EXPECT_EQ(array->message(), "Invalid " + std::string(c.reader.file) + " format");
    }
    EXPECT_EQ(NemotronMultilingualStreamingConfig::fromFile(dir / "metadata.json").langTagTokenIds,
              (std::set<std::int64_t>{5}));
}

// A value the recognizer could not size its loop, buffers or tensors from, or keep in a 32-bit id,
// is refused before anything is allocated, naming the key; so is a blank outside the logits.
TEST(NemotronMetadataReaders, ValuesOutOfBoundsAreRefusedNamingTheKey) {
    enum Readers { both, englishOnly, multilingualOnly };
    // Several rows target arithmetic that would go wrong unnoticed. 4294967296 is 2^32, which
    // becomes 0 when cut to 32 bits, and four dimensions of 1048576 multiply to 2^80, which wraps
    // to 0 in 64 bits. Others pair values whose product is too large, such as 1000000 layers of
    // 1000000, and the key column says which of the two is blamed.
    const struct {
        const char* json;
        const char* key;
        Readers readers;
    } cases[] = {
        {R"({"chunk_mel_frames": 0})", "chunk_mel_frames", both},
        {R"({"chunk_mel_frames": -112})", "chunk_mel_frames", both},
        {R"({"chunk_mel_frames": 4611686018427387904})", "chunk_mel_frames", both},
        {R"({"mel_features": 0})", "mel_features", both},
        {R"({"mel_features": -128})", "mel_features", both},
        {R"({"sample_rate": -16000})", "sample_rate", both},
        {R"({"chunk_ms": 0})", "chunk_ms", both},
        {R"({"pre_encode_cache": -1})", "pre_encode_cache", both},
        {R"({"pre_encode_cache": 9, "total_mel_frames": 8})", "total_mel_frames", both},
        {R"({"mel_features": 1000000, "total_mel_frames": 1000000})", "total_mel_frames", both},
        {R"({"vocab_size": 0})", "vocab_size", both},
        {R"({"blank_idx": 4294967296})", "blank_idx", both},
        {R"({"blank_idx": -1})", "blank_idx", both},
        {R"({"vocab_size": 12, "blank_idx": 13})", "blank_idx", both},
        // The English blank's default (1024) does not follow "vocab_size".
        {R"({"vocab_size": 512})", "blank_idx", englishOnly},
        {R"({"encoder_dim": -1})", "encoder_dim", both},
        {R"({"decoder_hidden": 0})", "decoder_hidden", both},
        {R"({"decoder_layers": 0})", "decoder_layers", both},
        {R"({"decoder_layers": 1000000, "decoder_hidden": 1000000})", "decoder_hidden", both},
        {R"({"cache_channel_shape": []})", "cache_channel_shape", both},
        {R"({"cache_channel_shape": [1, 0, 70, 1024]})", "cache_channel_shape", both},
        {R"({"cache_channel_shape": [1, 24, 56000000, 1024]})", "cache_channel_shape", both},
        {R"({"cache_time_shape": [1, -24, 1024, 8]})", "cache_time_shape", both},
        {R"({"cache_time_shape": [1, 0, 1024, 8]})", "cache_time_shape", both},
        {R"({"cache_time_shape": []})", "cache_time_shape", both},
        {R"({"cache_time_shape": [1048576, 1048576, 1048576, 1048576]})", "cache_time_shape", both},
        {R"({"cache_time_shape": [9223372036854775807, 2]})", "cache_time_shape", both},
        {R"({"default_prompt_id": 2147483648})", "default_prompt_id", multilingualOnly},
        {R"({"prompt_dictionary": {"en": -2147483649}})", "prompt_dictionary", multilingualOnly},
        {R"({"lang_tag_token_ids": [3, 8589934592]})", "lang_tag_token_ids", multilingualOnly},
        {R"({"lang_tag_token_ids": [-3]})", "lang_tag_token_ids", multilingualOnly},
        {R"({"num_prompts": -1})", "num_prompts", multilingualOnly},
    };
    for (const auto& c : cases) {
        for (const auto* reader : {&englishReader, &multilingualReader}) {
            // A row meant for one reader is skipped for the other, whose defaults or known keys
            // differ.
            if ((c.readers == englishOnly && reader != &englishReader) ||
                (c.readers == multilingualOnly && reader != &multilingualReader))
                continue;
            SCOPED_TRACE(std::string(reader->name) + " " + c.json);
            const auto error = catchError<ASRError>([&] { reader->fromJson(c.json); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->errorCase(), ASRError::Case::processingFailed);
            // The whole message is compared, so a row that is refused for a different key than the
            // expected one also fails.
            EXPECT_EQ(error->message(), "Invalid " + std::string(reader->file) + " value for \"" + c.key + "\"");
        }
    }
    // The edges that are still usable.
    for (const auto* reader : {&englishReader, &multilingualReader}) {
        SCOPED_TRACE(reader->name);
        // With 12 vocabulary entries a blank of 12 is the last usable index, one past the words;
        // 13 is refused above. One mel frame makes the multilingual chunk 10 ms long, while the
        // English reader keeps its default of 1120 because "chunk_ms" is absent.
        EXPECT_EQ(reader->fromJson(R"({"pre_encode_cache": 0, "total_mel_frames": 1, "chunk_mel_frames": 1,
                                       "cache_time_shape": [1], "vocab_size": 12, "blank_idx": 12})"),
                  ChunkAndTotal(reader == &englishReader ? 1120 : 10, 1));
        // The blank may also be the very first index.
        EXPECT_NO_THROW(reader->fromJson(R"({"vocab_size": 12, "blank_idx": 0})"));
    }
    // An explicit zero is kept and not mistaken for a missing key, which would bring the default
    // back.
    EXPECT_EQ(NemotronStreamingConfig::fromJson(R"({"pre_encode_cache": 0, "total_mel_frames": 1})").preEncodeCache, 0);
}
