#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Vocalith/synthesis/frontend/EnglishTextNormalizer.h"
#include "Vocalith/synthesis/frontend/LexwrightSeam.h"
#include "Vocalith/synthesis/frontend/LexwrightTextNormalizer.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith {
namespace {

using synthesis::ScopedLexwrightAnswer;
using Language = LexwrightTextNormalizer::Language;

struct TextCase {
    const char* input;
    const char* expected;
};

// Lexwright declines every text: the normaliser's own rules run.
class DecliningLexwright : public testing::Test {
protected:
    ScopedLexwrightAnswer answer_{[](std::string_view, std::string_view) { return std::nullopt; }};
};

TEST_F(DecliningLexwright, RomanNumerals) {
    const TextCase cases[] = {
        {"(iv)", "(four)"},
        {"(IV)", "(IV)"},
        {"(IV) and (V)", "(four) and (five)"},
        {"(x)", "(x)"},
        {"(v)", "(v)"},
        {"(xx)", "(xx)"},
        {"(xl)", "(xl)"},
        {"(i)", "(one)"},
        {"(xiv)", "(fourteen)"},
        {"(xxxix) and (i)", "(thirty nine) and (one)"},
        {"(iiii)", "(iiii)"},
        {"word(iv)", "word(iv)"},
        {"(iv)x", "(iv)x"},
        {"i. Intro\nii. Methods", "one. Intro\ntwo. Methods"},
        {"I. Intro", "I. Intro"},
        {"Part ii) and part iii)", "Part ii) and part iii)"},
        {"see: ii) and; iii)", "see: two) and; three)"},
    };
    for (const auto& c : cases) EXPECT_EQ(EnglishTextNormalizer::normalize(c.input), c.expected) << c.input;
}

TEST_F(DecliningLexwright, SevenRulesInOrder) {
    const TextCase cases[] = {
        {"1,000", "1,000"},
        {"3.14.15", "three point fourteen point fifteen"},  // a dotted version
        {"12:30pm", "twelve thirty p m"},
        {"3:45 PM", "three forty five p m"},
        {"10:00 a.m.", "ten o'clock a m"},
        {"at 9:05am", "at nine oh five a m"},
        {"13:30pm", "13:30pm"},
        {"1990s", "nineteen nineties"},
        {"'80s", "eighties"},
        {"2000s", "two thousands"},
        {"1995s", "1995s"},
        {"00s", "00s"},
        {"3.14", "three point one four"},
        {"21st", "twenty first"},
        {"11th", "eleventh"},
        {"22th", "22th"},
        {"007", "zero zero seven"},
        {"1984", "nineteen eighty four"},
        {"2005", "two thousand five"},
        {"2100", "two thousand one hundred"},
        {"1000", "one thousand"},
        {"42", "forty two"},
        {"a42", "a forty two"},  // digits inside a word
        {"-5", "-five"},
        // Grouped digits from the formatter fail the word check: the number stays.
        {"1000000000000000000", "1000000000000000000"},
        {"99999999999999999999", "99999999999999999999"},
        {"I have 2 cats and 10 dogs.", "I have two cats and ten dogs."},
    };
    for (const auto& c : cases) EXPECT_EQ(EnglishTextNormalizer::normalize(c.input), c.expected) << c.input;
}

// Digits left inside words are read by runs after the rules; symbols are put in words before them.
TEST_F(DecliningLexwright, DigitsInWordsAndSymbols) {
    const TextCase cases[] = {
        {"3D, 5G and Q4, version 2.0.1.", "three D, five G and Q four, version two point zero point one."},
        {"747s", "seven forty seven s"},
        {"A380, F100, A305, RTX4090", "A three eighty, F one hundred, A three oh five, RTX forty ninety"},
        {"H2O v2.0.1 3.5GB", "H two O v two point zero point one three point five GB"},
        {"007James 123456x", "zero zero seven James one two three four five six x"},
        {"1990s Q3s 21st", "nineteen nineties Q three s twenty first"},  // decades and ordinals first
        {"\u0663D", "\u0663D"},    // other scripts' digits are the phonemizer's
        {"1995s 22th 12:30x", "1995s 22th 12:30x"},  // refused by their rules; after a colon
        {"6'2\" tall", "six feet two inches tall"},
        {"1\u2032 1\u2033", "one foot one inch"},
        {"½ of 2²", "one half of two squared"},
        {"2½ cups, ¾ and \u215C", "two and one half cups, three quarters and three eighths"},
        {"m³ and x²y", "m cubed and x squared y"},
        {"²", "²"},                // a power of nothing
        {"20℃ or 68℉", "twenty degrees Celsius or sixty eight degrees Fahrenheit"},
    };
    for (const auto& c : cases) EXPECT_EQ(EnglishTextNormalizer::normalize(c.input), c.expected) << c.input;
}

TEST(EnglishTextNormalizerTest, DigitRunWords) {
    const TextCase cases[] = {
        {"", ""},
        {"7", "seven"},
        {"42", "forty two"},
        {"747", "seven forty seven"},
        {"100", "one hundred"},
        {"305", "three oh five"},
        {"1080", "ten eighty"},
        {"2000", "two thousand"},
        {"2005", "two thousand five"},
        {"07", "zero seven"},
        {"12345", "one two three four five"},
    };
    for (const auto& c : cases) EXPECT_EQ(EnglishTextNormalizer::digitRunWords(c.input), c.expected) << c.input;
}

TEST(EnglishTextNormalizerTest, LexwrightAnswerDecidesWhetherTheRulesRun) {
    {
        // The same text back: the rules run on it.
        ScopedLexwrightAnswer same([](std::string_view text, std::string_view) { return std::string(text); });
        EXPECT_EQ(EnglishTextNormalizer::normalize("(iv) 42"), "(four) forty two");
        EXPECT_EQ(same.calls(), 1);
    }
    {
        // A changed text is the result, digits and all; the seam sees the text after the roman pass.
        std::string seen, language;
        ScopedLexwrightAnswer changed([&](std::string_view text, std::string_view lang) {
            seen = text;
            language = lang;
            return std::string("changed 42");
        });
        EXPECT_EQ(EnglishTextNormalizer::normalize("(iv) 42"), "changed 42");
        EXPECT_EQ(seen, "(four) 42");
        EXPECT_EQ(language, "en");
    }
}

TEST(EnglishTextNormalizerTest, WithTheRealLexwright) {
    EXPECT_EQ(EnglishTextNormalizer::normalize("I have 42 apples"), "I have forty two apples");
    EXPECT_EQ(EnglishTextNormalizer::normalize("Hello world"), "Hello world");
    // Lexwright's changed text still has its digits inside words read, and the symbols' words.
    EXPECT_EQ(EnglishTextNormalizer::normalize("I have 2 cats and a 3D printer"), "I have two cats and a three D printer");
    EXPECT_EQ(EnglishTextNormalizer::normalize("3D, 5G and Q4, version 2.0.1."),
              "three D, five G and Q four, version two point zero point one.");
    EXPECT_EQ(EnglishTextNormalizer::normalize("He is 6'2\" and it is -5℃."),
              "He is six feet two inches and it is minus five degrees Celsius.");
    // A zero byte is never handed to the library (it would read only the part before it).
    const std::string withZero("ab\0 42", 6);
    EXPECT_EQ(EnglishTextNormalizer::normalize(withZero), std::string("ab\0 forty two", 13));
    EXPECT_THAT(EnglishTextNormalizer::specialAcronymSet(), testing::ElementsAre("AI", "US"));
}

TEST(LexwrightTextNormalizerTest, LanguagesAndTheSeam) {
    EXPECT_EQ(Language::fromRawValue("de"), Language::german);
    EXPECT_EQ(Language::fromRawValue("EN"), std::nullopt);
    EXPECT_EQ(Language::fromRawValue("en "), std::nullopt);
    ASSERT_EQ(Language::allCases().size(), 7u);
    {
        std::string language;
        ScopedLexwrightAnswer answer([&](std::string_view, std::string_view lang) {
            language = lang;
            return std::string("ok \xFF");
        });
        EXPECT_EQ(LexwrightTextNormalizer::normalize("x", Language::german), "ok \uFFFD");
        EXPECT_EQ(language, "de");
    }
    {
        ScopedLexwrightAnswer declines([](std::string_view, std::string_view) { return std::nullopt; });
        EXPECT_EQ(LexwrightTextNormalizer::normalize("as given \xFF", Language::french), "as given \xFF");
    }
}

TEST(LexwrightTextNormalizerTest, SevenLanguagesWithTheRealLexwright) {
    for (const auto language : Language::allCases()) {
        const auto spoken = LexwrightTextNormalizer::normalize("42", language);
        EXPECT_NE(spoken, "42") << language.rawValue();
        EXPECT_EQ(spoken.find_first_of("0123456789"), std::string::npos) << language.rawValue() << ": " << spoken;
    }
    EXPECT_EQ(LexwrightTextNormalizer::normalize("42", Language::english), "forty two");
    // Not valid UTF-8: the library declines and the text comes back as it was.
    EXPECT_EQ(LexwrightTextNormalizer::normalize("4\xFF", Language::german), "4\xFF");
}

// --- Chunking -----------------------------------------------------------------------------------

std::vector<std::string> chunk(std::string_view text, long limit, bool scalars = false) {
    return chunkTextForSynthesis(text, limit, sentenceTerminatorSet(), scalars);
}

TEST(ChunkTextTest, Examples) {
    using V = std::vector<std::string>;
    EXPECT_EQ(chunk("Hello world. This is a test.", 12), (V{"Hello world.", "This is a", "test."}));
    EXPECT_EQ(chunk("abcdefghij", 4), (V{"abcd", "efgh", "ij"}));
    EXPECT_EQ(chunk("", 4), V{});
    EXPECT_EQ(chunk(" \t\n ", 2), V{});
    EXPECT_EQ(chunk("  ab \n", 10), V{"ab"});
    EXPECT_EQ(chunk("a b\nc", 1), (V{"a", "b", "c"}));
    // The rightmost break in reach wins, whatever its kind; the break stays with the text before.
    EXPECT_EQ(chunk("ab. cd ef", 8), (V{"ab. cd", "ef"}));
    EXPECT_EQ(chunk("one,two,three", 9), (V{"one,two,", "three"}));
    EXPECT_EQ(chunk("wait\u2014what\u2026 no", 6), (V{"wait\u2014", "what\u2026", "no"}));
    // The unit at the start of a window is never a split point.
    EXPECT_EQ(chunk(",abcdef", 3), (V{",ab", "cde", "f"}));
    // A limit below 1 counts as 1 rather than never moving on.
    EXPECT_EQ(chunk("ab c", 0), (V{"a", "b", "c"}));
    EXPECT_EQ(chunk("ab", -7), (V{"a", "b"}));
    // An accent after a letter: two scalars, one character.
    EXPECT_EQ(chunk("e\u0301e\u0301", 2, false), V{"e\u0301e\u0301"});
    EXPECT_EQ(chunk("e\u0301e\u0301", 2, true), (V{"e\u0301", "e\u0301"}));
    EXPECT_THAT(sentenceTerminatorSet(), testing::UnorderedElementsAre(",", ".", ";", ":", "!", "?", "\u2026", "\u2014"));
}

// The ASCII shortcut splits as the break iterator does: every control character, lone CR and LF,
// LF CR and NUL its own cluster, CR LF one; other text goes through ICU.
TEST(GraphemeStringsTest, AsciiSplitsAsTheBreakIteratorDoes) {
    const auto viaIcu = [](std::string_view text) {
        const auto u = synthesis::fromUtf8(text);
        std::vector<std::string> out;
        for (const auto& [start, end] : synthesis::graphemes(u))
            out.push_back(synthesis::toUtf8(u.tempSubStringBetween(start, end)));
        return out;
    };
    std::string every;
    for (int c = 0; c < 0x80; ++c) every += static_cast<char>(c);
    const std::string cases[] = {"", "a\r\nb", "\n\r\r\n\r", std::string("x\0y\r", 4), every + "\r\n" + every,
                                 "ae\u0301\r\n\U0001F600", "bad \xC3"};
    for (const auto& text : cases) EXPECT_EQ(synthesis::graphemeStrings(text), viaIcu(text)) << text;
    EXPECT_EQ(synthesis::graphemeStrings("a\r\nb"), (std::vector<std::string>{"a", "\r\n", "b"}));
    EXPECT_EQ(synthesis::graphemeStrings("e\u0301!"), (std::vector<std::string>{"e\u0301", "!"}));
}

std::size_t units(const std::string& text, bool scalars) {
    const auto u = synthesis::fromUtf8(text);
    return scalars ? static_cast<std::size_t>(u.countChar32()) : synthesis::graphemes(u).size();
}

std::string withoutWhiteSpace(const std::string& text) {
    std::string out;
    for (const auto& piece : splitOnWhitespace(text)) out += piece;
    return out;
}

TEST(ChunkTextTest, PiecesAreBoundedNonEmptyAndKeepEveryNonBlankCharacter) {
    const char* alphabet[] = {"a", "b", "c", " ", " ", "\n", "\t", ".", ",", "!", "\u2026", "\u00E9",
                              "e\u0301", "\u4E2D", "\U0001F600", "\u00A0", "\u3000"};
    std::mt19937 rng(11);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (int k = static_cast<int>(rng() % 60); k > 0; --k) text += alphabet[rng() % std::size(alphabet)];
        const long limit = 1 + static_cast<long>(rng() % 15);
        for (bool scalars : {false, true}) {
            const auto pieces = chunk(text, limit, scalars);
            std::string joined;
            for (const auto& p : pieces) {
                EXPECT_FALSE(p.empty());
                EXPECT_LE(units(p, scalars), static_cast<std::size_t>(limit)) << '"' << text << "\" / " << limit;
                joined += p;
            }
            EXPECT_EQ(withoutWhiteSpace(joined), withoutWhiteSpace(text)) << '"' << text << "\" / " << limit;
        }
    }
}

