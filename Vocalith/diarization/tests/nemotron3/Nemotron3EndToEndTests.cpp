// The three espeak-ng voices of the diarizers' end-to-end tests through the Nemotron 3 diarizer on
// the "voice" stand-in: every turn is found by its speaker's slot within half a second.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Nemotron3Fixtures.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Diarizer.h"
#include "Vocalith/testkit/diarization/ThreeVoiceMeeting.h"
#include "platform/testsupport/Media.h"

namespace vocalith {
namespace {

TEST(Nemotron3EndToEnd, ThreeVoicesTurnsWithinHalfASecond) {
    testsupport::TempDir dir("nemotron3-voices");
    const auto meeting = testkit::makeThreeVoiceMeeting(dir.path());
    const auto audio = testsupport::readWav(meeting.wav).samples;
    for (const auto& config : {Nemotron3Config::low, *Nemotron3Config::preset("fast32-split")}) {
        SCOPED_TRACE(config.modelFileName);
        test::Nemotron3StandInSet set(config, "nemotron3-voices");
        set.standIns.behaviour = testkit::Nemotron3StandIns::Behaviour::voice;
        Nemotron3Diarizer diarizer(config, set.load());
        const auto result = diarizer.processComplete(audio);
        const auto turns = Nemotron3Diarizer::segments(result.probabilities, result.frameCount, 8, 0.5f, 0.01f, 0.0f);
        test::expectTurnsFound(turns, meeting.turns);
    }
}

}  // namespace
}  // namespace vocalith
