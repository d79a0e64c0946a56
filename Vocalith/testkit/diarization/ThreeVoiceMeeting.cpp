/*
 * Synthesizes a scripted three-speaker conversation and returns the recording together with the
 * time span of each spoken turn. Each sentence is spoken by espeak-ng, converted by sox to 16 kHz
 * mono and scanned for its audible part, while a running clock adds up the lengths of speech
 * pieces and pauses. That clock places the turns in the final file, so the pieces have to be
 * joined in the order in which they were measured. The noise is made last because its length is
 * the clock's final value.
 */
#include "Vocalith/testkit/diarization/ThreeVoiceMeeting.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"

namespace vocalith::testkit {

ThreeVoiceMeeting makeThreeVoiceMeeting(const std::filesystem::path& dir) {
    struct Voice {
        const char* name;
        const char* pitch;  // espeak-ng's 0..99
    };
    // The position in this table is the speaker number that the script and the returned turns use.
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
        if (made.exitCode != 0) throw std::runtime_error("espeak-ng failed: " + made.output);
        testsupport::sox({raw.string(), "-b", "16", "-r", "16000", "-c", "1", piece.string()});
        const auto wav = testsupport::readWav(piece);
        std::size_t first = 0, last = 0;
        for (std::size_t s = 0; s < wav.samples.size(); ++s)
            if (std::abs(wav.samples[s]) > 0.01f) {
                if (!last) first = s;
                last = s;
            }
        // The end is exclusive, hence the + 1: a piece placed at 10 s whose audible samples run
        // from 1600 to 31999 becomes a turn from 10.1 to 12.0 s.
        meeting.turns.push_back({script[i].first, at + first / 16000.0, at + (last + 1) / 16000.0});
        // The clock moves by the whole piece, quiet edges included, because the whole piece goes
        // into the joined file.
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


}  // namespace vocalith::testkit
