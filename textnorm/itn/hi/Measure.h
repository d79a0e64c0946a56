#pragma once
// The Hindi measure pass: a quantity spoken before a unit name becomes the number in Devanagari
// digits, a blank and the unit's symbol ("पाँच किलोमीटर" gives "५ km", "साढ़े तीन मीटर" gives
// "३.५ m", "दस बाई बीस फुट" gives "१०x२० ft"); every other word is kept, and the words come back
// joined by single blanks.

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::hi::measure {

// Spoken unit names and their symbols, tried in this order, so that the longer names come first. A
// row of several spoken forms has one entry per form, in the row's order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 35> UNITS{{
    {"वर्गसेंटीमीटर", "cm\u00B2"},
    {"वर्ग सेंटीमीटर", "cm\u00B2"},
    {"क्यूबिकमिलीमीटर", "mm\u00B3"},
    {"क्यूबिक मिलीमीटर", "mm\u00B3"},
    {"घन मिलीमीटर", "mm\u00B3"},
    {"वर्ग माइक्रोमीटर", "\u00B5m\u00B2"},
    {"घन फीट", "ft\u00B3"},
    {"घनफीट", "ft\u00B3"},
    {"किलोमीटर प्रति घंटा", "km/h"},
    {"मील प्रति घंटा", "mi/h"},
    {"मीट्रिक टन", "t"},
    {"मिलीमीटर", "mm"},
    {"मिलिग्राम", "mg"},
    {"माइक्रॉन", "\u00B5m"},
    {"सेल्सियस", "\u00B0C"},
    {"डेसिग्राम", "dg"},
    {"कैल्विन", "K"},
    {"किलोमीटर", "km"},
    {"हेक्टेयर", "ha"},
    {"ऐंपीयर", "A"},
    {"गैलन", "gal"},
    {"महीने", "mo"},
    {"महीना", "mo"},
    {"दर्जन", "doz"},
    {"लीटर", "L"},
    {"पिंट", "pt"},
    {"ग्राम", "g"},
    {"इंच", "in"},
    {"फुट", "ft"},
    {"एकड़", "ac"},
    {"किग्रा", "kg"},
    {"मीटर", "m"},
    {"वर्ष", "yr"},
    {"घंटे", "h"},
    {"घंटा", "h"},
}};

std::string process(std::string_view text);

}  // namespace lexwright::itn::hi::measure
