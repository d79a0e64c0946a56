/*
 * Loads a SentencePiece model from its protobuf bytes and splits text into the piece ids with the
 * highest total score. The constructor parses the pieces, indexes them by text, derives the
 * unknown score, lays them out as a byte trie and records the ids of the byte pieces. encode
 * rewrites the text with space markers, searches left to right for the best split using that trie,
 * then follows back pointers from the end to collect ids. Malformed model bytes surface as
 * ParseError from the constructor, while encode and the lookups only read the finished tables.
 */
#include "Vocalith/synthesis/frontend/SentencePieceTokenizer.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

namespace vocalith {

namespace SentencePieceProto {

namespace {

const char* describe(ParseErrorCase c) {
    switch (c) {
        case ParseErrorCase::invalidData: return "SentencePiece model: invalid data";
        case ParseErrorCase::unexpectedEnd: return "SentencePiece model: unexpected end";
        case ParseErrorCase::invalidUtf8: return "SentencePiece model: piece text is not UTF-8";
    }
    return "SentencePiece model: invalid";
}

[[noreturn]] void fail(ParseErrorCase c) { throw ParseError(c); }

// A reader over [pos, end) of the model bytes.
struct Reader {
    // Both pointers borrow the caller's bytes, which must outlive the reader. pos only moves
    // forward and never passes end.
    const std::uint8_t* pos;
    const std::uint8_t* end;

    std::size_t remaining() const { return static_cast<std::size_t>(end - pos); }
    bool atEnd() const { return pos == end; }

    // Seven payload bits per byte, lowest group first, with the top bit meaning that more follow:
    // AC 02 gives 44 + (2 << 7) = 300.
    std::uint64_t varint() {
        std::uint64_t value = 0;
        for (int i = 0; i < 10; ++i) {
            if (pos == end) fail(ParseErrorCase::unexpectedEnd);
            const std::uint8_t byte = *pos++;
            // Nine bytes have already supplied 63 bits, so the tenth can add only bit 63. A
            // continuation bit here would exceed 64 bits and is rejected.
            if (i == 9) {
                if (byte & 0x80) fail(ParseErrorCase::invalidData);
                return value | (static_cast<std::uint64_t>(byte & 1) << 63);
            }
            value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
            if (!(byte & 0x80)) return value;
        }
        fail(ParseErrorCase::invalidData);
    }

    void skip(std::uint64_t count) {
        // Compared with what is left, never added to the position: a huge length cannot wrap.
        if (count > remaining()) fail(ParseErrorCase::unexpectedEnd);
        pos += count;
    }

    // The bytes of a length-delimited field.
    Reader delimited() {
        const auto length = varint();
        // Checked before the pointer is formed, so the inner reader can never extend past the
        // outer one. The outer position then moves past the field whether or not the inner bytes
        // are read.
        if (length > remaining()) fail(ParseErrorCase::unexpectedEnd);
        Reader inner{pos, pos + length};
        pos += length;
        return inner;
    }

