#pragma once
// The table from phoneme symbol to token id that ships with each Kokoro model folder as
// "vocab.json", and the encoding of a phoneme string into the ids the stage models take.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vocalith {

class KokoroAneVocab {
public:
    // Symbol (one character, kept in canonical composed form) to id. Canonically equivalent
    // symbols are one key.
    using Map = std::unordered_map<std::string, std::int32_t>;

    explicit KokoroAneVocab(Map map);

    // The file's table. Throws vocabMissing when no file is there, the file system's error when it
    // cannot be read (or is larger than a model folder's text files can be), nlohmann's parse error
    // for text that is not JSON, and vocabParseFailed for a top level that is not an object or an
    // id that does not fit in 32 bits.
    static KokoroAneVocab load(const std::filesystem::path& location);
    static Map loadJSON(const std::filesystem::path& location);
    // The same over text already read; `location` only names the file in errors.
    static Map parseJSON(std::string_view text, const std::filesystem::path& location);

    // Unicode scalars of the string (a malformed UTF-8 sequence counts as one).
    static std::int64_t phonemeLength(std::string_view phonemes);

    // bosTokenId, the id of every scalar found in the table (each scalar looked up alone), then
    // eosTokenId. Throws phonemeSequenceTooLong above maxPhonemeLength scalars.
    std::vector<std::int32_t> encode(std::string_view phonemes) const;

    const Map& map() const noexcept { return map_; }

private:
    Map map_;
    // Keys that are one scalar in composed form, by scalar: what encoding can reach.
    std::unordered_map<char32_t, std::int32_t> scalarIds_;
};

}  // namespace vocalith
