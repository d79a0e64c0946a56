/*
 * Runs the decimal, ordinal and fraction passes over arbitrary input and over long runs of the
 * words that steer them. Both tests take the passes from one shared table, so a pass added there
 * is covered by both.
 */
#include "textnorm/itn/hi/Decimal.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/itn/hi/Ordinal.h"
#include "textnorm/itn/testing/Hostile.h"

namespace lexwright::itn::hi {
namespace {

const std::vector<std::pair<std::string_view, testing::Rule>>& rules() {
    // Built on the first call and then reused, which avoids depending on the initialisation order
    // of globals in other source files.
    static const std::vector<std::pair<std::string_view, testing::Rule>> all{
        {"decimal", testing::rewriting(decimal::process)},
        {"ordinal", testing::rewriting(ordinal::process)},
        {"fraction", testing::rewriting(fraction::process)},
    };
    return all;
}

TEST(HindiPassesHostileInput, EveryPassReturnsOnAnyInput) {
    testing::expect_rules_return(
        0x4164,
        {"तीन दशमलव एक चार", "एक सौ दशमलव पाँच", "पाँचवीं", "बीसवां", "एक सौ पाँचवीं कक्षा", "आधा किलो", "तीन चौथाई",
         "तीन बटा चार", "एक सही एक बटा दो", "डेढ़ किलो", "साढ़े तीन", "पौने चार", "साढ़े तीन बजे", "सवा दो"},
        rules());
}

TEST(HindiPassesHostileInput, LongRuns) {
    for (std::string_view word : {"दशमलव", "बटा", "साढ़े", "एक"}) {
        // The tails put a phrase ending after the long run, so a pass meets it only with many
        // words behind it. Results are dropped because returning is the whole check here.
        for (std::string_view tail : {"", " दशमलव एक", " बटा दो"}) {
            const std::string run = testing::repeated(word, testing::long_run_words) + std::string(tail);
            for (const auto& [name, rule] : rules()) (void)rule(run);
        }
    }
}

}  // namespace
}  // namespace lexwright::itn::hi
