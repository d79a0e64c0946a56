#pragma once
// The user's custom vocabulary: its terms, the thresholds that govern correction towards them,
// and the two file formats it is read from (a JSON document or one term per line).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vocalith {

struct CustomVocabularyTerm {
    // A given minimum similarity is clamped into 0...1; `textLowercased` follows `text`.
    CustomVocabularyTerm(std::string text, std::optional<float> weight, std::optional<std::vector<std::string>> aliases,
                         std::optional<std::vector<int>> tokenIds, std::optional<std::vector<int>> ctcTokenIds,
                         std::optional<float> minSimilarity);

    std::string text;
    std::optional<float> weight;
    std::optional<std::vector<std::string>> aliases;  // never empty after loading
    std::optional<std::vector<int>> tokenIds;
    std::optional<std::vector<int>> ctcTokenIds;      // -1 is a wildcard
    std::optional<float> minSimilarity;
    std::string textLowercased;

    bool operator==(const CustomVocabularyTerm&) const = default;
};

struct CustomVocabularyContext {
    std::vector<CustomVocabularyTerm> terms;
    float alpha = 0.5f;
    float minCtcScore = -12.0f;
    float minSimilarity = 0.52f;
    float minCombinedConfidence = 0.54f;
    int minTermLength = 3;  // in user-perceived characters

    bool operator==(const CustomVocabularyContext&) const = default;

    // Each throws the underlying error (file, UTF-8, JSON shape) and logs nothing then.
    static CustomVocabularyContext load(const std::filesystem::path& from);
    static CustomVocabularyContext loadFromSimpleFormat(const std::filesystem::path& from);
    // JSON when the first byte after leading blanks is "{", else one term per line.
    static CustomVocabularyContext loadVocabularyFile(const std::filesystem::path& at);

    // The parsers behind the loaders, over the file's bytes.
    static CustomVocabularyContext parseJson(std::string_view bytes);
    static CustomVocabularyContext parseSimpleFormat(std::string_view bytes);
};

// The cleaned text and the warnings about it, in the order found. Control, format, bidirectional
// and zero-width characters, line breaks and white space other than the plain space are removed
// when the text holds any control or format character; nothing else is changed.
std::pair<std::string, std::vector<std::string>> sanitizeTermText(std::string_view text);

// Unicode full lower-case mapping, independent of locale.
std::string lowercasedText(std::string_view text);

// Number of extended grapheme clusters.
std::size_t characterCount(std::string_view text);

}  // namespace vocalith
