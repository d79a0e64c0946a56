/*
 * Feeds small lexicons and aux JSON documents to the LuxTtsG2p loader and checks the tables it
 * builds or the error it raises. The first tests go through loadContents, with the lexicon packed
 * in memory by deflateRaw and the aux JSON passed as plain text. Later ones repeat the load from
 * files in a temporary folder and from a table of bundled resources. Content the loader refuses
 * surfaces as LuxTtsError with the tokenizerFailed case, while read and JSON syntax errors keep
 * their platform code.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Vocalith/synthesis/luxtts/LuxTtsError.h"
#include "Vocalith/synthesis/luxtts/LuxTtsG2p.h"
#include "Vocalith/synthesis/luxtts/tests/LuxTtsTestData.h"
#include "Vocalith/synthesis/luxtts/LuxTtsResources.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using vocalith::LuxTtsError;
using vocalith::LuxTtsG2p;
using Row = LuxTtsG2p::Row;

namespace {

using luxtts_test::deflateRaw;

// Besides plain entries this holds odd ones on purpose: a phrase key with double spaces, a number
// for "mid", a bare string for "flags", and FBI in two sets at once. Several tests share it, so a
// change here moves their expected values.
const char* const kAux = R"({
  "phrases": {"a lot": {"mid": "ɐ lˈɑːt", "flags": ["$atend"]}, "as  well  as": {"mid": "æz wˈɛl æz"},
              "in fact": {"mid": 5, "final": "ɪn fˈækt", "flags": "$atend"}},
  "homographs": {"record": {"noun": "ɹˈɛkɚd", "verb": "ɹɪkˈɔːɹd"}},
  "flag_sets": {"nounf": ["the"], "pause": ["well"], "allcaps": ["NASA", "FBI"], "abbrev": ["FBI"],
                "other": ["x"]},
  "letters": {"a": "ˈeɪ"}
})";

LuxTtsG2p loadLexicon(std::string_view lexicon, std::string_view aux = kAux) {
    return LuxTtsG2p::loadContents(deflateRaw(lexicon), aux);
}

// Gives a marker text when nothing was thrown, so a load that wrongly succeeds shows up as a text
// mismatch in the caller's comparison.
std::string failureOf(std::string_view compressed, std::string_view aux) {
    const auto e = testsupport::catchError<LuxTtsError>([&] { (void)LuxTtsG2p::loadContents(compressed, aux); });
    if (!e) return "(no error)";
    EXPECT_EQ(e->errorCase(), LuxTtsError::Case::tokenizerFailed);
    return e->errorDescription();
}

}  // namespace

TEST(LuxTtsG2pLoaderTest, LexiconRowsFromTabSeparatedLines) {
    const auto g = loadLexicon(
        "alone\n"
        "empty\t\n"
        "vowel\tmid\t\t\tvow\n"
        "twice\tfirst\n"
        "twice\tsecond\tfin\n"
        "long\tm\tf\tu\tv\tp\ts\tr\textra\tmore\n"
        "\n"
        "Key\tK\n");
    // A line needs a tab to make an entry: "alone" has none and is dropped, while "empty" followed
    // by a tab gives a row of empty fields.
    EXPECT_FALSE(g.entries().contains("alone"));
    EXPECT_EQ(g.entries().at("empty"), Row{});
    // Empty columns hold their place. After the word come "mid", two empty columns and "vow", so
    // "vow" lands in the fourth field, and the columns the line lacks stay empty.
    EXPECT_EQ(g.entries().at("vowel"), (Row{"mid", {}, {}, "vow", {}, {}, {}}));
    // For a repeated word the later line wins.
    EXPECT_EQ(g.entries().at("twice"), (Row{"second", "fin", {}, {}, {}, {}, {}}));
    // A row has seven fields after the word; the columns "extra" and "more" are ignored.
    EXPECT_EQ(g.entries().at("long"), (Row{"m", "f", "u", "v", "p", "s", "r"}));
    EXPECT_TRUE(g.entries().contains("Key"));  // keys are taken as written
    // Eight lines go in: "alone" and the blank line give nothing and "twice" counts once, which
    // leaves five.
    EXPECT_EQ(g.entries().size(), 5u);
    std::set<std::string_view> words;
    for (const auto& [word, row] : g.entries()) {
        // Walking the table must give the same rows as looking words up, so the replaced "twice"
        // row may not turn up here either.
        EXPECT_EQ(row, g.entries().at(word));
        words.insert(word);
    }
    EXPECT_EQ(words, (std::set<std::string_view>{"empty", "vowel", "twice", "long", "Key"}));
    EXPECT_FALSE(g.entries().find("key"));
    EXPECT_THROW(g.entries().at("alone"), std::out_of_range);
}

TEST(LuxTtsG2pLoaderTest, CarriageReturnLineFeedSplitsNoLines) {
    // With the CR LF pair not taken as a line break, the whole text is one line starting with the
    // word "one". "two" then sits inside a later field and never becomes a key.
    const auto g = loadLexicon("one\tw\u028Cn\r\ntwo\tt\u0075\r\n");
    ASSERT_LE(g.entries().size(), 1u);
    EXPECT_FALSE(g.entries().contains("two"));
}

TEST(LuxTtsG2pLoaderTest, AuxDocumentPhrasesSetsAndLetters) {
    const auto g = loadLexicon("a\t\u0250\n");
    // Length is counted in words: "as  well  as" gives 3, and its doubled spaces add no empty
    // words. The key itself keeps them, as the next look-up shows.
    EXPECT_EQ(g.maxPhraseLength(), 3);
    EXPECT_EQ(g.phrases().at("as  well  as").flagWords, (std::vector<std::string>{"as", "well", "as"}));
    EXPECT_TRUE(g.phrases().at("a lot").atEndOnly);
    const auto& inFact = g.phrases().at("in fact");
    EXPECT_FALSE(inFact.atEndOnly);     // "flags" as a string is no flags
    EXPECT_FALSE(inFact.mid);           // "mid" as a number is absent
    EXPECT_EQ(inFact.final, "\u026An f\u02C8\u00E6kt");
    EXPECT_EQ(g.homographs().at("record").at("verb"), "\u0279\u026Ak\u02C8\u0254\u02D0\u0279d");
    EXPECT_EQ(g.nounf(), LuxTtsG2p::WordSet{"the"});
    EXPECT_TRUE(g.verbf().empty());     // a missing set is empty
    EXPECT_EQ(g.pauseWords(), LuxTtsG2p::WordSet{"well"});  // no "brk" set
    // The abbreviations are taken out of the all-caps set: NASA and FBI less FBI leaves NASA.
    EXPECT_EQ(g.allcapsWords(), LuxTtsG2p::WordSet{"NASA"});  // FBI is an abbreviation
    EXPECT_EQ(g.letters().at("a"), "\u02C8e\u026A");

    const auto bare = loadLexicon("a\t\u0250\n", R"({"phrases": {}, "homographs": {}, "flag_sets": {"pause": ["uh"],
        "brk": ["so"]}, "letters": {}})");
    // Without phrases the longest length is 1, not 0.
    EXPECT_EQ(bare.maxPhraseLength(), 1);
    // The pause words are the union of the "pause" and "brk" sets.
    EXPECT_EQ(bare.pauseWords(), (LuxTtsG2p::WordSet{"uh", "so"}));
}

TEST(LuxTtsG2pLoaderTest, RefusesBrokenResources) {
    const std::string lexicon = deflateRaw("a\tb\n");
    const std::string ok = R"("phrases": {}, "homographs": {}, "flag_sets": {}, "letters": {})";
    // Each row spoils one input and keeps the other good, so the message can be traced to it. In
    // the first, "n" is 0x6E, whose low three bits are 110: not the final block, and block type 3,
    // which deflate reserves. Half a stream ends too early, and the byte 0xff never occurs in
    // UTF-8. The JSON rows are well-formed but have the wrong shape; the set named "ignored" shows
    // that even a set with an unknown name must hold strings.
    const struct {
        std::string compressed;
        std::string aux;
        const char* text;
    } cases[] = {
        {"not deflate at all", "{" + ok + "}", "cannot decompress lexicon: invalid block type"},
        {lexicon.substr(0, lexicon.size() / 2), "{" + ok + "}", "cannot decompress lexicon: unexpected end of data"},
        {deflateRaw("a\t\xff\n"), "{" + ok + "}", "lexicon is not UTF-8"},
        {lexicon, "[" + std::string("{") + ok + "}]", "malformed G2P aux JSON"},
        {lexicon, R"({"phrases": {}, "homographs": {}, "flag_sets": {}})", "malformed G2P aux JSON"},
        {lexicon, R"({"phrases": [], "homographs": {}, "flag_sets": {}, "letters": {}})", "malformed G2P aux JSON"},
        {lexicon, R"({"phrases": {"x": "y"}, "homographs": {}, "flag_sets": {}, "letters": {}})", "malformed G2P aux JSON"},
        {lexicon, R"({"phrases": {}, "homographs": {"r": {"noun": 1}}, "flag_sets": {}, "letters": {}})",
         "malformed G2P aux JSON"},
        {lexicon, R"({"phrases": {}, "homographs": {}, "flag_sets": {"ignored": [1]}, "letters": {}})",
         "malformed G2P aux JSON"},
        {lexicon, R"({"phrases": {}, "homographs": {}, "flag_sets": {}, "letters": {"a": null}})", "malformed G2P aux JSON"},
    };
    // Many rows expect the same message, so the aux text is printed to tell which one failed.
    for (const auto& c : cases) EXPECT_EQ(failureOf(c.compressed, c.aux), std::string("LuxTTS tokenizer failure: ") + c.text) << c.aux;
}

TEST(LuxTtsG2pLoaderTest, ReadAndSyntaxErrorsPassOnAsTheyAre) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "lex.zz", deflateRaw("a\tb\n"));
    testsupport::writeFile(dir / "aux.json", "{\"phrases\": ");
    // The aux file is broken here too, yet the missing lexicon is what gets reported: 260, not the
    // 3840 that the broken JSON gives below.
    const auto missing = testsupport::catchError<platform::Error>([&] { (void)LuxTtsG2p::load(dir / "none.zz", dir / "aux.json"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->domain(), platform::domains::cocoa);
    EXPECT_EQ(missing->code(), 260);
    EXPECT_EQ(dynamic_cast<const LuxTtsError*>(&*missing), nullptr);
    const auto syntax = testsupport::catchError<platform::Error>([&] { (void)LuxTtsG2p::load(dir / "lex.zz", dir / "aux.json"); });
    ASSERT_TRUE(syntax);
    EXPECT_EQ(syntax->code(), 3840);
    EXPECT_EQ(dynamic_cast<const LuxTtsError*>(&*syntax), nullptr);

    // Same paths with a whole aux document: the load now succeeds, so the cut-off JSON alone
    // caused the error above.
    testsupport::writeFile(dir / "aux.json", kAux);
    EXPECT_EQ(LuxTtsG2p::load(dir / "lex.zz", dir / "aux.json").entries().at("a").mid, "b");

    // Bytes after a NUL are no part of the document, and millions of small values are refused
    // before their tree is built.
    testsupport::writeFile(dir / "aux.json", std::string(kAux) + '\0' + "junk");
    // The part before the NUL is a complete document, but the load still fails with the syntax
    // error code instead of accepting that part.
    const auto afterNul = testsupport::catchError<platform::Error>([&] { (void)LuxTtsG2p::load(dir / "lex.zz", dir / "aux.json"); });
    ASSERT_TRUE(afterNul);
    EXPECT_EQ(afterNul->code(), 3840);
    std::string many = R"({"phrases": {}, "homographs": {}, "flag_sets": {}, "letters": {}, "other": [)";
    // The loop adds 1,100,000 empty objects and the closing text one more, which passes the limit
    // of 1,048,576. The JSON is well-formed, so the refusal comes as a LuxTtsError and not as a
    // syntax error.
    for (int i = 0; i < 1'100'000; ++i) many += "{},";
    testsupport::writeFile(dir / "aux.json", many + "{}]}");
    const auto tooMany = testsupport::catchError<LuxTtsError>([&] { (void)LuxTtsG2p::load(dir / "lex.zz", dir / "aux.json"); });
    ASSERT_TRUE(tooMany);
    EXPECT_EQ(tooMany->errorDescription(),
              "LuxTTS tokenizer failure: G2P aux JSON refused: the JSON text holds more than 1048576 values");
}

TEST(LuxTtsG2pLoaderTest, BundledResourcesComeFromTheLinkedTable) {
    const std::string lexicon = deflateRaw("a\t\u0250\n");
    const vocalith::luxtts::BundledResource both[] = {{"luxtts_en_us_lexicon.tsv", "zz", lexicon},
                                                      {"luxtts_en_us_g2p_aux", "json", kAux}};
    {
        // The inner block ends this table's life before the loop below sets up its own.
        vocalith::luxtts::ScopedBundledResources table(both);
        EXPECT_EQ(LuxTtsG2p::loadBundledResources().entries().at("a").mid, "\u0250");
    }
    for (std::size_t leftOut = 0; leftOut < 2; ++leftOut) {
        // Keeps the other resource: leftOut 0 leaves just the aux JSON, 1 just the lexicon. Either
        // gap gives the same message.
        const vocalith::luxtts::BundledResource one[] = {both[1 - leftOut]};
        vocalith::luxtts::ScopedBundledResources table(one);
        const auto e = testsupport::catchError<LuxTtsError>([] { (void)LuxTtsG2p::loadBundledResources(); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->errorDescription(), "LuxTTS tokenizer failure: bundled G2P resources missing");
    }
}
