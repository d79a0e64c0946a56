/*
 * Checks that French spoken clock times come out as hours with two-digit minutes, or are refused.
 * All tables go through time::parse and cover plain minutes, minutes taken off with "moins", noon
 * and midnight, and day markers such as "du soir".
 */
#include <gtest/gtest.h>

#include "textnorm/itn/fr/Time.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::fr {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(FrenchTime, ReadsSpokenTimes) {
    // "Moins" borrows an hour: three less a quarter is 2 h and 60 - 15 = 45. An evening or
    // afternoon marker adds 12 to a small hour, 7 to 19, but leaves 15 alone.
    const TextCase cases[] = {
        {"trois heures vingt", "3 h 20"},
        {"trois heures cinq", "3 h 05"},
        {"neuf heures et demie", "9 h 30"},
        {"neuf heures et trois quarts", "9 h 45"},
        {"trois heures et quart", nothing},
        {"trois heures moins le quart", "2 h 45"},
        {"trois heures moins vingt", "2 h 40"},
        {"un heures moins cinq", "0 h 55"},
        {"sept heures du soir", "19 h"},
        {"deux heures de l'après-midi", "14 h"},
        {"sept heures du matin", "7 h"},
        {"quinze heures du soir", "15 h"},
        {"une heure", "1 h"},
        {"une heure du soir", "13 h"},
        {"midi", "12 h"},
        {"midi moins le quart", "11 h 45"},
        {"midi moins dix", "11 h 50"},
        {"midi et demie", nothing},
        {"minuit", "0 h"},
        {"minuit cinq", "0 h 05"},
        {"vingt-cinq heures", nothing},
        {"trois heures soixante", nothing},
        {"trois heures moins le quart du soir", nothing},
    };
    testing::expect_cases(time::parse, cases);
}

TEST(FrenchTime, MarkersAndCounts) {
    // Twelve with "du soir" stays 12, since adding 12 would give 24.
    const TextCase cases[] = {
        {"  Sept Heures Du Soir ", "19 h"},
        {"onze heures quarante du soir", "23 h 40"},
        {"trois heures moins soixante", nothing},
        {"midi moins soixante", nothing},
        {"minuit soixante", nothing},
        {"minuit et quart", nothing},
        {"douze heures du soir", "12 h"},
        {"chat heures", nothing},
    };
    testing::expect_cases(time::parse, cases);
}

TEST(FrenchTime, HoursAndCountsStayInRange) {
    // The hour limit also holds with "moins": 25 less a quarter is refused, 24 gives 23 h 45. The
    // minutes taken off stop at 59, where 60 - 59 = 1 is padded to "01".
    const TextCase cases[] = {
        {"cinquante heures moins le quart", nothing},
        {"cinquante heures moins cinq", nothing},
        {"vingt-cinq heures moins le quart", nothing},
        {"trois heures moins soixante", nothing},
        {"neuf heures moins cinq", "8 h 55"},
        {"vingt-quatre heures moins le quart", "23 h 45"},
        {"une heures moins le quart", "0 h 45"},
        {"trois heures moins cinquante-neuf", "2 h 01"},
    };
    testing::expect_cases(time::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::fr
