#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vocalith/synthesis/supertonic/Supertonic3TextChunker.h"
#include "Vocalith/synthesis/supertonic/tests/Supertonic3TestText.h"

namespace vocalith {
namespace {

using supertonic3_test::repeat;

namespace C = Supertonic3TextChunker;
using Chunks = std::vector<std::string>;

// `count` words of four letters, "w00a w01a ...", joined by blanks.
std::string words(int first, int count) {
    std::string out;
    for (int i = first; i < first + count; ++i) {
        if (!out.empty()) out += ' ';
        out += 'w';
        out += char('0' + i / 10);
        out += char('0' + i % 10);
        out += 'a';
    }
    return out;
}

TEST(Supertonic3TextChunker, ChunkText) {
    // A 100-character sentence without commas, cut at white space: 14 words (69 characters) fit.
    const std::string plain = words(0, 20) + ".";
    ASSERT_EQ(C::characterCount(plain), 100);
    // With commas: five clauses (2 × 19 + 3 × 18 characters and four ", "), rejoined up to 70.
    const std::string c1 = "aaaa bbbb cccc dddd", c2 = "eeee ffff gggg hhh", c3 = "iiii jjjj kkkk lll",
                      c4 = "mmmm nnnn oooo ppp", c5 = "qqqq rrrr ssss ttt.";
    const std::string commas = c1 + ", " + c2 + ", " + c3 + ", " + c4 + ", " + c5;
    ASSERT_EQ(C::characterCount(commas), 100);
    const std::string url = "https://example.com/" + repeat("x", 70);
    ASSERT_EQ(C::characterCount(url), 90);
    const struct {
        std::string text;
        std::int64_t maxLength;
        Chunks expected;
    } cases[] = {
        {"", 70, {}},
        {" \n\t \u3000 ", 70, {}},
        {"  Hello there.  ", 70, {"Hello there."}},
        // Paragraphs stay apart even when together they would fit.
        {"First one.\n\nSecond one.", 70, {"First one.", "Second one."}},
        {"First one.\n \t\n\n Second one.\n\n", 70, {"First one.", "Second one."}},
        // A line break alone is no paragraph; the sentence end before it is.
        {"One.\nTwo.", 70, {"One.\nTwo."}},
        {"One.\nTwo.", 5, {"One.", "Two."}},
        // "Dr." ends no sentence, "dr." does (the test is case-sensitive).
        {"Ask the Dr. Jones today. Go.", 20, {"Ask the Dr. Jones", "today.", "Go."}},
        {"Ask the dr. Jones today. Go.", 20, {"Ask the dr.", "Jones today. Go."}},
        {plain, 70, {words(0, 14), words(14, 6) + "."}},
        {commas, 70, {c1 + ", " + c2 + ", " + c3, c4 + ", " + c5}},
        // A 90-character word stays one chunk.
        {url, 70, {url}},
        {"Go to " + url + " now.", 70, {"Go to", url, "now."}},
        // Short sentences pack up to the limit with one blank between them.
        {"Aa. Bb! Cc? Dd.", 7, {"Aa. Bb!", "Cc? Dd."}},
        {"Aa. Bb! Cc? Dd.", 6, {"Aa.", "Bb!", "Cc?", "Dd."}},
        // Empty comma parts go.
        {"aaaa,,, bbbb, cccc", 10, {"aaaa, bbbb", "cccc"}},
    };
    for (const auto& c : cases) EXPECT_EQ(C::chunkText(c.text, c.maxLength), c.expected) << c.text;
}

TEST(Supertonic3TextChunker, LengthsAreGraphemeClusters) {
    // 70 accented letters written as letter and combining mark (140 scalars), 57 Korean
    // syllables as jamo (up to three scalars each), and flags and family emoji.
    const std::string accented = repeat("e\u0301", 70);
    const std::string jamo = repeat("\u1112\u1161\u11AB", 57);
    const std::string family = repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467", 3);
    EXPECT_EQ(C::characterCount(accented), 70);
    EXPECT_EQ(C::characterCount(jamo), 57);
    EXPECT_EQ(C::characterCount(family), 3);
    EXPECT_EQ(C::characterCount("\r\n"), 1);
    EXPECT_EQ(C::chunkText(accented, 70), Chunks{accented});
    EXPECT_EQ(C::chunkText(jamo, 57), Chunks{jamo});
    EXPECT_EQ(C::chunkText(jamo + "\u1112", 57).size(), 1u);  // one word, not cut
    // Words of ten accented letters: six fit 70 (65 characters), not seven (76).
    const std::string word = repeat("e\u0301", 10);
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += (i ? " " : "") + word;
    std::string six;
    for (int i = 0; i < 6; ++i) six += (i ? " " : "") + word;
    EXPECT_EQ(C::chunkText(seven, 70), (Chunks{six, word}));
}

TEST(Supertonic3TextChunker, SplitSentencesAndParagraphs) {
    const struct {
        std::string text;
        Chunks expected;
    } sentences[] = {
        {"It costs 3.5 dollars.", {"It costs 3.5 dollars."}},
        {"Wait... what", {"Wait... ", "what"}},
        {"Dr. Smith arrived. He sat down.", {"Dr. Smith arrived. ", "He sat down."}},
        {"dr. Smith arrived. He sat down.", {"dr. ", "Smith arrived. ", "He sat down."}},
        {"See Ph.D. \tholders, e.g. \u00A0you. Fine", {"See Ph.D. \tholders, e.g. \u00A0you. ", "Fine"}},
        {"Mr.  Smith? Yes!\n", {"Mr.  Smith? ", "Yes!\n"}},
        {"Only Mr. ", {"Only Mr. "}},
        {"", {""}},
        // A mark that joins the letter after it makes "Dr." part of a larger character: no
        // abbreviation, so the sentence ends there.
        {"Ask \u0600Dr. Jones.", {"Ask \u0600Dr. ", "Jones."}},
    };
    for (const auto& c : sentences) EXPECT_EQ(C::splitSentences(c.text), c.expected) << c.text;

    const struct {
        std::string text;
        Chunks expected;
    } paragraphs[] = {
        {"a\n\nb", {"a", "b"}},
        {"a\n \u00A0\n\n\nb\n\n", {"a", "b"}},
        {"a\nb", {"a\nb"}},
        {"\n\na", {"", "a"}},
        {"", {""}},
    };
    for (const auto& c : paragraphs) EXPECT_EQ(C::splitParagraphs(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace vocalith
