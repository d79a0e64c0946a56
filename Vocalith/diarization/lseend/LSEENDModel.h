#pragma once
// The loaded LS-EEND model with its metadata: found in the model cache or downloaded (one bundle
// folder of the variant's repository), and run one step at a time under its own lock.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Vocalith/diarization/lseend/LSEENDInput.h"
#include "Vocalith/diarization/lseend/LSEENDMetadata.h"
#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/registry/ModelNamesRecognition.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

class LSEENDModel {
public:
    // Loads the compiled bundle and reads its "config"; the model layer's load error passes on,
    // a missing "config" or an unsupported geometry is LSEENDError::initializationFailed.
    LSEENDModel(const std::filesystem::path& modelURL, platform::ml::MLComputeUnits computeUnits);

    // The bundle of the variant and step under the models folder (the default one when none),
    // downloaded when missing; download progress goes to the handler.
    static std::shared_ptr<LSEENDModel> loadFromHuggingFace(
        ModelNames::LSEEND::Variant variant = ModelNames::LSEEND::defaultVariant,
        ModelNames::LSEEND::StepSize stepSize = ModelNames::LSEEND::defaultStep,
        const std::optional<std::filesystem::path>& cacheDirectory = std::nullopt,
        platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::cpuOnly,
        const DownloadProgressHandler& progressHandler = {});

    const LSEENDMetadata& metadata() const noexcept { return metadata_; }
    const std::shared_ptr<platform::ml::MLModel>& model() const noexcept { return model_; }

    // One step: the outputs land in the input's buffers; returns the non-warm-up frames,
    // frame-major (maxSpeakers values each).
    std::vector<float> predict(LSEENDInput& input) const;

private:
    LSEENDMetadata metadata_;
    std::shared_ptr<platform::ml::MLModel> model_;
    mutable std::mutex mutex_;
};

}  // namespace vocalith
