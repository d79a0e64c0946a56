#include <gtest/gtest.h>

#include <cmath>

#include "Vocalith/recognition/ctc/ARPALanguageModel.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;

namespace {

constexpr float ln10 = ARPALanguageModel::log10ToNat;

struct ArpaFile {
    ARPALanguageModel load(std::string_view text) {
        const auto path = dir / ("model" + std::to_string(count++) + ".arpa");
        testsupport::writeFile(path, text);
        return ARPALanguageModel::load(path);
    }
    testsupport::TempDir dir{"arpa"};
    int count = 0;
};

const std::string small =
    "\\data\\\nngram 1=3\nngram 2=1\n\n"
    "\\1-grams:\n-1.0\ta\t-0.3\n-2.0\tb\n-1.5 c  x\n\n"
    "\\2-grams:\n-0.5\ta b\t-0.1\n\n"
    "\\end\\\n";

}  // namespace

TEST(ARPALanguageModel, EntriesInNaturalLogs) {
    ArpaFile f;
    const auto m = f.load(small);
    ASSERT_EQ(m.unigrams.size(), 3u);
    EXPECT_EQ(m.unigrams.at("a"), (ARPALanguageModel::Entry{-1.0f * ln10, -0.3f * ln10}));
    EXPECT_FLOAT_EQ(m.unigrams.at("a").logProb, -2.3025851f);
    EXPECT_EQ(m.unigrams.at("b").backoff, 0.0f);                    // no back-off field
    EXPECT_EQ(m.unigrams.at("c"), (ARPALanguageModel::Entry{-1.5f * ln10, 0.0f}));  // one that is no number
    EXPECT_EQ(m.bigrams.at("a").at("b"), (ARPALanguageModel::Entry{-0.5f * ln10, -0.1f * ln10}));
}

TEST(ARPALanguageModel, ScoresBackOffToUnigrams) {
    ArpaFile f;
    const auto m = f.load(small);
    EXPECT_EQ(m.score("b", "a"), -0.5f * ln10);                        // the bigram
    EXPECT_EQ(m.score("a", "b"), -1.0f * ln10);                        // b has no back-off
    EXPECT_EQ(m.score("c", "a"), -0.3f * ln10 + -1.5f * ln10);         // a's back-off + c
    EXPECT_EQ(m.score("b", "zzz"), -2.0f * ln10);                      // unknown previous word
    EXPECT_EQ(m.score("b", std::nullopt), -2.0f * ln10);
    EXPECT_EQ(m.score("zzz", "a"), -0.3f * ln10 + ARPALanguageModel::unkLogProb);
    const ARPALanguageModel empty;
    EXPECT_EQ(empty.score("a", std::nullopt), -23.026f);
    EXPECT_EQ(empty.score("a", "b"), -23.026f);
}

TEST(ARPALanguageModel, LinesTheModelDoesNotUse) {
    ArpaFile f;
    platform::log::ScopedCapture capture;
    // CRLF endings, entries before any section, a trigram section, a later line replacing an
    // earlier one, a malformed probability, too few fields, and content after the end.
    const auto m = f.load(
        "-9.0\tbefore\r\n\\data\\\r\nngram 1=2\r\n\\1-grams:\r\n-1.0\ta\t-0.3\r\n-1.25\ta\r\nx1.0\tbad\r\n-4.0\r\n"
        "\\2-grams:\r\n-0.5\ta a\r\n-0.5\tlonely\r\n\\3-grams:\r\n-0.1\ta a a\r\nnot-a-number a a a\r\n"
        "\\end\\\r\n\\1-grams:\r\n-1.0\tafter\r\n");
    EXPECT_EQ(m.unigrams.size(), 1u);
    EXPECT_EQ(m.unigrams.at("a"), (ARPALanguageModel::Entry{-1.25f * ln10, 0.0f}));
    EXPECT_EQ(m.bigrams.size(), 1u);
    EXPECT_EQ(m.bigrams.at("a").size(), 1u);
    EXPECT_EQ(capture.messages("ARPALanguageModel"), std::vector<std::string>{"Skipping malformed ARPA line: x1.0\tbad"});
}

TEST(ARPALanguageModel, LinesAcrossTheReadBoundary) {
    ArpaFile f;
    std::string text = "\\1-grams:\n";
    int words = 0;
    while (text.size() < 3 * 65536) text += "-1.5\tword" + std::to_string(words++) + "\t-0.25\n";
    text += "-0.5\tlast";  // no line feed at the end, and no end marker
    const auto m = f.load(text);
    ASSERT_EQ(m.unigrams.size(), static_cast<std::size_t>(words) + 1);
    for (int w = 0; w < words; ++w)
        ASSERT_EQ(m.unigrams.at("word" + std::to_string(w)), (ARPALanguageModel::Entry{-1.5f * ln10, -0.25f * ln10}))
            << w;
    EXPECT_EQ(m.unigrams.at("last").logProb, -0.5f * ln10);
}

TEST(ARPALanguageModel, Errors) {
    ArpaFile f;
    const auto missing = catchError<ARPAError>([&] { ARPALanguageModel::load(f.dir / "none.arpa"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), ARPAError::Case::cannotOpen);
    EXPECT_EQ(missing->description(), "Cannot open ARPA file: " + (f.dir / "none.arpa").string());

    // A folder opens on Linux but cannot be read: not an empty model.
    const auto folder = catchError<ARPAError>([&] { ARPALanguageModel::load(f.dir.path()); });
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->errorCase(), ARPAError::Case::cannotOpen);
    // A read that fails (the unmapped first page of this process's memory): an error, not the
    // lines read so far passed off as the model.
    const auto unreadable = catchError<ARPAError>([&] { ARPALanguageModel::load("/proc/self/mem"); });
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->errorCase(), ARPAError::Case::readFailed);
    EXPECT_EQ(unreadable->description(), "Cannot read ARPA file: /proc/self/mem");

    // A line that is not UTF-8 must not pass for the end of the file: the model would be cut
    // short without anyone knowing.
    const auto invalid = catchError<ARPAError>(
        [&] { f.load("\\1-grams:\n-1.0\ta\n-1.0\tb\xff\xfe\n-1.0\tc\n\\end\\\n"); });
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->errorCase(), ARPAError::Case::invalidText);
    EXPECT_NE(invalid->description().find("line 3"), std::string::npos);
    // UTF-8 words load.
    EXPECT_EQ(f.load("\\1-grams:\n-1.0\tst\u00fcck\n").unigrams.count("st\u00fcck"), 1u);
}
