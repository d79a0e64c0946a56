#pragma once
// The inputs of the unified encoder, decoder and joint decision, held ready-made. A new provider
// is made for every prediction. Lookups dispatch on a name's length and first character, which
// tells each provider's own names apart: the decoder and joint are asked once per symbol.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

class UnifiedEncoderFeatureProvider final : public platform::ml::MLFeatureProvider {
public:
    UnifiedEncoderFeatureProvider(std::shared_ptr<platform::ml::MLMultiArray> mel,
                                  std::shared_ptr<platform::ml::MLMultiArray> melLength);
    std::set<std::string> featureNames() const override { return featureNames_; }
    std::optional<platform::ml::MLFeatureValue> featureValue(const std::string& featureName) const override;

private:
    std::set<std::string> featureNames_;
    platform::ml::MLFeatureValue mel_, melLength_;
};

class UnifiedDecoderFeatureProvider final : public platform::ml::MLFeatureProvider {
public:
    UnifiedDecoderFeatureProvider(std::shared_ptr<platform::ml::MLMultiArray> targets,
                                  std::shared_ptr<platform::ml::MLMultiArray> targetLength,
                                  std::shared_ptr<platform::ml::MLMultiArray> hIn,
                                  std::shared_ptr<platform::ml::MLMultiArray> cIn);
    std::set<std::string> featureNames() const override { return featureNames_; }
    std::optional<platform::ml::MLFeatureValue> featureValue(const std::string& featureName) const override;

private:
    std::set<std::string> featureNames_;
    platform::ml::MLFeatureValue hIn_, cIn_, targets_, targetLength_;
};

class UnifiedJointDecisionFeatureProvider final : public platform::ml::MLFeatureProvider {
public:
    UnifiedJointDecisionFeatureProvider(std::shared_ptr<platform::ml::MLMultiArray> encoderStep,
                                        std::shared_ptr<platform::ml::MLMultiArray> decoderStep);
    std::set<std::string> featureNames() const override { return featureNames_; }
    std::optional<platform::ml::MLFeatureValue> featureValue(const std::string& featureName) const override;

private:
    std::set<std::string> featureNames_;
    platform::ml::MLFeatureValue encoderStep_, decoderStep_;
};

}  // namespace vocalith
