/*
 * Checks how French ordinals become digits with raised endings, and how an ordinal before "siècle"
 * becomes a Roman numeral. ordinal::parse is tested on whole phrases, ordinal_stem_to_cardinal on
 * the step that turns what precedes "ième" into cardinal words. That step does not judge whether
 * its words are a number: "chat" comes back unchanged, and it is parse that refuses "chatième".
 */
#include <gtest/gtest.h>

#include "textnorm/itn/fr/Ordinal.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::fr {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(FrenchOrdinal, WritesRaisedSuffixes) {
    const TextCase cases[] = {
        {"premier", "1ᵉʳ"},
        {"premières", "1ʳᵉˢ"},
        {"second", "2ᵈ"},
        {"secondes", "2ᵈᵉˢ"},
        {"deuxième", "2ᵉ"},
        {"troisièmes", "3ᵉˢ"},
        {"quatrième", "4ᵉ"},
        {"cinquième", "5ᵉ"},
        {"neuvième", "9ᵉ"},
        {"onzième", "11ᵉ"},
        {"dix-septième", "17ᵉ"},
        {"vingtième", "20ᵉ"},
        {"vingt et unième", "21ᵉ"},
        {"vingt-et-unième", "21ᵉ"},
        {"cinquante-deuxième", "52ᵉ"},
        {"quatre-vingt-dixième", "90ᵉ"},
        {"centième", "100ᵉ"},
        {"millième", "1000ᵉ"},
        {"millionième", "1000000ᵉ"},
        {"Dix-Neuvième Siècle", "XIXᵉ siècle"},
        {"vingt et unième siècle", "XXIᵉ siècle"},
        {"premier siècle", nothing},
        {"vingt-premier", nothing},
        {"ième", nothing},
        {"quatre", nothing},
    };
    testing::expect_cases(ordinal::parse, cases);
}

TEST(FrenchOrdinal, FormsAndStems) {
    const TextCase cases[] = {
        {"première", "1ʳᵉ"},
        {"premiers", "1ᵉʳˢ"},
        {"seconde", "2ᵈᵉ"},
        {"seconds", "2ᵈˢ"},
        {"  Vingt-Cinquième ", "25ᵉ"},
        {"dix-neuvièmes", "19ᵉˢ"},
        {"cinquième siècle", "Vᵉ siècle"},
        {"deux-millième siècle", "MMᵉ siècle"},
        {"quatorzième siècle", "XIVᵉ siècle"},
        {"chatième", nothing},
        {"ième siècle", nothing},
        {"-ième", nothing},
    };
    testing::expect_cases(ordinal::parse, cases);
}

TEST(FrenchOrdinal, StemToCardinal) {
    // Spellings used before the ending are undone, "cinqu" to "cinq" and "neuv" to "neuf", and
    // hyphens become single blanks even when doubled. A stem of hyphens alone has no words to join
    // and comes back as it was.
    const TextCase cases[] = {
        {"cinqu", "cinq"},
        {"neuv", "neuf"},
        {"vingt-et-un", "vingt et un"},
        {"dix-sept", "dix sept"},
        {"vingt et un", "vingt et un"},
        {"quatre--vingt", "quatre vingt"},
        {"---", "---"},
        {"chat", "chat"},
        {"", nothing},
    };
    testing::expect_cases(ordinal::ordinal_stem_to_cardinal, cases);
}

TEST(FrenchOrdinal, RefusesWhatCannotBeWritten) {
    // Roman numerals stop at 3999, so the 4000th century is refused. A trillion here is 10 to the
    // 18th: nine of them still fit a signed 64-bit value, whose top is 9223372036854775807, but
    // ten do not. The forms of "premier" and "second" are refused after another number.
    const TextCase cases[] = {
        {"vingt-premier", nothing},
        {"trente-seconde", nothing},
        {"cent premières", nothing},
        {"quatre millième siècle", nothing},
        {"trillionième siècle", nothing},
        {"dix trillionième", nothing},
        {"vingt trillionième", nothing},
        {"vingt et unième", "21ᵉ"},
        {"premier", "1ᵉʳ"},
        {"-premier", "1ᵉʳ"},
        {"seconde", "2ᵈᵉ"},
        {"trois mille neuf cent quatre-vingt-dix-neuvième siècle", "MMMCMXCIXᵉ siècle"},
        {"premier-siècle", nothing},
        {"trillionième", "1000000000000000000ᵉ"},
        {"neuf trillionième", "9000000000000000000ᵉ"},
    };
    testing::expect_cases(ordinal::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::fr