    // Lets fields the parser does not use pass by their encoded size. The group wire types 3 and
    // 4, and the undefined 6 and 7, are treated as invalid data.
    void skipField(std::uint32_t wireType) {
        switch (wireType) {
            case 0: varint(); return;
            case 1: skip(8); return;
            case 2: delimited(); return;
            case 5: skip(4); return;
            default: fail(ParseErrorCase::invalidData);
        }
    }
};

bool validUtf8(const std::uint8_t* s, std::size_t n) {
    // U8_NEXT works here with a 32-bit index, so callers must make sure n fits before calling;
    // parsePiece does.
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(n);
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

Piece parsePiece(Reader r) {
    Piece piece;
    while (!r.atEnd()) {
        const auto tag = r.varint();
        // The low three bits are the wire type and the rest is the field number: tag 0x0A is field
        // 1 with type 2. A known number with an unexpected wire type is skipped like an unknown
        // field.
        const auto field = tag >> 3;
        const auto wireType = static_cast<std::uint32_t>(tag & 7);
        if (field == 1 && wireType == 2) {
            const auto text = r.delimited();
            // The size test comes first because validUtf8 narrows the length to 32 bits.
            if (text.remaining() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
                !validUtf8(text.pos, text.remaining()))
                fail(ParseErrorCase::invalidUtf8);
            piece.piece.assign(reinterpret_cast<const char*>(text.pos), text.remaining());
        } else if (field == 2 && wireType == 5) {
            if (r.remaining() < 4) fail(ParseErrorCase::unexpectedEnd);
            // Assembling the little-endian bytes by shifts gives the same value on any host byte
            // order and needs no alignment; memcpy then reinterprets the bits as a float.
            std::uint32_t bits = std::uint32_t(r.pos[0]) | std::uint32_t(r.pos[1]) << 8 |
                                 std::uint32_t(r.pos[2]) << 16 | std::uint32_t(r.pos[3]) << 24;
            std::memcpy(&piece.score, &bits, 4);
            r.pos += 4;
        } else {
            r.skipField(wireType);
        }
    }
    return piece;
}

}  // namespace

ParseError::ParseError(ParseErrorCase c) : std::runtime_error(describe(c)), case_(c) {}

// A piece's position in the returned vector becomes its id, so the order in the model must be
// kept. Texts are copied, so data need not outlive the call.
std::vector<Piece> parseModel(std::string_view data) {
    std::vector<Piece> pieces;
    const auto* begin = reinterpret_cast<const std::uint8_t*>(data.data());
    Reader r{begin, begin + data.size()};
    while (!r.atEnd()) {
        const auto tag = r.varint();
        const auto field = tag >> 3;
        const auto wireType = static_cast<std::uint32_t>(tag & 7);
        if (field == 1 && wireType == 2)
            pieces.push_back(parsePiece(r.delimited()));
        else
            r.skipField(wireType);
    }
    return pieces;
}

}  // namespace SentencePieceProto

namespace {

// Counts scalars by skipping continuation bytes, since encode limits its match length in scalars,
// not bytes.
std::int64_t scalarCount(std::string_view text) {
    std::int64_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;  // piece texts are valid UTF-8
    return n;
}

}  // namespace

SentencePieceTokenizer::SentencePieceTokenizer(std::string_view modelData)
    : pieces_(SentencePieceProto::parseModel(modelData)) {
    byteToId_.fill(-1);
    float lowest = 0.0f;
    pieceToId_.reserve(pieces_.size());
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        const auto& p = pieces_[i];
        // When two pieces share a text, the later index wins, and the trie inherits that choice
        // because it is built from this map.
        pieceToId_.insert_or_assign(p.piece, static_cast<int>(i));
        maxPieceLength_ = std::max<std::int64_t>(maxPieceLength_, scalarCount(p.piece));
        if (p.score < lowest) lowest = p.score;
    }
    // Placed below every piece score so that an unknown scalar is a costly step: with a lowest
    // score of -7.5 it is -17.5. As lowest starts at zero, a model with no negative score gives
    // -10.
    unknownScore_ = lowest - 10.0f;
    // Needs pieceToId_ complete, as it iterates over that map.
    buildTrie();
    for (int b = 0; b < 256; ++b) {
        char name[8];
        // Byte pieces are named with two uppercase hex digits, such as <0x0A>. Bytes the model has
        // no piece for keep -1.
        std::snprintf(name, sizeof name, "<0x%02X>", b);
        if (auto it = pieceToId_.find(std::string_view(name)); it != pieceToId_.end()) byteToId_[b] = it->second;
    }
}

void SentencePieceTokenizer::buildTrie() {
    // Built with ordered maps, then laid out flat with each node's edges together and sorted.
    std::vector<std::map<std::uint8_t, std::uint32_t>> children(1);
    // Runs parallel to children, with node 0 as the root. An id of -1 marks a node that is only a
    // prefix of longer pieces.
    std::vector<int> ids(1, -1);
    for (const auto& [text, id] : pieceToId_) {
        if (text.empty()) continue;  // the empty piece never matches
        std::uint32_t node = 0;
        for (unsigned char b : text) {
            auto it = children[node].find(b);
            if (it == children[node].end()) {
                const auto created = static_cast<std::uint32_t>(children.size());
                children[node].emplace(b, created);
                // Growing the vector may move its elements, so nodes are held as indexes and
                // neither it nor any reference into children is used after this.
                children.emplace_back();
                ids.push_back(-1);
                node = created;
            } else {
                node = it->second;
            }
        }
        ids[node] = id;
    }
    trie_.resize(children.size());
    for (std::size_t n = 0; n < children.size(); ++n) {
        trie_[n].firstEdge = static_cast<std::uint32_t>(edges_.size());
        trie_[n].edgeCount = static_cast<std::uint32_t>(children[n].size());
        trie_[n].pieceId = ids[n];
        // The map yields bytes in ascending order, which the binary search in child relies on.
        for (const auto& [b, c] : children[n]) edges_.push_back({b, c});
    }
}

// Returns the next node, or -1 when no piece continues with this byte.
int SentencePieceTokenizer::child(std::uint32_t node, std::uint8_t byte) const {
    const auto& n = trie_[node];
    auto first = edges_.begin() + n.firstEdge, last = first + n.edgeCount;
    auto it = std::lower_bound(first, last, byte, [](const TrieEdge& e, std::uint8_t b) { return e.byte < b; });
    if (it == last || it->byte != byte) return -1;
    return static_cast<int>(it->child);
}

std::optional<int> SentencePieceTokenizer::pieceId(std::string_view text) const {
    if (auto it = pieceToId_.find(text); it != pieceToId_.end()) return it->second;
    return std::nullopt;
}

std::optional<int> SentencePieceTokenizer::byteId(std::uint8_t byte) const {
    if (byteToId_[byte] < 0) return std::nullopt;
    return byteToId_[byte];
}

std::vector<int> SentencePieceTokenizer::encode(std::string_view text) const {
    if (text.empty()) return {};
    // Normalise into UTF-8 with the start offset of every scalar; the offsets end with the size.
    static constexpr std::string_view marker = "\u2581";
    std::string norm;
    norm.reserve(text.size() + text.size() / 4 + 4);
    std::vector<std::size_t> starts;
    starts.reserve(text.size() + 2);
    starts.push_back(0);
    // A marker is put before any text, in addition to one for each space. "a b" becomes four
    // scalars with starts 0, 3, 4, 7 and a final 8, since the marker takes three bytes.
    norm.append(marker);
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t length = text.size();
    std::size_t i = 0;
    while (i < length) {
        starts.push_back(norm.size());
        if (s[i] == ' ') {
            norm.append(marker);
            ++i;
            continue;
        }
        if (s[i] < 0x80) {
            norm.push_back(static_cast<char>(s[i]));
            ++i;
            continue;
        }
        std::int32_t j = 0;
        // Four bytes is the longest UTF-8 sequence, so the window keeps the index small however
        // long the text is. An ill-formed sequence still consumes at least one byte, so the loop
        // advances, and it becomes a replacement character.
        const auto window = static_cast<std::int32_t>(std::min<std::size_t>(length - i, 4));
        UChar32 c;
        U8_NEXT(s + i, j, window, c);
        if (c < 0)
            norm.append("\uFFFD");
        else
            norm.append(reinterpret_cast<const char*>(s + i), static_cast<std::size_t>(j));
        i += static_cast<std::size_t>(j);
    }
    // Taken before the closing offset is added, so n counts scalars and starts[k + 1] is valid for
    // every k below n.
    const std::size_t n = starts.size();
    starts.push_back(norm.size());

    constexpr int fallback = -1;
    // best[k] is the highest score found for splitting the first k scalars; backPiece and
    // backStart record the last piece of that split and where it begins.
    std::vector<float> best(n + 1, -std::numeric_limits<float>::infinity());
    std::vector<int> backPiece(n + 1, fallback);
    std::vector<std::size_t> backStart(n + 1, 0);
    best[0] = 0.0f;
    const std::string_view all(norm);
    const auto maxLength = static_cast<std::size_t>(maxPieceLength_);
    for (std::size_t start = 0; start < n; ++start) {
        if (best[start] == -std::numeric_limits<float>::infinity()) continue;  // unreachable
        bool singleIsPiece = false;
        // One walk down the trie from this start: each scalar completed at a node that ends a
        // piece is a candidate, in increasing length, as a lookup of every length would find them.
        std::uint32_t node = 0;
        std::size_t k = start;
        bool alive = true;
        // pos and node carry over from one length to the next, so each byte is walked once per
        // start.
        for (std::size_t pos = starts[start]; alive && k < n && k - start < maxLength; ++k) {
            for (; pos < starts[k + 1]; ++pos) {
                const int next = child(node, static_cast<std::uint8_t>(all[pos]));
                if (next < 0) {
                    alive = false;
                    break;
                }
                node = static_cast<std::uint32_t>(next);
            }
            if (!alive) break;
            const int id = trie_[node].pieceId;
            // Only a prefix so far; a longer piece may still end further down.
            if (id < 0) continue;
            const std::size_t l = k + 1 - start;
            if (l == 1) singleIsPiece = true;
            const float c = best[start] + pieces_[static_cast<std::size_t>(id)].score;
            // The strict comparison keeps the first candidate on a tie. Starts run in ascending
            // order, so that is the one with the longer last piece: with "a" and "b" at -1 and
            // "ab" at -2, "ab" stays whole.
            if (c > best[start + l]) {
                best[start + l] = c;
                backPiece[start + l] = id;
                backStart[start + l] = start;
            }
        }
        // The unknown step covers exactly one scalar and competes only when no piece does, which
        // lets the search move past text the model lacks.
        if (!singleIsPiece) {
            const float c = best[start] + unknownScore_;
            if (c > best[start + 1]) {
                best[start + 1] = c;
                backPiece[start + 1] = fallback;
                backStart[start + 1] = start;
            }
        }
    }

    std::vector<int> ids;
    std::size_t j = n;
    while (j > 0) {
        const std::size_t from = backStart[j];
        if (backPiece[j] != fallback) {
            ids.push_back(backPiece[j]);
        } else {
            // A fallback step spells its scalar in byte pieces: "é" gives the ids of <0xC3> and
            // <0xA9>. If any of its bytes has no piece, the scalar contributes no ids at all.
            const auto bytes = all.substr(starts[from], starts[from + 1] - starts[from]);
            bool complete = true;
            for (unsigned char b : bytes) complete = complete && byteToId_[b] >= 0;
            // Pushed in reverse, so that the final reversal leaves them in byte order.
            if (complete)
                for (auto b = bytes.rbegin(); b != bytes.rend(); ++b)
                    ids.push_back(byteToId_[static_cast<unsigned char>(*b)]);
        }
        j = from;
    }
    std::reverse(ids.begin(), ids.end());
    return ids;
}

}  // namespace vocalith
