/*
 * Checks spoken amounts of money, written with the currency sign first and the cents after a
 * comma. The second test fixes the range of the cents.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/es/Money.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::es {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(SpanishMoney, ReadsSpokenAmounts) {
    // Cents take two digits, so "con cinco céntimos" gives ",05", and a bare number after the
    // currency is read as cents: "cinco euros cincuenta" is "€5,50". Cents alone get a zero before
    // the comma. "mil" is multiplied out ("$2000"), but "millones" stays a word after the number.
    // Two full amounts joined by "y" are written separately, as "$5 y $20".
    const TextCase cases[] = {
        {"cinco euros", "€5"},
        {"un dólar", "$1"},
        {"cinco dólares americanos", "US$5"},
        {"cien pesos mexicanos", "Mex$100"},
        {"cinco quetzales", "q5"},
        {"dos mil pesos", "$2000"},
        {"mil yenes", "¥1000"},
        {"cinco millones de dólares", "$5 millones"},
        {"dos billones de euros", "€2 billones"},
        {"uno punto cinco millones de euros", "€1.5 millones"},
        {"cinco dólares con cincuenta centavos", "$5,50"},
        {"cinco dólares y cincuenta centavos", "$5,50"},
        {"cinco dólares cincuenta centavos", "$5,50"},
        {"cinco euros con cinco céntimos", "€5,05"},
        {"cinco euros cincuenta", "€5,50"},
        {"veinte euros con cinco", "€20,05"},
        {"cincuenta centavos", "$0,50"},
        {"cincuenta céntimos", "€0,50"},
        {"diez chones", "₩0,10"},
        {"cinco dólares y veinte dólares", "$5 y $20"},
        {"euros", nothing},
        {"muchos euros", nothing},
        {"  Cinco Euros ", "€5"},
        {"cien pesetas", "₧100"},
        {"tres y cuatro euros", nothing},
        {"diez once euros", nothing},
    };
    testing::expect_cases(money::parse, cases);
}

// Cents are 0 to 99 wherever they are read; a larger value reads as nothing.
TEST(SpanishMoney, CentsStayBelowOneHundred) {
    // Both spoken forms of cents are tried, with and without "centavos", as are cents standing
    // alone. The bound is checked from both sides: 99 gives "$5,99", while 150 would need a third
    // digit and makes the whole amount fail.
    const TextCase cases[] = {
        {"cinco dólares con ciento cincuenta centavos", nothing},
        {"cinco dólares ciento cincuenta", nothing},
        {"veinte euros con ciento cinco", nothing},
        {"ciento cincuenta centavos", nothing},
        {"cinco dólares con noventa y nueve centavos", "$5,99"},
        {"noventa y nueve céntimos", "€0,99"},
        {"cinco euros cincuenta", "€5,50"},
    };
    testing::expect_cases(money::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::es
