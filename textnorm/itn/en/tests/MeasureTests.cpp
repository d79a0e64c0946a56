/*
 * Checks that measure::parse reads a quantity followed by a unit and writes the number, a space
 * and the unit's symbol. The unit lookup, unit_symbol, is also tested alone, since it takes a unit
 * without any number. Text with no known unit, or with no number, must give nothing.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/en/Measure.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::en {
namespace {

using testing::TextCase;
using testing::nothing;

// "minus" is accepted as a sign but "negative" is not, unlike in the decimal reader. "miles per
// hour" has a symbol of its own, mph, where other rates join two symbols with a slash, and "five
// per square meter" has only the lower half. Square feet and miles take "sq" while metric units
// take a raised 2. An unknown unit after "per" refuses the whole text instead of leaving half of
// it unread.
TEST(EnglishMeasure, ReadsSpokenQuantities) {
    const TextCase cases[] = {
        {"five kilometers", "5 km"},
        {"one hundred kilo watt hours", "100 kWh"},
        {"five gigabytes", "5 gb"},
        {"fifty percent", "50 %"},
        {"two point five kilograms", "2.5 kg"},
        {"point five liters", ".5 l"},
        {"minus ten degrees celsius", "-10 °C"},
        {"negative ten degrees celsius", nothing},
        {"sixty miles per hour", "60 mph"},
        {"minus five miles per hour", "-5 mph"},
        {"five kilometers per hour", "5 km/h"},
        {"ten meters per second", "10 m/s"},
        {"five per square meter", "5 /m²"},
        {"ten kilograms force per square centimeter", "10 kgf/cm²"},
        {"three square feet", "3 sq ft"},
        {"two square kilometers", "2 km²"},
        {"two cubic meters", "2 m³"},
        {"five apples", nothing},
        {"kilometers", nothing},
        {"  Five Micrometers ", "5 μm"},
        {"seventy degrees fahrenheit", "70 °F"},
        {"two square miles", "2 sq mi"},
        {"five per cubic meter", "5 /m³"},
        {"one point five million liters", "1.5 million l"},
        {"five kilometers per fortnight", nothing},
        {"three cubic deci meters", "3 dm³"},
    };
    testing::expect_cases(measure::parse, cases);
}

// Singular, plural and the "litres" spelling lead to one symbol, outer spaces are ignored, and a
// prefix spoken apart, as in "deci meters", is joined to its unit.
TEST(EnglishMeasure, BareUnitSymbols) {
    EXPECT_EQ(measure::unit_symbol("kilometer"), "km");
    EXPECT_EQ(measure::unit_symbol("kilometers"), "km");
    EXPECT_EQ(measure::unit_symbol(" hour "), "h");
    EXPECT_EQ(measure::unit_symbol("minutes"), "min");
    EXPECT_EQ(measure::unit_symbol("litres"), "l");
    EXPECT_EQ(measure::unit_symbol("deci meters"), "dm");
    EXPECT_EQ(measure::unit_symbol("fortnight"), std::nullopt);
}

// The limit applies to plain units and to rates alike.
TEST(EnglishMeasure, ValuesBeyondSixtyFourBitsGiveNothing) {
    const TextCase cases[] = {
        {"ten quintillion kilometers", nothing},
        {"ten quintillion miles per hour", nothing},
        {"nine quintillion kilometers", "9000000000000000000 km"},
    };
    testing::expect_cases(measure::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::en
