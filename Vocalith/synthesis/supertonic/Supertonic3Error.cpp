/*
 * Builds each Supertonic-3 error from its case and a finished English message. The factories only
 * assemble text and hand it to the one constructor, which passes domain, code and message to the
 * base and keeps the case. None of them throws the error itself; they return it, and the caller
 * writes the throw.
 */
#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"

#include <utility>

#include "Vocalith/synthesis/supertonic/Supertonic3Constants.h"

namespace vocalith {

// The code is the enumerator's position, so modelFileNotFound is 0 and emptyText is 12.
Supertonic3Error::Supertonic3Error(Case c, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c) {}

std::string Supertonic3Error::listText(const std::vector<std::int64_t>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The separator goes before every element but the first, so an empty list gives "[]" and a
        // single value has no comma.
        if (i > 0) text += ", ";
        text += std::to_string(values[i]);
    }
    return text + "]";
}

Supertonic3Error Supertonic3Error::modelFileNotFound(const std::string& name) {
    // The braces call the private two-argument constructor, which works because it is not explicit
    // and this is a member.
    return {Case::modelFileNotFound, "Supertonic3 model file not found: " + name};
}

Supertonic3Error Supertonic3Error::corruptedModel(const std::string& name, const std::string& underlying) {
    return {Case::corruptedModel, "Supertonic3 model appears corrupted: " + name + " (" + underlying + ")"};
}

Supertonic3Error Supertonic3Error::downloadFailed(const std::string& message) {
    return {Case::downloadFailed, "Supertonic3 download failed: " + message};
}

Supertonic3Error Supertonic3Error::unsupportedLanguage(const std::string& code) {
    std::string available;
    // The list is read from the shared table at the time of the error, so the message follows any
    // change to the supported codes, in table order: "en, ko, ja" and so on.
    for (const auto language : Supertonic3Constants::availableLanguages) {
        if (!available.empty()) available += ", ";
        available += language;
    }
    return {Case::unsupportedLanguage, "Supertonic3 unsupported language '" + code + "'. Available: " + available};
}

Supertonic3Error Supertonic3Error::voiceStyleLoadFailed(const std::string& path, const std::string& underlying) {
    return {Case::voiceStyleLoadFailed, "Supertonic3 voice style load failed at " + path + ": " + underlying};
}

Supertonic3Error Supertonic3Error::voiceStyleShapeMismatch(const std::string& component,
                                                           const std::vector<std::int64_t>& expected,
                                                           const std::vector<std::int64_t>& got) {
    // Expected {1, 50, 256} against {1, 8, 16} ends in "expected [1, 50, 256], got [1, 8, 16]".
    return {Case::voiceStyleShapeMismatch, "Supertonic3 voice style " + component + " shape mismatch: expected " +
                                               listText(expected) + ", got " + listText(got)};
}

Supertonic3Error Supertonic3Error::unicodeIndexerLoadFailed(const std::string& message) {
    return {Case::unicodeIndexerLoadFailed, "Supertonic3 unicode_indexer.json load failed: " + message};
}

Supertonic3Error Supertonic3Error::configLoadFailed(const std::string& message) {
    return {Case::configLoadFailed, "Supertonic3 tts.json load failed: " + message};
}

Supertonic3Error Supertonic3Error::textTooLong(std::int64_t charCount, std::int64_t maxLength) {
    // Both numbers are printed as passed in; nothing here checks that charCount really exceeds
    // maxLength.
    return {Case::textTooLong, "Supertonic3 input chunk has " + std::to_string(charCount) +
                                   " chars; max chunk length is " + std::to_string(maxLength) + "."};
}

Supertonic3Error Supertonic3Error::inferenceFailed(const std::string& stage, const std::string& underlying) {
    // The stage is free text placed mid-sentence. The manager passes "silence" for a pause that is
    // out of range, before any model has run.
    return {Case::inferenceFailed, "Supertonic3 " + stage + " inference failed: " + underlying};
}

Supertonic3Error Supertonic3Error::invalidTensorShape(const std::string& stage, const std::string& expected,
                                                      const std::string& got) {
    // Shapes arrive here already as text, unlike in voiceStyleShapeMismatch, so a caller holding
    // integer lists can format them with listText first.
    return {Case::invalidTensorShape,
            "Supertonic3 " + stage + " tensor shape mismatch: expected " + expected + ", got " + got};
}

Supertonic3Error Supertonic3Error::notInitialized() {
    // The manager throws this from synthesize() when no synthesizer is set, and from initialize()
    // when the store reports no folder after loading.
    return {Case::notInitialized, "Supertonic3 manager has not been initialized. Call initialize() first."};
}

Supertonic3Error Supertonic3Error::emptyText() {
    // In the manager this means that chunking the text left no chunks at all.
    return {Case::emptyText, "Supertonic3 received empty text after normalization."};
}

}  // namespace vocalith
