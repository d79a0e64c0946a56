/*
 * Builds a tokenizer from a model folder and reports failures as one error type with distinct
 * cases. Construction checks for the tokenizer file, loads the BPE tokenizer and wraps what that
 * load throws. Encoding is delegated to that shared, read-only BPE tokenizer.
 */
#include "Vocalith/recognition/ctc/CtcTokenizer.h"

#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"

namespace fs = std::filesystem;

namespace vocalith {

namespace {

std::shared_ptr<const BpeTokenizer> loadBpe(const fs::path& folder) {
    std::error_code ec;
    // With the error_code overload a failed lookup, such as an unreadable parent folder, yields
    // false and is reported as not found instead of throwing. The check stays outside the try
    // block so that this error is not wrapped as an initialization failure.
    if (!fs::exists(folder / "tokenizer.json", ec)) throw CtcTokenizer::Error::tokenizerNotFound(folder);
    try {
        return BpeTokenizer::load(folder);
    } catch (...) {
        throw CtcTokenizer::Error::initializationFailed(std::current_exception());
    }
}

}  // namespace

// The case's position in the enum is passed on as a number, so reordering Case changes it.
CtcTokenizer::Error::Error(Case c, std::string description, std::shared_ptr<const platform::Error> underlying)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description), std::move(underlying)), case_(c) {}

CtcTokenizer::Error CtcTokenizer::Error::tokenizerNotFound(const fs::path& folder) {
    return Error(Case::tokenizerNotFound, "tokenizer.json not found at " + folder.string());
}

CtcTokenizer::Error CtcTokenizer::Error::missingFile(const std::string& name, const fs::path& folder) {
    return Error(Case::missingFile, "Missing required file '" + name + "' in " + folder.string());
}

CtcTokenizer::Error CtcTokenizer::Error::initializationFailed(const std::exception_ptr& underlying) {
    auto error = platform::errorFromException(underlying);
    std::string text = "Failed to initialize HuggingFace tokenizer: ";
    try {
        // Rethrowing is the way to reach the text inside an exception_ptr, which must not be null.
        // Something not derived from std::exception adds no text and leaves just the prefix.
        std::rethrow_exception(underlying);
    } catch (const std::exception& e) {
        text += DownloadUtils::localizedDescription(e);
    } catch (...) {
    }
    return Error(Case::initializationFailed, std::move(text), std::move(error));
}

CtcTokenizer::Error CtcTokenizer::Error::applicationSupportNotFound() {
    return Error(Case::applicationSupportNotFound, "Application Support directory not found");
}

CtcTokenizer::CtcTokenizer(const fs::path& modelDirectory) : bpeTokenizer(loadBpe(modelDirectory)) {}

std::shared_ptr<const CtcTokenizer> CtcTokenizer::load() { return load(defaultModelDirectory()); }

std::shared_ptr<const CtcTokenizer> CtcTokenizer::load(const fs::path& from) {
    return std::make_shared<const CtcTokenizer>(from);
}

// The data home always resolves here (it falls back to the home folder), so
// applicationSupportNotFound is never raised on this platform.
fs::path CtcTokenizer::defaultModelDirectory() {
    // Fixed to the 110M set; a tokenizer for another folder has to come through load(from).
    return MLModelConfigurationUtils::defaultModelsDirectory(Repo(Repo::parakeetCtc110m));
}

std::vector<std::vector<int>> CtcTokenizer::encodeVariants(std::string_view text) const {
    auto with = encode(text);
    auto without = encodeWithoutBoundary(text);
    // Compared before either list is moved from. Ids {5, 9} and {7, 9} give two variants, with the
    // boundary form first; {5, 9} twice gives one.
    if (with == without) return {std::move(with)};
    return {std::move(with), std::move(without)};
}

}  // namespace vocalith
