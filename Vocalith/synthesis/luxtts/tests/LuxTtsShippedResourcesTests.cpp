// The resources linked into the library, made from the CMU dictionary at build time.
#include <gtest/gtest.h>

#include <unicode/utf8.h>

#include <cctype>
#include <string>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/luxtts/LuxTtsEnglishNormalizer.h"
#include "Vocalith/synthesis/luxtts/LuxTtsG2p.h"
#include "Vocalith/synthesis/luxtts/LuxTtsTokenizer.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"

using vocalith::LuxTtsG2p;

namespace {

// The resources are loaded on the first call and shared by the tests that follow, since loading
// the whole dictionary for each would repeat the same work. The static lives until the process
// ends, so references into it stay valid.
const LuxTtsG2p& shipped() {
    static const LuxTtsG2p g = LuxTtsG2p::loadBundledResources();
    return g;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives one per scalar in
// well-formed text: a schwa takes two bytes, 0xC9 0x99, and only the first is counted.
std::size_t scalarCount(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    return n;
}

}  // namespace

TEST(LuxTtsShippedResourcesTest, LoadWithTheWholeDictionaryAndEveryLetter) {
    const auto& g = shipped();
    EXPECT_GE(g.entries().size(), 100'000u);
    EXPECT_EQ(g.letters().size(), 26u);
    EXPECT_TRUE(g.nounf().contains("the"));
    EXPECT_TRUE(g.verbf().contains("to"));
    // The dictionary's two readings of 'record', its first entry as the row.
    EXPECT_EQ(g.homographs().at("record").at("noun"), "\u0279\u02C8\u025Bk\u025Ad");
    EXPECT_EQ(g.homographs().at("record").at("verb"), "\u0279\u0259k\u02C8\u0254\u02D0\u0279d");
    EXPECT_EQ(g.entries().at("record").mid, g.homographs().at("record").at("noun"));
    EXPECT_EQ(g.entries().at("hello").mid, "h\u0259l\u02C8o\u028A");
    EXPECT_EQ(g.entries().at("at").vowel, "\u02C8\u00E6\u027E");
}

// Every phoneme the resources can produce is a token of the model's vocabulary; a phone mapped
// outside the alphabet would be dropped silently at synthesis.
TEST(LuxTtsShippedResourcesTest, EveryPronunciationIsInTheTokenAlphabet) {
    const vocalith::LuxTtsTokenizer tokens(testsupport::sourcePath("Vocalith/synthesis/luxtts/tests/data/tokens.txt"));
    const bool mirrors = vocalith::AppLogger::mirrorsToConsole();
    // The mirror setting belongs to the process, so it is saved, switched off for the many
    // look-ups and put back at the end. The checks in between use EXPECT and ADD_FAILURE, which do
    // not return; an ASSERT would skip the restore.
    vocalith::AppLogger::setMirrorsToConsole(false);
    // A scalar that is no token yields no id, so equal counts mean that nothing was dropped. Five
    // scalars with one unknown give four ids and fail.
    const auto covered = [&](const std::string& pron) { return tokens.tokenIds(pron).size() == scalarCount(pron); };
    std::size_t bad = 0;
    for (const auto& [word, row] : shipped().entries()) {
        // The first element is wrapped in std::optional because mid is a plain string and the
        // braced list needs one type. Through the && chain bad rises for every uncovered form, but
        // only the first five are reported by word.
        for (const auto& p : {std::optional(row.mid), row.final, row.unstr, row.vowel, row.pause, row.start, row.rvar})
            if (p && !covered(*p) && bad++ < 5) ADD_FAILURE() << word << ": " << *p;
    }
    for (const auto& [phrase, e] : shipped().phrases())
        for (const auto& p : {e.mid, e.midcap, e.final, e.vowel, e.start, e.startcap, e.rvar})
            if (p && !covered(*p)) ADD_FAILURE() << phrase << ": " << *p;
    for (const auto& [letter, p] : shipped().letters()) EXPECT_TRUE(covered(p)) << letter;
    for (const auto& [word, tags] : shipped().homographs())
        for (const auto& [tag, p] : tags) EXPECT_TRUE(covered(p)) << word << " " << tag;
    vocalith::AppLogger::setMirrorsToConsole(mirrors);
    EXPECT_EQ(bad, 0u);
}

TEST(LuxTtsShippedResourcesTest, CuesPickTheDictionarysHomographReadings) {
    const auto& g = shipped();
    const auto& record = g.homographs().at("record");
    // The expected text is put together from the resource's own rows, so it checks the choice of
    // reading and not the sounds. "the" is in nounf and gives the noun, "to" is in verbf and gives
    // the verb.
    EXPECT_EQ(g.phonemize("The record."), g.entries().at("the").mid + " " + record.at("noun") + ".");
    EXPECT_EQ(g.phonemize("To record."), g.entries().at("to").mid + " " + record.at("verb") + ".");
}

// The dictionary writes no apostrophes; the contractions are made from their stems at build time,
// so each is one word with its usual sound, not spelled letter by letter.
TEST(LuxTtsShippedResourcesTest, ContractionsAreWordsOfTheirOwn) {
    const struct {
        const char* text;
        const char* phonemes;
    } cases[] = {
        {"Don't", "d\u02C8o\u028Ant"},       {"don\u2019t", "d\u02C8o\u028Ant"}, {"I'm", "\u02C8a\u026Am"},
        {"I'll", "\u02C8a\u026Al"},          {"we're", "w\u02C8i\u02D0\u0279"},   {"you're", "j\u02C8u\u02D0\u0279"},
        {"they're", "\u00F0\u02C8e\u026A\u0279"}, {"can't", "k\u02C8\u00E6nt"},  {"isn't", "\u02C8\u026Az\u0259nt"},
        {"won't", "w\u02C8o\u028Ant"},       {"we've", "w\u02C8i\u02D0v"},         {"I've", "\u02C8a\u026Av"},
        {"you'll", "j\u02C8u\u02D0l"},       {"I'd", "\u02C8a\u026Ad"},            {"o'clock", "\u0259kl\u02C8\u0251\u02D0k"},
        {"doesn't", "d\u02C8\u028Cz\u0259nt"}, {"it'll", "\u02C8\u026At\u0259l"}, {"that's", "\u00F0\u02C8\u00E6ts"},
    };
    for (const auto& c : cases) EXPECT_EQ(shipped().phonemize(c.text), c.phonemes) << c.text;
}

// Everyday sentences through the normaliser and then the conversion, as a caller uses them: each
// reads as the words written out beside it, every spoken word is one the lexicon knows (none is
// spelled out), and every stress mark stands before a sound.
TEST(LuxTtsShippedResourcesTest, EverydaySentencesReadAsTheirWords) {
    // Several rows fix a choice between readings. 01/05/2024 is month first, January fifth. "St."
    // is street after Main but saint before Louis, and "Dr." is doctor before Smith but drive
    // after Elm. An accented letter loses its accent, and a Cyrillic word disappears while the
    // full stop after it stays.
    const struct {
        const char* text;
        // Serves twice: its phonemes are the expected result, and its words are looked up in the
        // lexicon one by one.
        const char* spoken;
    } cases[] = {
        {"Don't go, I'm late.", "Don't go, I'm late."},
        {"It's 1.05 km, not 0.05.", "It's one point zero five kilometers, not zero point zero five."},
        {"It costs -5 \u20AC, or $3 billion.", "It costs minus five euros, or three billion dollars."},
        {"Call 555-0199 at 9:00 on 01/05/2024.",
         "Call five five five, zero one nine nine at nine o'clock on January fifth, twenty twenty-four."},
        {"There were 50000 fans; 1 in 5 left.", "There were fifty thousand fans; one in five left."},
        {"Open 24/7, the 16:9 screen.", "Open twenty-four seven, the sixteen to nine screen."},
        {"Dr. Smith met Henry VIII in World War II.", "doctor Smith met Henry the eighth in World War two."},
        {"3D, 5G and Q4, version 2.0.1.", "three D, five G and Q four, version two point zero point one."},
        {"It costs $5.", "It costs five dollars."},
        {"Caf\u00E9 in \u041C\u043E\u0441\u043A\u0432\u0430.", "Cafe in."},
        {"\uFB01le", "file"},
        {"\u00BD of 2\u00B2", "one half of two squared"},
        {"No!! It ends at 12 p.m.", "No!! It ends at twelve PM."},
        {"Ask Mrs. Gray, she is 5 ft tall.", "Ask missus Gray, she is five feet tall."},
        {"Call (212) 555-0143 on June 3.", "Call two one two, five five five, zero one four three on June third."},
        {"Turn onto Main St. and park.", "Turn onto Main street and park."},
        {"Bring pens, paper, etc. Then go home.", "Bring pens, paper, et cetera. Then go home."},
        {"Dr. Jones lives on Elm Dr. near St. Louis, by 5th St.",
         "doctor Jones lives on Elm drive near saint Louis, by fifth street."},
        {"Take e.g. the U.S., i.e. here, at 9:00 am.", "Take for example the US, that is here, at nine o'clock AM."},
        {"Dial +44 20 7946 0018 or 415 555 2671.",
         "Dial plus four four, two zero, seven nine four six, zero zero one eight or four one five, five five five, two "
         "six seven one."},
        {"Born July 4, 1998, wed 2 March 2020, due Dec. 25.",
         "Born July fourth, nineteen ninety-eight, wed the second of March twenty twenty, due December twenty-fifth."},
        {"It was $2.5M, $27k and \u00A32.80.",
         "It was two point five million dollars, twenty-seven thousand dollars and two pounds, eighty pence."},
        {"At 7:05:30 in the 1990s and 80s.", "At seven oh five and thirty seconds in the nineteen nineties and eighties."},
        {"Mail user@example.com about 2/3 or 50/50.", "Mail user at example.com about two thirds or fifty fifty."},
        {"Room \uFF15, floor \uFF11\uFF12.", "Room five, floor twelve."},
    };
    const auto& g = shipped();
    const bool mirrors = vocalith::AppLogger::mirrorsToConsole();
    vocalith::AppLogger::setMirrorsToConsole(false);
    for (const auto& c : cases) {
        const std::string phonemes = g.phonemize(vocalith::LuxTtsEnglishNormalizer::normalize(c.text));
        EXPECT_EQ(phonemes, g.phonemize(c.spoken)) << c.text;
        // The conversion alone reads the text the same way.
        EXPECT_EQ(g.phonemize(c.text), phonemes) << c.text;
        // No mark is spoken as a word, and no stop is left inside a sentence after an abbreviation.
        EXPECT_EQ(phonemes.find("\u02C8\u025Bkskl\u0259m"), std::string::npos) << c.text << ": " << phonemes;
        std::string word;
        // The added space ends the last word, which matters for rows such as "file" that have no
        // closing mark.
        for (const char ch : std::string(c.spoken) + " ") {
            // An apostrophe belongs to the word, so "o'clock" is looked up whole. A hyphen does
            // not: "twenty-four" is checked as "twenty" and "four".
            if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '\'') {
                word += ch;
                continue;
            }
            if (!word.empty()) {
                // A plural without its own row passes when the form without the s has one, as
                // "fans" may through "fan".
                EXPECT_TRUE(g.lookupRow(word) || (word.ends_with('s') && g.lookupRow(word.substr(0, word.size() - 1))))
                    << c.text << ": " << word;
            }
            word.clear();
        }
        // Decoded first so that one index is one symbol; in UTF-8 a stress mark takes two bytes.
        const std::u32string s = vocalith::decodeScalars(phonemes);
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != U'\u02C8' && s[i] != U'\u02CC') continue;
            // The bounds test stands first, so a mark at the very end fails without reading past
            // the string. A following mark, space or stop fails too, because the stress would fall
            // on nothing.
            const bool beforeSound = i + 1 < s.size() && s[i + 1] != U'\u02C8' && s[i + 1] != U'\u02CC' &&
                                     s[i + 1] != U' ' && std::u32string_view(U",.!?;:").find(s[i + 1]) == std::u32string_view::npos;
            EXPECT_TRUE(beforeSound) << c.text << ": " << phonemes;
        }
    }
    vocalith::AppLogger::setMirrorsToConsole(mirrors);
}

