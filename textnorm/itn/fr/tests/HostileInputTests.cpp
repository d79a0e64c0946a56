/*
 * Puts both spoken cardinal readers under difficult input, where returning at all, with an answer
 * of bounded length, matters more than the value.
 */
#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/itn/testing/Hostile.h"

namespace lexwright::itn::fr {
namespace {

// The readers return different types, so each is wrapped to give a bool.
TEST(FrenchSpokenHostileInput, EveryReaderReturnsOnAnyInput) {
    testing::expect_readers_return(
        0xf711,
        {"quatre-vingt-dix-sept", "vingt et un", "moins cinq", "deux mille trois cent quarante-cinq",
         "un million deux cent mille", "trois-vingts", "dix"},
        {{"cardinal", [](std::string_view t) { return cardinal::parse(t).has_value(); }},
         {"words", [](std::string_view t) { return cardinal::words_to_number(t).has_value(); }}});
}

TEST(FrenchSpokenHostileInput, LongRuns) {
    for (std::string_view word : {"cent", "quatre vingt", "trillions", "et", "-"}) {
        // Kept in a variable because the same run is read and then handed to the check.
        const std::string run = testing::repeated(word, testing::long_run_words);
        testing::expect_answer_within(cardinal::parse(run), testing::longest_int128, run);
    }
}

}  // namespace
}  // namespace lexwright::itn::fr
