/*
 * Names, fetches and loads the model files of the recognizer for a chosen encoder precision.
 * requiredFiles is the one list behind both the fetch in downloadAndLoad and the check in
 * modelsExist, and only its encoder entry depends on the precision. downloadAndLoad hands load to
 * the hub as a callback, while download deals with the files alone and loads no model.
 */
#include "Vocalith/recognition/recognizers/sensevoice/SenseVoiceModels.h"

#include <set>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/registry/ModelNamesRecognition.h"

namespace fs = std::filesystem;

namespace vocalith {

using platform::ml::MLComputeUnits;
namespace SenseVoiceNames = ModelNames::SenseVoice;

namespace {

const AppLogger& senseVoiceModelsLog() {
    static const AppLogger log("SenseVoiceModels");
    return log;
}

// Gives the bare name without extension, as loadModel takes it. fp16 leaves the switch for the
// plain encoder name, so every path returns a name.
std::string encoderName(SenseVoiceEncoderPrecision precision) {
    switch (precision) {
        case SenseVoiceEncoderPrecision::int8: return std::string(SenseVoiceNames::encoderInt8);
        case SenseVoiceEncoderPrecision::fp32: return std::string(SenseVoiceNames::encoderFp32);
        case SenseVoiceEncoderPrecision::fp16: break;
    }
    return std::string(SenseVoiceNames::encoder);
}

}  // namespace

// 128 frames give 128 and 129 give 256. Above 1800 the bucket is smaller than the frames, so a
// caller must cap them first, as transcribeDetailed does.
std::int64_t SenseVoiceConfig::pickBucket(std::int64_t frames) { return firstBucketAtLeast(buckets, frames); }

std::vector<std::string> SenseVoiceModels::requiredFiles(SenseVoiceEncoderPrecision precision) {
    return {std::string(SenseVoiceNames::preprocessorFile), encoderName(precision) + ".mlmodelc", std::string(SenseVoiceNames::vocabularyFile)};
}

SenseVoiceModels SenseVoiceModels::downloadAndLoad(SenseVoiceEncoderPrecision precision,
                                                   const DownloadProgressHandler& progressHandler) {
    const auto root = modelDirectory();
    const auto files = requiredFiles(precision);
    // The callback captures the locals by reference, so it may run only while this call lasts. Its
    // folder has to be the one the hub fills below the same root.
    return ModelHub::loadWithRecovery(Repo::senseVoiceSmall, root, std::set<std::string>(files.begin(), files.end()),
                                      std::string(precision.rawValue()), DownloadConfig{}, progressHandler, [&] {
                                          return load(root / std::string(Repo(Repo::senseVoiceSmall).folderName()),
                                                      precision);
                                      });
}

fs::path SenseVoiceModels::download(SenseVoiceEncoderPrecision precision, bool force,
                                    const DownloadProgressHandler& progressHandler) {
    // Completeness is judged for this precision: a folder that holds only the int8 encoder does
    // not pass for fp32.
    return DownloadUtils::downloadModelSet(
        Repo::senseVoiceSmall, modelDirectory(), std::string(precision.rawValue()), force,
        [precision](const fs::path& folder) { return modelsExist(folder, precision); }, progressHandler, senseVoiceModelsLog(),
        "SenseVoice", "");
}

bool SenseVoiceModels::modelsExist(const fs::path& at, SenseVoiceEncoderPrecision precision) {
    return recognizerFilesPresent(at, requiredFiles(precision));
}

std::shared_ptr<platform::ml::MLModel> SenseVoiceModels::loadModel(const std::string& name, const fs::path& in,
                                                                   const platform::ml::MLModelConfiguration& configuration) {
    senseVoiceModelsLog().debug("Loading " + name + " (compute units: " +
                   std::string(platform::ml::computeUnitsName(configuration.computeUnits)) + ")");
    // A null result becomes an error that names the model, so load never returns a set with a null
    // model.
    if (auto model = loadRecognizerModel(name, in, configuration)) return model;
    throw ASRError::processingFailed("SenseVoice model not found: " + name);
}

SenseVoiceModels SenseVoiceModels::load(const fs::path& from, SenseVoiceEncoderPrecision precision) {
    // The preprocessor stays on the CPU for every precision. Only the fp32 encoder may use all
    // units, the GPU among them; int8 and fp16 are held to the CPU and the neural engine.
    const auto cpu = computeUnitsConfiguration(MLComputeUnits::cpuOnly);
    const auto encoderUnits = computeUnitsConfiguration(precision == SenseVoiceEncoderPrecision::fp32
                                                            ? MLComputeUnits::all
                                                            : MLComputeUnits::cpuAndNeuralEngine);
    SenseVoiceModels models;
    models.preprocessor = loadModel(std::string(SenseVoiceNames::preprocessor), from, cpu);
    models.encoder = loadModel(encoderName(precision), from, encoderUnits);
    models.vocabulary = loadTokenVocabulary(from);
    senseVoiceModelsLog().info("Loaded SenseVoice (encoder: " + std::string(precision.rawValue()) +
                  ", vocab: " + std::to_string(models.vocabulary.size()) + ")");
    return models;
}

}  // namespace vocalith
