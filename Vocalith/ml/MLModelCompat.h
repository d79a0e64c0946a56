#pragma once
// Model loading and prediction as the package's runners call them.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/ml/MLModel.h"

namespace vocalith {

// Whether anything is at `path`; a place that cannot be looked at counts as absent.
bool existsAt(const std::filesystem::path& path);

// Loads a compiled model folder (".mlmodelc"); the model layer's error passes unchanged. Nothing
// is logged or retried.
std::shared_ptr<platform::ml::MLModel> loadMLModel(const std::filesystem::path& contentsOf,
                                                   const platform::ml::MLModelConfiguration& configuration);

// Runs the prediction on the calling thread and returns its outputs; fails exactly when the
// model's prediction fails, with its error.
std::shared_ptr<platform::ml::MLFeatureProvider> compatPrediction(const platform::ml::MLModel& model,
                                                                  const platform::ml::MLFeatureProvider& from,
                                                                  const platform::ml::MLPredictionOptions& options = {});

// The model `name` in `folder`: its compiled folder ("<name>.mlmodelc"), else its package
// ("<name>.mlpackage") compiled first (loadPackageModel); none when neither is there.
std::shared_ptr<platform::ml::MLModel> loadModelInFolder(const std::string& name, const std::filesystem::path& folder,
                                                         const platform::ml::MLModelConfiguration& configuration);

// Compiles a model package into a temporary folder, loads the result and removes the folder again
// (also when the load fails): a load leaves no copy behind.
std::shared_ptr<platform::ml::MLModel> loadPackageModel(const std::filesystem::path& package,
                                                        const platform::ml::MLModelConfiguration& configuration);

// The named output of a prediction as an array; none when it is missing or not an array.
std::shared_ptr<platform::ml::MLMultiArray> multiArrayOutput(const platform::ml::MLFeatureProvider& from,
                                                             const std::string& name);

}  // namespace vocalith
