#pragma once
// Shared by the synthesizer's units: its logger and one prediction with default options.

#include <map>
#include <memory>
#include <string>

#include "Vocalith/foundation/AppLogger.h"
#include "platform/ml/MLFeatureValue.h"

namespace platform::ml {
class MLModel;
}

namespace vocalith::PocketTtsSynthesizer {

// Category "PocketTtsSynthesizer".
const AppLogger& synthesizerLogger();

std::shared_ptr<platform::ml::MLFeatureProvider> predict(const platform::ml::MLModel& model,
                                                         std::map<std::string, platform::ml::MLFeatureValue> inputs);

}  // namespace vocalith::PocketTtsSynthesizer
