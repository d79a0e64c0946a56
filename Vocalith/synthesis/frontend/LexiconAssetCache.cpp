#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace {

constexpr const char* kFileName = "us_lexicon_cache.json";
// The file is an object of objects of arrays of strings: anything deeper is not the lexicon, and
// the bound keeps a hostile nesting from costing time and memory.
constexpr int kMaximumDepth = 8;

const AppLogger& lexiconLog() {
    static const AppLogger logger("LexiconAssetCache");
    return logger;
}

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

LexiconAssetCache::Lexicon decodeMap(const nlohmann::json& payload, const char* key,
                                     const std::unordered_set<std::string>& allowed) {
    const auto it = payload.find(key);
    if (it == payload.end()) throw DecodeError(std::string("No value for the key \"") + key + "\".");
    if (!it->is_object()) throw DecodeError(std::string("The value of \"") + key + "\" is not an object.");
    LexiconAssetCache::Lexicon out;
    out.reserve(it->size());
    for (const auto& [word, tokens] : it->items()) {
        if (!tokens.is_array())
            throw DecodeError(std::string("The entry \"") + word + "\" of \"" + key + "\" is not an array.");
        std::vector<std::string> kept;
        for (const auto& token : tokens) {
            if (!token.is_string())
                throw DecodeError(std::string("The entry \"") + word + "\" of \"" + key + "\" holds a non-string token.");
            const auto& text = token.get_ref<const std::string&>();
            if (allowed.count(text)) kept.push_back(text);
        }
        out.emplace(word, std::move(kept));
    }
    return out;
}

}  // namespace

void LexiconAssetCache::ensureLoaded(const std::filesystem::path& kokoroDirectory,
                                     const std::unordered_set<std::string>& allowedTokens) {
    std::lock_guard lock(mutex_);
    if (isLoaded_ && !caseSensitiveWordToPhonemes_.empty()) return;
    const auto file = kokoroDirectory / kFileName;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        throw TTSError::processingFailed("Missing lexicon cache (expected us_lexicon_cache.json)");
    Lexicon lower, caseSensitive;
    try {
        // The buffer is sized to the file: a buffer of the largest size would cost its whole size
        // on every load.
        std::error_code sizeError;
        const auto size = std::filesystem::file_size(file, sizeError);
        if (sizeError) throw DecodeError("The file could not be read: " + sizeError.message() + ".");
        if (size > maximumFileSize) throw DecodeError("The file is larger than 256 MiB.");
        const auto bytes = platform::paths::readFileUpTo(file, static_cast<std::size_t>(size));
        if (!bytes) throw DecodeError("The file could not be read.");
        const auto payload = parseOutsideJson(*bytes, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
            if (depth > kMaximumDepth) throw DecodeError("The data is nested too deeply.");
            return true;
        });
        if (!payload.is_object()) throw DecodeError("The data is not a JSON object.");
        lower = decodeMap(payload, "lower", allowedTokens);
        caseSensitive = decodeMap(payload, "caseSensitive", allowedTokens);
    } catch (const std::exception& e) {
        wordToPhonemes_.clear();
        caseSensitiveWordToPhonemes_.clear();
        isLoaded_ = false;
        std::string description = e.what();
        if (dynamic_cast<const nlohmann::json::exception*>(&e)) description = "The data is not valid JSON: " + description;
        throw TTSError::processingFailed("Failed to load lexicon cache: " + description);
    }
    if (lower.empty())
        throw TTSError::processingFailed("us_lexicon_cache.json had no entries within the allowed token set");
    wordToPhonemes_ = std::move(lower);
    caseSensitiveWordToPhonemes_ = std::move(caseSensitive);
    isLoaded_ = true;
    lexiconLog().info("Loaded lexicon cache: " + std::to_string(wordToPhonemes_.size()) + " entries");
}

LexiconAssetCache::Lexicons LexiconAssetCache::lexicons() const {
    std::lock_guard lock(mutex_);
    return {wordToPhonemes_, caseSensitiveWordToPhonemes_};
}

bool LexiconAssetCache::isLoaded() const {
    std::lock_guard lock(mutex_);
    return isLoaded_;
}

}  // namespace vocalith
