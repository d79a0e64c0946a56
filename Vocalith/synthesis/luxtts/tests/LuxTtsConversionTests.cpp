/*
 * Runs short texts through the conversion to phonemes and compares the whole result, using a small
 * lexicon and aux document held in memory. The tables of cases share that one fixture, built on
 * first use and then only read, so changing a row can move expectations in several tests. The
 * token split is checked without it. The last test also switches the logger's console mirror and
 * captures stderr, so its order of steps matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/luxtts/LuxTtsG2p.h"
#include "Vocalith/synthesis/luxtts/tests/LuxTtsTestData.h"

using vocalith::LuxTtsG2p;

namespace {

// Columns: key, mid, final, unstr, vowel, pause, start, rvar.
const LuxTtsG2p& conversionFixture() {
    static const LuxTtsG2p g = LuxTtsG2p::loadContents(luxtts_test::deflateRaw(
        "hello\th\u0259l\u02C8o\u028A\n"
        "world\tw\u02C8\u025C\u02D0ld\n"
        "hi\th\u02C8a\u026A\n"
        "bye\tb\u02C8a\u026A\n"
        "a\t\u02C8e\u026A\n"
        "b\tb\u02C8i\n"
        "yes\tj\u02C8\u025Bs\n"
        "no\tn\u02C8o\u028A\n"
        "x\t\u02C8\u025Bks\n"
        "y\tw\u02C8a\u026A\n"
        "why\tw\u02C8a\u026A\n"
        "not\tn\u02C8\u0251\u02D0t\n"
        "well\tw\u02C8\u025Bl\n"
        "known\tn\u02C8o\u028An\n"
        "wait\tw\u02C8e\u026At\n"
        "now\tn\u02C8a\u028A\n"
        "to\tt\u02C8u\t\tt\u0259\n"
        "record\t\u0279\u02C8\u025Bk\u025Ad\n"
        "really\t\u0279\u02C8\u026Ali\n"
        "had\th\u02C8\u00E6d\n"
        "the\t\u00F0\u0259\n"
        "i\t\u02C8a\u026A\n"
        "so\ts\u02C8o\u028A\n"
        "and\t\u00E6nd\t\t\u0259nd\t\t\u02C8\u00E6nd\n"
        "lot\tl\u02C8\u0251\u02D0t\n"
        "kind\tk\u02C8a\u026And\n"
        "of\t\u028Cv\n"
        "thank\t\u03B8\u02C8\u00E6\u014Bk\n"
        "you\tju\n"
        "cafe\tk\u00E6f\u02C8e\u026A\n"
        "in\t\u026An\n"
        "file\tf\u02C8a\u026Al\n"),
        R"({"phrases": {"a lot": {"mid": "ə lˈɑːt"}, "kind of": {"final": "kˈaɪnd ˌʌv"},
                        "thank you": {"start": "θˈæŋkju", "flags": ["$atend"]}},
            "homographs": {"record": {"noun": "ɹˈɛkɚd", "verb": "ɹɪkˈɔːɹd", "past": "ɹɪkˈɔːɹdɪd"}},
            "flag_sets": {"verbf": ["to", "i"], "verbextend": ["really"], "pastf": ["had"], "nounf": ["the"],
                          "pause": ["so"]},
            "letters": {"c": "sˈi", "a": "ˈeɪ", "f": "ˈɛf"}})");
    return g;
}

struct TextCase {
    const char* text;
    const char* phonemes;
};

}  // namespace

// Spacing decides how a mark is read: "a.b" speaks the dot, while "a . b" keeps it as punctuation.
// A glued comma leaves only a space and a glued question mark nothing at all. In the output a
// comma is followed by a space, a full stop is not. The fixture has no row for "dot" or
// "exclamation", so those phonemes don't come from its lexicon.
TEST(LuxTtsConversionTest, PunctuationChunksAndSpokenMarks) {
    const TextCase cases[] = {
        {"Hello, world.", "h\u0259l\u02C8o\u028A, w\u02C8\u025C\u02D0ld."},
        {"Hi. Bye.", "h\u02C8a\u026A.b\u02C8a\u026A."},
        {"a.b", "\u02C8e\u026A d\u02C8\u0251\u02D0t b\u02C8i"},
        {"a . b", "\u02C8e\u026A.b\u02C8i"},
        {"yes!no", "j\u02C8\u025Bs \u02C8\u025Bkskl\u0259m\u02CCe\u026A\u0283\u0259n n\u02C8o\u028A"},
        {"x,y", "\u02C8\u025Bks w\u02C8a\u026A"},
        {"why?not", "w\u02C8a\u026An\u02C8\u0251\u02D0t"},
        // A mark beside another mark is punctuation, never spoken.
        {"No!! Yes.", "n\u02C8o\u028A!!j\u02C8\u025Bs."},
        {"yes!!!", "j\u02C8\u025Bs!!!"},
        {"a!!b", "\u02C8e\u026A!!b\u02C8i"},
        {"a.!b", "\u02C8e\u026A.!b\u02C8i"},
        {"well-known", "w\u02C8\u025Bln\u02C8o\u028An"},
        {"well - known", "w\u02C8\u025Bl n\u02C8o\u028An"},
        {"wait \u2014 now", "w\u02C8e\u026At; n\u02C8a\u028A"},
        {"wait\u2026 now", "w\u02C8e\u026Atn\u02C8a\u028A"},
        {"wait... now", "w\u02C8e\u026Atn\u02C8a\u028A"},
        {"Hello\uFF0Cworld\u3002", "h\u0259l\u02C8o\u028A w\u02C8\u025C\u02D0ld."},  // a glued comma goes
        {"", ""},
        {"#$ %&", ""},
    };
    const auto& g = conversionFixture();
    for (const auto& c : cases) EXPECT_EQ(g.phonemize(c.text), c.phonemes) << c.text;
}

TEST(LuxTtsConversionTest, TokensSplitAtApostrophesAndNonAsciiLetters) {
    const auto tokens = LuxTtsG2p::rawTokens("'tis dogs' caf\u00E9 42-a");
    std::vector<std::string> texts;
    for (const auto& t : tokens) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"'", "tis", "dogs'", "caf", "\u00E9", "42", "-", "a"}));
    // Counting from 0, "caf" takes 11 to 13, so é starts at 14, and end is one past it. In UTF-8
    // bytes é takes two, which would make end 16.
    EXPECT_EQ(tokens[4].start, 14);  // positions count scalars
    EXPECT_EQ(tokens[4].end, 15);
}

// The noun form of "record" equals its lexicon row, so the noun cases only prove that no verb or
// past form was taken. "really" passes the cue of "to" on to the next word. A phrase needs a form
// for its place, else its words are read singly: "thank you" has only a start form, so after "b"
// it falls apart into two words.
TEST(LuxTtsConversionTest, CuesQuotesBreaksAndPhrases) {
    const TextCase cases[] = {
        {"to record", "t\u02C8u \u0279\u026Ak\u02C8\u0254\u02D0\u0279d"},
        {"to really record", "t\u02C8u \u0279\u02C8\u026Ali \u0279\u026Ak\u02C8\u0254\u02D0\u0279d"},
        {"had the record", "h\u02C8\u00E6d \u00F0\u0259 \u0279\u02C8\u025Bk\u025Ad"},  // the noun cue wins
        {"had record", "h\u02C8\u00E6d \u0279\u026Ak\u02C8\u0254\u02D0\u0279d\u026Ad"},
        {"I record", "\u02C8a\u026A \u0279\u026Ak\u02C8\u0254\u02D0\u0279d"},
        {"i record", "\u02C8a\u026A \u0279\u02C8\u025Bk\u025Ad"},  // lower-case i is no cue
        {"a lot b", "\u0259 l\u02C8\u0251\u02D0t b\u02C8i"},
        {"a lot", "\u02C8e\u026A l\u02C8\u0251\u02D0t"},  // at the end without final: word by word
        {"a \"lot b", "\u02C8e\u026A l\u02C8\u0251\u02D0t b\u02C8i"},  // no phrase across a quote
        {"a b and so b", "\u02C8e\u026A b\u02C8i \u02C8\u00E6nd s\u02C8o\u028A b\u02C8i"},  // break before so
        {"and so b", "\u00E6nd s\u02C8o\u028A b\u02C8i"},  // so second: no break
        {"kind of", "k\u02C8a\u026And \u02CC\u028Cv"},
        {"kind of b", "k\u02C8a\u026And \u028Cv b\u02C8i"},  // only final: not at the end
        {"thank you", "\u03B8\u02C8\u00E6\u014Bkju"},
        {"b thank you", "b\u02C8i \u03B8\u02C8\u00E6\u014Bk ju"},
    };
    const auto& g = conversionFixture();
    for (const auto& c : cases) EXPECT_EQ(g.phonemize(c.text), c.phonemes) << c.text;
}

// Accented and compatibility forms of Latin letters are read as their plain letters; a word in
// another script is left out (one log line), never spoken as bare stress marks.
TEST(LuxTtsConversionTest, LatinLettersFoldedAndUnsayableWordsLeftOut) {
    // The raw split cuts é off from "caf", yet here both must meet again as the key "cafe". A word
    // left out takes its space or hyphen with it, so the full stop follows "in" directly.
    const TextCase cases[] = {
        {"Caf\u00E9", "k\u00E6f\u02C8e\u026A"},
        {"cafe\u0301", "k\u00E6f\u02C8e\u026A"},             // the accent written apart
        {"\uFB01le", "f\u02C8a\u026Al"},                        // a ligature
        {"\uFF48\uFF45\uFF4C\uFF4C\uFF4F", "h\u0259l\u02C8o\u028A"},  // full width
        {"Caf\u00E9 in \u041C\u043E\u0441\u043A\u0432\u0430.", "k\u00E6f\u02C8e\u026A \u026An."},
        {"\u03A9 b", "b\u02C8i"},
        {"well-\u03A9", "w\u02C8\u025Bl"},
    };
    const auto& g = conversionFixture();
    // The mirror setting outlives this test, so the old value is kept to be put back.
    const bool mirrors = vocalith::AppLogger::mirrorsToConsole();
    vocalith::AppLogger::setMirrorsToConsole(true);
    for (const auto& c : cases) EXPECT_EQ(g.phonemize(c.text), c.phonemes) << c.text;
    // Capture starts after the loop, whose own left-out words would otherwise add to the line
    // count below.
    testing::internal::CaptureStderr();
    EXPECT_EQ(g.phonemize("\u041C\u043E\u0441\u043A\u0432\u0430 \u0434\u0430"), "");
    const std::string log = testing::internal::GetCapturedStderr();
    vocalith::AppLogger::setMirrorsToConsole(mirrors);
    // One line per word, naming it.
    EXPECT_NE(log.find("\u041C\u043E\u0441\u043A\u0432\u0430"), std::string::npos) << log;
    EXPECT_NE(log.find("\u0434\u0430"), std::string::npos) << log;
    // Two words, two lines: a second message for either word, or one for the whole text, breaks
    // this.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;

    // Digits of another script, which nothing folds, are left out the same way.
    vocalith::AppLogger::setMirrorsToConsole(true);
    // GoogleTest allows one stderr capture at a time; the first ended when its text was fetched.
    testing::internal::CaptureStderr();
    EXPECT_EQ(g.phonemize("\u0663\u0664 b"), "b\u02C8i");
    const std::string digitLog = testing::internal::GetCapturedStderr();
    vocalith::AppLogger::setMirrorsToConsole(mirrors);
    EXPECT_NE(digitLog.find("\u0663\u0664"), std::string::npos) << digitLog;
}
