/*
 * Checks the offline diarizer settings: their defaults, the two ways to construct them, the flat
 * accessors, validation and the values derived from them. The settings live in nested groups, and
 * the flat form and flat accessors are a second way into the same fields. Validation stops at the
 * first failing check, so the table of bad values also fixes the order of some checks. Copies with
 * another speaker count and the sample counts come last.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "NonFinite.h"
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/diarization/offline/OfflineDiarizerConfig.h"

using namespace vocalith;
using Case = OfflineDiarizationError::Case;

namespace {

TEST(OfflineDiarizerConfig, DefaultEqualsThePresetsAndTheFlatFormWithCommunityValues) {
    // Three routes must lead to equal objects: the presets passed group by group, the flat form
    // with its values written out, and defaultConfig(). A default changed in only one of them
    // fails here.
    const OfflineDiarizerConfig presets(
        OfflineDiarizerConfig::Segmentation::community(), OfflineDiarizerConfig::Embedding::community(),
        OfflineDiarizerConfig::Clustering::community(), OfflineDiarizerConfig::VBx::community(),
        OfflineDiarizerConfig::PostProcessing::community(), OfflineDiarizerConfig::ZeroVoteReembed::disabled(),
        OfflineDiarizerConfig::Export::none(), false);
    // Designated initialisers must follow the order in which the fields are declared, so
    // reordering those fields breaks this call.
    const OfflineDiarizerConfig flat({.clusteringThreshold = 0.6, .Fa = 0.07, .Fb = 0.8, .windowDuration = 10.0,
                                      .sampleRate = 16000, .segmentationStepRatio = 0.2, .embeddingBatchSize = 32,
                                      .embeddingExcludeOverlap = true,
                                      .embeddingSkipStrategy = EmbeddingSkipStrategy::none(),
                                      .minSegmentDuration = 1.0, .minGapDuration = 0.1, .exclusiveSegments = true,
                                      .speechOnsetThreshold = 0.5f, .speechOffsetThreshold = 0.5f,
                                      .segmentationMinDurationOn = 0.0, .segmentationMinDurationOff = 0.0,
                                      .maxVBxIterations = 20, .convergenceTolerance = 0.0001,
                                      .embeddingExportPath = std::nullopt});
    const auto def = OfflineDiarizerConfig::defaultConfig();
    EXPECT_EQ(def, presets);
    EXPECT_EQ(flat, presets);
    EXPECT_NO_THROW(def.validate());
    EXPECT_NO_THROW(flat.validate());

    EXPECT_EQ(def.segmentation.windowDurationSeconds, 10.0);
    EXPECT_EQ(def.clustering.threshold, 0.6);
    // The flat form's Fa and Fb end up as the warm-start values of the clustering group.
    EXPECT_EQ(def.clustering.warmStartFb, 0.8);
    EXPECT_TRUE(def.clustering.constrainedAssignment);
    EXPECT_FALSE(def.clustering.numSpeakers);
    EXPECT_EQ(def.vbx.maxIterations, 20);
    EXPECT_EQ(def.zeroVoteReembed.minDurationSeconds, 0.4);
    EXPECT_FALSE(def.zeroVoteReembed.enabled);
    EXPECT_FALSE(def.exposeChunkEmbeddings);
    // 10 s at 16000 samples per second make 160000, and a step ratio of 0.2 takes 32000 of them.
    EXPECT_EQ(def.samplesPerWindow(), 160000);
    EXPECT_EQ(def.samplesPerStep(), 32000);
}

TEST(OfflineDiarizerConfig, FlatFormFixesWhatItDoesNotTake) {
    OfflineDiarizerConfig base;
    base.clustering.numSpeakers = 3;
    base.zeroVoteReembed.enabled = true;
    base.exposeChunkEmbeddings = true;
    // Fields left out here keep the flat form's own defaults.
    const OfflineDiarizerConfig flat({.clusteringThreshold = 0.9, .embeddingSkipStrategy =
                                          EmbeddingSkipStrategy::maskSimilarity(0.8f),
                                      .embeddingExportPath = "/tmp/e.json"});
    EXPECT_EQ(flat.clusteringThreshold(), 0.9);
    EXPECT_EQ(flat.embeddingSkipStrategy().maskSimilarityThreshold(), 0.8f);
    EXPECT_EQ(flat.embeddingExportPath(), "/tmp/e.json");
    // The flat form has no fields for a speaker count, re-embedding or exposed chunk embeddings,
    // so these come out at their defaults.
    EXPECT_FALSE(flat.clustering.numSpeakers);
    EXPECT_TRUE(flat.clustering.constrainedAssignment);
    EXPECT_EQ(flat.zeroVoteReembed, OfflineDiarizerConfig::ZeroVoteReembed::disabled());
    EXPECT_FALSE(flat.exposeChunkEmbeddings);
}

TEST(OfflineDiarizerConfig, FlatAccessorsForwardToNestedFields) {
    OfflineDiarizerConfig c;
    // One setter for each of five groups, each read back through the nested field, which shows
    // that the setters write there.
    c.setFa(0.2);
    c.setMinGapDuration(0.3);
    c.setSpeechOffsetThreshold(0.25f);
    c.setMaxVBxIterations(7);
    c.setEmbeddingExportPath("out.json");
    EXPECT_EQ(c.clustering.warmStartFa, 0.2);
    EXPECT_EQ(c.postProcessing.minGapDurationSeconds, 0.3);
    EXPECT_EQ(c.segmentation.speechOffsetThreshold, 0.25f);
    EXPECT_EQ(c.vbx.maxIterations, 7);
    EXPECT_EQ(c.exportSettings.embeddingsPath, "out.json");
    // The other direction: a write to the nested field shows through the flat accessor, so there
    // is no second copy to keep in step.
    c.segmentation.stepRatio = 0.5;
    EXPECT_EQ(c.segmentationStepRatio(), 0.5);
}

// Each row spoils the defaults in one or two places and expects either no error or an exact case
// and text. Limits are tried on both sides: 2.0 passes as a threshold and 3 fails, batch size 32
// passes and 33 fails. The offset limit is relative, so 0.6 fails only because the onset is 0.5 by
// default.
TEST(OfflineDiarizerConfig, ValidationReportsTheFirstFailingCheck) {
    using Edit = std::function<void(OfflineDiarizerConfig&)>;
    struct Row {
        const char* name;
        // Changes a default configuration in place, so a row lists only what it breaks.
        Edit edit;
        // Ignored in rows that are expected to pass.
        Case errorCase;
        const char* description;  // nullptr: passes
    } rows[] = {
        {"threshold 2.0 passes", [](auto& c) { c.clustering.threshold = 2.0; }, Case::invalidConfiguration, nullptr},
        {"threshold 0", [](auto& c) { c.clustering.threshold = 0.0; }, Case::invalidConfiguration,
         "Invalid configuration: clustering.threshold must be within (0, 2], got 0.0"},
        {"threshold NaN", [](auto& c) { c.clustering.threshold = nan; }, Case::invalidConfiguration,
         "Invalid configuration: clustering.threshold must be within (0, 2], got nan"},
        {"Fb 0", [](auto& c) { c.clustering.warmStartFb = 0; }, Case::invalidConfiguration,
         "Invalid configuration: clustering warm-start Fa/Fb must be positive (Fa=0.07, Fb=0.0)"},
        {"window -1", [](auto& c) { c.segmentation.windowDurationSeconds = -1; }, Case::invalidConfiguration,
         "Invalid configuration: segmentation.windowDurationSeconds must be positive, got -1.0"},
        {"sample rate 0", [](auto& c) { c.segmentation.sampleRate = 0; }, Case::invalidConfiguration,
         "Invalid configuration: sampleRate must be positive"},
        {"step 1.0 passes", [](auto& c) { c.segmentation.stepRatio = 1.0; }, Case::invalidConfiguration, nullptr},
        {"step 1.5", [](auto& c) { c.segmentation.stepRatio = 1.5; }, Case::invalidConfiguration,
         "Invalid configuration: segmentation.stepRatio must be within (0, 1], got 1.5"},
        {"step NaN", [](auto& c) { c.segmentation.stepRatio = nan; }, Case::invalidConfiguration,
         "Invalid configuration: segmentation.stepRatio must be within (0, 1], got nan"},
        {"batch 0", [](auto& c) { c.embedding.batchSize = 0; }, Case::invalidBatchSize,
         "Invalid batch size: embeddingBatchSize must be > 0"},
        {"batch 33", [](auto& c) { c.embedding.batchSize = 33; }, Case::invalidBatchSize,
         "Invalid batch size: embeddingBatchSize must be <= 32 to fit PLDA batch limits"},
        {"batch 32 passes", [](auto& c) { c.embedding.batchSize = 32; }, Case::invalidBatchSize, nullptr},
        {"VBx iterations 0", [](auto& c) { c.vbx.maxIterations = 0; }, Case::invalidConfiguration,
         "Invalid configuration: maxVBxIterations must be > 0, got 0"},
        {"tolerance 0", [](auto& c) { c.vbx.convergenceTolerance = 0; }, Case::invalidConfiguration,
         "Invalid configuration: convergenceTolerance must be positive"},
        {"min segment -0.1", [](auto& c) { c.embedding.minSegmentDurationSeconds = -0.1; }, Case::invalidConfiguration,
         "Invalid configuration: embedding.minSegmentDuration must be >= 0"},
        {"min gap NaN", [](auto& c) { c.postProcessing.minGapDurationSeconds = nan; }, Case::invalidConfiguration,
         "Invalid configuration: minGapDuration must be >= 0"},
        {"zero-vote -0.5", [](auto& c) { c.zeroVoteReembed.minDurationSeconds = -0.5; }, Case::invalidConfiguration,
         "Invalid configuration: zeroVoteReembed.minDurationSeconds must be >= 0, got -0.5"},
        {"min on -1", [](auto& c) { c.segmentation.minDurationOn = -1; }, Case::invalidConfiguration,
         "Invalid configuration: segmentation.minDurationOn must be >= 0"},
        {"min off -1", [](auto& c) { c.segmentation.minDurationOff = -1; }, Case::invalidConfiguration,
         "Invalid configuration: segmentation.minDurationOff must be >= 0"},
        {"onset 1.2 before the offset is looked at",
         [](auto& c) {
             // Both thresholds are out of range and the message names the onset, which proves that
             // it is checked first.
             c.segmentation.speechOnsetThreshold = 1.2f;
             c.segmentation.speechOffsetThreshold = 2.0f;
         },
         Case::invalidConfiguration, "Invalid configuration: speechOnsetThreshold must be within [0, 1], got 1.2"},
        {"offset 0.6 above onset", [](auto& c) { c.segmentation.speechOffsetThreshold = 0.6f; },
         Case::invalidConfiguration,
         "Invalid configuration: speechOffsetThreshold must be within [0, speechOnsetThreshold], got 0.6"},
        {"threshold 3 and batch 0: only the threshold",
         [](auto& c) {
             // Two groups are invalid here, and the threshold error must win over the batch size
             // error, which has a different case.
             c.clustering.threshold = 3;
             c.embedding.batchSize = 0;
         },
         Case::invalidConfiguration, "Invalid configuration: clustering.threshold must be within (0, 2], got 3.0"},
    };
    for (const auto& row : rows) {
        // A new configuration for each row, so that one row's edit cannot affect the next.
        OfflineDiarizerConfig config;
        row.edit(config);
        // Passing rows end here; the code below expects an exception.
        if (!row.description) {
            EXPECT_NO_THROW(config.validate()) << row.name;
            continue;
        }
        try {
            config.validate();
            ADD_FAILURE() << row.name << ": passed";
        } catch (const OfflineDiarizationError& e) {
            // The NaN rows matter because any ordered comparison with NaN is false: a check that
            // merely asked whether the value is below zero would let it through.
            EXPECT_EQ(e.errorCase(), row.errorCase) << row.name;
            // The full text is compared, including the number format: 3 is reported as 3.0, and
            // NaN as nan.
            EXPECT_EQ(e.errorDescription(), row.description) << row.name;
        }
    }
}

TEST(OfflineDiarizerConfig, SpeakerCountCopies) {
    const auto bounded = OfflineDiarizerConfig().withSpeakers(2, 5);
    // An exact count clears both bounds, so the 2 and 5 do not survive next to the 3.
    const auto exact = bounded.withSpeakersExactly(3);
    EXPECT_EQ(exact.clustering.numSpeakers, 3);
    EXPECT_FALSE(exact.clustering.minSpeakers);
    EXPECT_FALSE(exact.clustering.maxSpeakers);

    // Bounds clear the exact count in turn.
    const auto reversed = exact.withSpeakers(5, 2);  // accepted as given
    EXPECT_EQ(reversed.clustering.minSpeakers, 5);
    EXPECT_EQ(reversed.clustering.maxSpeakers, 2);
    EXPECT_FALSE(reversed.clustering.numSpeakers);
    // Validation does not compare the two bounds either, so 5 as minimum and 2 as maximum pass.
    EXPECT_NO_THROW(reversed.validate());
    EXPECT_EQ(bounded.clustering.minSpeakers, 2);  // the original is untouched
}

// Both counts drop the fraction: 0.0001 s at 16000 gives 1.6, hence 1. A tenth of that would be a
// step of 0, which is raised to 1 so that windows always move forward.
TEST(OfflineDiarizerConfig, DerivedSampleCounts) {
    struct Row {
        double window;
        int rate;
        double step;
        // For a window of 1e300 s the product fits no int, so the count stops at the largest one.
        int perWindow;
        // Taken from the limited window count, not from the raw duration: half of the largest int,
        // rounded down, in the last row.
        int perStep;
    } rows[] = {
        {10.0, 16000, 0.2, 160000, 32000},
        {0.0001, 16000, 0.1, 1, 1},  // the step is at least one sample
        {2.5, 8000, 1.0, 20000, 20000},
        {0.99999, 1, 0.5, 0, 1},     // truncation toward zero
        {1e300, 16000, 0.5, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() / 2},
    };
    for (const auto& r : rows) {
        OfflineDiarizerConfig c;
        c.segmentation.windowDurationSeconds = r.window;
        c.segmentation.sampleRate = r.rate;
        c.segmentation.stepRatio = r.step;
        // The window can be 0 samples long, as with 0.99999 s at one sample per second; only the
        // step has a minimum of 1.
        EXPECT_EQ(c.samplesPerWindow(), r.perWindow) << r.window;
        EXPECT_EQ(c.samplesPerStep(), r.perStep) << r.window;
    }
}

}  // namespace
