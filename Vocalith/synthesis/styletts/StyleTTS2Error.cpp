/*
 * Builds the errors of the synthesiser, pairing a case with an English message that carries the
 * caller's details. The factories here all go through the one private constructor, which hands
 * domain, numeric code and text to the base and keeps the typed case beside them. Nothing is
 * thrown here; callers throw the returned value.
 */
#include "Vocalith/synthesis/styletts/StyleTTS2Error.h"

#include <algorithm>
#include <utility>

#include "Vocalith/synthesis/styletts/StyleTTS2Constants.h"

namespace vocalith {

// The case is stored twice: as a number for the base's error code and as the enum for errorCase(),
// so both come from the same argument and cannot disagree.
StyleTTS2Error::StyleTTS2Error(Case c, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c) {}

StyleTTS2Error StyleTTS2Error::modelFileNotFound(const std::string& name) {
    // The braces call the private constructor, which works because it is not explicit and a static
    // member may reach it.
    return {Case::modelFileNotFound, "StyleTTS2 model file not found: " + name};
}

StyleTTS2Error StyleTTS2Error::corruptedModel(const std::string& name, const std::string& underlying) {
    return {Case::corruptedModel, "StyleTTS2 model appears corrupted: " + name + " (" + underlying + ")"};
}

StyleTTS2Error StyleTTS2Error::downloadFailed(const std::string& message) {
    return {Case::downloadFailed, "StyleTTS2 download failed: " + message};
}

StyleTTS2Error StyleTTS2Error::unsupportedReferenceAudio(const std::string& message) {
    return {Case::unsupportedReferenceAudio, "StyleTTS2 reference audio could not be loaded: " + message};
}

// Counts go into the text unchecked: 300 and 256 give "Text produced 300 tokens; StyleTTS2 max
// bucket holds 256."
StyleTTS2Error StyleTTS2Error::textTooLong(std::int64_t tokenCount, std::int64_t maxLength) {
    return {Case::textTooLong, "Text produced " + std::to_string(tokenCount) + " tokens; StyleTTS2 max bucket holds " +
                                   std::to_string(maxLength) + "."};
}

StyleTTS2Error StyleTTS2Error::noBucketAvailable(std::int64_t tokenCount) {
    const auto& buckets = StyleTTS2Constants::bucketTokenSizes;
    std::int64_t largest = 0;
    // Scanning for the maximum keeps the message right even if the bucket list is not in ascending
    // order; {64, 128, 256} gives 256.
    for (std::int64_t size : buckets) largest = std::max(largest, size);
    return {Case::noBucketAvailable, "No StyleTTS2 token-axis bucket fits " + std::to_string(tokenCount) +
                                         " tokens (max bucket = " + std::to_string(largest) + ")."};
}

StyleTTS2Error StyleTTS2Error::phonemizationFailed(const std::string& message) {
    return {Case::phonemizationFailed, "StyleTTS2 phonemization failed: " + message};
}

StyleTTS2Error StyleTTS2Error::inferenceFailed(const std::string& stage, const std::string& underlying) {
    return {Case::inferenceFailed, "StyleTTS2 " + stage + " inference failed: " + underlying};
}

StyleTTS2Error StyleTTS2Error::invalidTensorShape(const std::string& stage, const std::string& expected,
                                                  const std::string& got) {
    return {Case::invalidTensorShape,
            "StyleTTS2 " + stage + " tensor shape mismatch: expected " + expected + ", got " + got};
}

StyleTTS2Error StyleTTS2Error::notInitialized() {
    return {Case::notInitialized, "StyleTTS2 manager has not been initialized. Call initialize() first."};
}

}  // namespace vocalith
