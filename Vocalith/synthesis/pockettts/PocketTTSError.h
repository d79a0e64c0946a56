/*
 * Builds errors through four named factories, the constructor being private. Each factory passes
 * on its case, the bare string it was given and a finished sentence around that string; the base
 * takes the domain, code and sentence, while case and string stay here for callers that branch on
 * them.
 */
#pragma once
// The one error every PocketTTS component throws; its description is shown to the user as is.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/core/Error.h"

namespace vocalith {

class PocketTTSError : public platform::ErrorKind<PocketTTSError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case { downloadFailed, corruptedModel, modelNotFound, processingFailed };

    static constexpr const char* domainName = "Vocalith.PocketTTSError";

    static PocketTTSError downloadFailed(std::string s) {
        return {Case::downloadFailed, s, "Download failed: " + s};
    }
    static PocketTTSError corruptedModel(std::string s) {
        return {Case::corruptedModel, s, "Model " + s + " is corrupted"};
    }
    static PocketTTSError modelNotFound(std::string s) {
        return {Case::modelNotFound, s, "Model " + s + " not found"};
    }
    static PocketTTSError processingFailed(std::string s) {
        return {Case::processingFailed, s, "Processing failed: " + s};
    }

    Case errorCase() const noexcept { return case_; }
    // The bare argument without the sentence: modelNotFound("abc") has payload "abc" and
    // description "Model abc not found".
    const std::string& payload() const noexcept { return payload_; }
    const std::string& errorDescription() const noexcept { return description(); }

private:
    // Codes run from 0 for downloadFailed to 3 for processingFailed, so a case inserted between
    // them shifts the later codes.
    PocketTTSError(Case c, std::string payload, std::string description)
        : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)),
          case_(c),
          payload_(std::move(payload)) {}

    Case case_;
    std::string payload_;
};

}  // namespace vocalith
