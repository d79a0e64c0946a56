#pragma once
// A meeting of three espeak-ng voices of known pitch taking turns with 1 s pauses, joined by sox
// over a faint noise floor, with each turn's audible span: the recording the diarizers' end-to-end
// tests run on, and the check of a diarization of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Vocalith/diarization/DiarizationDER.h"
#include "Vocalith/diarization/DiarizationResult.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"

namespace vocalith::test {

struct Turn {
    int speaker;
    double start, end;  // seconds of the joined recording, from first to last audible sample
};

struct ThreeVoiceMeeting {
    std::filesystem::path wav;  // 16 kHz mono
    std::vector<Turn> turns;
    double seconds = 0;
};

// About 100 Hz, 160 Hz and 310 Hz: one in each of the stand-ins' pitch bands.
inline ThreeVoiceMeeting makeThreeVoiceMeeting(const std::filesystem::path& dir) {
    struct Voice {
        const char* name;
        const char* pitch;  // espeak-ng's 0..99
    };
    const Voice voices[] = {{"en+m7", "40"}, {"en+m1", "99"}, {"en+f4", "99"}};
    const std::vector<std::pair<int, std::string>> script{
        {0, "Good morning everyone, let us look at the quarterly numbers first."},
        {1, "Thanks. Revenue grew by twelve percent compared with last year."},
        {2, "That is better than we expected, but the costs grew as well."},
        {0, "Right, so what do we do about the costs in the next quarter?"},
        {2, "I would start with the travel budget and the office rent."},
        {1, "Agreed, I will prepare a proposal for the board by Friday."},
    };
    const double gap = 1.0;
    ThreeVoiceMeeting meeting;
    std::vector<std::string> pieces;
    double at = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const auto& voice = voices[script[i].first];
        const auto raw = dir / ("turn" + std::to_string(i) + ".espeak.wav");
        const auto piece = dir / ("turn" + std::to_string(i) + ".wav");
        const auto made = testsupport::runProcess(
            {"espeak-ng", "-v", voice.name, "-p", voice.pitch, "-s", "160", "-w", raw.string(), "--", script[i].second});
        EXPECT_EQ(made.exitCode, 0) << made.output;
        testsupport::sox({raw.string(), "-b", "16", "-r", "16000", "-c", "1", piece.string()});
        const auto wav = testsupport::readWav(piece);
        std::size_t first = 0, last = 0;
        for (std::size_t s = 0; s < wav.samples.size(); ++s)
            if (std::abs(wav.samples[s]) > 0.01f) {
                if (!last) first = s;
                last = s;
            }
        meeting.turns.push_back({script[i].first, at + first / 16000.0, at + (last + 1) / 16000.0});
        at += static_cast<double>(wav.samples.size()) / 16000.0;
        pieces.push_back(piece.string());
        const auto silence = dir / ("gap" + std::to_string(i) + ".wav");
        testsupport::makeTone(silence, 0, gap);
        pieces.push_back(silence.string());
        at += gap;
    }
    const auto joined = dir / "joined.wav", noise = dir / "noise.wav";
    meeting.wav = dir / "meeting.wav";
    std::vector<std::string> join = pieces;
    join.push_back(joined.string());
    testsupport::sox(join);
    // A faint noise floor, as any microphone has.
    testsupport::sox({"-n", "-b", "16", "-r", "16000", "-c", "1", noise.string(), "synth", std::to_string(at),
                      "whitenoise", "vol", "0.002"});
    testsupport::sox({"-m", joined.string(), noise.string(), meeting.wav.string()});
    meeting.seconds = at;
    return meeting;
}

// Three speakers found, an error rate of at most 10 % (10 ms frames, 0.5 s collar), and every
// turn's edges within half a second of its speaker's segments.
inline void expectFaithfulDiarization(const std::vector<TimedSpeakerSegment>& segments, const ThreeVoiceMeeting& meeting) {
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
    ::testing::Test::RecordProperty("diarizationErrorRate", std::to_string(der.der));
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

}  // namespace vocalith::test
