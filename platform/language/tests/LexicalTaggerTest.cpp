// The link-grammar tagger on the sentences the symbol-word protection meets, and the in-memory one.
#include "platform/language/LexicalTagger.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace platform::language {
namespace {

LexicalClass classAt(const LexicalTagger& tagger, const std::string& text, std::string_view word) {
    const std::size_t at = text.find(word);
    EXPECT_NE(at, std::string::npos) << word;
    return tagger.lexicalClass(text, at);
}

TEST(LinkGrammarTagger, TagsSymbolWordsByTheirUse) {
    const LinkGrammarTagger tagger;
    struct Case {
        std::string text;
        std::string_view word;
        LexicalClass expected;
    } cases[] = {
        {"the period of the loan was long", "period", LexicalClass::noun},
        {"type a dash between the words", "dash", LexicalClass::noun},
        {"hash the potatoes", "hash", LexicalClass::verb},
        {"hello period how are you", "period", LexicalClass::none},
    };
    for (const auto& c : cases) EXPECT_EQ(classAt(tagger, c.text, c.word), c.expected) << c.text;
}

// A long text is read around the word, so its cost stays that of a short sentence.
TEST(LinkGrammarTagger, ReadsTheWordInItsNeighbourhood) {
    const LinkGrammarTagger tagger;
    std::string text;
    for (int i = 0; i < 40; ++i) text += "we met on monday and talked about the plan. ";
    const std::string tail = "type a dash between the words";
    EXPECT_EQ(classAt(tagger, text + tail, "dash"), LexicalClass::noun);
    EXPECT_EQ(classAt(tagger, tail + " " + text, "dash"), LexicalClass::noun);
}

// Every word of a short text is read from one parse, with the class it gets when asked alone; a
// longer text is read word by word, each in its neighbourhood.
TEST(LinkGrammarTagger, ReadsTheWordsOfAShortTextTogether) {
    const LinkGrammarTagger tagger;
    for (const std::string text : {"the period of the loan was long", "type a dash between the words", "hash the potatoes",
                                   "hello period how are you"}) {
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) offsets.push_back(i);
        offsets.push_back(1);                // inside a word
        offsets.push_back(text.size() + 3);  // past the end
        std::vector<LexicalClass> alone;
        for (const auto offset : offsets) alone.push_back(tagger.lexicalClass(text, offset));
        EXPECT_EQ(tagger.lexicalClasses(text, offsets), alone) << text;
    }
    std::string text;
    for (int i = 0; i < 40; ++i) text += "we met on monday and talked about the plan. ";
    text += "type a dash between the words";
    const std::size_t dash[] = {text.find("dash"), text.find("monday")};
    EXPECT_EQ(tagger.lexicalClasses(text, dash),
              (std::vector<LexicalClass>{LexicalClass::noun, tagger.lexicalClass(text, dash[1])}));
}

TEST(LinkGrammarTagger, NoWordBeginsAtTheOffset) {
    const LinkGrammarTagger tagger;
    const std::string text = "the period of the loan was long";
    EXPECT_EQ(tagger.lexicalClass(text, text.find("period") + 1), LexicalClass::none);
    EXPECT_EQ(tagger.lexicalClass(text, text.size() + 5), LexicalClass::none);
    EXPECT_EQ(tagger.lexicalClass("", 0), LexicalClass::none);
}

// Whatever a recognizer writes reaches the parser: it must answer, never stop the process.
TEST(LinkGrammarTagger, OddTextIsAnswered) {
    const LinkGrammarTagger tagger;
    for (std::string text : {std::string(" \t\n "), std::string("\x01\x02"), std::string("a\xC3("),
                             std::string("\xED\xA0\x80 dash"), std::string("dash\0dash", 9), std::string(". , ;"),
                             std::string("\u00A0\u3000"), std::string(300, '.'), std::string("\xF0\x9F\x98\x80 dash")}) {
        for (std::size_t at = 0; at <= text.size(); ++at) (void)tagger.lexicalClass(text, at);
    }
    EXPECT_EQ(tagger.lexicalClass("a\xC3( dash", 7), LexicalClass::none);
}

TEST(LinkGrammarTagger, ThreadsShareTheDictionary) {
    const LinkGrammarTagger tagger;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string text = t % 2 ? "hash the potatoes" : "type a dash between the words";
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(classAt(tagger, text, t % 2 ? "hash" : "dash"), t % 2 ? LexicalClass::verb : LexicalClass::noun);
            }
        });
    }
    for (auto& t : threads) t.join();
}

TEST(InMemoryTagger, LooksUpTheWordAtTheOffset) {
    const InMemoryTagger tagger({{"dash", LexicalClass::noun}, {"dotted", LexicalClass::adjective}});
    const std::string text = "a Dash, dotted dash";
    EXPECT_EQ(tagger.lexicalClass(text, 2), LexicalClass::noun);  // "Dash" up to the comma
    EXPECT_EQ(tagger.lexicalClass(text, 8), LexicalClass::adjective);
    EXPECT_EQ(tagger.lexicalClass(text, 9), LexicalClass::none);  // inside a word: "otted"
    EXPECT_EQ(tagger.lexicalClass(text, 0), LexicalClass::none);
    EXPECT_EQ(tagger.lexicalClass(text, 99), LexicalClass::none);
    EXPECT_EQ(InMemoryTagger().lexicalClass(text, 2), LexicalClass::none);
}

}  // namespace
}  // namespace platform::language
