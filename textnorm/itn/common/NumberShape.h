#pragma once
// The place-value shape of one spoken number, word by word. Every word of a number adds to the
// group being read, multiplies it by a hundred, or closes it with a scale word; a word that would
// add to a place the number already filled ("three four" read additively, "ten eleven", "twenty
// twenty") begins a second number, and a reader that sums its words gives nothing for such a text
// rather than the sum of two numbers.

#include "textnorm/text/Numbers.h"

namespace lexwright::itn {

// What the languages do differently.
struct NumberShapeRules {
    // Ten takes a unit after it ("dix sept").
    bool ten_takes_units = false;
    // Sixty and eighty take ten to nineteen after them ("soixante dix", "quatre vingt onze").
    bool vigesimal = false;
    // A group closed by a thousand may still be multiplied by a larger scale ("cinco mil
    // trescientos millones").
    bool thousands_before_larger_scale = false;
};

class NumberShape {
public:
    explicit NumberShape(NumberShapeRules rules = {}) : rules_(rules) {}

    // A word that adds `term` (0 to 999) to the group; false when the group already holds that place.
    bool add(int128 term);
    // "hundred": the group (1 when empty) times one hundred; false for a group of a hundred or more
    // ("nineteen hundred" and "zwölfhundert" are numbers, "one hundred hundred" is not).
    bool hundred();
    // A scale word of 1000 or more closes the group; false when the scales do not fall.
    bool scale(int128 value);

    // True when the last word taken was a hundred or a scale word, where the joining word of the
    // larger numbers ("one hundred and five", "tausendundeins", "ciento y uno") may follow.
    bool after_scale() const { return after_scale_; }

private:
    NumberShapeRules rules_;
    int128 group_ = 0;
    bool group_started_ = false;
    bool group_has_hundred_ = false;
    bool thousand_in_group_ = false;  // since the last scale above a thousand
    int128 last_scale_ = 0;           // the last scale above a thousand, 0 before one
    bool after_scale_ = false;
};

}  // namespace lexwright::itn
