#pragma once
// The English word-to-phoneme lexicon ("us_lexicon_cache.json" in the Kokoro asset folder), read
// once and filtered to the phoneme tokens the calling engine's model accepts. Calls into one cache
// run one at a time.

#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vocalith {

class LexiconAssetCache {
public:
    using Lexicon = std::unordered_map<std::string, std::vector<std::string>>;
    struct Lexicons {
        Lexicon word;
        Lexicon caseSensitive;
    };

    // The largest file read: the lexicon is a few megabytes; anything far larger is not one.
    static constexpr std::size_t maximumFileSize = 256u << 20;

    LexiconAssetCache() = default;

    // Loads the file once (again on every call while its "caseSensitive" map is empty). Throws
    // TTSError::processingFailed: a missing file or no entry within `allowedTokens` leaves the
    // cache as it was; a file that cannot be read or decoded empties it.
    void ensureLoaded(const std::filesystem::path& kokoroDirectory,
                      const std::unordered_set<std::string>& allowedTokens);

    // Copies of the current maps (empty before a successful load).
    Lexicons lexicons() const;
    bool isLoaded() const;

private:
    mutable std::mutex mutex_;
    Lexicon wordToPhonemes_;
    Lexicon caseSensitiveWordToPhonemes_;
    bool isLoaded_ = false;
};

}  // namespace vocalith
