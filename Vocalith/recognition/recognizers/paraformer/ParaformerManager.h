#pragma once
// The Paraformer recognizer: one pass of preprocessor, encoder and weight predictor,
// integrate-and-fire to fix the number of tokens, one pass of the non-autoregressive decoder.
// At most 512 feature frames per call; calls into one instance run one at a time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/recognition/recognizers/paraformer/ParaformerConfig.h"
#include "Vocalith/recognition/recognizers/paraformer/ParaformerModels.h"
#include "Vocalith/recognition/recognizers/paraformer/ParaformerTimestamps.h"

namespace vocalith {

class ParaformerManager {
public:
    explicit ParaformerManager(ParaformerModels models) : models_(std::move(models)) {}

    static std::unique_ptr<ParaformerManager> load(ParaformerPrecision precision = ParaformerPrecision::fp16,
                                                   const DownloadProgressHandler& progressHandler = {});

    std::string transcribe(std::span<const float> audio);
    std::string transcribe(const std::filesystem::path& audioURL);
    std::vector<TimestampedSegment> transcribeWithTimestamps(std::span<const float> audio);
    std::vector<TimestampedSegment> transcribeWithTimestamps(const std::filesystem::path& audioURL);

    const ParaformerModels& models() const noexcept { return models_; }

    // The steps, in calling order (public for tests).
    struct Decoded {
        std::shared_ptr<platform::ml::MLMultiArray> logits;  // none when no token fired
        std::int64_t tokenCount = 0;
        std::vector<float> alphas;
    };
    Decoded recognize(std::span<const float> audio);
    std::vector<TimestampedSegment> buildTimestamps(const platform::ml::MLMultiArray& logits, std::int64_t tokenCount,
                                                    std::span<const float> alphas, std::span<const float> audio) const;
    std::string decodeText(const platform::ml::MLMultiArray& logits, std::int64_t tokenCount) const;

private:
    std::mutex mutex_;
    ParaformerModels models_;
};

}  // namespace vocalith
