/*
 * Drives the spoken number reader and the compound cutter with sample phrases and very long runs,
 * to show that they come back with or without an answer.
 */
#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/itn/testing/Hostile.h"

namespace lexwright::itn::de {
namespace {

TEST(GermanSpokenHostileInput, EveryReaderReturnsOnAnyInput) {
    testing::expect_readers_return(
        0xde11,
        {"dreihundertfünfundzwanzig", "minus zweiundzwanzig", "zwei millionen drei hundert tausend",
         "einundzwanzigtausend", "zwei-und-zwanzig", "dreißig", "eine milliarde", "zehn"},
        {{"cardinal", [](std::string_view t) { return cardinal::parse(t).has_value(); }},
         {"compound", [](std::string_view t) { return !cardinal::decompose_compound_public(t).empty(); }}});
}

TEST(GermanSpokenHostileInput, LongRuns) {
    for (std::string_view word : {"hundert", "neun", "trillionen", "und", "-"}) {
        // Without a separator the run is one huge compound to cut; with a blank it is many short
        // words.
        for (std::string_view separator : {"", " "}) {
            const std::string run = "ein" + testing::repeated(word, testing::long_run_words, separator);
            // Refusing the run is allowed; an answer has to fit the longest int128 text.
            testing::expect_answer_within(cardinal::parse(run), testing::longest_int128, run);
        }
    }
}

}  // namespace
}  // namespace lexwright::itn::de
