#pragma once
// Stand-ins for the chunked diarizer's model pair, run by the model layer's scripted backend with
// the real feature names and shapes:
//
//   pyannote_segmentation  "audio" [1, 1, 160000]                      -> "segments" [1, 589, 7]
//   wespeaker_v2           "waveform" [3, 160000], "mask" [3, 589]     -> "embedding" [3, 256]
//
// Behaviours:
// - pitch: segmentation by frame energy and pitch band (the offline stand-in's); the embedding
//   is a smoothed histogram of the log pitch of row 0's masked frames, so voices separate by pitch.
// - echo: outputs encode their inputs. A frame's powerset class is the last decimal digit of
//   round(100 × the sample at its centre), and the digits before it name a voice (0 to 63).
//   Embedding row 0: [0] the mask row's sum, [1] and [2] its first and last nonzero positions
//   (-1 when none), [3..8] waveform row 0 at 0, 1, 47999, 48000, 100000 and 159999, [9] and
//   [10] the first samples of rows 1 and 2, [11] the sum of mask rows 1 and 2, [12] the mask
//   row's length; [64 + voice] adds 1000 for every masked frame (value >= 0.5) of that voice.
// - zeroCost: no look at the audio: slot 0 speaks in the first half of every window, slot 1 in
//   the second; the embedding points one of two ways by where its mask lies.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/diarization/DiarizerTypes.h"

namespace vocalith::testkit {

struct ChunkedDiarizerStandIns {
    enum class Behaviour { pitch, echo, zeroCost };

    std::string prefix = "chunked-diarizer";
    Behaviour behaviour = Behaviour::pitch;
    int frames = 589;                // frames the segmentation gives and the mask input takes
    int declaredFrames = 589;        // the frame dimension the segmentation's description declares
    int embeddingValues = 256;       // "embedding" is [3, 256], or [1, this] when not 256
    std::vector<double> pitchBands{128, 230, 500};
    float energyThreshold = 0.02f;
    // The embedding call with this index (0-based) throws; -1: none does.
    int failEmbeddingAtCall = -1;

    struct Calls {
        std::atomic<int> segmentation{0}, embedding{0};
    };
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();

    void registerAll() const;
    // The repository folder: the two compiled model folders.
    void writeRepository(const std::filesystem::path& folder) const;
    // Writes the folder and loads the two models straight from it (no cache).
    DiarizerModels load(const std::filesystem::path& folder) const;

    // A sample value that the echo segmentation reads as `voice` speaking as powerset `cls`.
    static float echoSample(int voice, int cls) { return static_cast<float>(voice * 10 + cls) / 100.0f; }
};

}  // namespace vocalith::testkit
