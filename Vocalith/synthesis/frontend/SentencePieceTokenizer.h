#pragma once
// A SentencePiece unigram tokenizer, read from the model's serialised file by a small reader of
// its own: only the pieces and their scores are used; the normalisation is fixed (spaces become
// "▁", one more in front, nothing else changes).

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vocalith {

namespace SentencePieceProto {

struct Piece {
    std::string piece;
    float score = 0.0f;
    bool operator==(const Piece&) const = default;
};

enum class ParseErrorCase { invalidData, unexpectedEnd, invalidUtf8 };

class ParseError : public std::runtime_error {
public:
    explicit ParseError(ParseErrorCase c);
    ParseErrorCase errorCase() const noexcept { return case_; }
    bool operator==(const ParseError& other) const noexcept { return case_ == other.case_; }

private:
    ParseErrorCase case_;
};

// The pieces of a serialised model, in file order. Throws ParseError.
std::vector<Piece> parseModel(std::string_view data);

}  // namespace SentencePieceProto

class SentencePieceTokenizer {
public:
    // Throws SentencePieceProto::ParseError; no partial tokenizer is made.
    explicit SentencePieceTokenizer(std::string_view modelData);

    // The token ids of `text`; never fails. Invalid UTF-8 bytes are read as U+FFFD.
    std::vector<int> encode(std::string_view text) const;

    const std::vector<SentencePieceProto::Piece>& pieces() const noexcept { return pieces_; }
    int maxPieceLength() const noexcept { return maxPieceLength_; }
    float unknownScore() const noexcept { return unknownScore_; }
    std::optional<int> pieceId(std::string_view text) const;
    std::optional<int> byteId(std::uint8_t byte) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    // The piece texts as a byte trie, so that one walk from a start position finds every piece
    // beginning there. Edges of a node are sorted by byte.
    struct TrieNode {
        std::uint32_t firstEdge = 0;
        std::uint32_t edgeCount = 0;
        int pieceId = -1;  // the id `pieceToId_` gives the text ending here
    };
    struct TrieEdge {
        std::uint8_t byte;
        std::uint32_t child;
    };
    void buildTrie();
    int child(std::uint32_t node, std::uint8_t byte) const;

    std::vector<SentencePieceProto::Piece> pieces_;
    std::vector<TrieNode> trie_;
    std::vector<TrieEdge> edges_;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> pieceToId_;
    int maxPieceLength_ = 0;
    std::array<int, 256> byteToId_;  // -1: no byte piece
    float unknownScore_ = -10.0f;
};

}  // namespace vocalith
