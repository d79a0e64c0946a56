#pragma once
// The LS-EEND model's geometry, stored as JSON text under "config" in the model's creator-defined
// metadata; every buffer size, tensor shape and streaming constant derives from it.
//
// Keys may be snake case ("chunk_size") or the field names ("chunkSize"); all sixteen are
// required. Decoding failures (not JSON, a missing key, a wrong type) throw platform::Error in the
// Cocoa domain (4864 corrupt, 4865 missing). A decoded record that no model can have is refused by
// validate() with LSEENDError::initializationFailed naming the field, before anything is
// allocated. Bounds:
//   chunkSize 1…1000, maxSpeakers 1…64, maxNspks 1…64, sampleRate 1…192000, hopLength 1…16000,
//   winLength 1…16384, nMels 1…512, contextSize 0…1000, subsampling 1…100 and at most
//   contextSize + 1, convDelay 0…1000, nUnits 1…4096, nHeads 1…nUnits, encNLayers and decNLayers
//   1…64, convKernelSize 1…1024, frameDurationSeconds finite and in (0, 60];
//   every state tensor and the mel input at most 2^24 values, one step at most 2^24 samples.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vocalith {

struct LSEENDMetadata {
    int chunkSize = 0;
    float frameDurationSeconds = 0;
    int maxSpeakers = 0;
    int sampleRate = 0;
    int maxNspks = 0;
    int hopLength = 0;
    int winLength = 0;
    int nMels = 0;
    int contextSize = 0;
    int subsampling = 0;
    int convDelay = 0;
    int nUnits = 0;
    int nHeads = 0;
    int encNLayers = 0;
    int decNLayers = 0;
    int convKernelSize = 0;

    // Mel frames of one model input.
    int melFrames() const { return (chunkSize - 1) * subsampling + 2 * contextSize + 1; }
    // The smallest power of two at least winLength.
    int nFFT() const;
    int headDim() const { return nHeads > 0 ? nUnits / nHeads : 0; }

    // Throws LSEENDError::initializationFailed for a geometry outside the bounds above.
    void validate() const;

    static LSEENDMetadata decode(std::string_view json);
    nlohmann::json toJson() const;  // the field names as keys

    bool operator==(const LSEENDMetadata&) const = default;
};

}  // namespace vocalith
