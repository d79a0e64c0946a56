/*
 * Runs the Japanese front end as a whole and its text helpers one at a time, comparing exact
 * strings. Text is normalised, its numbers are spelled out in kana, the dictionary splits it into
 * words, and words on the list are joined again before the phonemes are written with spaces
 * between words. The first tests use a tiny dictionary handed over in memory or linked into a
 * temporary folder; the sentence test uses the rebuilt IPAdic. The last test shares one dictionary
 * and one front end between threads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseG2P.h"
#include "Vocalith/synthesis/g2p/tests/japanese/JapaneseFixture.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

// Returns the description of the error that phonemize throws. "(no error)" equals no expected
// message, so a call that wrongly succeeds shows up in the caller's comparison. The case check is
// an EXPECT, so the text is still returned when it fails.
std::string failureOf(JapaneseG2P& g2p, const std::string& text) {
    const auto error = testsupport::catchError<KokoroAneError>([&] { (void)g2p.phonemize(text); });
    if (!error) return "(no error)";
    EXPECT_EQ(error->errorCase(), KokoroAneError::Case::inputProcessingFailed);
    return error->description();
}

std::string inputFailure(const std::string& message) {
    return KokoroAneError::inputProcessingFailed(message).description();
}

TEST(JapaneseG2PTest, EmptyTextAndTextWithoutPhonemesFail) {
    JapaneseG2P g2p(japanese_test::tinyDictionary(), "");
    for (const char* text : {"", "   ", "\n", "\u3000\t\r\n"})
        EXPECT_EQ(failureOf(g2p, text), inputFailure("Japanese G2P received empty text.")) << text;
    // Unknown kanji convert to nothing; the message quotes the text as it came.
    EXPECT_EQ(failureOf(g2p, " 漢字\n"), inputFailure("Japanese G2P produced no phonemes for ' 漢字\n'."));
    // White space around the text leaves no trace in the phonemes, although the error message
    // above keeps it.
    EXPECT_EQ(g2p.phonemize(" あい\n"), "ai");
}

TEST(JapaneseG2PTest, NormalizeJapaneseText) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"ｶﾞｷﾞ", "ガギ"}, {"ABC", "ABC"}, {"漢字", "漢字"}, {"～5", "〜5"},   {"～", "～"},
        {"～a", "～a"},   {"ｱ～５", "ア〜５"}, {"１２", "１２"}, {"ﾃｽﾄ。", "テスト。"},
    };
    // A half-width kana and its separate voicing mark become one character (ｶﾞ to ガ). The
    // full-width tilde turns into a wave dash only before a digit, half-width or full-width, and
    // the digits keep their width.
    for (const auto& c : cases) EXPECT_EQ(normalizeJapaneseText(c.in), c.out) << c.in;
}

TEST(JapaneseG2PTest, PrepareJapaneseText) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"3〜5", " さんから ご"}, {"１２３", " ひゃくにじゅうさん"}, {"第1", "第 いち"},
        {"3人", " さん人"},       {"2023年", " にせんにじゅうさん年"}, {"～5", "から ご"},
        {"〜", "〜"},             {"ㇰㇿ", "クロ"},                 {"1.5", " いち. ご"},
        {"1\u0301", "1\u0301"},
    };
    // A run of digits becomes a space and its reading, so 1.5 holds two numbers, and a wave dash
    // before a digit reads から. A digit carrying a combining mark is not taken as a number.
    for (const auto& c : cases) EXPECT_EQ(prepareJapaneseText(c.in), c.out) << c.in;
}

TEST(JapaneseG2PTest, ReadJapaneseNumber) {
    struct Case {
        const char* digits;
        const char* reading;
    } cases[] = {
        {"", ""},
        {"0", "ゼロ"},
        {"000", "ゼロ"},
        {"007", "なな"},
        {"10", "じゅう"},
        {"16", "じゅうろく"},
        {"20", "にじゅう"},
        {"101", "ひゃくいち"},
        {"300", "さんびゃく"},
        {"1000", "せん"},
        {"2023", "にせんにじゅうさん"},
        {"11000", "いちまんいっせん"},
        {"10000000", "いっせんまん"},
        {"100000000", "いちおく"},
        {"123456789", "いちおくにせんさんびゃくよんじゅうごまんろくせんななひゃくはちじゅうきゅう"},
        {"100010000", "いちおくいちまん"},
        {"1234567890", "いちにさんよんごろくななはちきゅうゼロ"},
        {"0000000001", "ゼロゼロゼロゼロゼロゼロゼロゼロゼロいち"},
    };
    // Up to nine digits are read as one number with leading zeros dropped; ten or more are read
    // digit by digit, zeros included, so 0000000001 gives nine ゼロ and いち. A thousand is せん alone
    // but いっせん in 11000 and 10000000.
    for (const auto& c : cases) EXPECT_EQ(readJapaneseNumber(c.digits), c.reading) << c.digits;
}

TEST(JapaneseG2PTest, WordListLineEndsAndBlanks) {
    const auto clean = parseJapaneseWordList("東京都\nコーヒー\n住む\nx");
    const auto messy = parseJapaneseWordList("東京都\r\n\r\nコーヒー \t\r\n\u3000住む\u2028\n\nx\t");
    // Equal sizes show that the blank lines added no entry of their own.
    EXPECT_EQ(messy.size(), clean.size());
    for (const char* w : {"東京都", "コーヒー", "住む", "x"}) {
        EXPECT_TRUE(clean.contains(w)) << w;
        EXPECT_TRUE(messy.contains(w)) << w;
    }
    EXPECT_FALSE(messy.contains("コーヒー "));
}

TEST(JapaneseG2PTest, FolderErrorsPassThrough) {
    testsupport::TempDir dir;
    // Neither dictionary nor word list: the dictionary's error comes first.
    try {
        JapaneseG2P g2p(dir.path());
        FAIL() << "no error";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_EQ(e.path1().filename(), "sys.dic");
    }
    // With the four dictionary files in place, the word list is the one file still missing.
    for (const char* name : {"sys.dic", "unk.dic", "char.bin", "matrix.bin"})
        std::filesystem::create_symlink(japanese_test::tinyDirectory() / name, dir / name);
    EXPECT_THROW(JapaneseG2P g2p(dir.path()), std::filesystem::filesystem_error);
    // The byte 0xFF cannot occur in UTF-8, and such a list is refused as a file error instead of
    // being repaired.
    testsupport::writeFile(dir / "ja_words.txt", "あい\n\xff\n");
    EXPECT_THROW(JapaneseG2P g2p(dir.path()), std::filesystem::filesystem_error);
    testsupport::writeFile(dir / "ja_words.txt", "あいう\n");
    JapaneseG2P g2p(dir.path());
    EXPECT_TRUE(g2p.dictionaryWords().contains("あいう"));
    // The listed word joins あい and う; without it the phonemes would be "ai ɯ".
    EXPECT_EQ(g2p.phonemize("あいう"), "aiɯ");
}

// An asset folder over the rebuilt IPAdic with the given word list.
class IpadicFolder {
public:
    explicit IpadicFolder(const std::string& words) {
        for (const char* name : {"sys.dic", "unk.dic", "char.bin", "matrix.bin"})
            std::filesystem::create_symlink(japanese_test::ipadicDirectory() / name, dir_ / name);
        testsupport::writeFile(dir_ / "ja_words.txt", words);
    }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    testsupport::TempDir dir_;
};

TEST(JapaneseG2PTest, SentencesOnTheRebuiltIpadic) {
    // The listed word occurs in neither sentence, so the dictionary's own word breaks stay
    // visible: 東京 and 都 are written apart here and together with the second list.
    IpadicFolder folder("ダミー\n");
    JapaneseG2P g2p(folder.path());
    EXPECT_EQ(g2p.phonemize("東京都に住んでいます"), "toːkʲoː to ɲi sɨɴ de i masɨ");
    EXPECT_EQ(g2p.phonemize("コーヒーを飲みました。"), "koːçiː o nomʲi maɕi ta.");
    IpadicFolder listed("東京都\n");
    JapaneseG2P merging(listed.path());
    EXPECT_EQ(merging.phonemize("東京都に住んでいます"), "toːkʲoːto ɲi sɨɴ de i masɨ");
}

// One dictionary read by eight threads, each with a front end of its own, and one front end
// shared by all of them.
TEST(JapaneseG2PTest, EightThreadsShareOneDictionary) {
    const auto dictionary = japanese_test::tinyDictionary();
    JapaneseG2P shared(dictionary, "東京都\n");
    std::vector<std::pair<std::string, std::string>> texts{
        {"東京都に", "toːkʲoːto ɲi"}, {"あいう", "ai ɯ"}, {"テスト、1", ""}, {"カラ「あ」😀", ""}};
    // Filled in before the threads start; afterwards they only read the texts.
    for (auto& [text, expected] : texts)
        if (expected.empty()) expected = shared.phonemize(text);
    std::vector<std::string> failures(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The index t is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            JapaneseG2P own(dictionary, "東京都\n");
            for (int round = 0; round < 50; ++round) {
                // The offset t makes neighbouring threads work on different texts: in round 0,
                // thread 1 takes text 1 and thread 5 also takes 5 % 4 = 1.
                const auto& [text, expected] = texts[static_cast<std::size_t>(round + t) % texts.size()];
                // Each thread writes its own element, so no lock is needed; a later failure
                // replaces an earlier one.
                if (own.phonemize(text) != expected || shared.phonemize(text) != expected) failures[t] = text;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& f : failures) EXPECT_EQ(f, "");
}

}  // namespace
}  // namespace vocalith
