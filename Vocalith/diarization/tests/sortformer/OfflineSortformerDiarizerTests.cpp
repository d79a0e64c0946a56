#include <gtest/gtest.h>

#include "SortformerFixtures.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/diarization/sortformer/OfflineSortformerDiarizer.h"
#include "Vocalith/diarization/sortformer/SortformerError.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"

namespace vocalith {
namespace {

struct OfflineStandIn {
    explicit OfflineStandIn(const std::string& name, bool swap = false, int outputFrames = 384) {
        standIns.prefix = "sortformer-offline-" + name;
        standIns.swap = swap;
        standIns.offlineOutputFrames = outputFrames;
        standIns.registerAll();
        standIns.writeOffline(dir / "offline.mlmodelc");
    }
    // Each call builds a separate diarizer over the same model file, so a test can vary the
    // overlap without carrying state over.
    std::unique_ptr<OfflineSortformerDiarizer> diarizer(int overlap = 100) {
        auto d = std::make_unique<OfflineSortformerDiarizer>(
            OfflineSortformerConfig(OfflineSortformerConfig::ModelPrecision::fp16, overlap));
        d->initialize(dir / "offline.mlmodelc", platform::ml::MLComputeUnits::cpuOnly);
        return d;
    }
    testsupport::TempDir dir{"sortformer-offline"};
    testkit::SortformerStandIns standIns;
};

// Samples that give exactly `mel` frames.
std::size_t samplesFor(int mel) { return static_cast<std::size_t>(mel - 1) * 160 - 112; }

// Segments come grouped by slot, so they are sorted by start time to read as a sequence of turns.
// The times are copied out, and the result stays valid after the timeline is gone.
std::vector<std::pair<int, std::pair<float, float>>> slotTurns(const DiarizerTimeline& timeline) {
    std::vector<std::pair<int, std::pair<float, float>>> out;
    for (const auto& [slot, speaker] : timeline.speakers())
        for (const auto& s : speaker->finalizedSegments()) out.push_back({slot, {s.startTime(), s.endTime()}});
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
    return out;
}

// The result is indexed by the window's slot and holds the stitched slot it maps to. With no
// frames, too few values or a tie, the slots keep their order.
TEST(SortformerPermutationTest, BestPermutationOverTheOverlap) {
    EXPECT_TRUE(bestSpeakerPermutation({}, {}, 3, 0).empty());
    EXPECT_EQ(bestSpeakerPermutation({}, {}, 0, 4), (std::vector<int>{0, 1, 2, 3}));
    // Three frames of four slots: slot 0 is active in the first two and slot 1 in the third.
    const std::vector<float> a{1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(bestSpeakerPermutation(a, std::vector<float>(5), 3, 4), (std::vector<int>{0, 1, 2, 3}));  // too short
    EXPECT_EQ(bestSpeakerPermutation(a, std::vector<float>(12, 0.0f), 3, 4), (std::vector<int>{0, 1, 2, 3}));  // ties
    // The window has slot 1 active where the stitched side has slot 0, and the reverse, so the
    // first two entries trade places. Slots 2 and 3 are silent on both sides and stay put.
    const std::vector<float> swapped{0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(bestSpeakerPermutation(a, swapped, 3, 4), (std::vector<int>{1, 0, 2, 3}));
    const std::vector<float> rotated{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0};  // window 3 → stitched 0, window 2 → 1
    // Only the entries for window slots 3 and 2 are checked, as the other two are silent and match
    // equally well either way.
    EXPECT_EQ(bestSpeakerPermutation(a, rotated, 3, 4)[3], 0);
    EXPECT_EQ(bestSpeakerPermutation(a, rotated, 3, 4)[2], 1);
}

TEST(OfflineSortformerDiarizerTest, WindowCounts) {
    platform::log::ScopedCapture log;
    OfflineStandIn standIn("windows");
    auto d = standIn.diarizer();
    // At overlap 100, 3071 mel frames fit one window while 3072 already take two, though both give
    // 384 output frames. An overlap of 500 exceeds the 384 frames of a window, yet the run must
    // still advance and end after three.
    struct Case {
        int overlap;
        int mel;
        std::string line;
    } cases[] = {
        {100, 1000, "Offline diarization: 1 window(s), 125 frames"},
        {100, 3072, "Offline diarization: 2 window(s), 384 frames"},
        {100, 3071, "Offline diarization: 1 window(s), 384 frames"},
        {0, 3072 + 384 * 8, "Offline diarization: 2 window(s), 768 frames"},
        {500, 3072 + 8, "Offline diarization: 3 window(s), 385 frames"},
    };
    for (const auto& c : cases) {
        auto diarizer = standIn.diarizer(c.overlap);
        // Clearing the capture after construction leaves only the lines logged by processComplete,
        // which must be exactly one.
        log.sink().clear();
        const auto timeline = diarizer->processComplete(testkit::sortformerVoice(0, samplesFor(c.mel)));
        EXPECT_EQ(log.messages("OfflineSortformerDiarizer"), std::vector<std::string>{c.line}) << c.mel;
        // Output frames are mel frames divided by 8 and rounded up: 3080 gives 385 and 3071 gives
        // 384.
        EXPECT_EQ(timeline->numFinalizedFrames(), (c.mel + 7) / 8) << c.mel;
    }
    EXPECT_EQ(d->processComplete(std::vector<float>{})->numFrames(), 0);
}

TEST(OfflineSortformerDiarizerTest, ASwappedWindowIsStitchedBack) {
    OfflineStandIn standIn("swap", true);
    // The first voice lasts past the end of the first window at 30.72 s (3072 mel frames of 160
    // samples), so its turn has to be joined across windows.
    const auto audio = test::sortformerTurns({{0, 40.0}, {1, 20.0}});
    const auto stitched = slotTurns(*standIn.diarizer(100)->processComplete(audio));
    ASSERT_EQ(stitched.size(), 2u);
    EXPECT_EQ(stitched[0].first, 0);
    EXPECT_NEAR(stitched[0].second.first, 0.0, 0.1);
    EXPECT_NEAR(stitched[0].second.second, 40.0, 0.2);
    EXPECT_EQ(stitched[1].first, 1);
    EXPECT_NEAR(stitched[1].second.second, 60.0, 0.2);
    // Without an overlap nothing is matched and the second window's slots stay exchanged.
    const auto unmatched = slotTurns(*standIn.diarizer(0)->processComplete(audio));
    // The first voice breaks at 30.72 s and continues in the other slot, which leaves more pieces
    // than the two real turns.
    EXPECT_GT(unmatched.size(), 2u);
}

TEST(OfflineSortformerDiarizerTest, RatesErrorsAndShortOutputs) {
    OfflineStandIn standIn("rates");
    OfflineSortformerDiarizer bare;
    EXPECT_FALSE(bare.isAvailable());
    const auto notReady = testsupport::catchError<SortformerError>([&] { bare.processComplete(testkit::sortformerVoice(0, 16000)); });
    ASSERT_TRUE(notReady);
    EXPECT_EQ(notReady->errorCase(), SortformerError::Case::notInitialized);
    bare.initialize(standIn.dir / "offline.mlmodelc", platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_TRUE(bare.isAvailable());
    EXPECT_EQ(bare.processComplete(testkit::sortformerVoice(0, 16000))->numFinalizedFrames(), 13);
    EXPECT_EQ(bare.timelineConfig(), DiarizerTimelineConfig::defaultConfig(4, 0.08f));

    const auto audio = test::sortformerTestAudio(48000 * 3);
    // Audio at 48 kHz must give exactly the predictions of audio converted to 16 kHz beforehand.
    const auto a = bare.processComplete(audio, 48000.0)->finalizedPredictions();
    const auto b = bare.processComplete(AudioConverter(16000.0).resample(audio, 48000.0), 16000.0)->finalizedPredictions();
    EXPECT_EQ(a, b);

    // The model returns 10 frames of 4 speakers, 40 values, while 2 s of audio need 26 frames, 104
    // values.
    OfflineStandIn shortOutput("short", false, 10);
    const auto error = testsupport::catchError<SortformerError>(
        [&] { shortOutput.diarizer()->processComplete(testkit::sortformerVoice(0, 16000 * 2)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "Inference failed: speaker_preds holds 40 values, 104 needed");
}

}  // namespace
}  // namespace vocalith
