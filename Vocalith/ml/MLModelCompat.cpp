/*
 * Finds, compiles and loads models by path, and runs predictions on them. loadModelInFolder picks
 * the form on disk: a compiled folder goes straight to loadMLModel, while a package passes through
 * loadPackageModel, which compiles it and then ends in the same loader.
 */
#include "Vocalith/ml/MLModelCompat.h"

#include <system_error>

#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

bool existsAt(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload returns false instead of throwing, for instance when a parent folder
    // may not be read.
    return std::filesystem::exists(path, ec);
}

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
    // The extension is appended to the name, not substituted, so a name with a dot such as "a.5"
    // stays whole. The compiled form is tried first because it needs no compile step.
    const auto compiled = folder / (name + ".mlmodelc");
    if (existsAt(compiled)) return loadMLModel(compiled, configuration);
    const auto package = folder / (name + ".mlpackage");
    if (existsAt(package)) return loadPackageModel(package, configuration);
    // Null means neither form was found; a model that is found but fails to load raises the model
    // layer's error instead.
    return nullptr;
}

std::shared_ptr<platform::ml::MLModel> loadPackageModel(const std::filesystem::path& package,
                                                        const platform::ml::MLModelConfiguration& configuration) {
    const auto compiled = platform::ml::MLModel::compileModel(package);
    // The compiler's folder is ours alone: gone once loaded, or when the load fails.
    struct Remove {
        std::filesystem::path folder;
        // Runs after loadMLModel has returned or thrown. It may run during unwinding, where a
        // second exception would end the process, so removal errors go into ec and are dropped.
        ~Remove() {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    } remove{compiled.parent_path()};
    return loadMLModel(compiled, configuration);
}

std::shared_ptr<platform::ml::MLMultiArray> multiArrayOutput(const platform::ml::MLFeatureProvider& from,
                                                             const std::string& name) {
    const auto value = from.featureValue(name);
    return value ? value->multiArrayValue() : nullptr;
}

}  // namespace vocalith
