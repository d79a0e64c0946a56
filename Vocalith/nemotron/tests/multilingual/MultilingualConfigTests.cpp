/*
 * Checks how the streaming configuration is read from JSON, from the defaults for an empty object
 * to the prompt chosen for a language. Reading is lenient about types and strict about bounds: a
 * value of the wrong type counts as absent, while a readable one outside its range raises an
 * ASRError that names the key. Some defaults are computed from other keys, so the tests change one
 * key and look at the fields that follow it. Syntax and file errors come through with their own
 * exception types.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "Vocalith/asr/ASRError.h"
#include "Vocalith/nemotron/multilingual/NemotronMultilingualStreamingConfig.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;
using Config = NemotronMultilingualStreamingConfig;

TEST(MultilingualConfig, DefaultsAndTheFieldsThatFollowTheChunkRead) {
    const Config defaults;
    // These numbers depend on each other: 112 mel frames at 10 ms give 1120 ms, and 112 + 9 gives
    // the total of 121.
    EXPECT_EQ(defaults.chunkMelFrames, 112);
    EXPECT_EQ(defaults.chunkMs, 1120);
    EXPECT_EQ(defaults.preEncodeCache, 9);
    EXPECT_EQ(defaults.totalMelFrames, 121);
    EXPECT_EQ(defaults.vocabSize, 13087);
    // The blank id equals the vocabulary size, so it sits one past the last ordinary token, 13086.
    EXPECT_EQ(defaults.blankIdx, 13087);
    // 112 frames of 160 samples each.
    EXPECT_EQ(defaults.chunkSamples(), 17920);
    EXPECT_EQ(defaults.cacheChannelShape, (std::vector<std::int64_t>{1, 24, 56, 1024}));
    EXPECT_EQ(defaults.promptDictionary, (std::map<std::string, std::int64_t>{{"auto", 101}}));
    // An empty object is valid input: with no required key, parsing must reproduce the in-class
    // defaults exactly.
    EXPECT_EQ(Config::fromJson("{}"), defaults);

    // Comparing whole objects also proves that no other field moves with the chunk. With 56 frames
    // the duration becomes 560 ms and the total 56 + 9 = 65.
    auto expected = defaults;
    expected.chunkMelFrames = 56;
    expected.chunkMs = 560;
    expected.totalMelFrames = 65;
    const auto c = Config::fromJson(R"({"chunk_mel_frames": 56})");
    EXPECT_EQ(c, expected);
    EXPECT_EQ(c.chunkSamples(), 8960);

    // The 9 of the total's default is fixed: it does not follow the pre-encode cache.
    EXPECT_EQ(Config::fromJson(R"({"pre_encode_cache": 4, "chunk_mel_frames": 112})").totalMelFrames, 121);
    // An absent blank id follows the vocabulary size that was read, not the built-in 13087.
    EXPECT_EQ(Config::fromJson(R"({"vocab_size": 1024})").blankIdx, 1024);
    // An explicit 0 is a real value and must not be mistaken for an absent key.
    EXPECT_EQ(Config::fromJson(R"({"vocab_size": 1024, "blank_idx": 0})").blankIdx, 0);
}

TEST(MultilingualConfig, ValuesOfTheWrongTypeAreAbsent) {
    // One bad element voids its whole table: "de": "1" discards the valid "en": 0 too, and "4"
    // discards the 3. A partly read table would look complete to the caller.
    const auto c = Config::fromJson(
        R"({"chunk_mel_frames": "56", "vocab_size": 1024.5, "prompt_dictionary": {"en": 0, "de": "1"},
            "lang_tag_token_ids": [3, "4"], "cache_time_shape": [1, 24, 1024, 8.0], "num_prompts": 64.0})");
    EXPECT_EQ(c.chunkMelFrames, 112);
    // The duration follows the accepted frame count, so the string "56" must not leak into it as
    // 560.
    EXPECT_EQ(c.chunkMs, 1120);
    EXPECT_EQ(c.vocabSize, 13087);
    EXPECT_EQ(c.promptDictionary, (std::map<std::string, std::int64_t>{{"auto", 101}}));
    EXPECT_TRUE(c.langTagTokenIds.empty());
    EXPECT_EQ(c.cacheTimeShape, (std::vector<std::int64_t>{1, 24, 1024, 8}));
    EXPECT_EQ(c.numPrompts, 64);

    const auto tables = Config::fromJson(R"({"prompt_dictionary": {"en": 0, "pt-BR": 7}, "lang_tag_token_ids": [9, 3, 9]})");
    // A dictionary that is given replaces the default one instead of merging with it, so "auto" is
    // gone here.
    EXPECT_EQ(tables.promptDictionary, (std::map<std::string, std::int64_t>{{"en", 0}, {"pt-BR", 7}}));
    // The ids form a set, so the repeated 9 collapses and the order in the file does not matter.
    EXPECT_EQ(tables.langTagTokenIds, (std::set<std::int64_t>{3, 9}));
}

TEST(MultilingualConfig, FileErrorsPassAndAnArrayIsRefused) {
    testsupport::TempDir dir{"multilingual-config"};
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before fromFile opens it.
    std::ofstream(dir / "metadata.json") << R"({"chunk_mel_frames": 56, "lang_tag_token_ids": [5]})";
    const auto c = Config::fromFile(dir / "metadata.json");
    EXPECT_EQ(c.chunkMs, 560);
    EXPECT_EQ(c.langTagTokenIds, (std::set<std::int64_t>{5}));
    // Neither a missing file nor broken syntax is wrapped in ASRError, so callers have to expect
    // three exception types from loading.
    EXPECT_THROW(Config::fromFile(dir / "absent.json"), std::filesystem::filesystem_error);
    EXPECT_THROW(Config::fromJson("{"), nlohmann::json::parse_error);
    // An array is well-formed JSON, so the parser accepts it; the refusal comes from the check
    // that the top level is an object.
    const auto array = catchError<ASRError>([] { Config::fromJson("[1, 2]"); });
    // A fatal assertion, because the next lines dereference the result.
    ASSERT_TRUE(array);
    EXPECT_EQ(array->errorCase(), ASRError::Case::processingFailed);
    EXPECT_EQ(array->message(), "Invalid multilingual metadata.json format");
}

// A value the recognizer would size tensors from, or keep in a 32-bit id, is refused before
// anything is allocated, naming the key.
TEST(MultilingualConfig, ValuesOutOfBoundsAreRefusedNamingTheKey) {
    // Several values sit right at a limit. 2147483648 and -2147483649 are one step outside the
    // signed 32-bit range, and 4294967296 would turn into 0 if cut to 32 bits. 4611686018427387904
    // fits in 64 bits but would overflow once multiplied into a sample count. A total of 8 frames
    // cannot hold a cache of 9. The decoder sizes are refused as a pair, and the error names the
    // second key.
    const struct {
        const char* json;
        const char* key;
    } cases[] = {
        {R"({"mel_features": -128})", "mel_features"},
        {R"({"chunk_mel_frames": 0})", "chunk_mel_frames"},
        {R"({"chunk_mel_frames": 4611686018427387904})", "chunk_mel_frames"},
        {R"({"pre_encode_cache": 9, "total_mel_frames": 8})", "total_mel_frames"},
        {R"({"blank_idx": 4294967296})", "blank_idx"},
        {R"({"blank_idx": -1})", "blank_idx"},
        {R"({"vocab_size": 0})", "vocab_size"},
        {R"({"default_prompt_id": 2147483648})", "default_prompt_id"},
        {R"({"prompt_dictionary": {"en": -2147483649}})", "prompt_dictionary"},
        {R"({"lang_tag_token_ids": [3, 8589934592]})", "lang_tag_token_ids"},
        {R"({"lang_tag_token_ids": [-3]})", "lang_tag_token_ids"},
        {R"({"cache_channel_shape": [1, 24, 56000000, 1024]})", "cache_channel_shape"},
        {R"({"cache_time_shape": [1, 0, 1024, 8]})", "cache_time_shape"},
        {R"({"cache_time_shape": []})", "cache_time_shape"},
        {R"({"decoder_layers": 1000000, "decoder_hidden": 1000000})", "decoder_hidden"},
        {R"({"num_prompts": -1})", "num_prompts"},
    };
    for (const auto& c : cases) {
        const auto error = catchError<ASRError>([&] { Config::fromJson(c.json); });
        // The JSON text is printed on failure, since the loop otherwise gives no hint which row
        // broke.
        ASSERT_TRUE(error) << c.json;
        EXPECT_EQ(error->message(), std::string("Invalid multilingual metadata.json value for \"") + c.key + "\"")
            << c.json;
    }
}

// A lookup ignores case, treats "_" like "-" and falls back from a region to its base language, so
// "en-US" finds "en" and gives 0. No language, an empty one, bare separators or an unknown code
// all give the "auto" prompt.
TEST(MultilingualConfig, PromptOfALanguage) {
    Config c;
    // The mixed-case key "zh-HANS-CN" shows that the dictionary's keys are case-folded as well as
    // the request.
    c.promptDictionary = {{"auto", 101}, {"en", 0}, {"pt-BR", 7}, {"zh-HANS-CN", 3}, {"de", 2}};
    const struct {
        std::optional<std::string> language;
        std::int64_t prompt;
    } cases[] = {
        {std::nullopt, 101}, {"", 101}, {"pt_BR", 7}, {"PT-br", 7}, {"en-US", 0}, {"EN", 0}, {"xx", 101},
        {"_", 101},          {"-", 101}, {"de-AT", 2}, {"zh-hans-cn", 3}, {"--en", 0}, {"auto", 101},
    };
    for (const auto& t : cases) {
        // Absence is passed as nullopt and not as an empty string, so both routes to the "auto"
        // prompt are exercised.
        const auto id = t.language ? c.promptId(std::string_view(*t.language)) : c.promptId(std::nullopt);
        EXPECT_EQ(id, t.prompt) << t.language.value_or("(none)");
    }
}
