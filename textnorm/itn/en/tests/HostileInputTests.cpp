/*
 * Feeds the two cardinal readers, parse and parse_aviation, mutated samples and very long runs of
 * number words, to show that they come back with a bounded answer or none.
 */
#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/itn/testing/Hostile.h"

namespace lexwright::itn::en {
namespace {

// The lambdas reduce each result to whether there was an answer, so the text of the answer is not
// compared here.
TEST(EnglishSpokenHostileInput, EveryReaderReturnsOnAnyInput) {
    testing::expect_readers_return(
        0x17e11,
        {"one hundred and twenty three", "minus five", "nineteen hundred eighty four", "one two three",
         "twenty twenty", "a thousand", "Twelve", "zero zero seven", "five lakh", "one sextillion"},
        {{"cardinal", [](std::string_view t) { return cardinal::parse(t).has_value(); }},
         {"aviation", [](std::string_view t) { return cardinal::parse_aviation(t).has_value(); }}});
}

// "sextillion" repeated would grow past any integer type if it were multiplied without a check,
// and "and" or "oh" repeated adds words with little or no value.
TEST(EnglishSpokenHostileInput, LongRuns) {
    for (std::string_view word : {"nine", "hundred", "sextillion", "nineteen hundred", "ninety nine", "and", "oh"}) {
        const std::string run = testing::repeated(word, testing::long_run_words);
        testing::expect_answer_within(cardinal::parse(run), testing::longest_int128, run);
        testing::expect_answer_within(cardinal::parse_aviation(run), testing::longest_int128, run);
    }
}

}  // namespace
}  // namespace lexwright::itn::en
