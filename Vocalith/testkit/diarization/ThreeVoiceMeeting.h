#pragma once
// A meeting of three espeak-ng voices of known pitch (about 100, 160 and 310 Hz: one in each of
// the stand-ins' pitch bands) taking turns with 1 s pauses, joined by sox over a faint noise
// floor, with each turn's audible span: the recording the diarizers' end-to-end tests and the
// comparison benchmark run on.

#include <filesystem>
#include <vector>

namespace vocalith::testkit {

struct Turn {
    int speaker;        // 0, 1 or 2
    double start, end;  // seconds of the joined recording, from first to last audible sample
};

struct ThreeVoiceMeeting {
    std::filesystem::path wav;  // 16 kHz mono
    std::vector<Turn> turns;
    double seconds = 0;
};

// Writes the pieces and the meeting into `dir`; throws std::runtime_error when espeak-ng fails.
ThreeVoiceMeeting makeThreeVoiceMeeting(const std::filesystem::path& dir);

}  // namespace vocalith::testkit
