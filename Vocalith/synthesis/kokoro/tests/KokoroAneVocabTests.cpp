#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/KokoroAneVocab.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using Ids = std::vector<std::int32_t>;
using testsupport::catchError;

namespace {

KokoroAneVocab vocabOf(const std::string& json) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "vocab.json", json);
    return KokoroAneVocab::load(dir / "vocab.json");
}

std::string repeated(const std::string& symbol, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += symbol;
    return out;
}

}  // namespace

TEST(KokoroAneVocab, EncodesScalarByScalarBetweenTheFrameIds) {
    // "é" precomposed (U+00E9); "ɡ" U+0261; "Å" under the key of its decomposed spelling; "e" and
    // U+0301 on their own; a two-character key; an emoji sequence of several scalars in one key.
    const auto vocab = vocabOf(R"({"a": 43, "ˈ": 156, "é": 7, "ɡ": 92, "A\u030A": 12, "e": 47, "\u0301": 3,
                                   "ts": 99, "👩‍🔬": 120, " ": 16})");
    struct Case {
        std::string phonemes;
        Ids ids;
    };
    const Case cases[] = {
        {"", {0, 0}},
        {"ab", {0, 43, 0}},                        // "b" absent: dropped silently
        {"ˈa ɡ", {0, 156, 43, 16, 92, 0}},
        {"\u00E9", {0, 7, 0}},                     // precomposed input finds the precomposed key
        {"e\u0301", {0, 47, 3, 0}},                // base and mark looked up one at a time
        {"\u00C5", {0, 12, 0}},                    // a decomposed key reached through equivalence
        {"\u212B", {0, 12, 0}},                    // ANGSTROM SIGN composes to U+00C5
        {"ts", {0, 0}},                            // the two-character key never loaded
        {"👩‍🔬", {0, 0}},                         // each scalar alone misses the emoji's key
        {"\xFF" "a", {0, 43, 0}},                  // a malformed byte is one scalar that misses
    };
    for (const Case& c : cases) EXPECT_EQ(vocab.encode(c.phonemes), c.ids) << c.phonemes;
    EXPECT_EQ(vocab.map().count("ts"), 0u);
    EXPECT_EQ(vocab.map().at("👩‍🔬"), 120);
    EXPECT_EQ(vocab.map().at("\u00C5"), 12) << "keys are kept composed";
}

TEST(KokoroAneVocab, TheLengthLimitCountsScalarsBeforeAnyLookup) {
    const auto vocab = vocabOf(R"({"a": 43})");
    const auto ok = vocab.encode(repeated("a", 510));
    EXPECT_EQ(ok.size(), 512u);
    EXPECT_EQ(ok.front(), 0);
    EXPECT_EQ(ok.back(), 0);
    // Unknown symbols count too: 511 of them fail although all would be dropped.
    for (const std::string& symbol : {std::string("a"), std::string("z"), std::string("ɡ")}) {
        auto error = catchError<KokoroAneError>([&] { vocab.encode(repeated(symbol, 511)); });
        ASSERT_TRUE(error) << symbol;
        EXPECT_EQ(error->errorCase(), KokoroAneError::Case::phonemeSequenceTooLong);
        EXPECT_EQ(error->description(), "KokoroAne phoneme sequence has 511 characters (max 510).");
    }
    EXPECT_EQ(vocab.encode(repeated("ɡ", 510)).size(), 2u) << "510 two-byte scalars pass";
}

TEST(KokoroAneVocab, PhonemeLengthCountsScalars) {
    struct Case {
        std::string text;
        std::int64_t length;
    };
    const Case cases[] = {{"", 0}, {"abc", 3}, {"ˈɡ", 2}, {"e\u0301", 2}, {"👩‍🔬", 3}, {"👍🏽", 2}, {"\xFF\xFE", 2}};
    for (const Case& c : cases) EXPECT_EQ(KokoroAneVocab::phonemeLength(c.text), c.length) << c.text;
}

TEST(KokoroAneVocab, MalformedEntriesAreSkipped) {
    struct Case {
        std::string json;
        KokoroAneVocab::Map map;
    };
    const Case cases[] = {
        {R"({"a": "1", "b": 1.5, "c": [1], "d": {"x": 1}, "e": null, "f": true, "": 4, "gh": 5})", {}},
        {R"({"a": 3.0, "b": -4, "c": 2147483647, "d": -2147483648, "e": 1e2})",
         {{"a", 3}, {"b", -4}, {"c", 2147483647}, {"d", -2147483648}, {"e", 100}}},
        {R"({"x": 5, "x": 6})", {{"x", 6}}},
        {R"({})", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(vocabOf(c.json).map(), c.map) << c.json;
    EXPECT_EQ(vocabOf(R"({"a": "1"})").encode("a"), (Ids{0, 0})) << "an empty table gives the frame ids";
}

TEST(KokoroAneVocab, FileErrors) {
    testsupport::TempDir dir;
    const auto file = dir / "vocab.json";
    auto missing = catchError<KokoroAneError>([&] { KokoroAneVocab::load(file); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), KokoroAneError::Case::vocabMissing);
    EXPECT_EQ(missing->description(), "KokoroAne vocab.json not found at " + file.string() + ".");

    struct Case {
        std::string json;
        std::string message;
    };
    const Case refused[] = {
        {R"([["a", 1]])", "expected top-level JSON object"},
        {R"("a")", "expected top-level JSON object"},
        {R"({"a": 1, "b": 2147483648})", "id 2147483648 of symbol \"b\" does not fit in 32 bits"},
        {R"({"c": -2147483649})", "id -2147483649 of symbol \"c\" does not fit in 32 bits"},
        {R"({"d": 18446744073709551615})", "id 18446744073709551615 of symbol \"d\" does not fit in 32 bits"},
        {R"({"é": 1e12})", "id 1000000000000.0 of symbol \"é\" does not fit in 32 bits"},
    };
    for (const Case& c : refused) {
        testsupport::writeFile(file, c.json);
        auto error = catchError<KokoroAneError>([&] { KokoroAneVocab::load(file); });
        ASSERT_TRUE(error) << c.json;
        EXPECT_EQ(error->errorCase(), KokoroAneError::Case::vocabParseFailed);
        EXPECT_EQ(error->description(), "KokoroAne vocab.json at " + file.string() + " is malformed: " + c.message);
    }

    testsupport::writeFile(file, R"({"a": 1,)");
    EXPECT_THROW(KokoroAneVocab::load(file), nlohmann::json::parse_error) << "the parser's own error";
    // The document fills the file: the parser alone stopped at a NUL and loaded what came before.
    testsupport::writeFile(file, std::string("{\"a\": 1}\0{\"b\": 2}", 18));
    EXPECT_THROW(KokoroAneVocab::load(file), nlohmann::json::parse_error) << "bytes after a NUL";
    // The bound on what a load reads: valid JSON past a model folder's cap is not parsed.
    testsupport::writeFile(file, "{}" + std::string(16 * 1024 * 1024, ' '));
    auto tooLarge = catchError<std::filesystem::filesystem_error>([&] { KokoroAneVocab::load(file); });
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->code(), std::errc::file_too_large);
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_THROW(KokoroAneVocab::load(file), std::filesystem::filesystem_error) << "a folder cannot be read";
}
