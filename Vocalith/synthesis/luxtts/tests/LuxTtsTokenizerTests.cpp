/*
 * Checks how a tokens.txt table is parsed and how phoneme text becomes token ids, both from a
 * string and from a file on disk. Refusals are caught as LuxTtsError and mostly compared as whole
 * messages, so the wording is pinned along with the refusal itself. Files are written into a
 * temporary directory made by the test that needs them. The last test reads the warning for
 * skipped phonemes from standard error, so it turns console mirroring on before the capture and
 * puts the old setting back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/luxtts/LuxTtsError.h"
#include "Vocalith/synthesis/luxtts/LuxTtsG2p.h"
#include "Vocalith/synthesis/luxtts/LuxTtsTokenizer.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using vocalith::LuxTtsError;
using vocalith::LuxTtsTokenizer;

namespace {

// Turns a refused table into its message. A table that parses gives "(no error)", which matches no
// expected message, so the case fails with readable text.
std::string failureOf(const std::string& contents) {
    const auto e = testsupport::catchError<LuxTtsError>([&] { (void)LuxTtsTokenizer::parse(contents); });
    if (!e) return "(no error)";
    EXPECT_EQ(e->errorCase(), LuxTtsError::Case::tokenizerFailed);
    return e->errorDescription();
}

// Counts the lines of standard error that carry the out-of-vocabulary warning.
std::vector<std::string> oovLines(const std::string& err) {
    std::vector<std::string> out;
    std::size_t at = 0;
    // Each match is cut from the marker to the line's end, which drops any log prefix. On a last
    // line without a newline, end is npos: substr then takes the rest and the next find stops the
    // loop.
    while ((at = err.find("Skipped OOV phoneme tokens: ", at)) != std::string::npos) {
        const auto end = err.find('\n', at);
        out.push_back(err.substr(at, end - at));
        // Moving on to the line's end is what lets the loop finish; searching again from the match
        // itself would find it for ever.
        at = end;
    }
    return out;
}

}  // namespace

TEST(LuxTtsTokenizerTest, ReadsTokensAndPadFromFile) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "tokens.txt", "a\t1\n_\t0\n\nb\t2\n \t-7\n");
    const LuxTtsTokenizer t(dir / "tokens.txt");
    // Five lines give four entries, because the blank one is passed over.
    EXPECT_EQ(t.tokenToId().size(), 4u);
    EXPECT_EQ(t.padId(), 0);
    EXPECT_EQ(t.tokenToId().at(" "), -7);  // a token may be a space, an id negative
    // The ids follow the input order, and "zz", which the table lacks, is dropped without a
    // placeholder.
    EXPECT_EQ(t.tokenIds(std::vector<std::string>{"b", "zz", "a"}), (std::vector<std::int64_t>{2, 1}));
}

TEST(LuxTtsTokenizerTest, RefusesMalformedFiles) {
    // The first six rows open with a valid pad line, so only their second line can be the one
    // refused. Twenty nines exceed the 64-bit maximum of about 9.2e18, so an overflowing id counts
    // as malformed rather than being wrapped or clamped.
    const struct {
        const char* contents;
        const char* text;
    } cases[] = {
        {"_\t0\nab\n", "malformed tokens.txt line: ab"},
        {"_\t0\na\t1 \n", "malformed tokens.txt line: a\t1 "},
        {"_\t0\na\t\n", "malformed tokens.txt line: a\t"},
        {"_\t0\na\t1\t2\n", "malformed tokens.txt line: a\t1\t2"},
        {"_\t0\na\t+-1\n", "malformed tokens.txt line: a\t+-1"},
        {"_\t0\na\t99999999999999999999\n", "malformed tokens.txt line: a\t99999999999999999999"},
        // CR LF ends no line: the whole file is one line whose id part runs on.
        {"_\t0\r\na\t1\r\n", "malformed tokens.txt line: _\t0\r\na\t1\r\n"},
        {"a\t1\n_\t0\na\t2\n", "duplicate token: a"},
        {"a\t1\nb\t2\n", "tokens.txt has no pad token '_'"},
        {"", "tokens.txt has no pad token '_'"},
    };
    for (const auto& c : cases) EXPECT_EQ(failureOf(c.contents), std::string("LuxTTS tokenizer failure: ") + c.text);
    // One plus sign is accepted and read as 3, while "+-1" above is not.
    EXPECT_EQ(LuxTtsTokenizer::parse("_\t+3\n").padId(), 3);
}

TEST(LuxTtsTokenizerTest, UnreadableFileNamesThePath) {
    testsupport::TempDir dir;
    const auto missing = dir / "tokens.txt";
    const auto e = testsupport::catchError<LuxTtsError>([&] { LuxTtsTokenizer t(missing); });
    ASSERT_TRUE(e);
    // Only the start is compared, leaving the text after the path open.
    EXPECT_TRUE(e->errorDescription().starts_with("LuxTTS tokenizer failure: cannot read " + missing.string() + ": "))
        << e->errorDescription();
    // The byte 0xFF never occurs in UTF-8. The line has the right shape, yet the file is reported
    // as unreadable rather than as a malformed line.
    testsupport::writeFile(missing, "_\t0\n\xff\t1\n");
    const auto bad = testsupport::catchError<LuxTtsError>([&] { LuxTtsTokenizer t(missing); });
    ASSERT_TRUE(bad);
    EXPECT_TRUE(bad->errorDescription().starts_with("LuxTTS tokenizer failure: cannot read ")) << bad->errorDescription();
}

// Only a regular file of bounded size is read: a pipe blocked the read for ever, a device or a
// sparse file grew it to gigabytes. The G2P resources are read the same way.
TEST(LuxTtsTokenizerTest, OnlyBoundedRegularFilesAreRead) {
    testsupport::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    {
        std::ofstream sparse(dir / "sparse.txt", std::ios::binary);
    }
    // Extending the closed, empty file sets its length to 2,147,483,648 bytes without writing any
    // data. The shift is done in uintmax_t because 2 << 30 does not fit a 32-bit int.
    std::filesystem::resize_file(dir / "sparse.txt", std::uintmax_t{2} << 30);
    const struct {
        std::filesystem::path file;
        std::string reason;
    } cases[] = {
        {dir / "pipe.txt", "The file \u201cpipe.txt\u201d couldn\u2019t be read."},
        {"/dev/zero", "The file \u201czero\u201d couldn\u2019t be read."},
        {dir / "sparse.txt", "The file \u201csparse.txt\u201d couldn\u2019t be read: it is larger than 16 MiB."},
    };
    for (const auto& c : cases) {
        const auto e = testsupport::catchError<LuxTtsError>([&] { LuxTtsTokenizer t(c.file); });
        ASSERT_TRUE(e) << c.file;
        EXPECT_EQ(e->errorDescription(), "LuxTTS tokenizer failure: cannot read " + c.file.string() + ": " + c.reason);
        // The same file stands for both resources, so the load fails whichever it reads first. Its
        // error carries the bare reason, without the tokenizer's prefix and path.
        const auto g2p = testsupport::catchError<platform::Error>([&] { (void)vocalith::LuxTtsG2p::load(c.file, c.file); });
        ASSERT_TRUE(g2p) << c.file;
        EXPECT_EQ(g2p->description(), c.reason);
    }
}

TEST(LuxTtsTokenizerTest, SkipsUnknownScalarsAndLogsThemOncePerCallSorted) {
    const auto t = LuxTtsTokenizer::parse("_\t0\nh\t1\n\u0259\t2\nl\t3\no\t4\n");
    // The mirroring switch is static and outlives this test, so its old value is kept for the
    // restore below.
    const bool mirrors = vocalith::AppLogger::mirrorsToConsole();
    vocalith::AppLogger::setMirrorsToConsole(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.tokenIds("h\u0259l\u02C8o"), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(t.tokenIds("h\u0259l\u02C8o"), (std::vector<std::int64_t>{1, 2, 3, 4}));
    // Each listed once, ascending; a combining mark is looked up apart from its base letter.
    EXPECT_EQ(t.tokenIds("\u02C8zhz\u0303"), (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(t.tokenIds("").empty());
    const auto lines = oovLines(testing::internal::GetCapturedStderr());
    // Only EXPECT checks come before this line, so a failed one still reaches the restore.
    vocalith::AppLogger::setMirrorsToConsole(mirrors);
    // Four calls give three lines, as the empty text logs nothing, and the repeated call logs
    // again. In the last line z (U+007A) precedes U+02C8 and U+0303, although the text begins with
    // U+02C8.
    EXPECT_EQ(lines, (std::vector<std::string>{"Skipped OOV phoneme tokens: \u02C8",
                                               "Skipped OOV phoneme tokens: \u02C8",
                                               "Skipped OOV phoneme tokens: z \u02C8 \u0303"}));
}
