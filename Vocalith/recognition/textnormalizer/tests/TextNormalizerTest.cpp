// TextNormalizer: the plain functions behind it, symbol-word protection with an in-memory tagger
// and with link-grammar, and the rewriting of a recognition result.
#include "Vocalith/recognition/textnormalizer/TextNormalizer.h"

#include "textnorm/core/lexwright.h"
#include "textnorm/text/testing/HostileInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <span>
#include <vector>

namespace vocalith {
namespace {

using platform::language::InMemoryTagger;
using platform::language::LexicalClass;
using platform::language::LexicalTagger;

// Answers from a table and records the offsets it was asked about and the texts it read.
class RecordingTagger : public LexicalTagger {
public:
    explicit RecordingTagger(std::map<std::string, LexicalClass, std::less<>> classes) : table_(std::move(classes)) {}
    LexicalClass lexicalClass(std::string_view text, std::size_t offset) const override {
        asked.push_back(offset);
        return table_.lexicalClass(text, offset);
    }
    std::vector<LexicalClass> lexicalClasses(std::string_view text, std::span<const std::size_t> offsets) const override {
        read.emplace_back(text);
        return LexicalTagger::lexicalClasses(text, offsets);
    }
    mutable std::vector<std::size_t> asked;
    mutable std::vector<std::string> read;

private:
    InMemoryTagger table_;
};

const std::map<std::string, LexicalClass, std::less<>> kNouns{
    {"period", LexicalClass::noun}, {"dash", LexicalClass::noun}, {"dot", LexicalClass::noun},
    {"hash", LexicalClass::verb},   {"plus", LexicalClass::other}};

class TextNormalizerTest : public ::testing::Test {
protected:
    void SetUp() override { lexw_clear_rules(); }
    void TearDown() override { lexw_clear_rules(); }

    std::shared_ptr<RecordingTagger> tagger = std::make_shared<RecordingTagger>(kNouns);
    TextNormalizer normalizer{tagger};
    TextNormalizer untagged{std::make_shared<InMemoryTagger>()};
};

TEST_F(TextNormalizerTest, TextWithoutSymbolWordsGoesAsItIsAndUsesNoTagger) {
    EXPECT_EQ(normalizer.protectSymbolWords("I  paid five dollars"), (ProtectedText{"I  paid five dollars", {}}));
    EXPECT_EQ(normalizer.normalizeSentence("I  paid five dollars"), "I paid $5");
    EXPECT_TRUE(tagger->asked.empty());
}

TEST_F(TextNormalizerTest, ProtectionFollowsTheTagger) {
    struct Case {
        std::string_view text;
        std::string_view protectedText;
        std::string_view sentence;
    } cases[] = {
        {"period", "period", "."},                                              // a lone word is never hidden
        {"Period", "Period", "."},
        {"type a dash between the words", "type a \uE000 between the words", "type a dash between the words"},
        {"the  period and the dash", "the \uE000 and the \uE001", "the period and the dash"},
        {"hash the plus", "\uE000 the plus", "hash the +"},                    // "other" is left to the rules
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizer.protectSymbolWords(c.text).text, c.protectedText) << c.text;
        EXPECT_EQ(normalizer.normalizeSentence(c.text), c.sentence) << c.text;
    }
    EXPECT_EQ(untagged.normalizeSentence("type a dash between the words"), "type a - between the words");
    EXPECT_EQ(normalizer.normalizeSentence("the dash costs five dollars", 1), "the dash costs 5 dollars");
}

// The tagger is asked at the word's own offset, not at the first place its letters occur.
TEST_F(TextNormalizerTest, TaggerIsAskedAtTheWordsOwnOffset) {
    auto dotted = std::make_shared<RecordingTagger>(
        std::map<std::string, LexicalClass, std::less<>>{{"dotted", LexicalClass::adjective}});
    const TextNormalizer n(dotted);
    const auto p = n.protectSymbolWords("dotted line, dot com");
    EXPECT_EQ(p.text, "dotted line, dot com");
    EXPECT_TRUE(p.placeholders.empty());
    EXPECT_EQ(dotted->asked, std::vector<std::size_t>{13});
}

std::size_t wordsIn(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i])) && (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])))) ++n;
    return n;
}

