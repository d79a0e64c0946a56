#pragma once
// Dictionaries of the Japanese tests: files crafted byte by byte for the format checks and the
// double-array walk, the tiny compiled dictionary (tests/japanese/data/tiny) and IPAdic rebuilt
// at build time.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Vocalith/synthesis/g2p/japanese/JapaneseMecabDictionary.h"

namespace japanese_test {

inline void put32(std::string& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
inline void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

struct TokenRecord {
    std::uint16_t leftID = 1, rightID = 1;
    std::int16_t cost = 0;
    std::uint32_t featureOffset = 0;
};

// A "sys.dic"/"unk.dic" image; sizes are taken from the parts unless set.
struct CraftedLexicon {
    std::uint32_t version = 102;
    std::uint32_t lexiconSize = 1, left = 2, right = 3;
    std::vector<std::pair<std::int32_t, std::uint32_t>> units{{0, 0}};  // (base, check)
    std::vector<TokenRecord> tokens{TokenRecord{}};
    std::string features = std::string("x", 1) + '\0';
    std::int64_t dOverride = -1, tOverride = -1, fOverride = -1;

    std::string bytes() const {
        std::string out;
        put32(out, 0xEF718F77);
        put32(out, version);
        put32(out, 0);
        put32(out, lexiconSize);
        put32(out, left);
        put32(out, right);
        put32(out, dOverride >= 0 ? static_cast<std::uint32_t>(dOverride) : static_cast<std::uint32_t>(8 * units.size()));
        put32(out, tOverride >= 0 ? static_cast<std::uint32_t>(tOverride) : static_cast<std::uint32_t>(16 * tokens.size()));
        put32(out, fOverride >= 0 ? static_cast<std::uint32_t>(fOverride) : static_cast<std::uint32_t>(features.size()));
        put32(out, 0);
        out.append(32, '\0');
        for (const auto& [base, check] : units) {
            put32(out, static_cast<std::uint32_t>(base));
            put32(out, check);
        }
        for (const auto& t : tokens) {
            put16(out, t.leftID);
            put16(out, t.rightID);
            put16(out, 0);
            put16(out, static_cast<std::uint16_t>(t.cost));
            put32(out, t.featureOffset);
            put32(out, 0);
        }
        return out + features;
    }
};

// A "char.bin" with `names` and every character's information word set to `info`.
inline std::string craftedCharBin(const std::vector<std::string>& names, std::uint32_t info = 0) {
    std::string out;
    put32(out, static_cast<std::uint32_t>(names.size()));
    for (const auto& n : names) {
        std::string field = n;
        field.resize(32, '\0');
        out += field;
    }
    for (int c = 0; c < 65535; ++c) put32(out, info);
    return out;
}

inline std::string craftedMatrix(std::uint16_t l, std::uint16_t r, std::int16_t value = 0) {
    std::string out;
    put16(out, l);
    put16(out, r);
    for (int k = 0; k < l * r; ++k) put16(out, static_cast<std::uint16_t>(value));
    return out;
}

// A hostile "sys.dic" of a few KB: its double array loops on the bytes of "あ", so that every run
// of "あ" is a word at every length, each with `records` token records (distinct context ids
// below 64). Its matrix is craftedMatrix(64, 64).
inline std::string everyLengthLexicon(std::uint32_t records) {
    CraftedLexicon lexicon;
    lexicon.left = lexicon.right = 64;
    lexicon.units.assign(259, {0, 0xFFFFFFFFu});
    lexicon.units[0] = {1, 0};                                              // root: walks start at 1
    lexicon.units[1 + 0xE3 + 1] = {10, 1};                                  // E3
    lexicon.units[10 + 0x81 + 1] = {20, 10};                                // 81
    lexicon.units[20 + 0x82 + 1] = {30, 20};                                // 82: "あ" read
    lexicon.units[30] = {-static_cast<std::int32_t>(records) - 1, 30};      // a word: records from 0
    lexicon.units[30 + 0xE3 + 1] = {10, 30};                                // and on to the next "あ"
    lexicon.tokens.clear();
    for (std::uint32_t k = 0; k < records; ++k)
        lexicon.tokens.push_back(TokenRecord{static_cast<std::uint16_t>(k % 64), static_cast<std::uint16_t>(k % 64), 0, 0});
    return lexicon.bytes();
}

inline std::shared_ptr<const vocalith::JapaneseMappedFile> bytes(std::string b) {
    return vocalith::JapaneseMappedFile::fromBytes(std::move(b));
}

inline std::filesystem::path tinyDirectory() { return G2P_JA_TINY_DIR; }
inline std::filesystem::path ipadicDirectory() { return G2P_JA_IPADIC_DIR; }

// The tiny compiled dictionary, built once.
inline std::shared_ptr<const vocalith::JapaneseMecabDictionary> tinyDictionary() {
    static const auto dictionary = std::make_shared<const vocalith::JapaneseMecabDictionary>(tinyDirectory());
    return dictionary;
}

inline std::shared_ptr<const vocalith::JapaneseMecabDictionary> ipadicDictionary() {
    static const auto dictionary = std::make_shared<const vocalith::JapaneseMecabDictionary>(ipadicDirectory());
    return dictionary;
}

// The whole of a compiled file, to patch in memory.
inline std::string fileBytes(const std::filesystem::path& path) {
    const auto file = vocalith::JapaneseMappedFile::open(path);
    return std::string(file->bytes());
}

}  // namespace japanese_test
