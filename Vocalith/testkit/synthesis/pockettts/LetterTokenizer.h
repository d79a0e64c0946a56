#pragma once
// A SentencePiece model whose token counts are plain to see: a word of n ASCII letters is n tokens
// ("▁" + its first letter, then one per letter), each of . , ; : ? ! " ' is one, a lone "▁" one,
// and any other byte one byte piece. Header-only, so the fuzz targets use it without the test kit.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "Vocalith/synthesis/frontend/SentencePieceTokenizer.h"

namespace vocalith::testkit::pockettts {

namespace letter_detail {

inline void varint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

inline std::string pieceMessage(std::string_view text, float score) {
    std::string body;
    varint(body, 1 << 3 | 2);
    varint(body, text.size());
    body.append(text);
    varint(body, 2 << 3 | 5);
    std::uint32_t bits;
    std::memcpy(&bits, &score, 4);
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>(bits >> (8 * i)));
    std::string message;
    varint(message, 1 << 3 | 2);
    varint(message, body.size());
    return message + body;
}

}  // namespace letter_detail

inline std::string letterTokenizerModel() {
    using letter_detail::pieceMessage;
    std::string model = pieceMessage("<unk>", 0) + pieceMessage("<s>", 0) + pieceMessage("</s>", 0);
    for (int b = 0; b < 256; ++b) {
        char name[8];
        std::snprintf(name, sizeof name, "<0x%02X>", b);
        model += pieceMessage(name, -10);
    }
    model += pieceMessage("\u2581", -1);
    for (const char* letters : {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}) {
        for (const char* c = letters; *c; ++c) {
            model += pieceMessage("\u2581" + std::string(1, *c), -1);
            model += pieceMessage(std::string(1, *c), -1);
        }
    }
    for (const char c : std::string_view(".,;:?!\"'")) model += pieceMessage(std::string(1, c), -1);
    return model;
}

inline const SentencePieceTokenizer& letterTokenizer() {
    static const SentencePieceTokenizer instance(letterTokenizerModel());
    return instance;
}

}  // namespace vocalith::testkit::pockettts
