// Three espeak-ng voices of known pitch take turns in one recording joined by sox; the whole
// pipeline runs on it through stand-ins (segmentation by frame energy and pitch band, the real
// log-mel front end, an embedding of the pitch read from the log-mel frames, PLDA parameters
// written here) and must find the three speakers, their turns within half a second and a
// diarization error rate of at most 10 %.

#include "ThreeVoices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "Vocalith/diarization/MinimumCostAssignment.h"
#include "Vocalith/diarization/offline/OfflineDiarizerManager.h"
#include "Vocalith/testkit/diarization/OfflineDiarizerStandIns.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 0.01;

// Per 10 ms frame: the speaker talking, or -1.
std::vector<int> frameLabels(const std::vector<std::pair<int, std::pair<double, double>>>& spans, double seconds) {
    std::vector<int> labels(static_cast<std::size_t>(std::ceil(seconds / kFrame)), -1);
    for (const auto& [speaker, span] : spans)
        for (auto f = static_cast<std::size_t>(std::max(0.0, span.first / kFrame));
             f < labels.size() && (static_cast<double>(f) + 0.5) * kFrame < span.second; ++f)
            if ((static_cast<double>(f) + 0.5) * kFrame >= span.first) labels[f] = speaker;
    return labels;
}

}  // namespace

TEST(OfflineDiarizationEndToEnd, ThreeVoicesTakingTurns) {
    testsupport::TempDir dir("end-to-end");
    const auto recording = test::makeThreeVoiceMeeting(dir.path());
    const auto& turns = recording.turns;
    const auto& meeting = recording.wav;
    const double at = recording.seconds;

    testkit::OfflineDiarizerStandIns standIns;
    standIns.prefix = "end-to-end";
    // The PLDA parameters: speaker factors ten times as spread as one speaker's own variation.
    standIns.psi = std::vector<double>(128, 10.0);
    standIns.registerAll();
    OfflineDiarizerManager manager({});
    manager.initialize(standIns.load(dir / "models"));
    testing::internal::CaptureStderr();
    const auto result = manager.process(meeting);
    testing::internal::GetCapturedStderr();

    std::set<std::string> speakers;
    std::map<std::string, int> index;
    std::vector<std::pair<int, std::pair<double, double>>> hypothesis, reference;
    for (const auto& s : result.segments()) {
        speakers.insert(s.speakerId());
        const int k = index.emplace(s.speakerId(), static_cast<int>(index.size())).first->second;
        hypothesis.push_back({k, {s.startTimeSeconds(), s.endTimeSeconds()}});
    }
    for (const auto& t : turns) reference.push_back({t.speaker, {t.start, t.end}});
    EXPECT_EQ(speakers.size(), 3u);
    ASSERT_LE(index.size(), 3u);

    // Each hypothesis speaker pairs with the reference speaker it overlaps most (the package's
    // minimum-cost assignment on the overlaps), then every frame is scored.
    const auto ref = frameLabels(reference, at), hyp = frameLabels(hypothesis, at);
    std::vector<std::vector<double>> overlap(index.size(), std::vector<double>(3, 0.0));
    for (std::size_t f = 0; f < ref.size(); ++f)
        if (ref[f] >= 0 && hyp[f] >= 0) overlap[hyp[f]][ref[f]] += 1;
    const auto pairing = hungarianAssignment(overlap);
    double speech = 0, missed = 0, falseAlarm = 0, confused = 0;
    for (std::size_t f = 0; f < ref.size(); ++f) {
        speech += ref[f] >= 0;
        if (ref[f] >= 0 && hyp[f] < 0) ++missed;
        if (ref[f] < 0 && hyp[f] >= 0) ++falseAlarm;
        if (ref[f] >= 0 && hyp[f] >= 0 && pairing[hyp[f]] != ref[f]) ++confused;
    }
    const double der = (missed + falseAlarm + confused) / speech;
    RecordProperty("diarizationErrorRate", std::to_string(der));
    EXPECT_LE(der, 0.10) << "missed " << missed << ", false alarm " << falseAlarm << ", confused " << confused
                         << " of " << speech << " speech frames";

    // Every turn begins and ends within half a second of where its speaker's segments do.
    std::map<int, int> hypOf;
    for (std::size_t h = 0; h < pairing.size(); ++h)
        if (pairing[h] >= 0) hypOf[pairing[h]] = static_cast<int>(h);
    for (const auto& t : turns) {
        double start = 1e9, end = -1e9;
        for (const auto& [k, span] : hypothesis)
            if (hypOf.count(t.speaker) && k == hypOf[t.speaker] && span.second > t.start - 0.5 && span.first < t.end + 0.5) {
                start = std::min(start, span.first);
                end = std::max(end, span.second);
            }
        EXPECT_NEAR(start, t.start, 0.5) << "turn of speaker " << t.speaker << " at " << t.start;
        EXPECT_NEAR(end, t.end, 0.5) << "turn of speaker " << t.speaker << " at " << t.start;
    }
}
