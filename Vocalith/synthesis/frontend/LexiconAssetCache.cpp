/*
 * Loads a two-table JSON lexicon into memory, dropping phoneme tokens outside the caller's set
 * while the file is being read. ensureLoaded checks and reads the file, decode fills two local
 * maps through the reader's callbacks, and the maps move into the cache only once both are
 * complete. lexicons then hands out copies, so ensureLoaded has to succeed first for them to hold
 * anything. One mutex guards the maps and the loaded flag.
 */
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"

#include <stdexcept>
#include <tuple>
#include <utility>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/frontend/LexiconJson.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace {

constexpr const char* kFileName = "us_lexicon_cache.json";

const AppLogger& lexiconLog() {
    static const AppLogger logger("LexiconAssetCache");
    return logger;
}

// Used for failures while reading and decoding; ensureLoaded catches it and puts its text into the
// TTSError it throws.
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The order matters: a member's position here is its index in `maps`, and decode returns index 0
// as the lower table and index 1 as the case-sensitive one.
constexpr LexiconJsonMember kMembers[] = {{"lower", LexiconJsonMember::Shape::table},
                                          {"caseSensitive", LexiconJsonMember::Shape::table}};

// Both maps, each word's tokens filtered as they are read: the file's tree is never built.
std::pair<LexiconAssetCache::Lexicon, LexiconAssetCache::Lexicon> decode(std::string_view bytes,
                                                                         const std::unordered_set<std::string>& allowed) {
    LexiconAssetCache::Lexicon maps[2];
    LexiconJsonHandlers handlers;
    // Clearing here means that a member which begins again replaces its earlier entries instead of
    // merging with them.
    handlers.begin = [&](std::size_t member) { maps[member].clear(); };
    handlers.entry = [&](std::size_t member, std::string& word, std::vector<std::string>& tokens) {
        // Filtering works token by token and keeps their order: with a and c allowed, a, b, c
        // becomes a, c. If a word is repeated, its last entry wins.
        std::vector<std::string> kept;
        for (auto& token : tokens)
            if (allowed.count(token)) kept.push_back(std::move(token));
        maps[member].insert_or_assign(std::move(word), std::move(kept));
    };
    const auto result = readLexiconJson(bytes, kMembers, handlers);
    if (result.failure) throw DecodeError(describeLexiconJsonFailure(*result.failure, "an array", "token"));
    // Both members are required, and null is refused separately so that the message tells it apart
    // from a missing key.
    for (std::size_t i = 0; i < std::size(kMembers); ++i) {
        const std::string name(kMembers[i].name);
        if (result.members[i] == LexiconJsonResult::Presence::absent)
            throw DecodeError("No value for the key \"" + name + "\".");
        if (result.members[i] == LexiconJsonResult::Presence::null)
            throw DecodeError("The value of \"" + name + "\" is not an object.");
    }
    return {std::move(maps[0]), std::move(maps[1])};
}

}  // namespace

// Once loaded with a non-empty case-sensitive map, later calls return without looking at their
// arguments, so the token set of that load stays in force.
void LexiconAssetCache::ensureLoaded(const std::filesystem::path& kokoroDirectory,
                                     const std::unordered_set<std::string>& allowedTokens) {
    std::lock_guard lock(mutex_);
    if (isLoaded_ && !caseSensitiveWordToPhonemes_.empty()) return;
    const auto file = kokoroDirectory / kFileName;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        throw TTSError::processingFailed("Missing lexicon cache (expected us_lexicon_cache.json)");
    // Decoding into locals keeps a half-read file out of the cache.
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
        std::tie(lower, caseSensitive) = decode(*bytes, allowedTokens);
    } catch (const std::exception& e) {
        wordToPhonemes_.clear();
        caseSensitiveWordToPhonemes_.clear();
        isLoaded_ = false;
        throw TTSError::processingFailed(std::string("Failed to load lexicon cache: ") + e.what());
    }
    // This check stands outside the try block, so its throw does not clear the maps from an
    // earlier load.
    if (lower.empty())
        throw TTSError::processingFailed("us_lexicon_cache.json had no entries within the allowed token set");
    wordToPhonemes_ = std::move(lower);
    caseSensitiveWordToPhonemes_ = std::move(caseSensitive);
    isLoaded_ = true;
    lexiconLog().info("Loaded lexicon cache: " + std::to_string(wordToPhonemes_.size()) + " entries");
}

// Both maps are copied under one lock, so the pair comes from the same load and a later reload
// does not change it. Each call pays for copying the whole lexicon.
LexiconAssetCache::Lexicons LexiconAssetCache::lexicons() const {
    std::lock_guard lock(mutex_);
    return {wordToPhonemes_, caseSensitiveWordToPhonemes_};
}

bool LexiconAssetCache::isLoaded() const {
    std::lock_guard lock(mutex_);
    return isLoaded_;
}

}  // namespace vocalith
