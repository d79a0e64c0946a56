#pragma once
// Shared by the synthesizer's units: its logger and one prediction with default options.

#include <map>
#include <memory>
#include <string>

#include "Vocalith/foundation/AppLogger.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLMultiArray.h"

namespace platform::ml {
class MLModel;
}

namespace vocalith::PocketTtsSynthesizer {

// Category "PocketTtsSynthesizer".
const AppLogger& synthesizerLogger();

std::shared_ptr<platform::ml::MLFeatureProvider> predict(const platform::ml::MLModel& model,
                                                         std::map<std::string, platform::ml::MLFeatureValue> inputs);

// An array for a declared output to be written into, kept across frames: of the declared type and
// shape, or none when the shape is open (the model then makes the array).
std::shared_ptr<platform::ml::MLMultiArray> fixedShapeBacking(const platform::ml::MLFeatureSpec& output);

}  // namespace vocalith::PocketTtsSynthesizer
