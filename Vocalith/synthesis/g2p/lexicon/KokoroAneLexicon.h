#pragma once
// The word lexicons the rule-based front ends take their exceptions from ("fr_lexicon_cache.json",
// "es_lexicon_cache.json"): finished pronunciations keyed by word, and the French front end's list
// of words whose initial h is aspirated.
//
// A cache file is one JSON object: "lower" (required) and "caseSensitive" (optional) map a word to
// an array of phoneme pieces, joined here in order with no separator; "hAspire" (optional) is an
// array of words. Null stands for absent; other keys are ignored; keys are kept exactly as stored.

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vocalith {

struct KokoroAneLexicon {
    std::unordered_map<std::string, std::string> lower;          // looked up by a word's lower-cased form
    std::unordered_map<std::string, std::string> caseSensitive;  // looked up by the word as written
    std::unordered_set<std::string> hAspireWords;

    // The shared empty lexicon, for a front end running on its rules alone.
    static const KokoroAneLexicon& empty();
};

// Far above any real lexicon cache; a larger file is refused before it is read.
inline constexpr std::uintmax_t kLexiconCacheFileCap = 256 * 1024 * 1024;

// Reads one cache file. Throws KokoroAneError::inputProcessingFailed with "Failed to load lexicon
// cache <file name>: <what went wrong>" when the file cannot be read or is not a lexicon; nothing
// is kept between calls.
KokoroAneLexicon loadLexiconCache(const std::filesystem::path& file);

// The same from bytes already read; `fileName` goes into the error.
KokoroAneLexicon decodeLexiconCache(const std::string& bytes, const std::string& fileName);

}  // namespace vocalith
