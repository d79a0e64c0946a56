#pragma once
// The joint model's input for every step of a decoding call: two buffers made once and rewritten
// before each prediction.

#include <memory>

#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

class ReusableJointInputProvider : public platform::ml::MLFeatureProvider {
public:
    ReusableJointInputProvider(std::shared_ptr<platform::ml::MLMultiArray> encoderStep,
                               std::shared_ptr<platform::ml::MLMultiArray> decoderStep)
        : encoderStep(std::move(encoderStep)), decoderStep(std::move(decoderStep)) {}

    std::set<std::string> featureNames() const override { return {"encoder_step", "decoder_step"}; }
    std::optional<platform::ml::MLFeatureValue> featureValue(const std::string& featureName) const override {
        if (featureName == "encoder_step") return platform::ml::MLFeatureValue(encoderStep);
        if (featureName == "decoder_step") return platform::ml::MLFeatureValue(decoderStep);
        return std::nullopt;
    }

    const std::shared_ptr<platform::ml::MLMultiArray> encoderStep;  // float32 [1, H, 1]
    const std::shared_ptr<platform::ml::MLMultiArray> decoderStep;  // float32 [1, 640, 1]
};

}  // namespace vocalith