TEST(ChunkTextTest, HostileInputs) {
    const std::string big(1 << 20, 'x');
    EXPECT_EQ(chunk(big, 510, true).size(), (big.size() + 509) / 510);
    EXPECT_EQ(chunk("a\xFF\xFE b", 2), (std::vector<std::string>{"a\uFFFD", "\uFFFD", "b"}));
}

}  // namespace
}  // namespace vocalith

namespace vocalith {
namespace {

TEST_F(DecliningLexwright, HostileInputs) {
    // One megabyte of digits is one number beyond 64 bits: it stays.
    const std::string digits(1 << 20, '9');
    EXPECT_EQ(EnglishTextNormalizer::normalize(digits), digits);
    // Invalid UTF-8 is repaired, and the rules still run around it.
    EXPECT_EQ(EnglishTextNormalizer::normalize("\xFF 42 \xC3"), "\uFFFD forty two \uFFFD");
    std::string mixed;
    while (mixed.size() < (64u << 10)) mixed += "(iv) 3.14 1990s 21st 007 1984 42 (ii) ";
    const auto spoken = EnglishTextNormalizer::normalize(mixed);
    EXPECT_EQ(spoken.find_first_of("0123456789"), std::string::npos);
    // One long word of letters and digits, and one long version.
    std::string word, version = "1";
    while (word.size() < (64u << 10)) word += "a1";
    while (version.size() < (64u << 10)) version += ".1";
    EXPECT_EQ(EnglishTextNormalizer::normalize(word).find_first_of("0123456789"), std::string::npos);
    EXPECT_EQ(EnglishTextNormalizer::normalize(version).find_first_of("0123456789"), std::string::npos);
    const std::string fractions(1 << 20, '9');
    EXPECT_TRUE(EnglishTextNormalizer::normalize(fractions + "½") == fractions + " and one half");
}

// A text longer than the library reads goes in pieces cut at sentence ends, or at blanks in a
// sentence longer than a piece: each sentence reads as it does alone, whatever the text's length.
TEST(LexwrightTextNormalizerTest, LongTextsReadAsTheirSentences) {
    const auto repeated = [](std::string_view sentence, std::size_t bytes) {
        std::string text;
        while (text.size() < bytes) (text += sentence) += ' ';
        text.pop_back();
        return text;
    };
    const auto wordsOf = [](std::string_view one, std::size_t count) {
        std::string words;
        for (std::size_t i = 0; i < count; ++i) (words += i ? " " : "") += one;
        return words;
    };
    const std::string english = "It costs $5 on 3/4/2025.";
    const std::string one = EnglishTextNormalizer::normalize(english);
    ASSERT_EQ(one, "It costs five dollars on march fourth twenty twenty five.");
    const std::string nine = repeated(english, 9 << 10);
    EXPECT_EQ(EnglishTextNormalizer::normalize(nine), wordsOf(one, (nine.size() + 1) / (english.size() + 1)));

    const std::string german = "Es kostet 5 \u20AC am 3. Mai 2024.";
    const std::string einmal = LexwrightTextNormalizer::normalize(german, Language::german);
    ASSERT_EQ(einmal.find_first_of("0123456789"), std::string::npos) << einmal;
    const std::string lang = repeated(german, 20 << 10);
    EXPECT_EQ(LexwrightTextNormalizer::normalize(lang, Language::german),
              wordsOf(einmal, (lang.size() + 1) / (german.size() + 1)));

    // One sentence of 16 KB is cut at blanks.
    const std::string noStop = repeated("we met 42 times", 16 << 10);
    EXPECT_EQ(EnglishTextNormalizer::normalize(noStop),
              wordsOf("we met forty two times", (noStop.size() + 1) / 16));
}

TEST(EnglishTextNormalizerTest, LongTextWithTheRealLexwright) {
    // The library gives a text beyond its limit back unchanged: the rules speak it.
    std::string text;
    while (text.size() < (16u << 10)) text += "we met 42 times ";
    const auto spoken = EnglishTextNormalizer::normalize(text);
    EXPECT_EQ(spoken.find_first_of("0123456789"), std::string::npos);
    EXPECT_NE(spoken.find("forty two"), std::string::npos);
}

}  // namespace
}  // namespace vocalith
