/*
 * Serves model inputs from a map of feature values fixed at construction. Both provider classes
 * answer through the same two helpers, and differ in how they are built: `chain` passes one
 * model's output on as another's input under a new name, and the diarizer class can add further
 * features or build a whole batch. The multi-arrays are shared by pointer, so a later write to one
 * is seen through every provider that holds it.
 */
#include "Vocalith/ml/ZeroCopyFeatureProvider.h"

#include <algorithm>

namespace vocalith {

using platform::ml::MLFeatureValue;

namespace {

std::set<std::string> namesOf(const FeatureMap& features) {
    std::set<std::string> names;
    for (const auto& entry : features) names.insert(entry.first);
    return names;
}

std::optional<MLFeatureValue> lookUp(const FeatureMap& features, const std::string& name) {
    auto it = features.find(name);
    // An unknown name is an ordinary answer, not an error; `chain` relies on the same convention
    // in the provider it reads from.
    if (it == features.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::set<std::string> ZeroCopyFeatureProvider::featureNames() const { return namesOf(features); }

std::optional<MLFeatureValue> ZeroCopyFeatureProvider::featureValue(const std::string& featureName) const {
    return lookUp(features, featureName);
}

std::shared_ptr<ZeroCopyFeatureProvider> ZeroCopyFeatureProvider::chain(const platform::ml::MLFeatureProvider& from,
                                                                        const std::string& outputName,
                                                                        const std::string& to) {
    auto value = from.featureValue(outputName);
    if (!value) return nullptr;
    return std::make_shared<ZeroCopyFeatureProvider>(FeatureMap{{to, *value}});
}

std::set<std::string> ZeroCopyDiarizerFeatureProvider::featureNames() const { return namesOf(features); }

std::optional<MLFeatureValue> ZeroCopyDiarizerFeatureProvider::featureValue(const std::string& featureName) const {
    return lookUp(features, featureName);
}

std::shared_ptr<ZeroCopyDiarizerFeatureProvider> ZeroCopyDiarizerFeatureProvider::chain(
    const platform::ml::MLFeatureProvider& from, const std::string& outputName, const std::string& to,
    FeatureMap additionalFeatures) {
    auto value = from.featureValue(outputName);
    if (!value) return nullptr;
    // `insert_or_assign` lets the chained output win over an additional feature of the same name;
    // a plain insert would keep the old one.
    additionalFeatures.insert_or_assign(to, *value);
    // The map was taken by value, so it can be moved on without touching the caller's copy.
    return std::make_shared<ZeroCopyDiarizerFeatureProvider>(std::move(additionalFeatures));
}

std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>> ZeroCopyDiarizerFeatureProvider::batch(
    const std::vector<std::shared_ptr<platform::ml::MLMultiArray>>& waveforms,
    const std::vector<std::shared_ptr<platform::ml::MLMultiArray>>& masks) {
    std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>> providers;
    // Surplus entries of the longer list are dropped without an error: three waveforms and two
    // masks give two providers.
    const std::size_t n = std::min(waveforms.size(), masks.size());
    providers.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        providers.push_back(std::make_shared<ZeroCopyDiarizerFeatureProvider>(
            FeatureMap{{"waveform", MLFeatureValue(waveforms[i])}, {"mask", MLFeatureValue(masks[i])}}));
    return providers;
}

}  // namespace vocalith
