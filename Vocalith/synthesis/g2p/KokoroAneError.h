/*
 * Declares a single error type in which the case, the numeric code and the message are fixed
 * together when the error is made. Callers obtain one from a static factory named after its case,
 * then read the case to branch on it or the description to show it. The constructor is private, so
 * a case cannot be paired with some other text from outside.
 */
#pragma once
// The error of the Kokoro engine and of its text front ends; its description is shown to the user
// as is.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/synthesis/g2p/KokoroAneVariant.h"
#include "platform/core/Error.h"

namespace vocalith {

// The class passes itself to ErrorKind as the template argument, and its constructor hands that
// base the domain, code, text and cause.
class KokoroAneError : public platform::ErrorKind<KokoroAneError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case {
        // Counting starts at 0, so inserting or moving a case renumbers those after it; a new one
        // at the end leaves the existing codes alone.
        modelNotLoaded,
        downloadFailed,
        vocabMissing,
        vocabParseFailed,
        voicePackMissing,
        voiceNotFound,
        invalidVoicePack,
        phonemeSequenceTooLong,
        inputProcessingFailed,
        acousticFramesExceedCap,
        predictionFailed,
        unexpectedOutputShape,
        nonFiniteModelOutput,
        audioConversionFailed,
    };

    // Goes to the base class beside the code; the code alone is just a small number counted from
    // 0.
    static constexpr const char* domainName = "Vocalith.KokoroAneError";

    static KokoroAneError modelNotLoaded(const std::string& name);
    static KokoroAneError downloadFailed(const std::string& message);
    static KokoroAneError vocabMissing(const std::filesystem::path& file);
    static KokoroAneError vocabParseFailed(const std::filesystem::path& file, const std::string& message);
    static KokoroAneError voicePackMissing(const std::filesystem::path& file);
    static KokoroAneError voiceNotFound(const std::string& voice, KokoroAneVariant variant,
                                        const std::vector<std::string>& available);
    static KokoroAneError invalidVoicePack(const std::string& message);
    static KokoroAneError phonemeSequenceTooLong(std::int64_t count);
    static KokoroAneError inputProcessingFailed(const std::string& message);
    static KokoroAneError acousticFramesExceedCap(std::int64_t have, std::int64_t cap);
    // The underlying error is kept as this error's underlying one; its description is shown.
    static KokoroAneError predictionFailed(const std::string& stage, const platform::Error& underlying);
    static KokoroAneError unexpectedOutputShape(const std::string& stage, const std::string& expected,
                                                const std::string& got);
    static KokoroAneError nonFiniteModelOutput(const std::string& stage, const std::string& output);
    static KokoroAneError audioConversionFailed(const std::string& message);

    // Branch on this rather than on the text, which carries names, paths and counts.
    Case errorCase() const noexcept { return case_; }
    const std::string& errorDescription() const noexcept { return description(); }

private:
    // Must stay non-explicit: the factories return braced lists, which the language does not let
    // an explicit constructor accept. The null default is for errors without a cause.
    KokoroAneError(Case c, std::string description, std::shared_ptr<const platform::Error> underlying = nullptr);

    Case case_;
};

}  // namespace vocalith