// A long real text: everything the conversion writes is a token of the model's vocabulary.
TEST(LuxTtsShippedResourcesTest, PhonemizedLicenceTextStaysInTheTokenAlphabet) {
    const std::string text = testsupport::readFile("/usr/share/common-licenses/GPL-3");
    const vocalith::LuxTtsTokenizer tokens(testsupport::sourcePath("Vocalith/synthesis/luxtts/tests/data/tokens.txt"));
    const std::string phonemes = shipped().phonemize(text);
    // Guards the count check below, which an empty result would meet with 0 == 0. Both sizes are
    // in bytes, and an empty text fails too, as 0 is not greater than 0.
    EXPECT_GT(phonemes.size(), text.size() / 2);
    const bool mirrors = vocalith::AppLogger::mirrorsToConsole();
    // Switched on here, unlike in the tests above, because the search at the end reads the
    // mirrored log. With the mirror off it would find nothing and prove nothing.
    vocalith::AppLogger::setMirrorsToConsole(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tokens.tokenIds(phonemes).size(), scalarCount(phonemes));
    const std::string log = testing::internal::GetCapturedStderr();
    vocalith::AppLogger::setMirrorsToConsole(mirrors);
    EXPECT_EQ(log.find("Skipped OOV"), std::string::npos) << log;
}
