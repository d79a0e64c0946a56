/*
 * Pins down the streaming configuration, the model names derived from it and the error texts. The
 * presets are compared field by field, the initialiser is fed out-of-range sizes, and
 * compatibility is probed by changing one group of fields at a time. The tests share no state of
 * their own and work on copies when they alter a preset.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Vocalith/diarization/sortformer/SortformerConfig.h"
#include "Vocalith/diarization/sortformer/SortformerError.h"

using vocalith::SortformerConfig;
using namespace vocalith;
namespace MN = vocalith::ModelNames;
using Variant = SortformerConfig::Variant;
using Precision = SortformerConfig::ModelPrecision;

TEST(SortformerConfigTest, Presets) {
    // The mel column follows from the others: left context, chunk and right context are added and
    // multiplied by 8. For example, (1 + 6 + 7) * 8 = 112 and (1 + 340 + 40) * 8 = 3048.
    struct Row {
        const SortformerConfig* preset;
        Variant::Value variant;
        int chunkLen, left, right, fifo, cache, period;
        int chunkMelFrames;
    } rows[] = {
        {&SortformerConfig::defaultConfig, Variant::fastV2_1, 6, 1, 7, 40, 188, 31, 112},
        {&SortformerConfig::fastV2, Variant::fastV2, 6, 1, 7, 40, 188, 31, 112},
        {&SortformerConfig::fastV2_1, Variant::fastV2_1, 6, 1, 7, 40, 188, 31, 112},
        {&SortformerConfig::balancedV2, Variant::balancedV2, 6, 1, 7, 188, 188, 144, 112},
        {&SortformerConfig::balancedV2_1, Variant::balancedV2_1, 6, 1, 7, 188, 188, 144, 112},
        {&SortformerConfig::highContextV2, Variant::highContextV2, 340, 1, 40, 40, 188, 340, 3048},
        {&SortformerConfig::highContextV2_1, Variant::highContextV2_1, 340, 1, 40, 40, 188, 340, 3048},
        {&SortformerConfig::efficientV2_1, Variant::efficientV2_1, 25, 1, 7, 40, 188, 31, 264},
    };
    for (const auto& r : rows) {
        const SortformerConfig& c = *r.preset;
        // The trace names the variant in every failure of the loop, as the checks themselves do
        // not say which row they belong to.
        SCOPED_TRACE(std::string(Variant(r.variant).name()));
        EXPECT_EQ(c.modelVariant(), r.variant);
        EXPECT_EQ(c.precision, Precision::fp16);
        EXPECT_EQ(c.chunkLen, r.chunkLen);
        EXPECT_EQ(c.chunkLeftContext, r.left);
        EXPECT_EQ(c.chunkRightContext, r.right);
        EXPECT_EQ(c.fifoLen, r.fifo);
        EXPECT_EQ(c.spkcacheLen, r.cache);
        EXPECT_EQ(c.spkcacheUpdatePeriod, r.period);
        EXPECT_EQ(c.spkcacheSilFramesPerSpk, 3);
        EXPECT_FALSE(c.debugMode);
        EXPECT_EQ(c.chunkMelFrames(), r.chunkMelFrames);
        // Core frames leave out both contexts, so a chunk of 6 counts 48 mel frames out of 112.
        EXPECT_EQ(c.coreFrames(), r.chunkLen * 8);
        EXPECT_FLOAT_EQ(c.frameDurationSeconds(), 0.08f);
        EXPECT_EQ(c.silenceThreshold, 0.2f);
        EXPECT_EQ(c.predScoreThreshold, 0.25f);
        EXPECT_EQ(c.scoresBoostLatest, 0.05f);
        EXPECT_EQ(c.strongBoostRate, 0.75f);
        EXPECT_EQ(c.weakBoostRate, 1.5f);
        EXPECT_EQ(c.minPosScoresRate, 0.5f);
    }
    EXPECT_EQ(SortformerConfig::numSpeakers, 4);
    EXPECT_EQ(SortformerConfig::maxIndex, 99999);

    // The default differs from fastV2 only in its variant.
    EXPECT_NE(SortformerConfig::defaultConfig, SortformerConfig::fastV2);
    EXPECT_EQ(SortformerConfig::defaultConfig, SortformerConfig::fastV2_1);
}

TEST(SortformerConfigTest, InitialiserKeepsSizesUsable) {
    // The expected sizes follow three rules. The chunk is at least 1. The cache holds at least
    // (silence frames + 1) for each of 4 speakers, so 3 silence frames raise 10 to 16. The period
    // lies between the chunk and fifo + chunk, so 500 becomes 40 + 6 = 46 and 2 becomes 6. If the
    // upper bound falls below the chunk, as with -20 + 10, the chunk is used. Sums too large for
    // an int end at its maximum.
    struct Case {
        const char* name;
        SortformerConfig::Options options;
        int chunkLen, spkcacheLen, period;
    } cases[] = {
        {"defaults are fastV2's", {}, 6, 188, 31},
        {"chunk 0 becomes 1", {.chunkLen = 0}, 1, 188, 31},
        {"negative chunk becomes 1", {.chunkLen = -5, .spkcacheUpdatePeriod = 0}, 1, 188, 1},
        {"cache holds silence slots and a frame per speaker",
         {.spkcacheLen = 10, .spkcacheSilFramesPerSpk = 3},
         6,
         16,
         31},
        {"period capped at fifo + chunk", {.fifoLen = 40, .spkcacheUpdatePeriod = 500}, 6, 188, 46},
        {"period at least the chunk", {.spkcacheUpdatePeriod = 2}, 6, 188, 6},
        {"chunk wins over a negative fifo", {.chunkLen = 10, .fifoLen = -20, .spkcacheUpdatePeriod = 50}, 10, 188, 10},
        {"huge values do not overflow",
         {.fifoLen = std::numeric_limits<int>::max(),
          .spkcacheLen = 0,
          .spkcacheUpdatePeriod = std::numeric_limits<int>::max(),
          .spkcacheSilFramesPerSpk = std::numeric_limits<int>::max()},
         6,
         std::numeric_limits<int>::max(),
         std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        SortformerConfig config(c.options);
        EXPECT_EQ(config.chunkLen, c.chunkLen) << c.name;
        EXPECT_EQ(config.spkcacheLen, c.spkcacheLen) << c.name;
        EXPECT_EQ(config.spkcacheUpdatePeriod, c.period) << c.name;
    }

    // Values already in range, and options that are not sizes, must come through unchanged.
    SortformerConfig given({.modelVariant = Variant::efficientV2_1, .precision = Precision::palettized,
                            .chunkLen = 25, .silenceThreshold = 0.3f, .debugMode = true});
    EXPECT_EQ(given.modelVariant(), Variant::efficientV2_1);
    EXPECT_EQ(given.precision, Precision::palettized);
    EXPECT_EQ(given.silenceThreshold, 0.3f);
    EXPECT_TRUE(given.debugMode);
    // No variant is assumed when none is given, even though the default sizes are those of fastV2.
    EXPECT_EQ(SortformerConfig({}).modelVariant(), std::nullopt);
}

// What counts is the total of chunk and contexts, along with the FIFO and cache lengths. fastV2
// totals 14 against 33 for efficientV2_1, and it differs from balancedV2 in the FIFO, 40 against
// 188.
TEST(SortformerConfigTest, CompatibilityComparesTheModelInputSizes) {
    EXPECT_FALSE(SortformerConfig::fastV2.isCompatible(SortformerConfig::efficientV2_1));
    EXPECT_FALSE(SortformerConfig::fastV2.isCompatible(SortformerConfig::balancedV2));
    // The split differs in chunk and left context, but 5 + 2 + 7 is still 14, so the model input
    // keeps its size.
    SortformerConfig split({.chunkLen = 5, .chunkLeftContext = 2, .chunkRightContext = 7});
    EXPECT_TRUE(SortformerConfig::fastV2.isCompatible(split));
    // Only the cache length changes here, from 188 to 200, and that alone ends the compatibility.
    split.spkcacheLen = 200;
    EXPECT_FALSE(SortformerConfig::fastV2.isCompatible(split));
}

TEST(ModelNamesTest, SortformerBundleOfAConfiguration) {
    using MN::Sortformer::ModelPrecision;
    // Precision is changed on a copy of the preset, and it selects the folder in the path while
    // the variant selects the file name.
    SortformerConfig config = SortformerConfig::balancedV2_1;
    config.precision = ModelPrecision::palettized;
    EXPECT_EQ(MN::Sortformer::bundle(config), "v3/palettized/SortformerViduzaLow_v2.1.mlmodelc");
    // Without a variant there is no file to name, so the result is empty rather than a default
    // bundle.
    EXPECT_EQ(MN::Sortformer::bundle(SortformerConfig({})), std::nullopt);
}

TEST(ModelNamesTest, SortformerVariantsAndTheirPresets) {
    using MN::Sortformer::Variant;
    using MN::Sortformer::defaultConfiguration;
    using MN::Sortformer::isCompatible;
    const Variant::Value order[] = {Variant::fastV2,        Variant::fastV2_1,        Variant::balancedV2,
                                    Variant::balancedV2_1,  Variant::highContextV2,   Variant::highContextV2_1,
                                    Variant::efficientV2_1};
    // The sizes are asserted first because the loop indexes both lists with one counter.
    ASSERT_EQ(Variant::allCases().size(), std::size(order));
    for (std::size_t i = 0; i < std::size(order); ++i) {
        const Variant v = Variant::allCases()[i];
        EXPECT_EQ(v, order[i]);
        // Each variant must lead to a preset that carries the same variant and is compatible with
        // it.
        EXPECT_EQ(defaultConfiguration(v).modelVariant(), v);
        EXPECT_TRUE(isCompatible(v, defaultConfiguration(v)));
    }
    EXPECT_EQ(defaultConfiguration(Variant::highContextV2), SortformerConfig::highContextV2);

    const Variant fast = Variant::fastV2;
    SortformerConfig c = SortformerConfig::fastV2;
    // The update period and the silence threshold do not affect the model's input sizes, so
    // changing them keeps the configuration compatible.
    c.spkcacheUpdatePeriod = 100;
    c.silenceThreshold = 0.9f;
    EXPECT_TRUE(isCompatible(fast, c));
    // The changes add up on the same copy. Moving one frame from the left context to the chunk
    // keeps the total at 7 + 0 + 7 = 14.
    c.chunkLen = 7;
    c.chunkLeftContext = 0;
    EXPECT_TRUE(isCompatible(fast, c));
    // A single extra FIFO row is enough to break compatibility.
    c.fifoLen = 41;
    EXPECT_FALSE(isCompatible(fast, c));
    EXPECT_FALSE(isCompatible(fast, SortformerConfig::efficientV2_1));
    EXPECT_FALSE(isCompatible(fast, SortformerConfig::balancedV2));
    // The variants differ but the sizes agree, so compatibility does not require the same variant.
    EXPECT_TRUE(isCompatible(fast, SortformerConfig::fastV2_1));
}

TEST(SortformerErrorTest, DescriptionsArePrefixAndMessage) {
    // The order of the rows matters, because the loop expects the error codes to count up from 0
    // in this order. A case inserted in the middle shifts the expected code of each later row.
    const std::pair<vocalith::SortformerError, std::string> cases[] = {
        {SortformerError::modelLoadFailed("x"), "Failed to load Sortformer model: x"},
        {SortformerError::preprocessorFailed("x"), "Preprocessor failed: x"},
        {SortformerError::inferenceFailed("x"), "Inference failed: x"},
        {SortformerError::invalidState("x"), "Invalid state: x"},
        {SortformerError::configurationError("bad"), "Configuration error: bad"},
        {SortformerError::insufficientChunkLength("x"), "Insufficient chunk length: x"},
        {SortformerError::insufficientPredsLength("x"), "Insufficient preds length: x"},
        {SortformerError::notInitialized(), "Sortformer diarizer not initialized. Call initialize() first."},
        {SortformerError::invalidAudioData(), "Invalid audio data provided."},
    };
    int code = 0;
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.description(), text);
        // what() must carry the same text as description(), so a handler that knows only
        // std::exception sees the full message.
        EXPECT_STREQ(error.what(), text.c_str());
        EXPECT_EQ(error.code(), code++);
        EXPECT_EQ(error.domain(), "Vocalith.SortformerError");
    }
    // message() returns the bare argument, without the prefix that description() puts before it.
    EXPECT_EQ(SortformerError::configurationError("bad").message(), "bad");
}
