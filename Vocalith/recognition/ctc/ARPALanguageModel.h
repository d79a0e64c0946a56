#pragma once
// A word bigram language model read from an ARPA back-off file: natural-log scores of a word
// after an optional previous word, backing off to unigrams, with a fixed score for unknown words.
// Higher orders in the file are read past.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/Error.h"

namespace vocalith {

class ARPAError : public platform::ErrorKind<ARPAError> {
public:
    enum class Case { cannotOpen, invalidText, readFailed };
    static constexpr const char* domainName = "Vocalith.ARPAError";

    static ARPAError cannotOpen(const std::string& path);
    // A line that is not UTF-8: the rest of the file cannot be trusted, so nothing is loaded.
    static ARPAError invalidText(const std::string& path, std::int64_t lineNumber);
    // A read that fails part way: what was read would pass for the whole model.
    static ARPAError readFailed(const std::string& path);

    Case errorCase() const noexcept { return case_; }

private:
    ARPAError(Case c, std::string description);
    Case case_;
};

struct ARPALanguageModel {
    struct Entry {
        float logProb = 0;  // natural log
        float backoff = 0;  // natural log; 0 when the file gives none
        bool operator==(const Entry&) const = default;
    };

    static constexpr float log10ToNat = 2.3025851f;  // ln 10 in single precision
    static constexpr float unkLogProb = -23.026f;     // a base-10 probability of 1e-10

    std::unordered_map<std::string, Entry> unigrams;
    std::unordered_map<std::string, std::unordered_map<std::string, Entry>> bigrams;  // previous word -> word

    // Throws ARPAError: cannotOpen when the file cannot be opened (or is a folder), readFailed
    // when reading it fails, invalidText at a line that is not UTF-8. Entry lines whose probability is not a number are skipped with a warning.
    static ARPALanguageModel load(const std::filesystem::path& from);

    float score(std::string_view word, const std::optional<std::string>& prev) const;
};

}  // namespace vocalith
