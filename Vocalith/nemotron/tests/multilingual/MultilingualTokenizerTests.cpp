/*
 * Checks the tokenizer that wraps a plain one and treats a given set of ids as language tags.
 * Decoding removes those ids from the text and reports the first one the vocabulary knows as the
 * detected language. The remaining tests cover the lookups between codes, ids and raw pieces, and
 * loading from a file. A small in-memory vocabulary serves the first two tests.
 */
#include <gtest/gtest.h>

#include "Vocalith/nemotron/multilingual/NemotronMultilingualTokenizer.h"
#include "platform/testsupport/TempDir.h"

#include <fstream>

using namespace vocalith;

namespace {

// 1 "▁hello", 2 "▁world", 3 "▁" (marker only), 5 "<en>", 6 "<de>", 8 "fr"; 7 is a tag id the
// vocabulary lacks.
NemotronMultilingualTokenizer fixture() {
    // Id 8 is a tag without angle brackets, and id 7 is a tag with no piece, so both irregular
    // kinds of tag are present.
    return {Tokenizer::fromJson(R"({"1": "▁hello", "2": "▁world", "3": "▁", "5": "<en>", "6": "<de>", "8": "fr"})"),
            {5, 6, 7, 8}};
}

}  // namespace

// A tag counts wherever it stands: {1, 5, 2} gives the same result as {5, 1, 2}. In {7, 6, 1} the
// id 7 has no piece to take a language from, so the search moves on to 6 and finds "de".
TEST(MultilingualTokenizer, TagsLeaveTheTextAndTheFirstKnownOneIsTheLanguage) {
    const auto t = fixture();
    const struct {
        std::vector<std::int64_t> ids;
        std::string text;
        std::optional<std::string> language;
    } cases[] = {
        {{}, "", std::nullopt},
        {{5, 1, 2}, "hello world", "en"},
        {{1, 5, 2}, "hello world", "en"},
        {{5, 6}, "", "en"},
        {{7, 6, 1}, "hello", "de"},
        {{8, 2}, "world", "fr"},
        // The base decoding leaves two spaces around a marker-only piece; one remains.
        {{1, 3, 2}, "hello world", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = t.decode(c.ids);
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_EQ(decoded.detectedLanguage, c.language);
    }
    const std::vector<std::int64_t> spaced{1, 3, 2};
    // Every marker becomes a space: " hello" + " " + " world", with the leading space dropped,
    // leaves two in the middle. This pins the base behaviour that the wrapper corrects.
    EXPECT_EQ(t.base().decode(spaced), "hello  world");
}

TEST(MultilingualTokenizer, TagIdsRawPiecesAndTagCodes) {
    const auto t = fixture();
    EXPECT_EQ(t.langTagTokenId("en"), 5);
    EXPECT_EQ(t.langTagTokenId("de"), 6);
    // Codes match exactly, by case and without brackets, so callers must pass "en" as it stands
    // inside the tag.
    EXPECT_EQ(t.langTagTokenId("EN"), std::nullopt);
    EXPECT_EQ(t.langTagTokenId("<en>"), std::nullopt);
    EXPECT_EQ(t.rawToken(5), "<en>");
    // A raw piece keeps its word marker, unlike decoded text.
    EXPECT_EQ(t.rawToken(1), "\u2581hello");
    EXPECT_EQ(t.rawToken(42), std::nullopt);

    EXPECT_EQ(NemotronMultilingualTokenizer::languageTag("<ja>"), "ja");
    EXPECT_EQ(NemotronMultilingualTokenizer::languageTag("<>"), "");
    EXPECT_EQ(NemotronMultilingualTokenizer::languageTag("\u2581word"), "\u2581word");
    // Brackets come off only as a pair. A lone "<" must not serve as both the opening and the
    // closing one, which would give a negative length.
    EXPECT_EQ(NemotronMultilingualTokenizer::languageTag("<"), "<");
}

TEST(MultilingualTokenizer, ReadsTheFolderFileAndPassesItsErrors) {
    testsupport::TempDir dir{"multilingual-tokenizer"};
    std::ofstream(dir / "tokenizer.json") << R"({"0": "<en>", "1": "▁hi"})";
    // Id 0 is a valid tag id and must not be read as "none".
    const NemotronMultilingualTokenizer t(dir / "tokenizer.json", {0});
    const std::vector<std::int64_t> ids{0, 1};
    EXPECT_EQ(t.decode(ids), (NemotronMultilingualDecoded{"hi", "en"}));
    // The exception type is left open here; the test asks only that a missing file is not silently
    // accepted.
    EXPECT_ANY_THROW(NemotronMultilingualTokenizer(dir / "absent.json", {}));
}
