#include <gtest/gtest.h>

#include "textnorm/itn/de/Whitelist.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::de {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(GermanWhitelist, WritesAbbreviations) {
    const TextCase cases[] = {
        {"zum beispiel", "z.B."},
        {"doktor", "Dr."},
        {"Zum Beispiel", "z.B."},
        {"das heißt", "d.h."},
        {"das heisst", "d.h."},
        {"Doktor Müller", "Dr. Müller"},
        {"bitte Nummer fünf", "bitte Nr. fünf"},
        {"Herr Doktor", "Herr Dr."},
        {"Doktor zum Beispiel", "Doktor z.B."},  // the table's first phrase wins wherever it stands
        {"Nummer Doktor", "Nummer Dr."},
        {"nummer eins und nummer zwei", "Nr. eins und nummer zwei"},  // at its first place
        {"das heißt das heißt", "d.h. das heißt"},
        {"misses Smith", "Mrs. Smith"},
        {"missis", nothing},
        {"doktoren", nothing},
    };
    testing::expect_cases(whitelist::parse, cases);
}

TEST(GermanWhitelist, KeepsTheRestAsWritten) {
    const TextCase cases[] = {
        {"  und so weiter  ", "usw."},
        {"Äpfel Birnen UND SO WEITER", "Äpfel Birnen usw."},
        {"Frau Professor Weiß", "Frau Prof. Weiß"},
        {"miss Marple", "Ms. Marple"},
        {"Doktor   Müller", "Dr. Müller"},
        {"beziehungsweise", "bzw."},
        {"Herr Doktoren", nothing},
    };
    testing::expect_cases(whitelist::parse, cases);
}

// Lower-casing changes the length of some characters: "İ" grows from 2 to 3 bytes, "ẞ" shrinks
// from 3 to 2. Only the phrase is replaced; every other character stays as written.
TEST(GermanWhitelist, CutsTheTokenAsWritten) {
    const TextCase cases[] = {
        {"İstanbul Doktor Müller", "İstanbul Dr. Müller"},
        {"GROẞE Doktor Müller", "GROẞE Dr. Müller"},
        {"İnce Doktor", "İnce Dr."},
        {"Doktor İnce", "Dr. İnce"},
        {"ẞẞ Nummer ẞ", "ẞẞ Nr. ẞ"},
        {"Doktor Müller", "Dr. Müller"},
        {"DOKTOR MÜLLER", "Dr. MÜLLER"},
        {"dOkToR mÜlLeR", "Dr. mÜlLeR"},
        {"Herr DOKTOR", "Herr Dr."},
    };
    testing::expect_cases(whitelist::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::de
