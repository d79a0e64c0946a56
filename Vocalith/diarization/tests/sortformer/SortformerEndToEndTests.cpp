// The three espeak-ng voices of the diarizers' end-to-end tests through the streaming Sortformer
// diarizer on the "voice" stand-in: every turn is found by its speaker's slot within half a second.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SortformerFixtures.h"
#include "Vocalith/testkit/diarization/ThreeVoiceMeeting.h"
#include "platform/testsupport/Media.h"

namespace vocalith {
namespace {

TEST(SortformerEndToEnd, ThreeVoicesTurnsWithinHalfASecond) {
    testsupport::TempDir dir("sortformer-voices");
    const auto meeting = testkit::makeThreeVoiceMeeting(dir.path());
    const auto audio = testsupport::readWav(meeting.wav).samples;
    test::SortformerStandIn standIn("voices");
    auto diarizer = standIn.diarizer();
    const auto timeline = diarizer->processComplete(audio, std::nullopt, std::nullopt, true, nullptr);
    ASSERT_TRUE(timeline);
    const auto speakers = timeline->speakers();
    for (const auto& turn : meeting.turns) {
        bool start = false, end = false;
        if (const auto it = speakers.find(turn.speaker); it != speakers.end())
            for (const auto& s : it->second->finalizedSegments()) {
                start = start || std::abs(s.startTime() - turn.start) <= 0.5;
                end = end || std::abs(s.endTime() - turn.end) <= 0.5;
            }
        EXPECT_TRUE(start && end) << "speaker " << turn.speaker << " " << turn.start << "-" << turn.end;
    }
}

}  // namespace
}  // namespace vocalith
