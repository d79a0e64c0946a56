#pragma once
// A model input made from a name-to-value dictionary, as every model caller of the package builds
// one.

#include <map>
#include <memory>
#include <string>

#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

// Throws MLModelError (featureType) naming the feature when a value is invalid (no value, or a
// missing array): the model layer takes no such input.
std::shared_ptr<platform::ml::MLDictionaryFeatureProvider> makeDictionaryFeatureProvider(
    std::map<std::string, platform::ml::MLFeatureValue> dictionary);

}  // namespace vocalith
