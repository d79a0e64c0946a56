#pragma once
// A meeting of three espeak-ng voices of known pitch taking turns with 1 s pauses, joined by sox
// over a faint noise floor, with each turn's audible span: the recording the diarizers' end-to-end
// tests run on.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace vocalith::test
