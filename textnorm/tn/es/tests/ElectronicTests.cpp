/*
 * Checks the rule that spells e-mail and web addresses, with one table serving both tests.
 * `nothing` marks a text that is not taken as an address.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/es/Electronic.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::es {
namespace {

using namespace lexwright::tn::testing;

constexpr Case kElectronic[] = {
    {"info.ventas@correo.es", "i n f o punto v e n t a s arroba c o r r e o punto e s"},
    {"https://www.sitio.es", "h t t p s dos puntos barra barra w w w punto s i t i o punto e s"},
    {"a@b", "a arroba b"},
    {"@b", nothing},
    {"a@", nothing},
    {"a@b@c", nothing},
    {"Info_1@x-y.es", "i n f o guion bajo uno arroba x guion y punto e s"},
    {"a+b@x.es", "a b arroba x punto e s"},
    {"caf\u00E9@x.es", "c a f arroba x punto e s"},
    {"https://", "h t t p s dos puntos barra barra"},
    {"HTTP://A.ES/x", "h t t p dos puntos barra barra a punto e s barra x"},
    {"www.ab.es", "w w w punto a b punto e s"},
    {"ftp://ab.es", nothing},
    {"ab.es", nothing},
    {"www", nothing},
    {"http://a:8080/~b", "h t t p dos puntos barra barra a dos puntos ocho cero ocho cero barra tilde b"},
    {"  a@b\t", "a arroba b"},
    {"a..b@c", "a punto  punto b arroba c"},
    {"mi correo a@b.es", nothing},  // changed: an address holds no blank, so no word is spelled
    {"www.a b.es", nothing},        // changed: likewise
    {"a@b\u00A0c", nothing},
    {"", nothing},
};

TEST(SpanishElectronic, Examples) { expect_cases(electronic::parse, kElectronic); }

TEST(SpanishElectronic, WholeToken) { expect_whole_tokens(electronic::parse, kElectronic, "correo"); }

}  // namespace
}  // namespace lexwright::tn::es
