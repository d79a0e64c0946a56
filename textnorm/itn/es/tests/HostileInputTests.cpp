/*
 * Feeds the cardinal readers altered samples and very long runs, to show that they return and that
 * their answers stay short.
 */
#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/itn/testing/Hostile.h"

namespace lexwright::itn::es {
namespace {

TEST(SpanishSpokenHostileInput, EveryReaderReturnsOnAnyInput) {
    // The lambdas reduce two different answer types, text and a 128-bit value, to one bool so that
    // both readers fit one list.
    testing::expect_readers_return(
        0xe511,
        {"mil novecientos noventa y nueve", "entre cinco y diez", ", veinte", "menos cinco", "dos mil millones",
         "veintiún mil", "un cuatrillón"},
        {{"cardinal", [](std::string_view t) { return cardinal::parse(t).has_value(); }},
         {"words", [](std::string_view t) { return cardinal::words_to_number(t).has_value(); }}});
}

TEST(SpanishSpokenHostileInput, LongRuns) {
    // The 9 in the bound counts the characters around the two numbers: "entre " is 6 and " y " is
    // 3.
    for (std::string_view word : {"mil", "cuatrillones", "mil millones", "y", "entre"}) {
        const std::string run = "novecientos " + testing::repeated(word, testing::long_run_words);
        // A range: "entre", two numbers and "y".
        testing::expect_answer_within(cardinal::parse(run), 2 * testing::longest_int128 + 9, run);
    }
}

}  // namespace
}  // namespace lexwright::itn::es
