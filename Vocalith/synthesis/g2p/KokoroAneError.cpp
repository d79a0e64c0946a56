/*
 * Builds engine errors, each from a case and a finished English sentence. The factories format
 * their arguments into the message and hand it, with the case, to the private constructor, which
 * passes the numeric code, the text and the cause to the base class. Only predictionFailed
 * supplies a cause; the other factories leave it null. Arguments are turned into text at once, so
 * the message does not change with them later.
 */
#include "Vocalith/synthesis/g2p/KokoroAneError.h"

#include <utility>

namespace vocalith {

// The case goes in twice: as the integer code for the base class, counted from 0 (downloadFailed
// gives 1), and as the typed value that errorCase() returns without converting back.
KokoroAneError::KokoroAneError(Case c, std::string description, std::shared_ptr<const platform::Error> underlying)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description), std::move(underlying)), case_(c) {}

KokoroAneError KokoroAneError::modelNotLoaded(const std::string& name) {
    return {Case::modelNotLoaded, "KokoroAne model '" + name + "' not loaded. Call initialize() first."};
}

KokoroAneError KokoroAneError::downloadFailed(const std::string& message) {
    return {Case::downloadFailed, "KokoroAne download failed: " + message};
}

KokoroAneError KokoroAneError::vocabMissing(const std::filesystem::path& file) {
    return {Case::vocabMissing, "KokoroAne vocab.json not found at " + file.string() + "."};
}

KokoroAneError KokoroAneError::vocabParseFailed(const std::filesystem::path& file, const std::string& message) {
    return {Case::vocabParseFailed, "KokoroAne vocab.json at " + file.string() + " is malformed: " + message};
}

KokoroAneError KokoroAneError::voicePackMissing(const std::filesystem::path& file) {
    return {Case::voicePackMissing, "KokoroAne voice pack not found at " + file.string() + "."};
}

// An empty list is accepted and leaves nothing after "Available: ".
KokoroAneError KokoroAneError::voiceNotFound(const std::string& voice, KokoroAneVariant variant,
                                             const std::vector<std::string>& available) {
    std::string names;
    for (const std::string& name : available) {
        // The separator goes before a name, once there is text to separate it from: "a" and "b"
        // give "a, b", with no comma at the end.
        if (!names.empty()) names += ", ";
        names += name;
    }
    return {Case::voiceNotFound, "KokoroAne voice '" + voice + "' is not available for the " +
                                     std::string(variant.rawValue()) + " variant. Available: " + names};
}

KokoroAneError KokoroAneError::invalidVoicePack(const std::string& message) {
    return {Case::invalidVoicePack, "KokoroAne voice pack is invalid: " + message};
}

// The 510 in the text equals KokoroAneConstants::maxPhonemeLength but does not follow it: change
// the two together.
KokoroAneError KokoroAneError::phonemeSequenceTooLong(std::int64_t count) {
    // The maximum is the model's fixed limit, written as a number on purpose.
    return {Case::phonemeSequenceTooLong,
            "KokoroAne phoneme sequence has " + std::to_string(count) + " characters (max 510)."};
}

KokoroAneError KokoroAneError::inputProcessingFailed(const std::string& message) {
    return {Case::inputProcessingFailed, "KokoroAne input processing failed: " + message};
}

// With have = 2100 and cap = 2000 the text reads "T_a=2100 frames > MAX_FRAMES=2000". The two are
// not compared here, so the caller decides when the cap is passed.
KokoroAneError KokoroAneError::acousticFramesExceedCap(std::int64_t have, std::int64_t cap) {
    return {Case::acousticFramesExceedCap, "KokoroAne PostAlbert produced T_a=" + std::to_string(have) +
                                               " frames > MAX_FRAMES=" + std::to_string(cap) +
                                               ". Chunk the input."};
}

// The cause's text is copied into the message, and share() supplies the shared pointer that keeps
// the cause itself reachable from this error.
KokoroAneError KokoroAneError::predictionFailed(const std::string& stage, const platform::Error& underlying) {
    return {Case::predictionFailed, "KokoroAne stage '" + stage + "' failed: " + underlying.description(),
            underlying.share()};
}

KokoroAneError KokoroAneError::unexpectedOutputShape(const std::string& stage, const std::string& expected,
                                                     const std::string& got) {
    return {Case::unexpectedOutputShape, "KokoroAne stage '" + stage + "' returned unexpected shape (expected " +
                                             expected + ", got " + got + ")."};
}

KokoroAneError KokoroAneError::nonFiniteModelOutput(const std::string& stage, const std::string& output) {
    return {Case::nonFiniteModelOutput,
            "KokoroAne stage '" + stage + "' returned non-finite values in '" + output +
                "'. The CoreML runtime mis-executed the model on this OS (seen on iOS 27 betas)."};
}

KokoroAneError KokoroAneError::audioConversionFailed(const std::string& message) {
    return {Case::audioConversionFailed, "KokoroAne audio conversion failed: " + message};
}

}  // namespace vocalith
