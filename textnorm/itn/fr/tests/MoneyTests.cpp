/*
 * Checks the French money rules against tables that pair a spoken phrase with its exact written
 * form, or with nothing where the rule must refuse. money::parse is run on whole amounts, on
 * scaled ones such as millions, and on the limits of the hundredths, while money::money_number is
 * run alone on the number part. The tables share no state, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/fr/Money.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::fr {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(FrenchMoney, ReadsSpokenAmounts) {
    // Scaled amounts keep the scale word and the spoken unit, so "trois milliards de personnes"
    // passes without a currency, while plain amounts become digits and a sign. Hundredths are
    // padded to two places, so five of them give "5,05", whereas a spoken decimal keeps its own
    // length and gives "2,5".
    const TextCase cases[] = {
        {"cinq euros", "5 \u20AC"},
        {"cinq euros et cinquante centimes", "5,50 \u20AC"},
        {"cinquante centimes", "0,50 \u20AC"},
        {"deux millions d'euros", "2 millions d'euros"},
        {"un euro", "1 \u20AC"},
        {"mille euros", "1 000 \u20AC"},
        {"zéro euro", "0 \u20AC"},
        {"deux virgule cinq euros", "2,5 \u20AC"},
        {"cinq euros et cinq centimes", "5,05 \u20AC"},
        {"cinq euros et cinquante", "5,50 \u20AC"},
        {"cinq euros cinquante", "5,50 \u20AC"},
        {"vingt livres et cinq pence", "20,05 \u00A3"},
        {"cinquante pence", "0,50 \u00A3"},
        {"dix dollars", "10 $"},
        {"trois francs suisses", "3 CHF"},
        {"cent yens", "100 \u00A5"},
        {"deux wons", "2 \u20A9"},
        {"cent centimes", nothing},
        {"deux-millions de dollars", "2 millions de dollars"},
        {"trois milliards de personnes", "3 milliards de personnes"},
        {"trois virgule cinq milliards de dollars", "3,5 milliards de dollars"},
        {"Deux Millions d'Euros", "2 millions d'euros"},
        {"cinq", nothing},
        {"euros", nothing},
        {"trois et quatre euros", nothing},
        {"cent trois cent euros", nothing},
    };
    testing::expect_cases(money::parse, cases);
}

TEST(FrenchMoney, StagesInOrder) {
    // The word for hundredths may be left out after a currency: "deux livres cinq" is 2 and 5/100,
    // hence "2,05". An unreadable part on either side of "et" refuses the whole phrase instead of
    // returning the half that could be read.
    const TextCase cases[] = {
        {"deux milliards d\u2019euros", "2 milliards d\u2019euros"},
        // A scale whose number fails ends the scale stage; the currencies are still tried.
        {"beaucoup de millions de dollars", nothing},
        {"mille deux cents dollars", "1 200 $"},
        {"trois francs suisses et vingt centimes", "3,20 CHF"},
        {"cinq centimes", "0,05 \u20AC"},
        {"deux livres cinq", "2,05 \u00A3"},
        {"dix dollars et cinquante", "10,50 $"},
        {"cinq euros et beaucoup", nothing},
        {"beaucoup d'euros et cinq centimes", nothing},
        {"  Cinq   Euros ", "5 \u20AC"},
    };
    testing::expect_cases(money::parse, cases);
    // money_number takes bare numbers, which parse refuses for want of a currency, and it groups
    // thousands itself: "mille" gives "1 000".
    const TextCase numbers[] = {
        {"", nothing}, {" Zéro ", "0"}, {"mille", "1 000"}, {"deux virgule cinq", "2,5"}, {"douze", "12"},
        {"beaucoup", nothing},
    };
    testing::expect_cases(money::money_number, numbers);
}

// Hundredths run from 0 to 99: "cent cinquante centimes" is no part of a euro, and "5,150 €" would
// read as a decimal.
TEST(FrenchMoney, HundredthsRunFromZeroToNinetyNine) {
    // Both edges are covered: 0 keeps its places as "5,00" and 99 gives "5,99", while 100, 150 and
    // the fraction 2,5 refuse the whole amount. The bound holds with or without "et".
    const TextCase cases[] = {
        {"cinq euros et cent cinquante centimes", nothing},
        {"cinq euros cent cinquante", nothing},
        {"cinq euros et cent", nothing},
        {"cinq euros et deux virgule cinq centimes", nothing},
        {"cinq euros et quatre-vingt-dix-neuf centimes", "5,99 \u20AC"},
        {"cinq euros et zéro centime", "5,00 \u20AC"},
        {"cinq euros et cinquante centimes", "5,50 \u20AC"},
        {"cinq euros et cinq centimes", "5,05 \u20AC"},
        {"quatre-vingt-dix-neuf centimes", "0,99 \u20AC"},
    };
    testing::expect_cases(money::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::fr
