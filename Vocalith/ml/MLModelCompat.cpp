#include "Vocalith/ml/MLModelCompat.h"

#include <system_error>

#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

std::shared_ptr<platform::ml::MLModel> loadMLModel(const std::filesystem::path& contentsOf,
                                                   const platform::ml::MLModelConfiguration& configuration) {
    return platform::ml::MLModel::load(contentsOf, configuration);
}

std::shared_ptr<platform::ml::MLFeatureProvider> compatPrediction(const platform::ml::MLModel& model,
                                                                  const platform::ml::MLFeatureProvider& from,
                                                                  const platform::ml::MLPredictionOptions& options) {
    return model.prediction(from, options);
}

std::shared_ptr<platform::ml::MLModel> loadModelInFolder(const std::string& name, const std::filesystem::path& folder,
                                                         const platform::ml::MLModelConfiguration& configuration) {
    std::error_code ec;
    const auto compiled = folder / (name + ".mlmodelc");
    if (std::filesystem::exists(compiled, ec)) return loadMLModel(compiled, configuration);
    const auto package = folder / (name + ".mlpackage");
    if (std::filesystem::exists(package, ec))
        return loadMLModel(platform::ml::MLModel::compileModel(package), configuration);
    return nullptr;
}

std::shared_ptr<platform::ml::MLMultiArray> multiArrayOutput(const platform::ml::MLFeatureProvider& from,
                                                             const std::string& name) {
    const auto value = from.featureValue(name);
    return value ? value->multiArrayValue() : nullptr;
}

}  // namespace vocalith
