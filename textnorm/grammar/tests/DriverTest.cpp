// The grammar path: the pipeline with small grammars, and every language end to end.
#include "TestGrammars.h"
#include "textnorm/grammar/Driver.h"
#include "textnorm/grammar/TokenText.h"
#include "textnorm/unicode/Utf8.h"

#include <gtest/gtest.h>

namespace lexwright::fst {
namespace {

using testing::string_map;

// Drives normalisation end to end: a classifier turns the input into token text, a verbalizer
// turns each token into words, the words are joined, and an optional post-processor may rewrite
// the result. The small grammars are string maps that accept only a whole listed input, so a
// verbalizer key has to equal the serialised token exactly. Keys are therefore built through
// serialize_fields instead of being typed by hand. The later tests check the blank and punctuation
// helpers alone, then run the embedded grammars of each language.
std::string candidate(const std::vector<Field>& fields, std::size_t i) {
    const auto all = serialize_fields(fields);
    const auto& c = all.at(i);
    std::string out;
    for (char32_t ch : c) unicode::append_utf8(out, ch);
    return out;
}

// Builds in memory what the classifier strings spell as tokens { name: "A" }: a block field
// holding one text field.
Field name_token(std::u32string value) { return {U"tokens", Block{{{U"name", Text{std::move(value)}}}}}; }

TEST(NormalizeWithGrammars, RejectedTextComesBackByteForByte) {
    const auto classifier = testing::load(string_map({{"known", "tokens { name: \"k\" }"}}));
    const auto verbalizer = testing::load(string_map({}));
    // None of these is the one listed input, "known", so the classifier rejects them all. Double
    // and outer blanks must survive, which shows that no blank clean-up runs on this path.
    for (const std::string text : {"  two  blanks ,here ", "", "\t"}) {
        EXPECT_EQ(normalize_with_grammars(*classifier, *verbalizer, nullptr, text, " "), text);
    }
}

TEST(NormalizeWithGrammars, TokensThatNoCandidateSpeaksLeaveNoWords) {
    const auto classifier =
        testing::load(string_map({{"in", "tokens { name: \"A\" } tokens { name: \"B\" } tokens { name: \"C\" }"}}));
    // B has no entry, so it adds neither words nor an extra gap.
    const auto verbalizer = testing::load(string_map({
        {candidate({name_token(U"A")}, 0), "alpha "},
        {candidate({name_token(U"C")}, 0), " charlie"},
    }));
    // The outputs carry their own blanks: "alpha " and " charlie" make three blanks with the " "
    // joiner and two with the empty one. Both collapse to one.
    EXPECT_EQ(normalize_with_grammars(*classifier, *verbalizer, nullptr, "in", " "), "alpha charlie");
    EXPECT_EQ(normalize_with_grammars(*classifier, *verbalizer, nullptr, "in", ""), "alpha charlie");
}

TEST(NormalizeWithGrammars, TheJoinerGoesBetweenSpokenTokens) {
    const auto classifier = testing::load(string_map({{"in", "tokens { name: \"A\" } tokens { name: \"B\" }"}}));
    const auto verbalizer = testing::load(string_map({
        {candidate({name_token(U"A")}, 0), "a"},
        {candidate({name_token(U"B")}, 0), "b"},
    }));
    EXPECT_EQ(normalize_with_grammars(*classifier, *verbalizer, nullptr, "in", " "), "a b");
    EXPECT_EQ(normalize_with_grammars(*classifier, *verbalizer, nullptr, "in", ""), "ab");
}

TEST(NormalizeWithGrammars, TriesCandidatesInOrderAndKeepsTheFirstThatSpeaks) {
    const std::vector<Field> money = {{U"tokens", Block{{{U"money", Block{{{U"b", Text{U"2"}}, {U"a", Text{U"1"}}}}}}}}};
    const auto classifier = testing::load(string_map({{"$", "tokens { money { b: \"2\" a: \"1\" } }"}}));
    // Candidate 0 is listed only with "never" appended, so on its own it is rejected, and
    // candidate 1, the next serialisation, supplies the words.
    const auto verbalizer = testing::load(string_map({
        {candidate(money, 1), "second order"},
        {candidate(money, 0) + "never", "unreachable"},
    }));
    EXPECT_EQ(normalize_with_grammars(*classifier, *verbalizer, nullptr, "$", " "), "second order");
}

TEST(NormalizeWithGrammars, PostProcessorRewritesOrLeavesTheText) {
    const auto classifier = testing::load(string_map({{"x", "tokens { name: \"A\" }"}, {"y", "tokens { name: \"B\" }"}}));
    const auto verbalizer = testing::load(string_map({
        {candidate({name_token(U"A")}, 0), "a"},
        {candidate({name_token(U"B")}, 0), "b"},
    }));
    // This map accepts only "a". The spoken "b" is rejected, and a rejection here keeps the
    // verbalizer's text.
    const auto post = testing::load(string_map({{"a", "rewritten"}}));
    EXPECT_EQ(normalize_with_grammars(*classifier, *verbalizer, post.get(), "x", " "), "rewritten");
    EXPECT_EQ(normalize_with_grammars(*classifier, *verbalizer, post.get(), "y", " "), "b");
}

TEST(NormalizeWithGrammars, OverlongInputComesBackUnchanged) {
    // One byte over the limit; the text below sits exactly on it.
    const std::string text(kMaxInputBytes + 1, 'a');
    EXPECT_EQ(en::normalize(text), text);
    const std::string fits(kMaxInputBytes, 'a');
    EXPECT_EQ(en::normalize(fits), fits);
}

TEST(ReplaceWithChar, ReplacesLeftToRightWithoutOverlap) {
    EXPECT_EQ(replace_with_char("a . b  .. c", U" .", U'.'), "a. b .. c");
    // Three blanks hold one pair: the first two become "_" and the third is left over.
    EXPECT_EQ(replace_with_char("x   y", U"  ", U'_'), "x_ y");
    // The pattern is matched by character, not byte; the last é has no blank after it and stays.
    EXPECT_EQ(replace_with_char("é é", U"\u00E9 ", U'e'), "eé");
}

TEST(AlignPunctuation, FollowsTheInputsBlanks) {
    // The input shows the wanted spacing and the text is what gets adjusted. With "a. b" and "a.b
    // . c", the first dot gains the input's blank, while the second keeps the blanks on both its
    // sides.
    struct Case {
        const char* input;
        const char* text;
        const char* want;
    } cases[] = {
        {"(a)", "( a )", "(a)"},                        // blanks inside brackets removed
        {"a, b", "a,b", "a, b"},                        // blank after a mark added
        {"a ,b", "a,b", "a ,b"},                        // blank before a mark added
        {"x-y", "x - y", "x-y"},
        {"hi!", "hi !", "hi!"},
        // More marks in the text than in the input: only an anchored match is aligned.
        {"a. b", "a.b . c", "a. b . c"},
        {"a.b", "a . b . c", "a . b . c"},
        {"no marks", "no  marks", "no marks"},          // runs of blanks still collapse
        {"``q``", "\" q \"", "\"q\""},                  // pairs of grave accents read as a quote
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(align_punctuation(c.input, c.text), c.want) << c.input << " | " << c.text;
    }
}

TEST(GrammarPath, EveryLanguageSpeaksPlainWordsAndPunctuation) {
    struct Case {
        // The languages share one signature, so a plain function pointer lets a single table cover
        // them.
        std::string (*normalize)(std::string_view);
        const char* in;
        const char* want;
    } cases[] = {
        {de::normalize, "Guten Tag, Welt!", "Guten Tag, Welt!"},
        {en::normalize, "  Hello,   world (again).  ", "Hello, world (again)."},
        {en::normalize, "\"quoted\" words", "\"quoted\" words"},
        {es::normalize, "¿Qué tal?", "¿Qué tal?"},
        {fr::normalize, "Bonjour : le monde", "Bonjour : le monde"},
        {hi::normalize, "नमस्ते दुनिया।", "नमस्ते दुनिया।"},
        {ja::normalize, "こんにちは、世界。 hello world", "こんにちは、世界。 hello world"},
        {zh::normalize, "你好，世界! ok", "你好，世界! ok"},
        {en::normalize, "", ""},
    };
    for (const auto& c : cases) {
        // Prints the input, since rows have no names and a failed row does not stop the others.
        EXPECT_EQ(c.normalize(c.in), c.want) << c.in;
    }
}

}  // namespace
}  // namespace lexwright::fst