// The tagger reads a window of text once for all the symbol words in it, never more than the words
// of one parse, and no more windows per text than the cap, whatever the text holds.
TEST_F(TextNormalizerTest, TheTaggerReadsEachWindowOnceUpToTheCap) {
    // The tab splits words for the tagger too.
    std::string text;
    for (int i = 0; i < 40; ++i) text += "the dash and\tso ";
    const auto p = normalizer.protectSymbolWords(text);
    EXPECT_EQ(p.placeholders.size(), 40u) << "every dash read at its own offset";
    EXPECT_EQ(tagger->asked.size(), 40u);
    EXPECT_LE(tagger->read.size(), 20u) << "at least two dashes a window";
    for (const auto& window : tagger->read) EXPECT_LE(wordsIn(window), 15u) << window;

    // The first window holds 8 dashes; each later one opens 7 words before its first dash and holds 4.
    tagger->read.clear();
    text.clear();
    for (int i = 0; i < 1000; ++i) text += "dash a ";
    const auto capped = normalizer.protectSymbolWords(text);
    EXPECT_EQ(tagger->read.size(), kMaxTaggedWindows);
    EXPECT_EQ(capped.placeholders.size(), 8 + (kMaxTaggedWindows - 1) * 4);
    EXPECT_TRUE(capped.text.starts_with("\uE000 a"));
    EXPECT_TRUE(capped.text.ends_with("dash a"));
}

// Placeholders are private-use characters the text does not hold; when none is left, words stay.
TEST_F(TextNormalizerTest, PlaceholdersNeverCollideWithTheText) {
    const std::string text = "\uE000 the dash \uE001 a period";
    const auto p = normalizer.protectSymbolWords(text);
    EXPECT_EQ(p.text, "\uE000 the \uE002 \uE001 a \uE003");
    EXPECT_EQ(normalizer.normalizeSentence(text), text);

    const CodePointRange oneLeft[] = {{0xE000, 0xE000}};
    EXPECT_EQ(vocalith::protectSymbolWords("\uE000 a dash", *tagger, oneLeft).text, "\uE000 a dash");
    EXPECT_EQ(vocalith::protectSymbolWords("a dash or dot", *tagger, oneLeft).text, "a \uE000 or dot");
    const CodePointRange acrossAreas[] = {{0xF8FF, 0xF8FF}, {0xF0000, 0xF0001}};
    EXPECT_EQ(vocalith::protectSymbolWords("a dash or dot", *tagger, acrossAreas).text, "a \uF8FF or \U000F0000");
}

TEST_F(TextNormalizerTest, RecognitionResults) {
    ASRResult result;
    result.text = "I paid five dollars";
    result.confidence = 0.75F;
    result.duration = 3.5;
    result.processingTime = 0.25;
    result.tokenTimings = std::vector<TokenTiming>{{" I", 1, 0.0, 0.5, 0.9F}};
    result.performanceMetrics = ASRPerformanceMetrics{};
    result.ctcDetectedTerms = std::vector<std::string>{"dollars"};
    result.ctcAppliedTerms = std::vector<std::string>{};

    ASRResult expected = result;
    expected.text = "I paid $5";
    expected.performanceMetrics.reset();
    EXPECT_EQ(normalizer.normalize(result), expected);

    result.text = "nothing to change";
    EXPECT_EQ(normalizer.normalize(result), result);  // metrics kept
}

