/*
 * Checks that token ids decode to text plus a detected language, with language tags taken out of
 * the text. The decoding of a whole id list is tested first and then serves as the reference for
 * the incremental decoder, which sees the same list grow, shrink or change chunk by chunk. The
 * remaining tests cover tag lookups, raw pieces and loading the vocabulary from a file.
 */
#include <gtest/gtest.h>

#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualTokenizer.h"
#include "platform/testsupport/TempDir.h"

#include <fstream>

using namespace vocalith;

namespace {

// 1 "▁hello", 2 "▁world", 3 "▁" (marker only), 5 "<en>", 6 "<de>", 8 "fr"; 7 is a tag id the
// vocabulary lacks.
NemotronMultilingualTokenizer fixture() {
    return {Tokenizer::fromJson(R"({"1": "▁hello", "2": "▁world", "3": "▁", "5": "<en>", "6": "<de>", "8": "fr"})"),
            {5, 6, 7, 8}};
}

}  // namespace

TEST(MultilingualTokenizer, TagsLeaveTheTextAndTheFirstKnownOneIsTheLanguage) {
    const auto t = fixture();
    // The language comes from the first tag that has a piece, wherever it stands. In {7, 6, 1} the
    // 7 is a tag without a piece, so it is skipped and 6 gives "de". A tag piece without angle
    // brackets, such as 8, is used as it is.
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
    // The base tokenizer keeps both spaces, which shows that the collapsing above belongs to the
    // multilingual decoding.
    EXPECT_EQ(t.base().decode(spaced), "hello  world");
}

// Each step is the whole list after a chunk; a step that changes ids already read (a rescue's
// splice, a chunk rolled back and decoded again) resets first, as the recognizer does.
TEST(MultilingualTokenizer, IncrementalDecodingEqualsTheWholeDecodingAfterEveryStep) {
    // Beyond the fixture: byte pieces (kept as written), a piece ending in a marker, a tab, and
    // a piece of two markers.
    const NemotronMultilingualTokenizer t{
        Tokenizer::fromJson(R"({"1": "▁hello", "2": "▁world", "3": "▁", "5": "<en>", "6": "<de>", "8": "fr",
                                "10": "<0xE3>", "11": "<0x81>", "12": "<0x82>", "13": "a\t", "14": "▁▁",
                                "15": "b▁", "16": "\t"})"),
        {5, 6, 7, 8}};
    // The ids are the full list so far, not just the new ones, and a reset is applied before they
    // are decoded.
    struct Step {
        std::vector<std::int64_t> ids;
        bool reset = false;
    };
    // Steps that merely shorten the list, such as {5, 1, 2} to {5, 1}, carry no reset, so the
    // decoder has to notice the lost ids itself. Replacing ids without shortening the list, as
    // from {6, 1, 2} to {5, 1, 15}, does carry one.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"byte pieces split across chunks", {{{10}}, {{10, 11}}, {{10, 11, 12, 1}}, {{10, 11, 12, 1, 10}}}},
        {"leading spaces and tags before any text", {{{3}}, {{3, 5}}, {{3, 5, 14, 16}}, {{3, 5, 14, 16, 1}}}},
        {"spaces at the end wait for the next text",
         {{{15}}, {{15, 3}}, {{15, 3, 14}}, {{15, 3, 14, 2}}, {{15, 3, 14, 2, 13}}, {{15, 3, 14, 2, 13, 16, 3}},
          {{15, 3, 14, 2, 13, 16, 3, 8}}, {{15, 3, 14, 2, 13, 16, 3, 8, 1}}}},
        {"a later tag changes neither text nor language", {{{1, 6}}, {{1, 6, 2}}, {{1, 6, 2, 5, 3}}}},
        {"a rolled-back chunk", {{{5, 1, 2}}, {{5, 1}}, {{5, 1, 15, 2}}}},
        {"a chunk rolled back and decoded again to as many ids", {{{6, 1, 2}}, {{5, 1, 15}, true}, {{5, 1, 15, 3}}}},
        {"the language leaves with its rolled-back tag", {{{6, 1}}, {{}}, {{1}}, {{1, 5, 15}}}},
        {"a rescue's splice among ids already read",
         {{{7, 1}}, {{7, 1, 2}}, {{7, 1, 15, 3, 10, 2}, true}, {{7, 1, 15, 3, 10, 2, 6, 11}}}},
        {"a reset stream", {{{1, 15}}, {{}, true}, {{2}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One decoder lives through the steps of a case, so state left by an earlier step can show
        // up as a mismatch later.
        NemotronIncrementalDecoder incremental;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            if (c.steps[i].reset) incremental.reset();
            EXPECT_EQ(incremental.decode(c.steps[i].ids, t), t.decode(c.steps[i].ids));
        }
    }
    // The whole decodings these rest on.
    const std::vector<std::int64_t> bytes{10, 11, 12, 1}, spaced{15, 3, 14, 2, 13, 16, 3, 8},
        resumed{15, 3, 14, 2, 13, 16, 3, 8, 1};
    EXPECT_EQ(t.decode(bytes).text, "<0xE3><0x81><0x82> hello");
    // The pieces before "world" bring 1 + 1 + 2 + 1 = 5 spaces, which collapse to one. The tabs
    // and space after "worlda" are trimmed because no text follows them.
    EXPECT_EQ(t.decode(spaced), (NemotronMultilingualDecoded{"b worlda", "fr"}));
    // Once "hello" follows, the trimmed tabs come back. The incremental decoder must therefore
    // hold trailing whitespace back rather than drop it.
    EXPECT_EQ(t.decode(resumed).text, "b worlda\t\t hello");

    // Another tokenizer reads the same ids afresh.
    NemotronIncrementalDecoder incremental;
    const std::vector<std::int64_t> ids{1, 2};
    EXPECT_EQ(incremental.decode(ids, t).text, "hello world");
    const auto other = fixture();
    const NemotronMultilingualTokenizer renamed{Tokenizer::fromJson(R"({"1": "▁hi", "2": "▁there"})"), {}};
    // The ids are unchanged since the last call, so a decoder that compared ids alone would
    // wrongly return "hello world" again.
    EXPECT_EQ(incremental.decode(ids, renamed).text, "hi there");
    EXPECT_EQ(incremental.decode(ids, other).text, "hello world");
}

