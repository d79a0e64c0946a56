/*
 * Feeds the Hindi number readers arbitrary and very long input to check that they return and that
 * a written result keeps within a length bound. The sample phrases include scales, fractions and a
 * product too large for int64.
 */
#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/WordFilters.h"
#include "textnorm/itn/testing/Hostile.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::hi {
namespace {

TEST(HindiSpokenHostileInput, EveryReaderReturnsOnAnyInput) {
    testing::expect_readers_return(
        0x4111,
        {"दो करोड़ पचास लाख तीन हजार चार सौ बीस", "पौने तीन हज़ार", "साढ़े तीन सौ", "सौ अरब", "निन्यानवे हजार करोड़ अरब",
         "ढाई", "एक दो"},
        {{"number", [](std::string_view t) {
              // A value that was read is also written out, so to_devanagari is exercised on
              // whatever integers the input leads to.
              const auto v = cardinal::words_to_number(split_whitespace(t));
              if (v) (void)cardinal::to_devanagari(*v);
              return v.has_value();
          }},
         {"digits", [](std::string_view t) { return !single_digit_values(split_whitespace(t)).empty(); }}});
}

TEST(HindiSpokenHostileInput, LongRuns) {
    for (std::string_view word : {"अरब", "सौ", "निन्यानवे हजार करोड़ अरब", "दो"}) {
        // The leading ढाई brings fraction handling into the long run. A run without a value has no
        // text to measure, so the length check is skipped for it.
        const std::string run = "ढाई " + testing::repeated(word, 50000);
        // Written in Devanagari digits of three bytes each.
        if (const auto value = cardinal::words_to_number(split_whitespace(run)))
            testing::expect_answer_within(cardinal::to_devanagari(*value), 1 + 3 * (testing::longest_int64 - 1), run);
    }
}

}  // namespace
}  // namespace lexwright::itn::hi
