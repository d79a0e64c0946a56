/*
 * Declares an error that carries a case for code to branch on and a sentence for people to read.
 * Objects are made through the static factories, one per case, since the constructor is private;
 * this keeps each case paired with its own wording. The numeric code derives from the same
 * enumerator as the stored case, so the two cannot disagree.
 */
#pragma once
// The one error of the Supertonic-3 synthesiser; its description is shown to the user as is.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Error.h"

namespace vocalith {

class Supertonic3Error : public platform::ErrorKind<Supertonic3Error> {
public:
    // In declaration order; the order gives the error code.
    enum class Case {
        // Codes count up from 0 here. A new case put anywhere but at the end shifts the code of
        // every case after it.
        modelFileNotFound,
        corruptedModel,
        downloadFailed,
        unsupportedLanguage,
        voiceStyleLoadFailed,
        voiceStyleShapeMismatch,
        unicodeIndexerLoadFailed,
        configLoadFailed,
        textTooLong,
        inferenceFailed,
        invalidTensorShape,
        notInitialized,
        emptyText,
    };

    // Handed to the base constructor; being static, it is usable before any part of the object
    // exists.
    static constexpr const char* domainName = "Vocalith.Supertonic3Error";

    static Supertonic3Error modelFileNotFound(const std::string& name);
    static Supertonic3Error corruptedModel(const std::string& name, const std::string& underlying);
    static Supertonic3Error downloadFailed(const std::string& message);
    static Supertonic3Error unsupportedLanguage(const std::string& code);
    static Supertonic3Error voiceStyleLoadFailed(const std::string& path, const std::string& underlying);
    static Supertonic3Error voiceStyleShapeMismatch(const std::string& component, const std::vector<std::int64_t>& expected,
                                                    const std::vector<std::int64_t>& got);
    static Supertonic3Error unicodeIndexerLoadFailed(const std::string& message);
    static Supertonic3Error configLoadFailed(const std::string& message);
    static Supertonic3Error textTooLong(std::int64_t charCount, std::int64_t maxLength);
    static Supertonic3Error inferenceFailed(const std::string& stage, const std::string& underlying);
    static Supertonic3Error invalidTensorShape(const std::string& stage, const std::string& expected, const std::string& got);
    static Supertonic3Error notInitialized();
    static Supertonic3Error emptyText();

    // An integer list as the messages write it: "[1, 50, 256]".
    static std::string listText(const std::vector<std::int64_t>& values);

    Case errorCase() const noexcept { return case_; }
    // The text comes from the base class; this class stores nothing but the case.
    const std::string& errorDescription() const noexcept { return description(); }

private:
    // Takes the description by value so that the factories' temporary strings can be moved on to
    // the base instead of copied.
    Supertonic3Error(Case c, std::string description);

    Case case_;
};

}  // namespace vocalith
