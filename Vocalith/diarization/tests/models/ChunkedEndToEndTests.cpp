// The whole road of the chunked diarizer: a fake hub serves the pitch stand-ins, the model pair
// is fetched into the cache and loaded, and the manager diarizes three espeak-ng voices taking
// turns. It must find three speakers, every turn within half a second and an error rate of at
// most 10 % (10 ms frames, 0.5 s collar), also when the recording comes in two calls.

#include "DiarizerHub.h"
#include "ThreeVoices.h"

#include <gtest/gtest.h>

#include "Vocalith/diarization/chunked/DiarizerManager.h"
#include "Vocalith/testkit/diarization/ChunkedDiarizerStandIns.h"

using namespace vocalith;

namespace {

class ChunkedEndToEnd : public test::DiarizerHubTest {
protected:
    void SetUp() override {
        test::DiarizerHubTest::SetUp();
        pitch.prefix = "chunked-end-to-end";
        pitch.registerAll();
        pitch.writeRepository(hub.root() / test::diarizerRepoId);
    }

    testkit::ChunkedDiarizerStandIns pitch;
};

}  // namespace

TEST_F(ChunkedEndToEnd, ThreeVoicesThroughTheHub) {
    const auto meeting = test::makeThreeVoiceMeeting(dir.path());
    const auto audio = testsupport::readWav(meeting.wav).samples;

    DiarizerManager whole;
    whole.initialize(DiarizerModels::downloadIfNeeded(folder()));
    EXPECT_GT(fileRequests(), 0u);
    const auto result = whole.performCompleteDiarization(audio);
    EXPECT_EQ(whole.speakerManager.speakerCount(), 3u);
    test::expectFaithfulDiarization(result.segments(), meeting);

    // In two calls split in the pause after the third turn: the voices keep their ids.
    hub.clearRequests();
    DiarizerManager pieces;
    pieces.initialize(DiarizerModels::downloadIfNeeded(folder()));
    EXPECT_EQ(fileRequests(), 0u) << "cached";
    const double split = meeting.turns[2].end + 0.5;
    const auto cut = static_cast<std::size_t>(split * 16000);
    auto segments = pieces.performCompleteDiarization(std::span(audio).first(cut)).segments();
    const auto rest = pieces.performCompleteDiarization(std::span(audio).subspan(cut), 16000, split).segments();
    segments.insert(segments.end(), rest.begin(), rest.end());
    EXPECT_EQ(pieces.speakerManager.speakerCount(), 3u);
    test::expectFaithfulDiarization(segments, meeting);
}
