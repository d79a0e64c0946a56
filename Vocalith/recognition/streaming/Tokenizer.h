#pragma once
// The id-to-piece vocabulary of the streaming recognizers, read from a JSON object of decimal ids
// to sentence pieces, and the decoding of token sequences back into text. Fixed after
// construction: any number of threads may read it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vocalith {

class Tokenizer {
public:
    // Throws the read error for a missing or unreadable file, the JSON parser's error for a file
    // that is not JSON, and CocoaError fileReadCorruptFile for JSON of another shape (an array,
    // a value that is not a string).
    explicit Tokenizer(const std::filesystem::path& vocabPath);
    // The same from the file's text; `name` names the file in errors.
    static Tokenizer fromJson(std::string_view json, const std::string& name = "vocab.json");

    // The pieces of the known ids joined, every word-boundary marker turned into a space, spaces
    // and tabs trimmed from both ends.
    std::string decode(std::span<const std::int64_t> ids) const;
    // Appends the id's piece with every marker turned into a space (decode() of a sequence is
    // these appended in turn, then trimmed); an unknown id appends nothing.
    void appendSpaced(std::int64_t id, std::string& text) const;
    // Spaces and tabs trimmed from both ends.
    static std::string trimmed(std::string_view text);
    std::optional<std::string> piece(std::int64_t id) const;
    // The piece as the vocabulary holds it, marker included.
    std::optional<std::string> rawToken(std::int64_t id) const { return piece(id); }

    const std::unordered_map<std::int64_t, std::string>& vocabulary() const noexcept { return idToToken_; }

private:
    Tokenizer() = default;
    std::unordered_map<std::int64_t, std::string> idToToken_;
};

}  // namespace vocalith
