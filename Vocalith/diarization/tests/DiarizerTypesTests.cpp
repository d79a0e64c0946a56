/*
 * Pins down the default diarizer settings, first as a whole value and then through single fields.
 */
#include <gtest/gtest.h>

#include "Vocalith/diarization/DiarizerTypes.h"

using namespace vocalith;

TEST(DiarizerConfig, DefaultHoldsTheNineValues) {
    const auto d = DiarizerConfig::defaultConfig();
    EXPECT_EQ(d, (DiarizerConfig{0.7f, 1.0f, 2.0f, 0.5f, -1, 10.0f, false, 10.0f, 0.0f}));
    EXPECT_EQ(d.clusteringThreshold, 0.7f);
    EXPECT_EQ(d.numClusters, -1);
    EXPECT_EQ(d.chunkOverlap, 0.0f);
    // Only the fifth value differs, 3 instead of -1.
    EXPECT_NE(d, (DiarizerConfig{0.7f, 1.0f, 2.0f, 0.5f, 3, 10.0f, false, 10.0f, 0.0f}));
}
