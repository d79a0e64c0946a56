// The dual-decode probe: its verdict rule and its report.

#include <gtest/gtest.h>

#include "Vocalith/testkit/recognition/asr/ToneCoded.h"
#include "platform/log/Log.h"

using namespace vocalith;
using namespace tonecoded;

// Checks how the dual-decode probe picks between decodes A, B and C, and what it reports when
// there is nothing to compare. A is fixed at 100 tokens and 0.80 confidence, and each row varies
// the other two around a passing one. C wins with 120 tokens, close confidence and enough
// agreement; B wins with clearly fewer tokens and higher confidence. Any other row falls back to
// A.
TEST(DualDecode, VerdictFromCountsConfidencesAndAgreement) {
    struct Case {
        std::int64_t nB;
        float confB;
        std::int64_t nC;
        float confC, agreement;
        char verdict;
    } cases[] = {
        {100, 0.80f, 120, 0.82f, 0.80f, 'C'},
        {100, 0.80f, 114, 0.82f, 0.80f, 'A'},  // ratio 1.14
        {100, 0.80f, 120, 0.84f, 0.80f, 'A'},  // confidence outside the band
        {100, 0.80f, 120, 0.82f, 0.70f, 'A'},  // too little agreement
        {80, 0.85f, 100, 0.80f, 1.0f, 'B'},
        {95, 0.85f, 100, 0.80f, 1.0f, 'A'},
        {80, 0.8005f, 100, 0.80f, 1.0f, 'A'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nB << " " << c.confB << " " << c.nC << " " << c.confC);
        EXPECT_EQ(dualDecodeVerdict(100, 0.80f, c.nB, c.confB, c.nC, c.confC, c.agreement), c.verdict);
    }
    // With no tokens the ratios would divide by zero and the difference of two infinities is not a
    // number, yet the answer must still be A.
    EXPECT_EQ(dualDecodeVerdict(0, -INFINITY, 0, -INFINITY, 0, -INFINITY, 1.0f), 'A');
}

TEST(DualDecode, ASingleWindowReportsAnEmptyProbeAndFullProgress) {
    Models models;
    // 5 + 4 + 60 = 69 frames, or 88320 samples, fit in one 240000-sample window, so there is no
    // second window to probe.
    const auto recording = synthesize({{0, 5}, {3, 4}, {0, 60}});
    auto manager = std::make_shared<AsrManager>(ASRConfig{}, models.models);
    const auto n = std::int64_t(recording.samples.size());
    const auto p = ChunkProcessor::make(std::make_shared<ArrayAudioSampleSource>(recording.samples), n);
    platform::log::ScopedCapture capture;
    std::vector<double> progress;
    const auto result = p.decodeChunkTask(*manager, WorkerPool(*manager), {2, 240000, std::nullopt}, Clock::now(),
                                          [&](double v) { progress.push_back(v); });
    EXPECT_EQ(result.text, "w3");
    // Progress is reported exactly once, already complete.
    EXPECT_EQ(progress, std::vector<double>{1.0});
    EXPECT_FALSE(capture.sink()
                     .matching("[dual-decode probe] A=(n=0, conf=-inf) B=(n=0, conf=-inf) C=(n=0, conf=-inf) "
                               "B/A=1.0 C/A=1.0 C-agree=1.0 -> A")
                     .empty());
}
