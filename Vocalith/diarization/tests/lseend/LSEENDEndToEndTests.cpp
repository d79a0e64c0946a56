// The three espeak-ng voices of the diarizers' end-to-end tests through the whole road: a fake hub
// serving the "voice" stand-in, the download into the cache, the load, the LS-EEND diarizer and
// its timeline. Each voice is found in its own slot, most of every turn there and its edges
// within half a second.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Vocalith/diarization/lseend/LSEENDDiarizer.h"
#include "Vocalith/download/HubConnection.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"
#include "Vocalith/testkit/diarization/LSEENDStandIns.h"
#include "Vocalith/testkit/diarization/ThreeVoiceMeeting.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
using ModelNames::LSEEND::StepSize;
using ModelNames::LSEEND::Variant;

// The parameter is the model's convolution delay in output frames. The temporary folder is
// declared before the hub because the hub is rooted inside it; members are destroyed in reverse
// order, so the hub also goes before its folder.
class LSEENDVoices : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ModelRegistry::setBaseURL(hub.baseUrl());
        hub.setKeepAlive(false);
        standIns.prefix = "ls-eend-voices-" + std::to_string(GetParam());
        standIns.behaviour = testkit::LSEENDStandIns::Behaviour::voice;
        standIns.convDelay = GetParam();
        standIns.registerAll();
        standIns.writeRepository(hub.root());
    }
    // The base URL is process-wide. Left in place, it would point later tests at a hub that no
    // longer exists.
    void TearDown() override { ModelRegistry::setBaseURL(std::nullopt); }

    testsupport::TempDir dir{"ls-eend-voices"};
    testkit::FakeHub hub{dir / "hub"};
    testkit::LSEENDStandIns standIns;
};

TEST_P(LSEENDVoices, EachVoiceInItsSlotAndEveryTurnWithinHalfASecond) {
    LSEENDDiarizer d;
    d.initialize(Variant::dihard3, StepSize::step100ms, dir / "Models", platform::ml::MLComputeUnits::cpuOnly);
    fs::create_directories(dir / "voices");
    const auto meeting = testkit::makeThreeVoiceMeeting(dir / "voices");
    const auto audio = testsupport::readWav(meeting.wav).samples;
    const auto timeline = d.processComplete(audio, std::nullopt, std::nullopt, true, {});
    ASSERT_TRUE(timeline);
    const auto speakers = timeline->speakers();
    for (const auto& turn : meeting.turns) {
        // The start and end are impossible values on purpose: if no segment turns up in the turn's
        // own slot, both nearness checks below fail.
        double start = 1e9, end = -1e9, elsewhere = 0;
        for (const auto& [slot, speaker] : speakers)
            for (const auto& s : speaker->finalizedSegments()) {
                // Only segments touching the turn widened by half a second count. For a turn from
                // 2.0 to 4.0 the window is 1.5 to 4.5, so a segment ending at 1.5 is skipped and
                // one ending at 1.6 is kept.
                if (s.endTime() <= turn.start - 0.5 || s.startTime() >= turn.end + 0.5) continue;
                if (slot == turn.speaker) {
                    start = std::min<double>(start, s.startTime());
                    end = std::max<double>(end, s.endTime());
                } else {
                    // Overlap is measured against the turn itself, not the wider window. A segment
                    // from 4.1 to 4.3 passes the window of a turn ending at 4.0 but gives 4.0 -
                    // 4.1 = -0.1, which the maximum turns into 0. Two wrong slots active at once
                    // both add to the sum.
                    elsewhere += std::max(0.0, std::min<double>(s.endTime(), turn.end) -
                                                   std::max<double>(s.startTime(), turn.start));
                }
            }
        EXPECT_NEAR(start, turn.start, 0.5) << "speaker " << turn.speaker << " at " << turn.start;
        EXPECT_NEAR(end, turn.end, 0.5) << "speaker " << turn.speaker << " at " << turn.start;
        // The pitch cue misreads some frames of the low voice; its own slot still holds most of it.
        EXPECT_LT(elsewhere, 0.5 * (turn.end - turn.start)) << "speaker " << turn.speaker << " at " << turn.start;
    }

    // Streamed in pieces, the same timeline.
    const auto whole = timeline->finalizedPredictions();
    // Keeps the loaded model and clears the session, so the second run starts from its first frame
    // again. The predictions to compare with are taken before this.
    d.reset();
    // 7919 is slightly less than the 8000 samples of a step, so the cuts drift through the steps
    // instead of falling on their edges.
    for (std::size_t at = 0; at < audio.size(); at += 7919) {
        const auto n = std::min<std::size_t>(7919, audio.size() - at);
        d.addAudio(std::span(audio).subspan(at, n), std::nullopt);
        d.process();
    }
    d.finalizeSession();
    EXPECT_EQ(d.timeline()->finalizedPredictions(), whole);
}

// Steps have five frames: a delay of 2 ends inside the first step, while 7 uses up the whole first
// step and two frames of the second.
INSTANTIATE_TEST_SUITE_P(Delays, LSEENDVoices, ::testing::Values(2, 7));

TEST(LSEENDZeroCost, SlotZeroSpeaksThroughoutWithoutReadingTheInputs) {
    testsupport::TempDir dir("ls-eend-zero");
    testkit::LSEENDStandIns standIns;
    standIns.prefix = "ls-eend-zero-cost";
    standIns.behaviour = testkit::LSEENDStandIns::Behaviour::zeroCost;
    standIns.registerAll();
    standIns.writeBundle(dir.path() / "model.mlmodelc");
    LSEENDDiarizer d(std::make_shared<LSEENDModel>(dir.path() / "model.mlmodelc", platform::ml::MLComputeUnits::cpuOnly),
                     std::nullopt);
    const std::vector<float> silence(16000 * 3, 0.0f);
    const auto timeline = d.processComplete(silence, std::nullopt, std::nullopt, true, {});
    const auto speakers = timeline->speakers();
    ASSERT_EQ(speakers.count(0), 1u);
    const auto segments = speakers.at(0)->finalizedSegments();
    // A single segment shows that neither the step edges nor the final drain break up continuous
    // speech.
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].startTime(), 0.0, 0.01);
    // The end follows from the frame count at 0.1 s each: 30 frames would end at 3.0 s. The small
    // tolerance absorbs floating-point rounding.
    EXPECT_NEAR(segments[0].endTime(), static_cast<double>(d.numFramesProcessed()) * 0.1, 1e-4);
    for (const auto& [slot, speaker] : speakers) {
        if (slot != 0) {
            EXPECT_TRUE(speaker->finalizedSegments().empty()) << slot;
        }
    }
}

}  // namespace
}  // namespace vocalith
