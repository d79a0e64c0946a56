#pragma once
// Feature providers that hand existing multi-arrays to a model without copying them.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

using FeatureMap = std::map<std::string, platform::ml::MLFeatureValue>;

class ZeroCopyFeatureProvider : public platform::ml::MLFeatureProvider {
public:
    explicit ZeroCopyFeatureProvider(FeatureMap features) : features(std::move(features)) {}

    std::set<std::string> featureNames() const override;
    std::optional<platform::ml::MLFeatureValue> featureValue(const std::string& featureName) const override;

    // A provider whose only feature is `from`'s output `outputName` under the name `to`; null when
    // `from` has no such output.
    static std::shared_ptr<ZeroCopyFeatureProvider> chain(const platform::ml::MLFeatureProvider& from,
                                                          const std::string& outputName, const std::string& to);

    const FeatureMap features;
};

class ZeroCopyDiarizerFeatureProvider : public platform::ml::MLFeatureProvider {
public:
    explicit ZeroCopyDiarizerFeatureProvider(FeatureMap features) : features(std::move(features)) {}

    std::set<std::string> featureNames() const override;
    std::optional<platform::ml::MLFeatureValue> featureValue(const std::string& featureName) const override;

    // `additionalFeatures` plus `from`'s output `outputName` under `to` (replacing an additional
    // feature of that name); null when `from` has no such output.
    static std::shared_ptr<ZeroCopyDiarizerFeatureProvider> chain(const platform::ml::MLFeatureProvider& from,
                                                                  const std::string& outputName, const std::string& to,
                                                                  FeatureMap additionalFeatures = {});

    // One provider per (waveform, mask) pair, as many as the shorter list has, each with the
    // features "waveform" and "mask".
    static std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>> batch(
        const std::vector<std::shared_ptr<platform::ml::MLMultiArray>>& waveforms,
        const std::vector<std::shared_ptr<platform::ml::MLMultiArray>>& masks);

    const FeatureMap features;
};

}  // namespace vocalith
