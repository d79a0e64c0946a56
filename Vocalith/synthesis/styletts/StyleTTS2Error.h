/*
 * Declares an error type that can be made from outside only through its named factories, so a case
 * always comes with the message written for it. Callers branch on errorCase() and show
 * errorDescription(), which forwards the text held by the base.
 */
#pragma once
// The one error of the StyleTTS2 synthesiser; its description is shown to the user as is.

#include <cstdint>
#include <string>

#include "platform/core/Error.h"

namespace vocalith {

class StyleTTS2Error : public platform::ErrorKind<StyleTTS2Error> {
public:
    // In declaration order; the order gives the error code.
    enum class Case {
        // Numbering starts at 0 here and reaches 9 at notInitialized, so a case inserted in the
        // middle would change the codes of those after it.
        modelFileNotFound,
        corruptedModel,
        downloadFailed,
        unsupportedReferenceAudio,
        textTooLong,
        noBucketAvailable,
        phonemizationFailed,
        inferenceFailed,
        invalidTensorShape,
        notInitialized,
    };

    // Being a static constant, it can be passed to the base constructor before any member of the
    // object exists.
    static constexpr const char* domainName = "Vocalith.StyleTTS2Error";

    static StyleTTS2Error modelFileNotFound(const std::string& name);
    static StyleTTS2Error corruptedModel(const std::string& name, const std::string& underlying);
    static StyleTTS2Error downloadFailed(const std::string& message);
    static StyleTTS2Error unsupportedReferenceAudio(const std::string& message);
    static StyleTTS2Error textTooLong(std::int64_t tokenCount, std::int64_t maxLength);
    static StyleTTS2Error noBucketAvailable(std::int64_t tokenCount);
    static StyleTTS2Error phonemizationFailed(const std::string& message);
    static StyleTTS2Error inferenceFailed(const std::string& stage, const std::string& underlying);
    static StyleTTS2Error invalidTensorShape(const std::string& stage, const std::string& expected,
                                             const std::string& got);
    static StyleTTS2Error notInitialized();

    Case errorCase() const noexcept { return case_; }
    const std::string& errorDescription() const noexcept { return description(); }

private:
    // Private, so that no outside caller can pair a case with a foreign message.
    StyleTTS2Error(Case c, std::string description);

    Case case_;
};

}  // namespace vocalith
