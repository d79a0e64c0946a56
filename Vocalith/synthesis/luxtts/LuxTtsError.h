/*
 * Each factory pairs a case with a finished English sentence, and the private constructor passes
 * domain, numeric code and sentence to the ErrorKind base while keeping the case for callers that
 * branch on it. Code outside the class makes a new error through a factory, so a case and its
 * wording stay together. Details passed in are put into the sentence unchanged.
 */
#pragma once
// The one error every LuxTTS component throws; its description is shown to the user as is.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/core/Error.h"

namespace vocalith {

class LuxTtsError : public platform::ErrorKind<LuxTtsError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case {
        // The enumerators have no explicit values, so codes run from 0 here to 8 for
        // notInitialized. Inserting or moving a case changes the code of those after it.
        downloadFailed,
        modelFileNotFound,
        corruptedModel,
        tokenizerFailed,
        invalidPromptAudio,
        inputTooLong,
        degenerateDuration,
        inferenceFailed,
        notInitialized,
    };

    static constexpr const char* domainName = "Vocalith.LuxTtsError";

    static LuxTtsError downloadFailed(const std::string& message) {
        return {Case::downloadFailed, "LuxTTS model download failed: " + message};
    }
    static LuxTtsError modelFileNotFound(const std::string& path) {
        return {Case::modelFileNotFound, "LuxTTS model file not found: " + path};
    }
    static LuxTtsError corruptedModel(const std::string& name, const std::string& underlying) {
        return {Case::corruptedModel, "LuxTTS model " + name + " failed to load: " + underlying};
    }
    static LuxTtsError tokenizerFailed(const std::string& message) {
        return {Case::tokenizerFailed, "LuxTTS tokenizer failure: " + message};
    }
    static LuxTtsError invalidPromptAudio(const std::string& message) {
        return {Case::invalidPromptAudio, "LuxTTS prompt audio invalid: " + message};
    }
    static LuxTtsError inputTooLong(const std::string& message) {
        return {Case::inputTooLong, "LuxTTS input exceeds the fixed CoreML shape bucket: " + message};
    }
    // Takes the two counts instead of a message: 40 and 55 read "features length 40 < token count
    // 55". The comparison is stated in the text, not tested here, so the caller must have found it
    // true.
    static LuxTtsError degenerateDuration(std::int64_t featuresLength, std::int64_t tokensCount) {
        return {Case::degenerateDuration,
                "LuxTTS duration estimate is degenerate: features length " + std::to_string(featuresLength) +
                    " < token count " + std::to_string(tokensCount) +
                    " yields < 1 frame per token, which would collapse every frame onto the pad slot "
                    "(prompt too short or too many tokens)"};
    }
    static LuxTtsError inferenceFailed(const std::string& stage, const std::string& underlying) {
        return {Case::inferenceFailed, "LuxTTS inference failed at " + stage + ": " + underlying};
    }
    static LuxTtsError notInitialized() {
        return {Case::notInitialized, "LuxTTS is not initialized. Call initialize() first."};
    }

    Case errorCase() const noexcept { return case_; }
    const std::string& errorDescription() const noexcept { return description(); }

private:
    // The code is the case's position, cast to an integer. The sentence is moved into the base,
    // which errorDescription() reads back through description().
    LuxTtsError(Case c, std::string description)
        : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c) {}

    Case case_;
};

}  // namespace vocalith
