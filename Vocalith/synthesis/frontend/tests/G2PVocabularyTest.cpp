// "g2p_vocab.json" as the English grapheme-to-phoneme model reads it: which keys it keeps, how it
// reads signed ids, and the structures and ids it refuses; the greedy choice both models decode by.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>

#include "Vocalith/synthesis/frontend/G2PDecoding.h"
#include "Vocalith/synthesis/frontend/G2PModel.h"
#include "platform/ml/MLMultiArray.h"
#include "platform/testsupport/Errors.h"

using namespace vocalith;
using G2PError = G2PModel::G2PModelError;

// One character may be several code points: "e" with a combining accent and the thumb with a skin
// tone are both kept, while "ab" and the empty key are dropped. Keys are not normalised, so the
// two spellings of the accented "e" stay separate entries with ids 12 and 13.
TEST(G2PVocabulary, KeepsOneCharacterGraphemesAndDecimalIds) {
    const auto v = G2PModel::parseVocabulary(R"({
        "grapheme_to_id": {"a": 10, "ab": 11, "é": 12, "e\u0301": 13, "": 14, "\ud83d\udc4d\ud83c\udffd": 15},
        "id_to_phoneme": {"5": "p", "+6": "q", "-7": "r", "x": "s", "1.5": "t", " 8": "u", "8 ": "v",
                          "++9": "w", "": "y", "9223372036854775808": "z", "007": "o"},
        "bos_token_id": 4, "eos_token_id": "9", "other": [1, 2]
    })");
    EXPECT_EQ(v.graphemeToId, (std::unordered_map<std::string, std::int32_t>{
                                  {"a", 10}, {"é", 12}, {"e\xCC\x81", 13}, {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 15}}));
    // A phoneme key is an optional sign followed by digits, so "+6" gives 6 and "007" gives 7.
    // Keys with blanks, a fraction, two signs or no digits are dropped without an error. So is
    // 9223372036854775808, which is one more than a signed 64-bit integer holds.
    EXPECT_EQ(v.idToPhoneme,
              (std::unordered_map<std::int32_t, std::string>{{5, "p"}, {6, "q"}, {-7, "r"}, {7, "o"}}));
    // The special ids are optional, and unknown members such as "other" are ignored.
    EXPECT_EQ(v.bosTokenId, 4);
    EXPECT_EQ(v.eosTokenId, std::nullopt);  // not an integer: the default stays
    EXPECT_EQ(v.unkTokenId, std::nullopt);
}

TEST(G2PVocabulary, RefusesStructuresAndIdsItCannotUse) {
    // Each pair holds the JSON text and the end of the expected message. A member the model does
    // not use is still refused when it nests too deeply, although the flat "other" list above is
    // accepted. The id cases sit just past the 32-bit limits or would wrap to a plausible id:
    // 4294967296 cut to 32 bits is 0, and 18446744073709551615 is -1. Unlike the 64-bit overflow
    // above, a phoneme key that fits 64 bits but not 32 is an error, not a dropped entry.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"([1, 2])", "invalid JSON structure"},
        {R"({"id_to_phoneme": {}})", "invalid JSON structure"},
        {R"({"grapheme_to_id": {}})", "invalid JSON structure"},
        {R"({"grapheme_to_id": {"a": "1"}, "id_to_phoneme": {}})", "invalid JSON structure"},
        {R"({"grapheme_to_id": {"a": 1.5}, "id_to_phoneme": {}})", "invalid JSON structure"},
        {R"({"grapheme_to_id": {}, "id_to_phoneme": {"1": 2}})", "invalid JSON structure"},
        {R"({"grapheme_to_id": {}, "id_to_phoneme": [], "x": 1})", "invalid JSON structure"},
        {R"({"grapheme_to_id": {}, "id_to_phoneme": {}, "x": [[[[[[[[[[1]]]]]]]]]]})", "invalid JSON structure"},
        // Ids travel to the models as 32-bit integers.
        {R"({"grapheme_to_id": {"a": 2147483648}, "id_to_phoneme": {}})",
         "the id of grapheme \"a\" is outside the 32-bit id range"},
        {R"({"grapheme_to_id": {"a": -2147483649}, "id_to_phoneme": {}})",
         "the id of grapheme \"a\" is outside the 32-bit id range"},
        {R"({"grapheme_to_id": {}, "id_to_phoneme": {"4294967296": "p"}})",
         "the phoneme id 4294967296 is outside the 32-bit id range"},
        {R"({"grapheme_to_id": {}, "id_to_phoneme": {}, "unk_token_id": 18446744073709551615})",
         "\"unk_token_id\" is outside the 32-bit id range"},
    };
    for (const auto& [json, text] : cases) {
        const std::string& input = json;  // a lambda may not name a structured binding in C++20
        const auto e = testsupport::catchError<G2PError>([&] { G2PModel::parseVocabulary(input); });
        // Stops here if nothing was thrown, because the next lines dereference the error.
        ASSERT_TRUE(e) << json;
        EXPECT_EQ(e->errorCase(), G2PError::Case::vocabLoadFailed) << json;
        EXPECT_EQ(e->errorDescription(), "Failed to load G2P g2p_vocab.json: " + text) << json;
    }
    // Many small values are refused before a tree is built: a parse that checked the depth at every
    // value went over each object again after each member and took minutes.
    std::string many = R"({"grapheme_to_id": {}, "id_to_phoneme": {}, "x": [)";
    while (many.size() < (4u << 20)) many += "{},";
    // The last object has no comma after it, so the text is valid JSON and only the number of
    // values can be refused. Four megabytes of three-byte items make about 1.4 million objects,
    // far more than 65536.
    many += "{}]}";
    const auto e = testsupport::catchError<G2PError>([&] { G2PModel::parseVocabulary(many); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorDescription(), "Failed to load G2P g2p_vocab.json: the JSON text holds more than 65536 values");
    // Text that is not JSON: the parser's own error.
    EXPECT_THROW(G2PModel::parseVocabulary("{\"grapheme_to_id\": "), nlohmann::json::parse_error);
}

