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
// A call can be made to fail (before it writes anything) by its index, or to cost a fixed time
// (a busy wait before its outputs) for benchmarks.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "Vocalith/diarization/lseend/LSEENDMetadata.h"

namespace vocalith::testkit {

struct LSEENDStandIns {
    std::string prefix = "ls-eend";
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
