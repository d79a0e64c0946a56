#pragma once
// Test audio, stand-in model sets loaded straight from a folder, chunks whose mel frames carry
// numbers the "index" stand-in turns into probabilities, and the check of the three-voice turns.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../lseend/LSEENDFixtures.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Config.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Error.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Models.h"
#include "Vocalith/testkit/diarization/Nemotron3StandIns.h"
#include "Vocalith/testkit/diarization/ThreeVoiceMeeting.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::test {

inline constexpr int K = Nemotron3Config::numSpeakers;
inline constexpr int D = Nemotron3Config::preEncoderDims;
inline constexpr int U = Nemotron3Config::upsampleFactor;

// The test audio of the other streaming diarizer's tests.
inline std::vector<float> nemotron3Audio(std::size_t n, unsigned seed = 7) { return testAudio(n, seed); }

// The description of the Nemotron3Error that `f` throws, or "no error".
inline std::string nemotron3ErrorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const Nemotron3Error& e) {
        return e.description();
    }
    return "no error";
}

// A chunk of `config`'s size whose mel frame m has `value(m)` in every one of bands 0..7.
template <class Value>
std::vector<float> numberedChunk(const Nemotron3Config& config, Value value) {
    std::vector<float> f(static_cast<std::size_t>(config.chunkMelFrames()) * Nemotron3Config::melFeatures, 0.0f);
    for (int m = 0; m < config.chunkMelFrames(); ++m)
        for (int k = 0; k < Nemotron3Config::numSpeakers; ++k)
            f[static_cast<std::size_t>(m) * Nemotron3Config::melFeatures + static_cast<std::size_t>(k)] = value(m, k);
    return f;
}

// Every turn of the meeting is found by its speaker's slot: some turn of that slot starts, and
// some ends, within half a second of the truth.
inline void expectTurnsFound(const std::vector<Nemotron3Segment>& found, const std::vector<testkit::Turn>& truth) {
    for (const auto& turn : truth) {
        bool start = false, end = false;
        for (const auto& t : found) {
            if (t.speakerIndex != turn.speaker) continue;
            start = start || std::abs(t.startSeconds - turn.start) <= 0.5;
            end = end || std::abs(t.endSeconds - turn.end) <= 0.5;
        }
        EXPECT_TRUE(start && end) << "speaker " << turn.speaker << " " << turn.start << "-" << turn.end;
    }
}

struct Nemotron3StandInSet {
    explicit Nemotron3StandInSet(const Nemotron3Config& config, const std::string& prefix = "nemotron3-test",
                                 int failAtCall = -1) {
        standIns.prefix = prefix + "-" + std::to_string(counter()++);
        standIns.failAtCall = failAtCall;
        this->config = config;
    }
    Nemotron3Models load() {
        standIns.registerAll();
        standIns.writeFolder(dir.path(), config);
        return Nemotron3Models::load(config, dir.path(), platform::ml::MLComputeUnits::cpuOnly);
    }
    static int& counter() {
        static int n = 0;
        return n;
    }

    testsupport::TempDir dir{"nemotron3"};
    testkit::Nemotron3StandIns standIns;
    Nemotron3Config config = Nemotron3Config::low;
};

}  // namespace vocalith::test