TEST(G2PModelError, Descriptions) {
    EXPECT_EQ(G2PError::modelLoadFailed("x").errorDescription(), "Failed to load G2P CoreML model: x");
    EXPECT_EQ(G2PError::encoderPredictionFailed().errorDescription(), "G2P encoder prediction failed.");
    EXPECT_EQ(G2PError::decoderPredictionFailed().errorDescription(), "G2P decoder prediction failed.");
}

// The decoders' greedy choice over the last row of "logits", and the shapes it refuses.
TEST(G2PGreedyChoice, FirstOfEqualMaximaOnTheLastRowAndShapesItRefuses) {
    using platform::ml::MLMultiArray;
    using platform::ml::MLMultiArrayDataType;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // "rows" is the number of ids decoded so far, and the choice is made on row rows - 1, not on
    // the last row of the array. In "more rows than asked" two of three rows count, so row 1 with
    // {1, 0} gives 0.
    struct Case {
        const char* name;
        std::vector<std::int64_t> shape;
        std::vector<float> values;
        std::int64_t rows;
        // No value means that the shape was refused. That differs from 0, which is also the answer
        // when no element can win, as with only NaN and negative infinity or with an empty
        // vocabulary.
        std::optional<std::int32_t> expected;
    };
    // The longer rows put the winner or a tie beyond the first eight values, where a search that
    // works in blocks could lose the order. In the row of 19 values the maximum 16 stands at 16
    // and 17, and the lower index wins. Zeros of either sign compare equal, so -0.0 at index 8
    // wins over 0.0 at index 9. Usable shapes have three dimensions, a batch of one and at least
    // as many rows as asked for.
    const std::vector<Case> cases{
        {"last row only", {1, 2, 3}, {9, 0, 0, 0, 1, 0}, 2, 1},
        {"first of equal maxima", {1, 1, 4}, {0, 5, 5, 1}, 1, 1},
        {"more rows than asked", {1, 3, 2}, {0, 1, 1, 0, 0, 1}, 2, 0},
        {"all negative infinity", {1, 1, 3}, {-inf, -inf, -inf}, 1, 0},
        {"NaN never wins", {1, 1, 3}, {nan, -1, nan}, 1, 1},
        {"empty vocabulary", {1, 1, 0}, {}, 1, 0},
        {"first maximum past the first block", {1, 1, 19}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16, 15}, 1, 16},
        {"maximum in the tail", {1, 1, 11}, {0, 0, 0, 0, 0, 0, 0, 0, nan, 0, 2}, 1, 10},
        {"equal zeros of either sign", {1, 1, 10}, {-1, -1, -1, -1, -1, -1, -1, -1, -0.0f, 0.0f}, 1, 8},
        {"one finite among infinities and NaN", {1, 1, 12}, {-inf, nan, -inf, -inf, -inf, -inf, -inf, -inf, -inf, -inf, -3, nan}, 1, 10},
        {"NaN and negative infinity only", {1, 1, 9}, {nan, -inf, nan, -inf, nan, -inf, nan, -inf, nan}, 1, 0},
        {"fewer rows than decoded ids", {1, 1, 3}, {0, 1, 0}, 2, std::nullopt},
        {"rank two", {1, 3}, {0, 1, 0}, 1, std::nullopt},
        {"batch of two", {2, 1, 2}, {0, 1, 0, 1}, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto logits = MLMultiArray::make(c.shape, MLMultiArrayDataType::float32);
        // The flat index runs through the rows in order: in "last row only" index 4 is row 1,
        // column 1. For an empty vocabulary the loop does nothing.
        for (std::size_t i = 0; i < c.values.size(); ++i) logits->setValue(static_cast<std::int64_t>(i), c.values[i]);
        EXPECT_EQ(synthesis::greedyChoice(*logits, c.rows), c.expected) << c.name;
    }
}
