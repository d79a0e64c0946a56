/*
 * Checks how the streaming config is read from JSON and how a language code is turned into a
 * prompt id. Missing or mistyped fields fall back to defaults, and some defaults are computed from
 * other fields that were read. Expected configs are mostly compared field by field, or whole where
 * nothing else may change.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualStreamingConfig.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;
using Config = NemotronMultilingualStreamingConfig;

TEST(MultilingualConfig, DefaultsAndTheFieldsThatFollowTheChunkRead) {
    const Config defaults;
    EXPECT_EQ(defaults.chunkMelFrames, 112);
    EXPECT_EQ(defaults.chunkMs, 1120);
    EXPECT_EQ(defaults.preEncodeCache, 9);
    EXPECT_EQ(defaults.totalMelFrames, 121);
    EXPECT_EQ(defaults.vocabSize, 13087);
    EXPECT_EQ(defaults.blankIdx, 13087);
    // This is 160 samples per mel frame: 112 * 160 = 17920 here, and 56 * 160 = 8960 for the
    // shorter chunk below.
    EXPECT_EQ(defaults.chunkSamples(), 17920);
    EXPECT_EQ(defaults.cacheChannelShape, (std::vector<std::int64_t>{1, 24, 56, 1024}));
    EXPECT_EQ(defaults.promptDictionary, (std::map<std::string, std::int64_t>{{"auto", 101}}));
    EXPECT_EQ(Config::fromJson("{}"), defaults);

    // Starting from the defaults and comparing the whole config proves that just these three
    // fields move: 56 frames give 56 * 10 = 560 ms and 56 + 9 = 65 total frames.
    auto expected = defaults;
    expected.chunkMelFrames = 56;
    expected.chunkMs = 560;
    expected.totalMelFrames = 65;
    const auto c = Config::fromJson(R"({"chunk_mel_frames": 56})");
    EXPECT_EQ(c, expected);
    EXPECT_EQ(c.chunkSamples(), 8960);

    // The 9 of the total's default is fixed: it does not follow the pre-encode cache.
    EXPECT_EQ(Config::fromJson(R"({"pre_encode_cache": 4, "chunk_mel_frames": 112})").totalMelFrames, 121);
    EXPECT_EQ(Config::fromJson(R"({"vocab_size": 1024})").blankIdx, 1024);
    // An explicit 0 is a real blank id and must not be taken for a missing value.
    EXPECT_EQ(Config::fromJson(R"({"vocab_size": 1024, "blank_idx": 0})").blankIdx, 0);
}

TEST(MultilingualConfig, ValuesOfTheWrongTypeAreAbsent) {
    // One bad entry discards its whole table: "de" with a string value also drops "en", and the
    // "4" also drops 3. Numbers written as 8.0 and 64.0 have integral values and are accepted,
    // while 1024.5 is not.
    const auto c = Config::fromJson(
        R"({"chunk_mel_frames": "56", "vocab_size": 1024.5, "prompt_dictionary": {"en": 0, "de": "1"},
            "lang_tag_token_ids": [3, "4"], "cache_time_shape": [1, 24, 1024, 8.0], "num_prompts": 64.0})");
    EXPECT_EQ(c.chunkMelFrames, 112);
    EXPECT_EQ(c.chunkMs, 1120);
    EXPECT_EQ(c.vocabSize, 13087);
    EXPECT_EQ(c.promptDictionary, (std::map<std::string, std::int64_t>{{"auto", 101}}));
    EXPECT_TRUE(c.langTagTokenIds.empty());
    EXPECT_EQ(c.cacheTimeShape, (std::vector<std::int64_t>{1, 24, 1024, 8}));
    EXPECT_EQ(c.numPrompts, 64);

    const auto tables = Config::fromJson(R"({"prompt_dictionary": {"en": 0, "pt-BR": 7}, "lang_tag_token_ids": [9, 3, 9]})");
    EXPECT_EQ(tables.promptDictionary, (std::map<std::string, std::int64_t>{{"en", 0}, {"pt-BR", 7}}));
    // The ids are kept as a set, so the repeated 9 collapses and order is lost.
    EXPECT_EQ(tables.langTagTokenIds, (std::set<std::int64_t>{3, 9}));
}

TEST(MultilingualConfig, PromptOfALanguage) {
    Config c;
    c.promptDictionary = {{"auto", 101}, {"en", 0}, {"pt-BR", 7}, {"zh-HANS-CN", 3}, {"de", 2}};
    // Matching ignores case and treats an underscore like a hyphen. A regional code without its
    // own entry falls back to its language, as "de-AT" does to 2, and leading separators are
    // skipped. A code that still matches nothing gets the "auto" prompt.
    const struct {
        std::optional<std::string> language;
        std::int64_t prompt;
    } cases[] = {
        {std::nullopt, 101}, {"", 101}, {"pt_BR", 7}, {"PT-br", 7}, {"en-US", 0}, {"EN", 0}, {"xx", 101},
        {"_", 101},          {"-", 101}, {"de-AT", 2}, {"zh-hans-cn", 3}, {"--en", 0}, {"auto", 101},
    };
    for (const auto& t : cases) {
        const auto id = t.language ? c.promptId(std::string_view(*t.language)) : c.promptId(std::nullopt);
        EXPECT_EQ(id, t.prompt) << t.language.value_or("(none)");
    }
}
