#pragma once
// The offline diarizer's model set: segmentation, filterbank, embedding and PLDA projection
// models and the PLDA psi vector, all from the diarizer repository of the model hub, brought into
// the model cache and loaded with its recovery policy.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct OfflineDiarizerModels {
    std::shared_ptr<platform::ml::MLModel> segmentationModel;
    std::shared_ptr<platform::ml::MLModel> fbankModel;  // always loaded for the CPU only
    std::shared_ptr<platform::ml::MLModel> embeddingModel;
    std::shared_ptr<platform::ml::MLModel> pldaRhoModel;
    std::vector<double> pldaPsi;
    double compilationDuration = 0;  // seconds: downloads, compilation, loading, PLDA parameters

    // Loads the set from the repository folder under `directory` (the models root when none),
    // downloading what is missing. A failed bundle load keeps the cache when offline, cancelled
    // or after a transient network error, else deletes the repository folder and loads once
    // more. Throws OfflineDiarizationError for a missing bundle or bad PLDA parameters, else the
    // cache's or the model layer's error.
    static OfflineDiarizerModels load(const std::optional<std::filesystem::path>& directory = std::nullopt,
                                      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
                                      const DownloadProgressHandler& progressHandler = {});

    static std::filesystem::path defaultModelsDirectory();

    // The psi vector of the first "plda-parameters.json" found under `directory` (itself, then the
    // repository folder names). Throws OfflineDiarizationError::processingFailed when none is
    // found or it cannot be decoded, or the file's read error.
    static std::vector<double> loadPldaPsi(const std::filesystem::path& directory);

    // Decodes the parameters document: tensors.psi.data_base64, little-endian float32 values.
    // Throws OfflineDiarizationError::processingFailed for a malformed document, and
    // nlohmann::json::parse_error for text that is not JSON.
    static std::vector<double> parsePldaPsi(std::string_view json);
};

}  // namespace vocalith
