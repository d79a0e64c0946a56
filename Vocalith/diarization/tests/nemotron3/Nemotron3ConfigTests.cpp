/*
 * Pins down the Nemotron 3 settings without loading a model: preset sizes, derived sizes, lookup
 * by name, the zeroed streaming state, error texts and the checks of validate(). Three of the
 * tests walk a local table of rows, with a trace label so that a failure names its row. The
 * presets are objects shared by the tests, so a test that needs another size changes a copy. The
 * sizes build on each other: frame counts follow from the chunk and context lengths, and the
 * state's buffers follow from the cache and FIFO lengths.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Vocalith/diarization/nemotron3/Nemotron3Config.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Error.h"

namespace vocalith {
namespace {

// Holds a pointer, so the loop reads the shared preset itself. Only sizes that vary between
// presets are columns; values common to all nine rows are literals in the loop.
struct PresetRow {
    const Nemotron3Config* preset;
    int chunkLen, rightContext, fifoLen, period;
    const char* file;
};

TEST(Nemotron3Config, PresetsCarryTheirSizesAndTheCommonValues) {
    const PresetRow rows[] = {
        {&Nemotron3Config::offline, 340, 40, 40, 300, "Nemotron3Diarizer_offline.mlmodelc"},
        {&Nemotron3Config::low, 9, 4, 264, 222, "Nemotron3Diarizer_low.mlmodelc"},
        {&Nemotron3Config::veryLow, 6, 2, 264, 222, "Nemotron3Diarizer_verylow.mlmodelc"},
        {&Nemotron3Config::ultraLow, 3, 1, 264, 222, "Nemotron3Diarizer_ultra.mlmodelc"},
        {&Nemotron3Config::fast, 9, 4, 40, 40, "Nemotron3Diarizer_fast.mlmodelc"},
        {&Nemotron3Config::efficient, 48, 4, 264, 222, "Nemotron3Diarizer_efficient.mlmodelc"},
        {&Nemotron3Config::fast24, 24, 4, 40, 40, "Nemotron3Diarizer_fast24.mlmodelc"},
        {&Nemotron3Config::fast32, 32, 4, 40, 40, "Nemotron3Diarizer_fast32.mlmodelc"},
        {&Nemotron3Config::fast128, 128, 4, 40, 40, "Nemotron3Diarizer_fast128.mlmodelc"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        const auto& c = *r.preset;
        EXPECT_EQ(c.chunkLen, r.chunkLen);
        EXPECT_EQ(c.chunkLeftContext, 0);
        EXPECT_EQ(c.chunkRightContext, r.rightContext);
        EXPECT_EQ(c.fifoLen, r.fifoLen);
        EXPECT_EQ(c.spkcacheLen, 264);
        EXPECT_EQ(c.spkcacheUpdatePeriod, r.period);
        EXPECT_EQ(c.modelFileName, r.file);
        EXPECT_FALSE(c.splitGraph);
        EXPECT_FALSE(c.debugMode);
        // Exact comparison works because the literals are floats: 0.2 as a double is a different
        // number from 0.2f, and so is 0.05 from 0.05f.
        EXPECT_EQ(c.silenceThreshold, 0.2f);
        EXPECT_EQ(c.predScoreThreshold, 0.25f);
        EXPECT_EQ(c.scoresBoostLatest, 0.05f);
        EXPECT_EQ(c.strongBoostRate, 0.75f);
        EXPECT_EQ(c.weakBoostRate, 1.5f);
        EXPECT_EQ(c.minPosScoresRate, 0.5f);
        EXPECT_EQ(c.spkcacheSilFramesPerSpk, 1);
    }
    // Static members, which do not vary by preset, so one check outside the loop is enough.
    EXPECT_EQ(Nemotron3Config::numSpeakers, 8);
    EXPECT_EQ(Nemotron3Config::preEncoderDims, 512);
    EXPECT_EQ(Nemotron3Config::maxIndex, 99999);
}

// Low has 9 core, 0 left and 4 right encoder frames, 13 in all, or 13 * 8 = 104 mel frames. The
// packed length adds a full cache and a full FIFO: 264 + 264 + 13 = 541. An encoder frame lasts 8
// * 0.01 s, so the core gives 9 * 0.08 = 0.72 s, while the latency counts the right context too:
// 13 * 0.08 = 1.04 s.
TEST(Nemotron3Config, DerivedValuesOfLowAndSplit) {
    const auto& low = Nemotron3Config::low;
    EXPECT_EQ(low.chunkEncFrames(), 13);
    EXPECT_EQ(low.chunkMelFrames(), 104);
    EXPECT_EQ(low.packedFrames(), 541);
    EXPECT_DOUBLE_EQ(low.chunkSeconds(), 0.72);
    EXPECT_DOUBLE_EQ(low.latencySeconds(), 1.04);
    EXPECT_EQ(low.hubSubdirectory(), "monolithic/v2");
    EXPECT_EQ(Nemotron3Config::preset("fast32-split")->hubSubdirectory(), "split");
    EXPECT_EQ(Nemotron3Config::outputFrameSeconds, 0.01f);
}

// Lookup is exact and case-sensitive, and its names are not the member names: veryLow is found as
// "verylow" and ultraLow as "ultra". A trailing "-int8" is taken off, the rest is looked up, and
// "_int8" goes into the file name while the sizes stay. This repeats, so "fast-int8-int8" is
// found, but the rest must be a known name: "nothing-int8" gives no preset.
TEST(Nemotron3Config, PresetByName) {
    struct Row {
        const char* name;
        std::optional<std::string> file;  // none: absent
        int chunkLen = 0;
        bool split = false;
    };
    const Row rows[] = {
        {"offline", "Nemotron3Diarizer_offline.mlmodelc", 340},
        {"low", "Nemotron3Diarizer_low.mlmodelc", 9},
        {"verylow", "Nemotron3Diarizer_verylow.mlmodelc", 6},
        {"veryLow", std::nullopt},
        {"ultra", "Nemotron3Diarizer_ultra.mlmodelc", 3},
        {"ultraLow", std::nullopt},
        {"fast", "Nemotron3Diarizer_fast.mlmodelc", 9},
        {"fast24", "Nemotron3Diarizer_fast24.mlmodelc", 24},
        {"fast32", "Nemotron3Diarizer_fast32.mlmodelc", 32},
        {"fast128", "Nemotron3Diarizer_fast128.mlmodelc", 128},
        {"efficient", "Nemotron3Diarizer_efficient.mlmodelc", 48},
        {"fast32-split", "Nemotron3Diarizer_s32_split.mlmodelc", 32, true},
        {"fast32-split-w8a8", "Nemotron3Diarizer_s32_split_w8a8.mlmodelc", 32, true},
        {"c128-split", "Nemotron3Diarizer_c128_split.mlmodelc", 128, true},
        {"c128-split-w8a8", "Nemotron3Diarizer_c128_split_w8a8.mlmodelc", 128, true},
        {"c192-split", "Nemotron3Diarizer_c192_split.mlmodelc", 192, true},
        {"c256-split", "Nemotron3Diarizer_c256_split.mlmodelc", 256, true},
        {"fast-int8", "Nemotron3Diarizer_fast_int8.mlmodelc", 9},
        {"c128-split-int8", "Nemotron3Diarizer_c128_split_int8.mlmodelc", 128, true},
        {"fast-int8-int8", "Nemotron3Diarizer_fast_int8_int8.mlmodelc", 9},
        {"nothing-int8", std::nullopt},
        {"-int8", std::nullopt},
        {"int8", std::nullopt},
        {"Low", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto c = Nemotron3Config::preset(r.name);
        ASSERT_EQ(c.has_value(), r.file.has_value());
        // Both sides are empty here, so the row's default chunkLen and split are not read, and
        // neither optional is dereferenced.
        if (!c) continue;
        EXPECT_EQ(c->modelFileName, *r.file);
        EXPECT_EQ(c->chunkLen, r.chunkLen);
        EXPECT_EQ(c->splitGraph, r.split);
        // The split presets differ in chunk length and file, but share these context, FIFO and
        // cache sizes.
        if (r.split) {
            EXPECT_EQ(c->chunkLeftContext, 0);
            EXPECT_EQ(c->chunkRightContext, 4);
            EXPECT_EQ(c->fifoLen, 40);
            EXPECT_EQ(c->spkcacheLen, 264);
            EXPECT_EQ(c->spkcacheUpdatePeriod, 40);
        }
    }
    // A name of the table gives the preset itself.
    EXPECT_EQ(*Nemotron3Config::preset("verylow"), Nemotron3Config::veryLow);
}

// The six sizes are all different, so two swapped parameters would show. The left context is not
// zero, which proves that it is counted: 2 + 5 + 3 = 10 chunk frames, and 11 + 7 + 10 = 28 packed
// frames.
TEST(Nemotron3Config, InitialiserSetsItsEightFieldsAndNothingElse) {
    const Nemotron3Config c(5, 2, 3, 7, 11, 13, "x.mlmodelc", true);
    EXPECT_EQ(c.chunkLen, 5);
    EXPECT_EQ(c.chunkLeftContext, 2);
    EXPECT_EQ(c.chunkRightContext, 3);
    EXPECT_EQ(c.fifoLen, 7);
    EXPECT_EQ(c.spkcacheLen, 11);
    EXPECT_EQ(c.spkcacheUpdatePeriod, 13);
    EXPECT_EQ(c.modelFileName, "x.mlmodelc");
    EXPECT_TRUE(c.splitGraph);
    EXPECT_EQ(c.predScoreThreshold, 0.25f);
    EXPECT_EQ(c.chunkEncFrames(), 10);
    EXPECT_EQ(c.packedFrames(), 28);
}

// Buffers have their full capacity from the start, one row per encoder frame: 512 embedding values
// or 8 speaker predictions. The two length fields, not the vector sizes, say how many rows are in
// use.
TEST(Nemotron3Config, NewOfflineStateIsZeroesOfTheRightSizes) {
    const Nemotron3StreamingState s(Nemotron3Config::offline);
    EXPECT_EQ(s.spkcache, std::vector<float>(264 * 512, 0.0f));
    EXPECT_EQ(s.spkcachePreds, std::vector<float>(264 * 8, 0.0f));
    EXPECT_EQ(s.fifo, std::vector<float>(40 * 512, 0.0f));
    EXPECT_EQ(s.fifoPreds, std::vector<float>(40 * 8, 0.0f));
    EXPECT_EQ(s.spkcacheLength, 0);
    EXPECT_EQ(s.fifoLength, 0);
    EXPECT_FALSE(s.spkcacheCompressed);
}

TEST(Nemotron3Config, ErrorTextsArePrefixAndDetail) {
    EXPECT_EQ(Nemotron3Error::modelLoadFailed("x").description(), "Failed to load Nemotron 3 diarization model: x");
    EXPECT_EQ(Nemotron3Error::inferenceFailed("y z").description(), "Nemotron 3 diarization inference failed: y z");
    EXPECT_EQ(Nemotron3Error::invalidState("").description(), "Invalid Nemotron 3 diarization state: ");
    EXPECT_EQ(Nemotron3Error::invalidState("q").errorCase(), Nemotron3Error::Case::invalidState);
}

TEST(Nemotron3Config, UnusableSizesAreRefusedByName) {
    struct Row {
        // A plain function pointer is enough, as lambdas without captures convert to it.
        void (*change)(Nemotron3Config&);
        const char* field;
    };
    const Row rows[] = {
        {[](Nemotron3Config& c) { c.chunkLen = 0; }, "chunkLen"},
        {[](Nemotron3Config& c) { c.chunkLen = -3; }, "chunkLen"},
        {[](Nemotron3Config& c) { c.chunkLeftContext = -1; }, "chunkLeftContext"},
        {[](Nemotron3Config& c) { c.chunkRightContext = -1; }, "chunkRightContext"},
        {[](Nemotron3Config& c) { c.fifoLen = -1; }, "fifoLen"},
        {[](Nemotron3Config& c) { c.spkcacheLen = -8; }, "spkcacheLen"},
        {[](Nemotron3Config& c) { c.spkcacheSilFramesPerSpk = -1; }, "spkcacheSilFramesPerSpk"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.field);
        // A copy, so that the change does not reach the preset used by other tests.
        auto c = Nemotron3Config::low;
        r.change(c);
        try {
            c.validate();
            ADD_FAILURE() << "accepted";
        } catch (const Nemotron3Error& e) {
            EXPECT_EQ(e.errorCase(), Nemotron3Error::Case::invalidState);
            // rfind with position 0 matches only at the start, so the detail must begin with the
            // field's name.
            EXPECT_EQ(e.detail().rfind(r.field, 0), 0u) << e.detail();
        }
        // A state can still be made (empty where the size is negative).
        EXPECT_NO_THROW(Nemotron3StreamingState{c});
    }
    EXPECT_NO_THROW(Nemotron3Config::offline.validate());
    // Zero is a valid FIFO and cache length, unlike chunkLen, which must be at least 1.
    auto zeroCache = Nemotron3Config::fast;
    zeroCache.fifoLen = 0;
    zeroCache.spkcacheLen = 0;
    EXPECT_NO_THROW(zeroCache.validate());
}

}  // namespace
}  // namespace vocalith
