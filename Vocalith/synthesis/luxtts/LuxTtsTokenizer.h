#pragma once
// The LuxTTS phoneme vocabulary: every Unicode scalar of a phoneme string is one token, read from
// the model repository's "tokens.txt" (token, tab, id on each line).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vocalith {

class LuxTtsTokenizer {
public:
    // Throws LuxTtsError::tokenizerFailed when the file cannot be read or is malformed.
    explicit LuxTtsTokenizer(const std::filesystem::path& tokensFileURL);

    // The same from the text of a tokens.txt file.
    static LuxTtsTokenizer parse(std::string_view contents);

    // Ids of the scalars found in the vocabulary, in order; the others are logged once per call.
    std::vector<std::int64_t> tokenIds(std::string_view phonemes) const;
    // Ids of the tokens found in the vocabulary, in order; the others are skipped silently.
    std::vector<std::int64_t> tokenIds(const std::vector<std::string>& tokens) const;

    const std::unordered_map<std::string, std::int64_t>& tokenToId() const noexcept { return tokenToId_; }
    std::int64_t padId() const noexcept { return padId_; }

private:
    LuxTtsTokenizer() = default;

    std::unordered_map<std::string, std::int64_t> tokenToId_;
    std::int64_t padId_ = 0;
};

}  // namespace vocalith
