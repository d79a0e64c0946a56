/*
 * Checks each entry of a dictionary, then moves it into a shared model input.
 */
#include "Vocalith/ml/DictionaryFeatureProvider.h"

#include "platform/ml/MLModelError.h"

namespace vocalith {

using platform::ml::MLFeatureType;

std::shared_ptr<platform::ml::MLDictionaryFeatureProvider> makeDictionaryFeatureProvider(
    std::map<std::string, platform::ml::MLFeatureValue> dictionary) {
    for (const auto& [name, value] : dictionary)
        if (value.type() == MLFeatureType::invalid ||
            (value.type() == MLFeatureType::multiArray && !value.multiArrayValue()))
            throw platform::ml::MLModelError(platform::ml::MLModelErrorCode::featureType,
                                             "The feature \"" + name + "\" has no value");
    return std::make_shared<platform::ml::MLDictionaryFeatureProvider>(std::move(dictionary));
}

}  // namespace vocalith
