// Three espeak-ng voices of known pitch take turns in one recording joined by sox; the whole
// pipeline runs on it through stand-ins (segmentation by frame energy and pitch band, the real
// log-mel front end, an embedding of the pitch read from the log-mel frames, PLDA parameters
// written here) and must find the three speakers, their turns within half a second and a
// diarization error rate of at most 10 %.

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

struct Voice {
    const char* name;
    const char* pitch;  // espeak-ng's 0..99
};
// About 100 Hz, 160 Hz and 310 Hz: one in each of the stand-in's pitch bands.
const Voice kVoices[] = {{"en+m7", "40"}, {"en+m1", "99"}, {"en+f4", "99"}};

struct Turn {
    int speaker;
    double start, end;  // seconds of the joined recording, from first to last audible sample
};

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
    const std::vector<std::pair<int, std::string>> script{
        {0, "Good morning everyone, let us look at the quarterly numbers first."},
        {1, "Thanks. Revenue grew by twelve percent compared with last year."},
        {2, "That is better than we expected, but the costs grew as well."},
        {0, "Right, so what do we do about the costs in the next quarter?"},
        {2, "I would start with the travel budget and the office rent."},
        {1, "Agreed, I will prepare a proposal for the board by Friday."},
    };
    const double gap = 1.0;
    std::vector<std::string> pieces;
    std::vector<Turn> turns;
    double at = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const auto& voice = kVoices[script[i].first];
        const auto raw = dir / ("turn" + std::to_string(i) + ".espeak.wav");
        const auto piece = dir / ("turn" + std::to_string(i) + ".wav");
        const auto made = testsupport::runProcess(
            {"espeak-ng", "-v", voice.name, "-p", voice.pitch, "-s", "160", "-w", raw.string(), "--", script[i].second});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        testsupport::sox({raw.string(), "-b", "16", "-r", "16000", "-c", "1", piece.string()});
        const auto wav = testsupport::readWav(piece);
        std::size_t first = 0, last = 0;
        for (std::size_t s = 0; s < wav.samples.size(); ++s)
            if (std::abs(wav.samples[s]) > 0.01f) {
                if (!last) first = s;
                last = s;
            }
        turns.push_back({script[i].first, at + first / 16000.0, at + (last + 1) / 16000.0});
        at += static_cast<double>(wav.samples.size()) / 16000.0;
        pieces.push_back(piece.string());
        const auto silence = dir / ("gap" + std::to_string(i) + ".wav");
        testsupport::makeTone(silence, 0, gap);
        pieces.push_back(silence.string());
        at += gap;
    }
    const auto joined = dir / "joined.wav", noise = dir / "noise.wav", meeting = dir / "meeting.wav";
    std::vector<std::string> join = pieces;
    join.push_back(joined.string());
    testsupport::sox(join);
    // A faint noise floor, as any microphone has.
    testsupport::sox({"-n", "-b", "16", "-r", "16000", "-c", "1", noise.string(), "synth", std::to_string(at),
                      "whitenoise", "vol", "0.002"});
    testsupport::sox({"-m", joined.string(), noise.string(), meeting.string()});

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
