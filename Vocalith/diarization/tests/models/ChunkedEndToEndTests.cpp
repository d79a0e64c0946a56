// The whole road of the chunked diarizer: a fake hub serves the pitch stand-ins, the model pair
// is fetched into the cache and loaded, and the manager diarizes three espeak-ng voices taking
// turns. It must find three speakers, every turn within half a second and an error rate of at
// most 10 % (10 ms frames, 0.5 s collar), also when the recording comes in two calls.

#include "DiarizerHub.h"
#include "ThreeVoices.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Vocalith/diarization/DiarizationDER.h"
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

    // Scores the segments against the turns and checks every turn's edges.
    void expectFaithful(const std::vector<TimedSpeakerSegment>& segments, const test::ThreeVoiceMeeting& meeting) {
        std::vector<DERSpeakerSegment> ref, hyp;
        const char* names[] = {"A", "B", "C"};
        for (const auto& t : meeting.turns) ref.push_back({names[t.speaker], t.start, t.end});
        std::set<std::string> speakers;
        for (const auto& s : segments) {
            hyp.push_back({s.speakerId(), s.startTimeSeconds(), s.endTimeSeconds()});
            speakers.insert(s.speakerId());
        }
        EXPECT_EQ(speakers.size(), 3u);
        const auto der = DiarizationDER::compute(ref, hyp, 0.01, 0.5);
        RecordProperty("diarizationErrorRate", std::to_string(der.der));
        EXPECT_LE(der.der, 0.10) << "miss " << der.miss << " s, false alarm " << der.falseAlarm << " s, confusion "
                                 << der.confusion << " s of " << der.totalRefSpeech << " s";
        std::map<std::string, std::string> idOf;  // reference label -> hypothesis id
        for (const auto& [h, r] : der.mapping) idOf[r] = h;
        for (const auto& t : meeting.turns) {
            double start = 1e9, end = -1e9;
            for (const auto& s : hyp)
                if (s.speaker == idOf[names[t.speaker]] && s.end > t.start - 0.5 && s.start < t.end + 0.5) {
                    start = std::min(start, s.start);
                    end = std::max(end, s.end);
                }
            EXPECT_NEAR(start, t.start, 0.5) << "turn of " << names[t.speaker] << " at " << t.start;
            EXPECT_NEAR(end, t.end, 0.5) << "turn of " << names[t.speaker] << " at " << t.start;
        }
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
    expectFaithful(result.segments(), meeting);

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
    expectFaithful(segments, meeting);
}
