#pragma once
// Stand-ins for the offline diarizer's four models, run by the model layer's scripted backend
// with the feature names and shapes the diarizer binds:
//
//   Segmentation  "audio" [B, 1, W]                          -> "segments" [B, frames, 7]
//   FBank         "audio" [1, 1, W]                          -> "fbank_features" [1, 1, bins, T]
//   Embedding     "fbank_features" [1, 1, bins, T], "weights" [1, weightFrames] -> "embedding" [1, 256]
//   PldaRho       "embeddings" [n, 256]                      -> "rho" [n, 128]
//
// Two behaviours:
// - pitch: segmentation by frame energy and pitch band (time-domain autocorrelation): a frame
//   whose pitch lies in band i activates local slot i; the filterbank is the real log-mel front
//   end (AudioMelSpectrogram, 64 ms windows every 10 ms, so harmonics of low voices are
//   resolved); the embedding is a smoothed histogram of the log pitch of the masked frames, read
//   from the log-mel frames by a harmonic comb, so voices separate by pitch; PLDA pools pairs of
//   histogram bins.
// - zeroCost: outputs are made without looking at the audio (for pipeline-overhead benchmarks):
//   slot 0 speaks in the first half of every window, slot 1 in the second; the filterbank gives
//   one bin of zeros; the embedding points to one of two directions by where its mask lies.
// - zeroCostSpeakers: as cheap, with embeddings spread as a meeting's are: the audio carries a
//   speaker number in its sample values (speakerSample), the filterbank passes one sample per
//   frame on, and the embedding is the direction of the speaker most masked frames carry (one of
//   kSpreadSpeakers fixed random directions) plus Gaussian noise seeded from those frames.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/diarization/offline/OfflineDiarizerModels.h"

namespace vocalith::testkit {

struct StandInFrameVoice {
    double pitch = 0;  // Hz; 0 when quiet or unvoiced
    double rms = 0;
};
// Pitch of 640 samples of 16 kHz audio around `centre`, by normalised autocorrelation at 8 kHz.
StandInFrameVoice standInFrameVoice(const float* audio, int length, int centre, float energyThreshold);

struct OfflineDiarizerStandIns {
    enum class Behaviour { pitch, zeroCost, zeroCostSpeakers };
    static constexpr int kSpreadSpeakers = 32;
    static constexpr double kSpreadNoise = 0.03;  // per coordinate, beside a unit direction: cosine ~0.8
    // A sample of zeroCostSpeakers audio for `speaker` (0..kSpreadSpeakers-1); `jitter` in [0, 1)
    // makes windows of one speaker differ without changing who speaks. Survives 16-bit PCM.
    static float speakerSample(int speaker, double jitter) {
        return static_cast<float>(0.05 + 0.01 * speaker + 0.003 * jitter);
    }

    std::string prefix = "offline-diarizer";
    Behaviour behaviour = Behaviour::pitch;
    int windowSamples = 160000;     // the configuration's window (10 s at 16 kHz)
    int segmentationFrames = 589;
    int weightFrames = 589;
    // Upper pitch bound (Hz) of each local slot's band, ascending; pitches above the last are
    // ignored. At most three.
    std::vector<double> pitchBands{128, 230, 500};
    float energyThreshold = 0.02f;  // RMS below which a frame is silence
    double holdSeconds = 0.4;       // gaps this short between frames of one slot are filled
    std::vector<double> psi = std::vector<double>(128, 1.0);
    // The embedding call with this index (0-based, warm-ups included) throws; -1: none does.
    int failEmbeddingAtCall = -1;

    // Model calls so far, shared by copies of these stand-ins.
    struct Calls {
        std::atomic<int> segmentation{0}, fbank{0}, embedding{0}, plda{0};
    };
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();

    // Registers the four scripts under `prefix` + "-segmentation", "-fbank", "-embedding", "-plda".
    void registerAll() const;
    // Writes the repository folder: the four compiled model folders and "plda-parameters.json".
    void writeRepository(const std::filesystem::path& folder) const;
    // Writes the repository folder and loads it straight through the model layer (no cache).
    OfflineDiarizerModels load(const std::filesystem::path& folder) const;
    // The parameters document for `psi`.
    static std::string pldaParametersJson(const std::vector<double>& psi);
};

}  // namespace vocalith::testkit