// A transcript longer than the library reads at once is read in pieces: every number in it is
// written, not only those of a first piece, and a piece ends where a sentence does.
TEST_F(TextNormalizerTest, ATextLongerThanTheLibraryReadsAtOnceIsReadInPieces) {
    std::string spoken;
    std::size_t sentences = 0;
    while (spoken.size() <= LEXW_MAX_SENTENCE_BYTES) {
        spoken += "we counted twenty five apples. ";
        ++sentences;
    }
    const std::string written = untagged.normalizeSentence(spoken, 4);
    EXPECT_EQ(written.find("twenty"), std::string::npos);
    std::size_t numbers = 0;
    for (std::size_t at = written.find("25"); at != std::string::npos; at = written.find("25", at + 2)) ++numbers;
    EXPECT_EQ(numbers, sentences);
}

TEST_F(TextNormalizerTest, PlainFunctionsBehindTheMembers) {
    EXPECT_EQ(normalizer.normalize("  twenty one "), "21");
    EXPECT_EQ(normalizer.tnNormalize(" $5 "), "five dollars");
    EXPECT_EQ(normalizer.tnNormalizeSentence("I have 5."), "I have five.");
    EXPECT_EQ(normalizer.normalize("abc\xC3("), "abc\xC3(");  // refused: the caller's text
    const std::string withZero("twenty\0one", 10);
    EXPECT_EQ(normalizer.normalize(withZero), withZero);       // never cut at the zero byte
    EXPECT_EQ(normalizer.normalizeSentence(withZero), withZero);
    EXPECT_EQ(normalizer.version(), "1.0.0");
    EXPECT_TRUE(normalizer.isNativeAvailable);

    normalizer.addRule("gee pee tee", "GPT");
    lexw_add_rule("other", "x");
    EXPECT_EQ(normalizer.ruleCount(), 2);
    EXPECT_EQ(normalizer.normalizeSentence("I use gee pee tee"), "I use GPT");
    EXPECT_TRUE(normalizer.removeRule("GEE PEE TEE"));
    EXPECT_FALSE(normalizer.removeRule("gee pee tee"));
    normalizer.clearRules();
    EXPECT_EQ(TextNormalizer::shared().ruleCount(), 0);
}

TEST_F(TextNormalizerTest, SharedInstanceTagsWithLinkGrammar) {
    auto& shared = TextNormalizer::shared();
    EXPECT_EQ(&shared, &TextNormalizer::shared());
    EXPECT_EQ(shared.normalizeSentence("the period of the loan was long"), "the period of the loan was long");
    EXPECT_EQ(shared.normalizeSentence("type a dash between the words"), "type a dash between the words");
    EXPECT_EQ(shared.normalizeSentence("hello period how are you"), "hello . how are you");
}

// Whatever the text, protecting and restoring gives back its words joined by single blanks.
TEST_F(TextNormalizerTest, HostileTextRoundTrips) {
    const InMemoryTagger everyWord({{"period", LexicalClass::noun}, {"dash", LexicalClass::noun},
                                    {"colon", LexicalClass::verb}, {"pipe", LexicalClass::noun},
                                    {"slash", LexicalClass::verb}, {"dot", LexicalClass::noun},
                                    {"plus", LexicalClass::adverb}, {"hash", LexicalClass::verb},
                                    {"percent", LexicalClass::adjective}});
    lexwright::testing::HostileInputGenerator generator(
        0x7e57, {"the period \uE000 dash", "a  dot\tcom", "hash \uF8FF plus percent", "colon pipe slash", "period"});
    lexwright::testing::feed_hostile_inputs(generator, std::chrono::seconds(1), [&](const std::string& text) {
        const auto p = vocalith::protectSymbolWords(text, everyWord);
        std::string joined;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t end = std::min(text.find(' ', i), text.size());
            if (end > i) {
                if (!joined.empty()) joined += ' ';
                joined += text.substr(i, end - i);
            }
            i = end + 1;
        }
        const std::string expected = p.placeholders.empty() && p.text == text ? text : joined;
        EXPECT_EQ(restoreSymbolWords(p.text, p.placeholders), expected);
        (void)untagged.normalizeSentence(text);
    });
}

}  // namespace
}  // namespace vocalith
