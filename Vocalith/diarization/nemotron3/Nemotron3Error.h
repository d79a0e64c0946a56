#pragma once
// The error of the Nemotron 3 diarizer, its model set and its configuration checks. Each case's
// description is its fixed prefix followed directly by the detail text.

#include <string>

#include "platform/core/Error.h"

namespace vocalith {

class Nemotron3Error : public platform::ErrorKind<Nemotron3Error> {
public:
    enum class Case { modelLoadFailed, inferenceFailed, invalidState };
    static constexpr const char* domainName = "Vocalith.Nemotron3Error";

    static Nemotron3Error modelLoadFailed(const std::string& detail) {
        return {Case::modelLoadFailed, "Failed to load Nemotron 3 diarization model: " + detail, detail};
    }
    static Nemotron3Error inferenceFailed(const std::string& detail) {
        return {Case::inferenceFailed, "Nemotron 3 diarization inference failed: " + detail, detail};
    }
    static Nemotron3Error invalidState(const std::string& detail) {
        return {Case::invalidState, "Invalid Nemotron 3 diarization state: " + detail, detail};
    }

    Case errorCase() const noexcept { return case_; }
    const std::string& detail() const noexcept { return detail_; }

private:
    Nemotron3Error(Case c, std::string text, std::string detail)
        : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(text)), case_(c), detail_(std::move(detail)) {}
    Case case_;
    std::string detail_;
};

}  // namespace vocalith
