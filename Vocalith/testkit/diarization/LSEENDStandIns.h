#pragma once
// Stand-ins for the LS-EEND model, run by the model layer's scripted backend with the real eight
// inputs and seven outputs and a small "config" of our own in the creator-defined metadata
// (16 kHz, hop 160, window 400, 16 mel bands, context 12, subsampling 10: 0.1 s output frames;
// chunkSize and convDelay as chosen, 3 speaker slots).
//
// Behaviour "index": every "_new" state is its input + 1, so the step count lives in the state
// (enc_scale[0] before the step) and carried, lost or rolled-back state shows. Output frame c of
// a step carries [absolute frame (step × chunkSize + c), its mask value, the first band of the
// frame's first mel row (features[0, contextSize + c × subsampling, 0])].
// Behaviour "voice" (128 mel bands, 64 units): slot 0, 1 or 2 (0.95, the others 0.02) by the pitch
// band of the frame's fundamental (VoiceCue.h: the espeak-ng voices of the end-to-end tests),
// every slot 0.02 for a quiet frame. The model sees mel frames less their running mean; it undoes
// that with the mean's increments, carried in "enc_conv_cache" (the first frame's spectrum stays
// unknown, so levels are relative to it: quiet is within 7.5 nepers of it; voiced frames are read
// against the mean spectrum of the quiet ones, also carried there). Output frame c of step k
// speaks for frame k × chunkSize + c − convDelay, as the real model's delay has it; the cues of the
// last convDelay frames are carried in "cnn_window" (cue + 1, so zeroed state is quiet).
// Behaviour "zeroCost": fixed predictions, no reading of the inputs and no state written
// (benchmarks).
// A call can be made to fail (before it writes anything) by its index, or to cost a fixed time
// (a busy wait before its outputs) for benchmarks.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "Vocalith/diarization/lseend/LSEENDMetadata.h"

namespace vocalith::testkit {

struct LSEENDStandIns {
    enum class Behaviour { index, voice, zeroCost };

    std::string prefix = "ls-eend";
    Behaviour behaviour = Behaviour::index;
    int chunkSize = 5;
    int convDelay = 2;
    // The call with this index (0-based, counted over every instance sharing `calls`) throws.
    int failAtCall = -1;
    int stepMicroseconds = 0;

    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    LSEENDMetadata metadata() const;
    void registerAll() const;
    // One compiled bundle folder; `config` replaces the metadata's JSON text when given, an
    // empty text leaves "config" out.
    void writeBundle(const std::filesystem::path& folder, const std::string* config = nullptr) const;
    // The hub's repository "Quenmar/ls-eend-coreml" below `hubRoot`: the dih3 bundles of the
    // 100 ms and 200 ms steps.
    void writeRepository(const std::filesystem::path& hubRoot) const;

    static constexpr const char* repoId = "Quenmar/ls-eend-coreml";
    static constexpr const char* bundlePath = "optimized/dih3/100ms/ls_eend_dih3_100ms.mlmodelc";
};

}  // namespace vocalith::testkit
