/*
 * Builds everything a unified recognizer runs on from one model folder. loadSet() settles the
 * encoder's compute units, loads the three models and the vocabulary, and wires the greedy decoder
 * and mel front end to them. The result is held in locals until the return, so an exception at any
 * step releases what was already loaded and the caller receives nothing.
 */
#include "Vocalith/recognition/streaming/unified/UnifiedModelLoading.h"

#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/registry/ModelNames.h"
#include "platform/core/Error.h"

namespace vocalith::unified {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;

MLModelConfiguration defaultEncoderConfiguration() {
    MLModelConfiguration configuration;
    configuration.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
    configuration.allowLowPrecisionAccumulationOnGPU = true;
    return configuration;
}

// Only int8 together with all units is rewritten, and then into a fresh configuration, so the
// caller's other settings are dropped in that case. An fp16 encoder, or int8 with explicitly
// chosen units, keeps the configuration as given.
MLModelConfiguration encoderConfiguration(const MLModelConfiguration& configuration, UnifiedEncoderPrecision precision) {
    if (precision == UnifiedEncoderPrecision::int8 && configuration.computeUnits == MLComputeUnits::all) {
        MLModelConfiguration neural;
        neural.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
        return neural;
    }
    return configuration;
}

LoadedSet loadSet(const fs::path& folder, const std::string& encoderFile, const MLModelConfiguration& configuration,
                  UnifiedEncoderPrecision precision, const UnifiedConfig& config, std::int64_t melWindowSamples,
                  const AppLogger& logger) {
    // The caller's configuration reaches the encoder alone; the decoder and joint decision get
    // this one whatever was asked for.
    MLModelConfiguration cpu;
    cpu.computeUnits = MLComputeUnits::cpuOnly;
    const auto encoderUnits = encoderConfiguration(configuration, precision);
    logger.info("Compute units: encoder " + std::string(platform::ml::computeUnitsName(encoderUnits.computeUnits)) +
                ", decoder and joint decision " + std::string(platform::ml::computeUnitsName(cpu.computeUnits)));

    auto models = std::make_shared<ModelSet>();
    try {
        models->encoder = loadMLModel(folder / encoderFile, encoderUnits);
    } catch (const std::exception& error) {
        // The advice is specific to int8, so an fp16 failure is passed on without a log line here.
        if (precision == UnifiedEncoderPrecision::int8)
            logger.error(
                "int8 unified encoder failed to load. On some A-series chips (A16 verified) it cannot build an "
                "execution plan on any compute unit even from an intact download \u2014 retry with encoderPrecision: "
                ".fp16. Underlying error: " +
                std::string(error.what()));
        // A bare throw keeps the original exception type for the caller.
        throw;
    }
    models->decoder = loadMLModel(folder / std::string(ModelNames::ParakeetUnified::decoderFile), cpu);
    models->jointDecision = loadMLModel(folder / std::string(ModelNames::ParakeetUnified::jointDecisionFile), cpu);
    models->tokenizer = std::make_shared<const Tokenizer>(folder / std::string(ModelNames::ParakeetUnified::vocab));
    // The greedy decoder is given the same decoder and joint models the set holds, so both must be
    // loaded before it is made. It is returned beside the set because the set becomes const, while
    // decoding changes state.
    auto rnntDecoder = std::make_unique<UnifiedRnntDecoder>(models->decoder, models->jointDecision, config);
    models->melExtractor = std::make_shared<const UnifiedMelExtractor>(UnifiedMelExtractor::make(config, melWindowSamples));
    return {std::move(models), std::move(rnntDecoder)};
}

}  // namespace vocalith::unified
