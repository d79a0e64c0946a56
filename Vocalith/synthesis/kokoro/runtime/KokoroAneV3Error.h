#pragma once
// The error of Kokoro's second model generation. It has no message table: callers see the case
// and its text (the message, the missing output's name, or the missing model's name or key).

#include <cstdint>
#include <string>

#include "platform/core/Error.h"

namespace vocalith {

class KokoroAneV3Error : public platform::ErrorKind<KokoroAneV3Error> {
public:
    // In declaration order; the order gives the error code.
    enum class Case { invalidInput, missingOutput, missingModel };

    static constexpr const char* domainName = "Vocalith.KokoroAneV3Error";

    static KokoroAneV3Error invalidInput(const std::string& text) { return {Case::invalidInput, text}; }
    static KokoroAneV3Error missingOutput(const std::string& name) { return {Case::missingOutput, name}; }
    static KokoroAneV3Error missingModel(const std::string& name) { return {Case::missingModel, name}; }

    Case errorCase() const noexcept { return case_; }
    const std::string& text() const noexcept { return description(); }

    friend bool operator==(const KokoroAneV3Error& a, const KokoroAneV3Error& b) {
        return a.case_ == b.case_ && a.text() == b.text();
    }

private:
    KokoroAneV3Error(Case c, std::string text)
        : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(text)), case_(c) {}

    Case case_;
};

}  // namespace vocalith
