/*
 * Wraps ready-made arrays as the named inputs of one encoder, decoder or joint prediction. Each
 * constructor moves its arrays into feature values and fixes the name set, and featureValue then
 * picks a value without comparing whole strings. The tests separate just the names in that set, so
 * a new or renamed input needs its lookup rechecked.
 */
#include "Vocalith/recognition/streaming/unified/UnifiedFeatureProviders.h"

namespace vocalith {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;

UnifiedEncoderFeatureProvider::UnifiedEncoderFeatureProvider(std::shared_ptr<MLMultiArray> mel,
                                                             std::shared_ptr<MLMultiArray> melLength)
    : featureNames_{"mel", "mel_length"}, mel_(std::move(mel)), melLength_(std::move(melLength)) {}

std::optional<MLFeatureValue> UnifiedEncoderFeatureProvider::featureValue(const std::string& name) const {
    // Of the two names only "mel" has three characters; whatever else is asked for gets the
    // length.
    return name.size() == 3 ? mel_ : melLength_;
}

UnifiedDecoderFeatureProvider::UnifiedDecoderFeatureProvider(std::shared_ptr<MLMultiArray> targets,
                                                             std::shared_ptr<MLMultiArray> targetLength,
                                                             std::shared_ptr<MLMultiArray> hIn,
                                                             std::shared_ptr<MLMultiArray> cIn)
    : featureNames_{"targets", "target_length", "h_in", "c_in"},
      hIn_(std::move(hIn)),
      cIn_(std::move(cIn)),
      targets_(std::move(targets)),
      targetLength_(std::move(targetLength)) {}

std::optional<MLFeatureValue> UnifiedDecoderFeatureProvider::featureValue(const std::string& name) const {
    // "targets" has 7 characters, "h_in" and "c_in" have 4 and "target_length" has 13, so only the
    // middle pair needs its first letter read.
    if (name.size() == 7) return targets_;
    if (name.size() == 4) return name.front() == 'h' ? hIn_ : cIn_;
    return targetLength_;
}

UnifiedJointDecisionFeatureProvider::UnifiedJointDecisionFeatureProvider(std::shared_ptr<MLMultiArray> encoderStep,
                                                                         std::shared_ptr<MLMultiArray> decoderStep)
    : featureNames_{"encoder_step", "decoder_step"},
      encoderStep_(std::move(encoderStep)),
      decoderStep_(std::move(decoderStep)) {}

std::optional<MLFeatureValue> UnifiedJointDecisionFeatureProvider::featureValue(const std::string& name) const {
    // The empty test comes first because front() on an empty string is undefined.
    return !name.empty() && name.front() == 'e' ? encoderStep_ : decoderStep_;
}

}  // namespace vocalith