TEST(MultilingualTokenizer, TagIdsRawPiecesAndTagCodes) {
    const auto t = fixture();
    EXPECT_EQ(t.langTagTokenId("en"), 5);
    EXPECT_EQ(t.langTagTokenId("de"), 6);
    // Lookup takes the bare code in its exact case; the bracketed form is not a code.
    EXPECT_EQ(t.langTagTokenId("EN"), std::nullopt);
    EXPECT_EQ(t.langTagTokenId("<en>"), std::nullopt);
    EXPECT_EQ(t.rawToken(5), "<en>");
    EXPECT_EQ(t.rawToken(1), "\u2581hello");
    EXPECT_EQ(t.rawToken(42), std::nullopt);

    EXPECT_EQ(NemotronMultilingualTokenizer::languageTag("<ja>"), "ja");
    EXPECT_EQ(NemotronMultilingualTokenizer::languageTag("<>"), "");
    EXPECT_EQ(NemotronMultilingualTokenizer::languageTag("\u2581word"), "\u2581word");
    // A lone "<" must come back unchanged: stripping needs an opening and a closing bracket,
    // whereas "<>" has both and leaves an empty code.
    EXPECT_EQ(NemotronMultilingualTokenizer::languageTag("<"), "<");
}

TEST(MultilingualTokenizer, ReadsTheFolderFileAndPassesItsErrors) {
    testsupport::TempDir dir{"multilingual-tokenizer"};
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before the tokenizer opens it.
    std::ofstream(dir / "tokenizer.json") << R"({"0": "<en>", "1": "▁hi"})";
    const NemotronMultilingualTokenizer t(dir / "tokenizer.json", {0});
    const std::vector<std::int64_t> ids{0, 1};
    EXPECT_EQ(t.decode(ids), (NemotronMultilingualDecoded{"hi", "en"}));
    EXPECT_ANY_THROW(NemotronMultilingualTokenizer(dir / "absent.json", {}));
}
