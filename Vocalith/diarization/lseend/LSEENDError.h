#pragma once
// The error of the LS-EEND model, feature stream and diarizer. Its description is the case's text,
// so a user never sees an empty message.

#include <string>

#include "platform/core/Error.h"

namespace vocalith {

class LSEENDError : public platform::ErrorKind<LSEENDError> {
public:
    enum class Case { initializationFailed, inferenceFailed, invalidInputSize, notInitialized };
    static constexpr const char* domainName = "Vocalith.LSEENDError";

    static LSEENDError initializationFailed(std::string message) {
        return {Case::initializationFailed, std::move(message)};
    }
    static LSEENDError inferenceFailed(std::string message) { return {Case::inferenceFailed, std::move(message)}; }
    static LSEENDError invalidInputSize(std::string message) { return {Case::invalidInputSize, std::move(message)}; }
    static LSEENDError notInitialized() { return {Case::notInitialized, "LS-EEND diarizer not initialized"}; }

    Case errorCase() const noexcept { return case_; }

private:
    LSEENDError(Case c, std::string text)
        : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(text)), case_(c) {}
    Case case_;
};

}  // namespace vocalith
