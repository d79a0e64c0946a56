// Random and hostile text into every sentence entry, at the spans that matter, and into the grammar
// entry of every language: each must return, valid UTF-8 or NULL, whatever the bytes.
#include "textnorm/core/lexwright.h"
#include "textnorm/text/testing/HostileInput.h"
#include "textnorm/unicode/Utf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void check(char* out) {
    if (out != nullptr) {
        EXPECT_TRUE(lexwright::unicode::is_valid_utf8(out));
        lexw_free_string(out);
    }
}

TEST(HostileInput, ReachesEverySentenceEntryAndTheGrammars) {
    const std::vector<std::string> samples = {
        "I paid five dollars and twenty cents",  "my email is bob at gamma dot d", "I paid $5.20 today.",
        "ich habe dreiundzwanzig euro bezahlt",  "mi correo es ana arroba casa punto com",
        "il a vingt-trois ans",                  "\u092A\u093E\u0901\u091A \u0938\u094C \u0930\u0941\u092A\u092F\u0947",
        "\u4E09\u767E\u4E8C\u5341\u5186",         "Ich habe 5 \u20AC bezahlt.", "say ``hello (world)now",
        "one two three four five six seven",     "the second period dash"};
    static const char* const kLanguages[] = {"en", "de", "es", "fr", "hi", "ja", "zh", "EN", ""};
    static constexpr std::uint32_t kSpans[] = {0, 1, 16, UINT32_MAX};
    lexwright::testing::HostileInputGenerator generator(0x5e17, samples);
    std::size_t i = 0;
    const std::size_t fed = lexwright::testing::feed_hostile_inputs(
        generator, std::chrono::seconds(2),
        [&](const std::string& input) {
            const char* text = input.c_str();
            const char* language = kLanguages[i++ % std::size(kLanguages)];
            const std::uint32_t span = kSpans[i % std::size(kSpans)];
            check(lexw_normalize_sentence(text));
            check(lexw_normalize_sentence_with_options(text, static_cast<int32_t>(i & 1), span, static_cast<int32_t>(i & 2)));
            check(lexw_normalize_sentence_lang(text, language));
            check(lexw_tn_normalize_sentence(text));
            check(lexw_tn_normalize_sentence_with_max_span(text, span));
            check(lexw_tn_normalize_sentence_lang(text, language));
            check(lexw_tn_normalize_sentence_with_max_span_lang(text, language, span));
            check(lexw_tn_fst(text, language));
        },
        512);
    EXPECT_GE(fed, 512u);
}

// Texts of the longest length the grammar entry takes, made of one short shape that parses in
// several equally good ways, over and over: each is read in full.
TEST(HostileInput, TheLongestTextsOfEquallyGoodParsesAreRead) {
    constexpr std::size_t kLongest = 8192;
    for (const std::string shape : {"1:", "1:2", "a@b.", "(", "2:03:59 Std. "}) {
        std::string text;
        while (text.size() + shape.size() <= kLongest) text += shape;
        text.insert(0, kLongest - text.size(), ' ');
        char* out = lexw_tn_fst(text.c_str(), "en");
        ASSERT_NE(out, nullptr) << shape;
        EXPECT_TRUE(lexwright::unicode::is_valid_utf8(out)) << shape;
        EXPECT_GE(std::string(out).size(), text.size() / 2) << shape;
        lexw_free_string(out);
    }
}

}  // namespace
