#pragma once
// A stand-in for the recurrent voice activity detector, run by the model layer's scripted backend:
//
//   "audio_input" [1, 4160], "hidden_state" [1, 128], "cell_state" [1, 128]
//     -> "vad_output" [1, 1], "new_hidden_state" [1, 128], "new_cell_state" [1, 128]
//
// energy: the probability is the RMS of the 4096 new samples, capped at 1, so a chunk of the
//   constant value p answers p. Every hidden-state value grows by 1 per call (the call count), and
//   the cell state's first 64 values repeat the 64 context samples the model was shown.
// zeroCost: the outputs are left as they come (for overhead benchmarks).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vocalith::testkit {

struct VadStandIns {
    enum class Behaviour { energy, zeroCost };

    std::string prefix = "vad-stand-in";
    Behaviour behaviour = Behaviour::energy;
    std::string probabilityOutputName = "vad_output";  // another name tries the lookup by containment

    void registerAll() const;
    // The compiled model under its real file name in `folder`.
    void writeRepository(const std::filesystem::path& folder) const;
};

// Stand-ins for the FSMN detector:
//
//   preprocessor  "waveform" [1, N] -> "features" [1, N / 160, 400]
//   scorer        "feats" [1, B, 400] -> "scores" [1, B, 2]
//
// Frame t's first feature is the waveform sample at 160 t scaled back by 1/32768, and its score is
// that feature: audio whose 160-sample frames hold the values s scores s frame by frame.
struct FsmnVadStandIns {
    std::string prefix = "fsmn-stand-in";
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::int64_t>> waveformLengths = std::make_shared<std::vector<std::int64_t>>();
    std::shared_ptr<std::vector<std::int64_t>> buckets = std::make_shared<std::vector<std::int64_t>>();

    void registerAll() const;
    // Both compiled models under their real file names in `folder`.
    void writeRepository(const std::filesystem::path& folder) const;
};

}  // namespace vocalith::testkit
