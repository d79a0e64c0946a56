/*
 * Finds, fetches and loads the model set for a chosen precision. The precision selects the encoder
 * and decoder names, which feed both the file list used to judge whether a folder is complete and
 * the loading itself. `download` yields the folder that `load` reads, so the two must be given the
 * same precision. Preprocessor, projection and vocabulary are shared by all precisions.
 */
#include "Vocalith/recognition/recognizers/canary/CanaryModels.h"

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/recognition/recognizers/RecognizerCommon.h"
#include "Vocalith/registry/ModelNamesRecognition.h"

namespace fs = std::filesystem;

namespace vocalith {

using platform::ml::MLComputeUnits;
namespace CanaryNames = ModelNames::Canary;

namespace {

const AppLogger& canaryModelsLog() {
    static const AppLogger log("CanaryModels");
    return log;
}

std::string canaryEncoderName(CanaryPrecision precision) {
    switch (precision) {
        case CanaryPrecision::int4: return std::string(CanaryNames::encoderInt4);
        case CanaryPrecision::int8: return std::string(CanaryNames::encoderInt8);
        // Half precision leaves the switch and takes the plain name below.
        case CanaryPrecision::fp16: break;
    }
    return std::string(CanaryNames::encoder);
}

std::string canaryDecoderName(CanaryPrecision precision) {
    switch (precision) {
        case CanaryPrecision::int4: return std::string(CanaryNames::decoderInt4);
        case CanaryPrecision::int8: return std::string(CanaryNames::decoderInt8);
        case CanaryPrecision::fp16: break;
    }
    return std::string(CanaryNames::decoder);
}

}  // namespace

// Encoder and decoder names carry no extension, because `load` passes the bare names; the bundle
// extension is added only for this check on disk.
std::vector<std::string> CanaryModels::requiredFiles(CanaryPrecision precision) {
    return {std::string(CanaryNames::preprocessorFile), std::string(CanaryNames::projectionFile),
            canaryEncoderName(precision) + ".mlmodelc", canaryDecoderName(precision) + ".mlmodelc",
            std::string(CanaryNames::vocabularyFile)};
}

CanaryModels CanaryModels::downloadAndLoad(CanaryPrecision precision, const DownloadProgressHandler& progressHandler) {
    return load(download(precision, false, progressHandler), precision);
}

fs::path CanaryModels::download(CanaryPrecision precision, bool force, const DownloadProgressHandler& progressHandler) {
    const std::string raw(precision.rawValue());
    return DownloadUtils::downloadModelSet(
        Repo::canary1bV2, modelDirectory(), raw, force,
        [precision](const fs::path& folder) { return modelsExist(folder, precision); }, progressHandler,
        canaryModelsLog(), "Canary", " (" + raw + ")");
}

bool CanaryModels::modelsExist(const fs::path& at, CanaryPrecision precision) {
    // One missing entry is enough to call the set incomplete.
    for (const auto& name : requiredFiles(precision))
        if (!existsAt(at / name)) return false;
    return true;
}

std::shared_ptr<platform::ml::MLModel> CanaryModels::loadCanaryModel(const std::string& name, const fs::path& in,
                                                                     const platform::ml::MLModelConfiguration& configuration) {
    canaryModelsLog().debug("Loading " + name + " (compute units: " +
                            std::string(platform::ml::computeUnitsName(configuration.computeUnits)) + ")");
    // A null result becomes an error naming the model, so a set returned by `load` holds no null
    // model.
    if (auto model = loadRecognizerModel(name, in, configuration)) return model;
    throw ASRError::processingFailed("Canary model not found: " + name);
}

CanaryModels CanaryModels::load(const fs::path& from, CanaryPrecision precision) {
    const auto cpu = computeUnitsConfiguration(MLComputeUnits::cpuOnly);
    // Only the encoder and decoder change place with the precision: int8 runs them on the CPU
    // alone, int4 and fp16 may also use the Neural Engine. The preprocessor stays on the CPU and
    // the projection keeps the Neural Engine in every case.
    const auto network = computeUnitsConfiguration(precision == CanaryPrecision::int8 ? MLComputeUnits::cpuOnly
                                                                                      : MLComputeUnits::cpuAndNeuralEngine);
    const auto neural = computeUnitsConfiguration(MLComputeUnits::cpuAndNeuralEngine);
    CanaryModels models;
    // A throw from any of these steps abandons the whole set; models already loaded are released
    // by their shared pointers.
    models.preprocessor = loadCanaryModel(std::string(CanaryNames::preprocessor), from, cpu);
    models.encoder = loadCanaryModel(canaryEncoderName(precision), from, network);
    models.decoder = loadCanaryModel(canaryDecoderName(precision), from, network);
    models.projection = loadCanaryModel(std::string(CanaryNames::projection), from, neural);
    models.tokenizer = std::make_shared<const Tokenizer>(from / std::string(CanaryNames::vocabularyFile));
    canaryModelsLog().info("Loaded Canary (encoder/decoder: " + std::string(precision.rawValue()) + ")");
    return models;
}

}  // namespace vocalith
