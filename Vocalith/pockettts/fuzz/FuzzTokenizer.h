/*
 * Builds a small SentencePiece model in memory by writing its protobuf bytes by hand, so the fuzz
 * targets need no model file. varint encodes the numbers, pieceMessage wraps one piece, modelBytes
 * joins the pieces and tokenizer parses the result once.
 */
#pragma once
// A fixed tokenizer for the fuzz targets: byte pieces for anything, the letters, and a few words.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "Vocalith/synthesis/SentencePieceTokenizer.h"

namespace pockettts_fuzz {

// Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
inline void varint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

inline std::string pieceMessage(std::string_view text, float score) {
    std::string body;
    // A protobuf key is the field number shifted by three plus the wire type: 2 means
    // length-prefixed, 5 a 32-bit value.
    varint(body, 1 << 3 | 2);
    varint(body, text.size());
    body.append(text);
    varint(body, 2 << 3 | 5);
    std::uint32_t bits;
    std::memcpy(&bits, &score, 4);
    // Shifting writes the float's bits little-endian, as protobuf requires, whatever the host's
    // byte order.
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>(bits >> (8 * i)));
    std::string message;
    varint(message, 1 << 3 | 2);
    varint(message, body.size());
    return message + body;
}

inline std::string modelBytes() {
    std::string model = pieceMessage("<unk>", 0) + pieceMessage("<s>", 0) + pieceMessage("</s>", 0);
    // Ids follow the order of the pieces, so byte b gets id 3 + b after the three above.
    for (int b = 0; b < 256; ++b) {
        char name[8];
        std::snprintf(name, sizeof name, "<0x%02X>", b);
        model += pieceMessage(name, 0);
    }
    model += pieceMessage("\u2581", -2);
    for (char c = 'a'; c <= 'z'; ++c) model += pieceMessage(std::string(1, c), -3);
    for (const char* word : {"\u2581the", "\u2581and", "\u2581of", "er", "ing", ".", ",", "\u2581I"})
        model += pieceMessage(word, -1.5f);
    return model;
}

inline const vocalith::SentencePieceTokenizer& tokenizer() {
    static const vocalith::SentencePieceTokenizer instance(modelBytes());
    return instance;
}

}  // namespace pockettts_fuzz
