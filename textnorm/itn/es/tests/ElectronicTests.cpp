/*
 * Checks spoken e-mail and web addresses, where names of signs, letters and digits are joined into
 * one unspaced address. The first test covers the address itself, the second the words standing
 * around it.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/es/Electronic.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::es {
namespace {

using testing::TextCase;
using testing::nothing;

// A name with only "punto" is too weak a sign of an address: "ejemplo punto com" gives nothing,
// but a following "barra inicio" or a leading "www" makes it one. Names of several words count as
// one sign or letter: "doble ve" is "w", "i griega" is "y", and "dos puntos" is a colon rather
// than the digit 2.
TEST(SpanishElectronic, ReadsSpokenAddresses) {
    const TextCase cases[] = {
        {"x arroba y punto z", "x@y.z"},
        {"doble ve doble ve doble ve punto ejemplo punto com", "www.ejemplo.com"},
        {"ejemplo punto com", nothing},
        {"ejemplo punto com barra inicio", "ejemplo.com/inicio"},
        {"ana dos arroba casa", "ana2@casa"},
        {"ana i griega bea arroba casa", "anaybea@casa"},
        {"ana guion bajo arroba casa", "ana-bajo@casa"},
        {"arroba punto com", "@.com"},
        {"hache te te pe dos puntos barra barra ejemplo punto com", "http://ejemplo.com"},
        {"ana signo igual uno arroba casa", "ana=1@casa"},
        {"  Ana Arroba Casa Punto Com ", "ana@casa.com"},
        {"ana arroba", nothing},
        {"ana arroba casa", "ana@casa"},
        {"arroba", nothing},
    };
    testing::expect_cases(electronic::parse, cases);
}

// Only the address is read: the words before and after it stay as spoken, and a common word that
// is also a letter name is a letter only beside another letter or a digit.
TEST(SpanishElectronic, ReadsOnlyTheAddress) {
    // In "ese ana arroba casa" the word "ese" stands beside a name and stays a word, whereas in
    // "ana de pe arroba casa" the two letter names support each other and give "anadp". "desde mi
    // punto de vista punto" shows that "punto" in ordinary speech starts no address.
    const TextCase cases[] = {
        {"mi correo es ana arroba casa punto com", "mi correo es ana@casa.com"},
        {"desde mi punto de vista punto", nothing},
        {"escribe a ana arroba casa punto com por favor", "escribe a ana@casa.com por favor"},
        {"la página ejemplo punto com barra inicio es buena", "la página ejemplo.com/inicio es buena"},
        {"ese ana arroba casa", "ese ana@casa"},
        {"yo y ana arroba casa", "yo y ana@casa"},
        {"a b arroba casa", "ab@casa"},
        {"ana de pe arroba casa", "anadp@casa"},
        {"x arroba y punto z", "x@y.z"},
        {"ana dos arroba casa", "ana2@casa"},
        {"ejemplo punto com barra inicio", "ejemplo.com/inicio"},
    };
    testing::expect_cases(electronic::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::es
