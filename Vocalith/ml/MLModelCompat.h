#pragma once
// Model loading and prediction as the package's runners call them.

#include <filesystem>
#include <memory>

#include "platform/ml/MLModel.h"

namespace vocalith {

// Loads a compiled model folder (".mlmodelc"); the model layer's error passes unchanged. Nothing
// is logged or retried.
std::shared_ptr<platform::ml::MLModel> loadMLModel(const std::filesystem::path& contentsOf,
                                                   const platform::ml::MLModelConfiguration& configuration);

// Runs the prediction on the calling thread and returns its outputs; fails exactly when the
// model's prediction fails, with its error.
std::shared_ptr<platform::ml::MLFeatureProvider> compatPrediction(const platform::ml::MLModel& model,
                                                                  const platform::ml::MLFeatureProvider& from,
                                                                  const platform::ml::MLPredictionOptions& options = {});

}  // namespace vocalith
