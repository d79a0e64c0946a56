#include "Vocalith/ml/MLModelCompat.h"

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

}  // namespace vocalith
