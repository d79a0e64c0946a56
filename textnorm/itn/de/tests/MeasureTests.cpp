#include <gtest/gtest.h>

#include "textnorm/itn/de/Measure.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::de {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(GermanMeasure, ReadsSpokenMeasures) {
    const TextCase cases[] = {
        {"fünf kilometer", "5 km"},
        {"zwei kilowattstunden", "2 kwh"},
        {"drei fuß", "3 ft"},
        {"drei fuss", "3 ft"},
        {"zwei stunden", "2 h"},
        {"fünfzig kilometer pro stunde", "50 km/h"},
        {"zehn meter pro sekunde", "10 m/s"},
        {"einhundert quadrat meter", "100 m\u00B2"},
        // "hundert" alone is no number to the number core.
        {"hundert quadrat meter", nothing},
        {"zwei kubik zentimeter", "2 cm\u00B3"},
        {"fünf pro kilometer", "5 /km"},
        {"minus zehn meter", "-10 m"},
        {"null meter", "0 m"},
        {"meter", nothing},
        {"fünf äpfel", nothing},
        {"fünf millionen tonnen", "5 millionen t"},
        {"zwei komma fünf meter", "2,5 m"},
        {"Fünf Kilometer", "5 km"},
    };
    testing::expect_cases(measure::parse, cases);
}

TEST(GermanMeasure, StepsInOrder) {
    const TextCase cases[] = {
        {"drei mikrometer", "3 \u03BCm"},
        {"drei viertel liter", "3/4 l"},
        {"zwei pro quadrat meter", "2 /m\u00B2"},
        // The sign is read only in front of a plain unit.
        {"minus fünf kilometer pro stunde", nothing},
        {"minus zwei quadrat meter", nothing},
        // An area whose number fails goes on to the plain units, where "meter" ends the text.
        {"viele quadrat meter", nothing},
        {"zwei komma meter", nothing},
        {"fünf milliarden watt", "5 milliarden w"},
    };
    testing::expect_cases(measure::parse, cases);
    const TextCase numbers[] = {
        {"", nothing}, {"null", "0"}, {"drei viertel", "3/4"}, {"zwei komma fünf", "2,5"}, {"fünf millionen", "5 millionen"},
        {"millionen", nothing}, {"dreihundert", "300"},
    };
    testing::expect_cases(measure::parse_measure_number, numbers);
}

}  // namespace
}  // namespace lexwright::itn::de
