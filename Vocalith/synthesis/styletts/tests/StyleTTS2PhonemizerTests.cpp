#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Error.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Phonemizer.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/Process.h"

namespace vocalith {
namespace {

using Lexicon = StyleTTS2Phonemizer::Lexicon;
using Ids = std::vector<std::int32_t>;

// CI runs with CI=true, which would turn a G2P model that cannot load into a silent "no
// pronunciation"; cleared for the whole binary so that the failure path is the one taken. No
// G2P model is installed in the test's home, so every word sent to it comes back as graphemes.
[[maybe_unused]] const bool ciCleared = (::unsetenv("CI"), true);

const Lexicon lower{
    {"hello", {"h", "ə", "l", "ˈo", "ʊ"}}, {"world", {"w", "ˈɜ", "ɹ", "l", "d"}}, {"us", {"ˈʌ", "s"}},
    {"nasa", {"n", "ˈæ", "s", "ə"}},       {"day", {"d", "ˈA"}},                  {"cat", {"k", "ˈa", "t"}},
    {"empty", {}},
};
const Lexicon letterNames{
    {"U", {"j", "ˈu"}}, {"S", {"ˈɛ", "s"}}, {"X", {"ˈɛ", "k", "s"}}, {"Q", {"k", "j", "ˈu"}}, {"Z", {"z", "ˈi"}},
    {"A", {"ˈA"}},      {"N", {"ˈɛ", "n"}},
};

std::string failureText(const StyleTTS2Phonemizer& phonemizer, const std::string& text) {
    const auto e = testsupport::catchError<StyleTTS2Error>([&] { phonemizer.phonemize(text); });
    if (!e) return "no error";
    EXPECT_EQ(e->errorCase(), StyleTTS2Error::Case::phonemizationFailed);
    return e->errorDescription();
}

TEST(StyleTTS2Phonemizer, ResolvesWordsInOrder) {
    const StyleTTS2Phonemizer phonemizer(lower, letterNames);
    const struct {
        std::string text;
        std::string phonemes;
    } cases[] = {
        {"Hello, world!", "həlˈoʊ , wˈɜɹld !"},
        {"  \n", ""},
        {"US", "jˈu ˈɛs"},          // the letter-name override spells it
        {"us", "ˈʌs"},              // lower case goes through the lexicon
        {"NASA", "nˈæsə"},          // in the lexicon: not spelled
        {"XQZ", "ˈɛks kjˈu zˈi"},   // two to five capitals outside the lexicon: spelled
        {"ABCDEF cat", "ABCDEF kˈat"},  // six letters go to the G2P model, which has none here
        {"day cat", "dˈeɪ kˈat"},    // a capital A in a pronunciation is a diphthong; a lower a stays
        {"?!", "? !"},
        {"“Cat”", "“ kˈat ”"},      // typographic quotes are tokens of their own
    };
    for (const auto& c : cases) EXPECT_EQ(phonemizer.phonemize(c.text), c.phonemes) << c.text;
    EXPECT_EQ(phonemizer.encode("  "), Ids{0});
    EXPECT_EQ(phonemizer.encode("us"), (Ids{0, 156, 138, 61}));
}

TEST(StyleTTS2Phonemizer, LetterNameOverrideFallsBackToTheLexiconWithoutLetters) {
    const StyleTTS2Phonemizer phonemizer(lower, {});
    EXPECT_EQ(phonemizer.phonemize("US"), "ˈʌs");
    // An empty lexicon entry is no answer: the word goes on to the G2P model.
    EXPECT_EQ(phonemizer.phonemize("cat empty"), "kˈat empty");
}

TEST(StyleTTS2Phonemizer, NothingResolvedFailsQuotingFortyCharacters) {
    const StyleTTS2Phonemizer phonemizer({}, {});
    const std::string text = " zorblax quendry fimbulate vorpal snickersnee grob";
    EXPECT_EQ(failureText(phonemizer, text),
              "StyleTTS2 phonemization failed: no words resolved by lexicon or G2P (input='" + text.substr(0, 40) + "')");
    // Marks alone are resolved.
    EXPECT_EQ(phonemizer.phonemize("?!"), "? !");
}

TEST(StyleTTS2Phonemizer, SplitsWordsAndMarks) {
    const struct {
        std::string text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"don't x-ray\n42nd", {"don't", "x-ray", "42nd"}},
        {"a,b;c", {"a", ",", "b", ";", "c"}},
        {"it’s «é»", {"it", "’", "s", "«", "é", "»"}},
        {"ne\u0301e", {"ne\u0301e"}},  // a letter with its combining mark is one character
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(StyleTTS2Phonemizer::splitIntoWordTokens(c.text), c.tokens) << c.text;
    EXPECT_EQ(StyleTTS2Phonemizer::expandDiphthongs("AOIYWaoiyw"), "eɪoʊaɪɔɪaʊaoiyw");
}

TEST(StyleTTS2TextCleaner, SymbolTable) {
    EXPECT_EQ(StyleTTS2TextCleaner::vocabularySize(), 177u);
    const auto& ids = StyleTTS2TextCleaner::dictionary();
    const struct {
        std::string symbol;
        std::int32_t id;
    } cases[] = {
        {"$", 0},      {";", 1},        {" ", 16},       {"\u201D", 15}, {"A", 17},      {"z", 68},
        {"ɑ", 69},     {"ð", 81},       {"ə", 83},       {"ⱱ", 137},     {"ˈ", 156},     {"ˌ", 157},
        {"ː", 158},    {"'\u0329", 174}, {"'", 175},     {"ᵻ", 176},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ids.contains(c.symbol)) << c.symbol;
        EXPECT_EQ(ids.at(c.symbol), c.id) << c.symbol;
    }
    EXPECT_EQ(StyleTTS2TextCleaner::encode("ðə", true), (Ids{0, 81, 83}));
    EXPECT_EQ(StyleTTS2TextCleaner::encode("ðə", false), (Ids{81, 83}));
    EXPECT_EQ(StyleTTS2TextCleaner::encode("n\u0329ə", false), (Ids{83}));  // n̩ is one character outside the table
    EXPECT_EQ(StyleTTS2TextCleaner::encode("'\u0329'ᵻ", false), (Ids{174, 175, 176}));
}

TEST(InflectSymbols, TableAndFraming) {
    EXPECT_EQ(inflectSymbols().size(), 178u);
    EXPECT_EQ(inflectSymbolIndex().size(), 177u);
    EXPECT_EQ(inflectSymbols()[0], U'_');
    EXPECT_EQ(inflectSymbols()[174], U'\'');
    EXPECT_EQ(inflectSymbols()[175], U'\u0329');
    EXPECT_EQ(encodeInflectSymbols("'\u0329ᵻðəq\n"), (Ids{176, 175, 177, 81, 83, 59}));
    EXPECT_EQ(intersperseBlanks({81, 83}), (Ids{0, 81, 0, 83, 0}));
    EXPECT_EQ(intersperseBlanks({}), Ids{0});
}

// espeak-ng's American IPA of a long real text: every character has an id but the line breaks and
// the syllabic n̩, which the StyleTTS2 table counts as one character it lacks; the Inflect table,
// counting scalars, keeps both of its scalars.
TEST(StyleTTS2TextCleaner, EncodesEspeakIpaOfALongText) {
    const auto run = testsupport::runProcess({"espeak-ng", "-q", "--ipa", "-v", "en-us", "-f",
                                              "/usr/share/common-licenses/GPL-3"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string& ipa = run.output;
    ASSERT_GT(ipa.size(), 10000u);

    const auto& symbols = StyleTTS2TextCleaner::symbols();
    std::string kept;
    std::size_t syllabic = 0;
    const icu::UnicodeString unicode = synthesis::fromUtf8(ipa);
    for (const auto& [start, end] : synthesis::graphemes(unicode)) {
        const std::string c = synthesis::toUtf8(unicode.tempSubStringBetween(start, end));
        if (c == "\n") continue;
        if (c == "n\u0329") {
            ++syllabic;
            continue;
        }
        kept += c;
    }
    EXPECT_GT(syllabic, 0u);
    std::string decoded;
    for (std::int32_t id : StyleTTS2TextCleaner::encode(ipa, false)) decoded += symbols.at(static_cast<std::size_t>(id));
    EXPECT_EQ(decoded, kept);

    std::u32string scalars;
    for (char32_t c : decodeScalars(ipa)) {
        if (c != U'\n') scalars.push_back(c);
    }
    std::u32string inflectDecoded;
    for (std::int32_t id : encodeInflectSymbols(ipa)) inflectDecoded.push_back(inflectSymbols().at(static_cast<std::size_t>(id)));
    EXPECT_EQ(inflectDecoded, scalars);
}

}  // namespace
}  // namespace vocalith
