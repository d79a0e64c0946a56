/*
 * Finds or downloads a compiled model bundle, loads it together with its geometry, and runs it
 * step by step. loadFromHuggingFace settles the path and passes it to the constructor, which
 * throws on unusable metadata, so predict always works with a validated geometry. The lock
 * serialises steps on one model object but does not cover filling the input, so callers must not
 * change an input while its step runs.
 */
#include "Vocalith/diarization/lseend/LSEENDModel.h"

#include <algorithm>
#include <cstring>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/diarization/lseend/LSEENDError.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"

namespace vocalith {

namespace fs = std::filesystem;

LSEENDModel::LSEENDModel(const fs::path& modelURL, platform::ml::MLComputeUnits computeUnits)
    : model_(platform::ml::MLModel::load(modelURL, MLModelConfigurationUtils::defaultConfiguration(computeUnits))) {
    const auto& creator = model_->modelDescription().creatorDefinedMetadata;
    if (!creator || !creator->contains("config")) {
        throw LSEENDError::initializationFailed("No `config` found in model metadata");
    }
    // Decoding errors pass on as platform::Error, unlike the LSEENDError thrown for a missing
    // config or a refused geometry.
    metadata_ = LSEENDMetadata::decode(creator->at("config"));
    metadata_.validate();
}

std::shared_ptr<LSEENDModel> LSEENDModel::loadFromHuggingFace(ModelNames::LSEEND::Variant variant,
                                                              ModelNames::LSEEND::StepSize stepSize,
                                                              const std::optional<fs::path>& cacheDirectory,
                                                              platform::ml::MLComputeUnits computeUnits,
                                                              const DownloadProgressHandler& progressHandler) {
    const fs::path models = cacheDirectory ? *cacheDirectory : MLModelConfigurationUtils::defaultModelsDirectory();
    fs::create_directories(models);
    const Repo repo = variant.repo();
    const fs::path local = models / std::string(repo.folderName());
    const std::string fileName = variant.fileName(stepSize);
    const auto sub = repo.subPath();
    // The same relative path serves as the download request and as the place below the local
    // folder, so the two must stay equal.
    const std::string relative = sub ? std::string(*sub) + "/" + fileName : fileName;
    const fs::path bundle = local / relative;
    // The bundle counts as present by its compiled marker: the download makes the folder before
    // it knows whether any file will come, and an empty folder must not block every later load.
    const auto present = [&] { return fs::exists(bundle / platform::ml::MLModelManifest::compiledMarkerName); };
    // A bundle already in the cache is loaded without calling the hub.
    if (!present()) {
        AppLogger("LS-EEND Model")
            .info("Models not found in cache at " + bundle.string() + "; downloading " + relative + "\u2026");
        // The hub writes the sub-folder's files under their repository paths below the folder
        // given, so the repository's own cache folder is the destination.
        ModelHub::download(repo, relative, local, DownloadConfig{}, progressHandler);
    }
    // Checked again because a download can return without having delivered the marker file.
    if (!present()) {
        throw LSEENDError::initializationFailed("HF download completed but mlmodelc missing at " + bundle.string() +
                                                ". " + "Expected HF path: " + relative);
    }
    return std::make_shared<LSEENDModel>(bundle, computeUnits);
}

std::vector<float> LSEENDModel::predict(LSEENDInput& input) const {
    std::lock_guard lock(mutex_);
    // The bound outputs overwrite the state tensors here, so the stream has advanced even if the
    // code below returns nothing or throws. Running the same input again would advance it twice.
    model_->prediction(input, input.predictionOptions());
    const int chunk = metadata_.chunkSize;
    const int speakers = metadata_.maxSpeakers;
    // A warm-up count outside the chunk would read outside the buffer.
    const int warm = std::clamp(input.warmupFrames(), 0, chunk);
    const int valid = chunk - warm;
    // A chunk of 10 with 9 warm-up frames yields one row; with 10 it yields an empty vector, which
    // is a normal result.
    if (valid < 1 || speakers < 1) return {};
    const auto& probs = *input.outputProbs();
    const auto& strides = probs.strides();
    // Each row is copied as one block, which needs its speaker values to be adjacent.
    if (strides.back() != 1) {
        std::string list = "[";
        for (std::size_t i = 0; i < strides.size(); ++i) list += (i ? ", " : "") + std::to_string(strides[i]);
        throw LSEENDError::inferenceFailed("Probs innermost stride must be 1. CoreML model produced strides: " + list +
                                           "].");
    }
    // Rows may be padded for alignment: with 10 speakers and a stride of 16, row 9 starts at value
    // 144, not 90. The returned vector has no such gaps.
    const auto rowStride = static_cast<std::size_t>(strides[1]);
    const float* source = probs.data<float>();
    std::vector<float> out(static_cast<std::size_t>(valid) * static_cast<std::size_t>(speakers));
    for (int r = 0; r < valid; ++r) {
        std::memcpy(out.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(speakers),
                    source + static_cast<std::size_t>(warm + r) * rowStride,
                    static_cast<std::size_t>(speakers) * sizeof(float));
    }
    return out;
}

}  // namespace vocalith
