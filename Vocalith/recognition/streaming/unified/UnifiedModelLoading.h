#pragma once
// Loading what both unified recognizers run: the encoder of a precision, the decoder and joint
// decision on the CPU, the vocabulary, the greedy decoder and the mel front end. Everything is
// made before anything is handed back, so a caller installs a set only when all of it loaded.

#include <filesystem>
#include <memory>
#include <string>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/recognition/streaming/Tokenizer.h"
#include "Vocalith/recognition/streaming/unified/UnifiedConfig.h"
#include "Vocalith/recognition/streaming/unified/UnifiedMelExtractor.h"
#include "Vocalith/recognition/streaming/unified/UnifiedRnntDecoder.h"
#include "platform/ml/MLModel.h"

namespace vocalith::unified {

// What a recognizer reads while a window is encoded; replaced whole, never changed.
struct ModelSet {
    std::shared_ptr<platform::ml::MLModel> encoder, decoder, jointDecision;
    std::shared_ptr<const Tokenizer> tokenizer;
    std::shared_ptr<const UnifiedMelExtractor> melExtractor;
};

struct LoadedSet {
    std::shared_ptr<const ModelSet> models;
    std::unique_ptr<UnifiedRnntDecoder> rnntDecoder;  // its state is the recognizer's
};

// The encoder's configuration: the int8 encoder avoids the GPU when all units were asked for.
platform::ml::MLModelConfiguration encoderConfiguration(const platform::ml::MLModelConfiguration& configuration,
                                                        UnifiedEncoderPrecision precision);

// Loads `encoderFile` and the shared files from `folder`; the mel front end is fed
// `melWindowSamples` samples. An int8 encoder that fails to load is logged at error level with
// advice; every error passes unchanged.
LoadedSet loadSet(const std::filesystem::path& folder, const std::string& encoderFile,
                  const platform::ml::MLModelConfiguration& configuration, UnifiedEncoderPrecision precision,
                  const UnifiedConfig& config, std::int64_t melWindowSamples, const AppLogger& logger);

// A configuration whose units are cpuAndNeuralEngine with low-precision accumulation allowed.
platform::ml::MLModelConfiguration defaultEncoderConfiguration();

}  // namespace vocalith::unified
