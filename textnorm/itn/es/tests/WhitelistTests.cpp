#include <gtest/gtest.h>

#include <string>

#include "textnorm/itn/es/Whitelist.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::es {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(SpanishWhitelist, WritesAbbreviations) {
    const TextCase cases[] = {
        {"doctor", "Dr."},
        {"Señora", "Sra."},
        {"el doctor garcía", "el Dr. garcía"},
        {"hola, señor", "hola, Sr."},
        {"señor, hola", "Sr., hola"},
        {"doctores", nothing},
        {"el señorito", nothing},
        {"la señora y el señor", "la Sra. y el señor"},
        {"estados unidos de américa", "EE. UU. de américa"},
        {"  Usted ", "Ud."},
        {"ustedes.", "Uds.."},
        {"hola", nothing},
    };
    testing::expect_cases(whitelist::parse, cases);
}

// Only the phrase is replaced; the rest keeps the case it was written in.
TEST(SpanishWhitelist, KeepsTheRestAsWritten) {
    const TextCase cases[] = {
        {"El Doctor García", "El Dr. García"},
        {"Los Estados Unidos De América", "Los EE. UU. De América"},
        {"İstanbul, Señor Pérez", "İstanbul, Sr. Pérez"},
        {"el doctor garcía", "el Dr. garcía"},
        {"ETCÉTERA, ETC", "etc., ETC"},
        {"Ñandú.Señorita", "Ñandú.Srta."},
    };
    testing::expect_cases(whitelist::parse, cases);
}

// The first phrase of the list wins wherever it stands, and only its leftmost place is replaced,
// in short and long texts alike.
TEST(SpanishWhitelist, FirstPhraseOfTheListWins) {
    const std::string long_prefix(300, 'a');
    const std::string long_text = long_prefix + " señor y doctor";
    const std::string long_answer = long_prefix + " señor y Dr.";
    const std::string long_word = long_prefix + "doctor";
    const TextCase cases[] = {
        {"el señor y la doctora", "el señor y la Dra."},
        {"usted, por ejemplo", "usted, p.ej."},
        {"doctor doctor", "Dr. doctor"},
        {"doctorado doctor", "doctorado Dr."},
        {long_text, long_answer},
        {long_word, nothing},
    };
    testing::expect_cases(whitelist::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::es
