/*
 * Names, fetches and loads the files of one precision. `requiredFiles` is the single list behind
 * both the download and the presence check, and `downloadAndLoad` hands `load` to the hub as a
 * callback, so that fetching and recovery stay there. `load` fills a local set and returns it only
 * when every part has loaded; a failure throws instead of giving a partial set.
 */
#include "Vocalith/recognition/recognizers/paraformer/ParaformerModels.h"

#include <set>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/registry/ModelNamesRecognition.h"

namespace fs = std::filesystem;

namespace vocalith {

using platform::ml::MLComputeUnits;
namespace ParaformerNames = ModelNames::ParaformerZh;

namespace {

const AppLogger& paraformerModelsLog() {
    static const AppLogger log("ParaformerModels");
    return log;
}

// Gives the bare name without an extension: `requiredFiles` adds ".mlmodelc", while `loadModel`
// takes the name as it is.
std::string encoderName(ParaformerPrecision precision) {
    return std::string(precision == ParaformerPrecision::int8 ? ParaformerNames::encoderInt8 : ParaformerNames::encoder);
}

std::string decoderName(ParaformerPrecision precision) {
    return std::string(precision == ParaformerPrecision::int8 ? ParaformerNames::decoderInt8 : ParaformerNames::decoder);
}

}  // namespace

// Only the encoder and decoder differ by precision; the other three files are shared. A file that
// `load` comes to need has to be listed here too, or it is neither requested nor checked for.
std::vector<std::string> ParaformerModels::requiredFiles(ParaformerPrecision precision) {
    return {std::string(ParaformerNames::preprocessorFile), encoderName(precision) + ".mlmodelc", std::string(ParaformerNames::cifAlphasFile),
            decoderName(precision) + ".mlmodelc", std::string(ParaformerNames::vocabularyFile)};
}

ParaformerModels ParaformerModels::downloadAndLoad(ParaformerPrecision precision,
                                                   const DownloadProgressHandler& progressHandler) {
    const auto root = modelDirectory();
    const auto files = requiredFiles(precision);
    // The callback captures locals by reference, so it is valid only during this call. It loads
    // from the repository's own folder below `root`, not from `root` itself.
    return ModelHub::loadWithRecovery(Repo::paraformerLargeZh, root, std::set<std::string>(files.begin(), files.end()),
                                      std::nullopt, DownloadConfig{}, progressHandler, [&] {
                                          return load(root / std::string(Repo(Repo::paraformerLargeZh).folderName()),
                                                      precision);
                                      });
}

fs::path ParaformerModels::download(ParaformerPrecision precision, bool force,
                                    const DownloadProgressHandler& progressHandler) {
    // Fetches without loading. The callback judges a folder by the chosen precision, so a set of
    // the other precision needn't count as complete.
    return DownloadUtils::downloadModelSet(
        Repo::paraformerLargeZh, modelDirectory(), std::nullopt, force,
        [precision](const fs::path& folder) { return modelsExist(folder, precision); }, progressHandler, paraformerModelsLog(),
        "Paraformer", "");
}

bool ParaformerModels::modelsExist(const fs::path& at, ParaformerPrecision precision) {
    return recognizerFilesPresent(at, requiredFiles(precision));
}

// Turns a null result into an exception, so the model pointers in a set returned by `load` are
// non-null.
std::shared_ptr<platform::ml::MLModel> ParaformerModels::loadModel(const std::string& name, const fs::path& in,
                                                                   const platform::ml::MLModelConfiguration& configuration) {
    paraformerModelsLog().debug("Loading " + name + " (compute units: " + std::string(platform::ml::computeUnitsName(configuration.computeUnits)) + ")");
    if (auto model = loadRecognizerModel(name, in, configuration)) return model;
    throw ASRError::processingFailed("Paraformer model not found: " + name);
}

ParaformerModels ParaformerModels::load(const fs::path& from, ParaformerPrecision precision) {
    // The preprocessor is kept on the CPU; the other three models may also use the Neural Engine.
    const auto cpu = computeUnitsConfiguration(MLComputeUnits::cpuOnly);
    const auto neural = computeUnitsConfiguration(MLComputeUnits::cpuAndNeuralEngine);
    ParaformerModels models;
    models.preprocessor = loadModel(std::string(ParaformerNames::preprocessor), from, cpu);
    models.encoder = loadModel(encoderName(precision), from, neural);
    models.cifAlphas = loadModel(std::string(ParaformerNames::cifAlphas), from, neural);
    models.decoder = loadModel(decoderName(precision), from, neural);
    // The vocabulary comes from the same folder as the models, so ids and pieces belong to one
    // set.
    models.vocabulary = loadTokenVocabulary(from);
    paraformerModelsLog().info("Loaded Paraformer (encoder/decoder: " + std::string(precision.rawValue()) +
                  ", vocab: " + std::to_string(models.vocabulary.size()) + ")");
    return models;
}

}  // namespace vocalith
