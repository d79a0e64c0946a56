/*
 * Checks how CtcTokenizer loads from a model folder, how its failures are reported, and which ids
 * it gives with and without a leading word boundary. Each test works in its own temporary folder,
 * into which it writes a tokenizer.json. The first test rewrites that one file to move from one
 * failure to the next, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include "Vocalith/recognition/ctc/CtcTokenizer.h"
#include "Vocalith/testkit/recognition/ctc/CtcStandIns.h"
#include "platform/paths/Paths.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;

TEST(CtcTokenizer, LoadsFromAModelFolderAndWrapsItsFailures) {
    testsupport::TempDir dir("ctc-tokenizer");
    const auto missing = catchError<CtcTokenizer::Error>([&] { CtcTokenizer::load(dir.path()); });
    // ASSERT rather than EXPECT: the lines after it dereference the caught error, so the test must
    // stop here if nothing was thrown.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), CtcTokenizer::Error::Case::tokenizerNotFound);
    EXPECT_EQ(missing->errorDescription(), "tokenizer.json not found at " + dir.path().string());  // the folder

    testsupport::writeFile(dir / "tokenizer.json", R"({"model": {"type": "Unigram", "vocab": {}, "merges": []}})");
    const auto wrong = catchError<CtcTokenizer::Error>([&] { CtcTokenizer::load(dir.path()); });
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->errorCase(), CtcTokenizer::Error::Case::initializationFailed);
    EXPECT_EQ(wrong->errorDescription(), "Failed to initialize HuggingFace tokenizer: Unsupported tokenizer type: "
                                         "Unigram. Only 'BPE' is supported.");
    ASSERT_TRUE(wrong->underlying());
    // The wrapped error stays reachable: the outer case tells that initialization failed, the
    // underlying domain that BpeTokenizer refused the type.
    EXPECT_EQ(wrong->underlying()->domain(), BpeTokenizer::Error::domainName);

    testsupport::writeFile(dir / "tokenizer.json", "{not json");
    const auto broken = catchError<CtcTokenizer::Error>([&] { CtcTokenizer::load(dir.path()); });
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->errorCase(), CtcTokenizer::Error::Case::initializationFailed);

    EXPECT_EQ(CtcTokenizer::Error::missingFile("vocab.json", dir.path()).errorDescription(),
              "Missing required file 'vocab.json' in " + dir.path().string());
    EXPECT_EQ(CtcTokenizer::Error::applicationSupportNotFound().errorDescription(),
              "Application Support directory not found");
}

TEST(CtcTokenizer, EncodesWithAndWithoutTheWordBoundary) {
    testsupport::TempDir dir("ctc-tokenizer");
    testsupport::writeFile(dir / "tokenizer.json",
                           testkit::bpeTokenizerJson({"\u2581", "a", "b", "\u2581a"}, {"\u2581 a"}));
    const auto t = CtcTokenizer::load(dir.path());
    // The boundary turns the text into U+2581 a b; the merge joins the first two into id 3, and b
    // stays id 2. Without the boundary nothing merges, leaving 1 and 2.
    EXPECT_EQ(t->encode("ab"), (std::vector<int>{3, 2}));
    EXPECT_EQ(t->encodeWithoutBoundary("ab"), (std::vector<int>{1, 2}));
    EXPECT_EQ(t->encodeVariants("ab"), (std::vector<std::vector<int>>{{3, 2}, {1, 2}}));
    // The space itself becomes a boundary mark, id 0, so the added one makes two; no merge covers
    // them.
    EXPECT_EQ(t->encodeVariants(" b"), (std::vector<std::vector<int>>{{0, 0, 2}, {0, 2}}));
    EXPECT_EQ(t->encodeVariants(""), (std::vector<std::vector<int>>{{0}, {}}));

    // The default folder is the 110M set's folder in the data home, and loading from it finds nothing here.
    const auto folder = CtcTokenizer::defaultModelDirectory();
    EXPECT_EQ(folder, platform::paths::dataHome() / "Vocalith" / "Models" / "parakeet-ctc-110m-coreml");
    const auto missing = catchError<CtcTokenizer::Error>([] { CtcTokenizer::load(); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorDescription(), "tokenizer.json not found at " + folder.string());
}
