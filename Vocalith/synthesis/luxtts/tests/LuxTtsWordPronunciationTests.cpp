/*
 * Pins how English words become phonemes: which form of a lexicon row the context selects, what
 * happens to words without a row, and how phrases, hyphenated words, stress marks and plurals are
 * put together. The first three tests share one G2P built from a tiny compressed lexicon and a
 * JSON text held in memory. The last test needs no lexicon, as it calls static helpers only.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vocalith/synthesis/luxtts/LuxTtsG2p.h"
#include "Vocalith/synthesis/luxtts/tests/LuxTtsTestData.h"

using vocalith::LuxTtsG2p;
using Ctx = LuxTtsG2p::UnitContext;

namespace {

using luxtts_test::deflateRaw;

// Columns: key, mid, final, unstr, vowel, pause, start, rvar.
const LuxTtsG2p& fixture() {
    // Built once, on first use, and shared. An empty column means the row lacks that form, and
    // trailing columns may be left out: "for" has a mid, no final, an unstr and a vowel form,
    // while "a" has only its mid. The JSON names just the letters that the spelled-out test words
    // need.
    static const LuxTtsG2p g = LuxTtsG2p::loadContents(deflateRaw(
        "for\tf\u0254\u02D0\t\tf\u0259\tf\u0254\u02D0\u0279\n"
        "there\t\u00F0e\u0259\t\t\u00F0\u0259\t\u00F0e\u0259\u0279\n"
        "at\t\u00E6t\t\t\u0259t\t\u00E6\u027E\n"
        "to\tt\u02C8u\u02D0\t\tt\u0259\tt\u02C8u\u02D0w\n"
        "and\t\u00E6nd\t\t\u0259nd\t\t\u02C8\u00E6nd\n"
        "the\t\u00F0\u0259\t\u00F0\u02C8i\t\t\u00F0i\t\t\u00F0\u02C8\u028C\t\u00F0\u025A\n"
        "a\t\u0259\n"
        "lot\tl\u02C8\u0251\u02D0t\tl\u02C8\u0251\u02D0\u0294\n"
        "well\tw\u02C8\u025Bl\n"
        "known\tn\u02C8o\u028An\tn\u02C8o\u028A\u02D0n\n"
        "lead\tl\u02C8\u025Bd\n"
        "nasa\tn\u02C8\u00E6s\u0259\n"
        "john\td\u0292\u02C8\u0251\u02D0n\n"
        "cat\tk\u02C8\u00E6t\n"
        "bus\tb\u02C8\u028Cs\n"
        "phone\tf\u02C8o\u028An\n"),
        R"({"phrases": {}, "homographs": {"lead": {"verb": "lˈiːd"}},
            "flag_sets": {"allcaps": ["nasa"]},
            "letters": {"b": "bˈi", "f": "ˈɛf", "i": "ˈaɪ", "l": "ˈɛl", "o": "ˈoʊ", "r": "ˈɑːɹ", "t": "tˈi"}})");
    return g;
}

Ctx next(const char* phoneme) {
    Ctx c;
    c.nextPhoneme = phoneme;
    return c;
}

}  // namespace

TEST(LuxTtsWordPronunciationTest, VariantChoiceByContext) {
    const auto& g = fixture();
    // The contexts overlap on purpose, to show which rule wins. This one is at the chunk end and
    // also before a vowel, and "the" takes its final form, not its vowel form.
    Ctx end;
    end.atChunkEnd = true;
    end.nextPhoneme = "\u0259";
    Ctx ahead = next("\u0259");
    ahead.stressAhead = true;
    Ctx pause;
    pause.beforePause = true;
    Ctx start;
    start.atChunkStart = true;
    start.stressAhead = true;
    // An unstr form can borrow the ending its row's vowel form has. For "there", the vowel form is
    // the mid plus ɹ, and mid and unstr both end in ə, so ðə becomes ðəɹ. For "at", the vowel form
    // turns the mid's t into ɾ, and unstr ət ends in t as well, giving əɾ. "for" and "to" have
    // unstr forms that end unlike their mids, so nothing is added.
    const struct {
        const char* word;
        Ctx context;
        bool useStart;
        // The flag is true exactly in the rows where the unstr column supplied the form.
        LuxTtsG2p::Pronunciation expected;
    } cases[] = {
        {"the", end, true, {"\u00F0\u02C8i", false}},
        {"lead", end, true, {"l\u02C8\u025Bd", false}},                    // no final: mid
        {"there", next("\u0259"), true, {"\u00F0\u0259\u0279", true}},     // the linking r carried over
        {"for", next("\u0259"), true, {"f\u0259", true}},                 // ə does not end like fɔː
        {"at", next("\u026A"), true, {"\u0259\u027E", true}},              // the flap carried over
        {"to", next("\u026A"), true, {"t\u0259", true}},                   // ə is not the mid's last ː
        {"for", next("t"), true, {"f\u0259", true}},
        {"for", ahead, true, {"f\u0254\u02D0\u0279", false}},              // stress ahead: full form
        {"and", pause, true, {"\u02C8\u00E6nd", false}},                   // pause over unstr
        {"the", next("\u0279"), true, {"\u00F0\u025A", false}},
        {"the", next("r"), true, {"\u00F0\u0259", false}},                 // only U+0279 is r
        {"the", next("\u00E6"), true, {"\u00F0i", false}},
        {"the", start, true, {"\u00F0\u02C8\u028C", false}},
        {"the", start, false, {"\u00F0\u0259", false}},
    };
    // The looked-up row is dereferenced unchecked, so a word added to the table needs a row in the
    // fixture.
    for (const auto& c : cases)
        EXPECT_EQ(g.chooseVariant(*g.lookupRow(c.word), c.context, c.useStart), c.expected) << c.word;
    // Stress marks are passed over, and a text with nothing but a mark has no first phoneme.
    EXPECT_EQ(LuxTtsG2p::firstPhoneme("\u02C8\u0279\u025Bd"), "\u0279");
    EXPECT_EQ(LuxTtsG2p::firstPhoneme("\u02C8"), std::nullopt);
}

TEST(LuxTtsWordPronunciationTest, WordsHomographsAbbreviationsAndGuesses) {
    const auto& g = fixture();
    Ctx noun, verb;
    noun.tag = "noun";
    verb.tag = "verb";
    // Spelled words join their letter names without spaces and keep primary stress on the last one
    // only: for FBI, ˈɛf and bˈi drop to ˌɛf and bˌi, while ˈaɪ stays. "iPhone" is split by case
    // instead, giving the letter name of i, a space, and the row for "phone".
    const struct {
        const char* word;
        Ctx context;
        const char* expected;
    } cases[] = {
        {"NASA", {}, "n\u02C8\u00E6s\u0259"},                             // listed: a word
        {"FBI", {}, "\u02CC\u025Bfb\u02CCi\u02C8a\u026A"},                 // not listed: spelled
        {"lead", verb, "l\u02C8i\u02D0d"},
        {"lead", noun, "l\u02C8\u025Bd"},                                  // no noun reading: the row
        {"John's", {}, "d\u0292\u02C8\u0251\u02D0nz"},
        {"John\u2019s", {}, "d\u0292\u02C8\u0251\u02D0nz"},
        {"cats", {}, "k\u02C8\u00E6ts"},
        {"blorft", {}, "b\u02CCi\u02CC\u025Bl\u02CCo\u028A\u02CC\u0251\u02D0\u0279\u02CC\u025Bft\u02C8i"},
        {"iPhone", {}, "\u02C8a\u026A f\u02C8o\u028An"},
        {"123", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(g.pronounceWord(c.word, c.context).phonemes, c.expected) << c.word;
    // The stem "bus" is found and ends in s, so the ending is ɪz rather than a bare s or z.
    EXPECT_EQ(g.guessPronunciation("bus's"), "b\u02C8\u028Cs\u026Az");
}

TEST(LuxTtsWordPronunciationTest, PhrasesAndHyphenatedWords) {
    const auto& g = fixture();
    Ctx end;
    end.atChunkEnd = true;
    Ctx start;
    start.atChunkStart = true;
    LuxTtsG2p::PhraseEntry aLot;
    aLot.mid = "\u0259 l\u02C8\u0251\u02D0t";
    EXPECT_EQ(g.pronouncePhrase(aLot, {"a", "lot"}, {}), "\u0259 l\u02C8\u0251\u02D0t");
    // The entry has no form for a chunk end, but "lot" has one, so "a" gives its mid ə and "lot"
    // its final with ʔ.
    EXPECT_EQ(g.pronouncePhrase(aLot, {"a", "lot"}, end), "\u0259 l\u02C8\u0251\u02D0\u0294");  // word by word
    LuxTtsG2p::PhraseEntry starts;
    // Single letters stand in for phonemes, so each result shows which field was picked. The
    // capital in "The" selects startcap, and "the" selects start.
    starts.mid = "M";
    starts.start = "S";
    starts.startcap = "C";
    EXPECT_EQ(g.pronouncePhrase(starts, {"The", "lot"}, start), "C");
    EXPECT_EQ(g.pronouncePhrase(starts, {"the", "lot"}, start), "S");
    LuxTtsG2p::PhraseEntry capped;
    capped.mid = "M";
    capped.midcap = "K";
    EXPECT_EQ(g.pronouncePhrase(capped, {"The", "lot"}, start), "K");  // neither start form: on to midcap

    // Parts are joined without a space, unlike a phrase's words. "known" takes its final form with
    // the long vowel; "well" has no final and stays at its mid.
    EXPECT_EQ(g.pronounceHyphenated({"well", "known"}, end), "w\u02C8\u025Bln\u02C8o\u028A\u02D0n");
    EXPECT_EQ(g.pronounceHyphenated({"well", "FBI"}, {}), "w\u02C8\u025Bl\u02CC\u025Bfb\u02CCi\u02C8a\u026A");
}

TEST(LuxTtsWordPronunciationTest, StressPluralsAndCaseParts) {
    // An empty text becomes the mark alone, an existing mark is replaced where it stands, and a
    // text without a vowel gets the mark in front.
    EXPECT_EQ(LuxTtsG2p::placeStress("", "\u02C8"), "\u02C8");
    EXPECT_EQ(LuxTtsG2p::placeStress("b\u02C8\u00E6t", "\u02CC"), "b\u02CC\u00E6t");
    EXPECT_EQ(LuxTtsG2p::placeStress("pst", "\u02C8"), "\u02C8pst");
    // The last phoneme decides the ending: ɪz after s, s after t, z after ɡ. Empty phonemes stay
    // empty instead of becoming a lone suffix.
    EXPECT_EQ(LuxTtsG2p::appendPluralSuffix("b\u028Cs"), "b\u028Cs\u026Az");
    EXPECT_EQ(LuxTtsG2p::appendPluralSuffix("k\u00E6t"), "k\u00E6ts");
    EXPECT_EQ(LuxTtsG2p::appendPluralSuffix("d\u0254\u0261"), "d\u0254\u0261z");
    EXPECT_EQ(LuxTtsG2p::appendPluralSuffix(""), "");
    // A run of capitals before a small letter gives its last capital to the next part, hence XML
    // and Parser. Digits come apart one by one, and an apostrophe stays with the part before it.
    const struct {
        const char* word;
        std::vector<std::string> parts;
    } cases[] = {
        {"iPhone", {"i", "Phone"}},     {"XMLParser", {"XML", "Parser"}}, {"abc123", {"abc", "1", "2", "3"}},
        {"McDonald", {"Mc", "Donald"}}, {"USA", {"USA"}},                 {"O'Neil", {"O'", "Neil"}},
    };
    for (const auto& c : cases) EXPECT_EQ(LuxTtsG2p::splitCaseParts(c.word), c.parts) << c.word;
}
