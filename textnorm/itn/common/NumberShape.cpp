/*
 * Tests word by word whether spoken parts still form one number. add and hundred grow the open
 * group; scale closes it and clears its state for the next. The group and the scales passed are
 * kept, not the total.
 */
#include "textnorm/itn/common/NumberShape.h"

namespace lexwright::itn {

bool NumberShape::add(int128 term) {
    if (term < 0 || term >= 1000) return false;
    after_scale_ = false;
    if (!group_started_) {
        group_ = term;
        group_started_ = true;
        return true;
    }
    // Zero stands alone: it joins no group and no term joins it.
    if (group_ == 0 || term == 0) return false;
    // The places still free: those below the group's lowest non-zero digit.
    int128 free_below = 1;
    while (free_below < 1000 && group_ % (free_below * 10) == 0) free_below *= 10;
    // After 120 free_below is 10: 3 fits, 20 does not.
    const int128 tens_and_units = group_ % 100;
    bool fits = term < free_below;
    // Ten's units place counts as free above, so 10 then 5 is refused here.
    if (fits && tens_and_units == 10 && !rules_.ten_takes_units) fits = false;
    if (!fits && rules_.vigesimal && (tens_and_units == 60 || tens_and_units == 80) && term >= 10 && term <= 19)
        fits = true;
    if (!fits) return false;
    group_ += term;
    return true;
}

bool NumberShape::hundred() {
    if (group_has_hundred_ || group_ >= 100) return false;
    if (group_started_ && group_ == 0) return false;
    group_ = group_started_ ? group_ * 100 : 100;
    group_started_ = true;
    group_has_hundred_ = true;
    after_scale_ = true;
    return true;
}

bool NumberShape::scale(int128 value) {
    if (group_started_ && group_ == 0) return false;
    // A thousand leaves last_scale_ alone; a larger scale below the last one allows another
    // thousand.
    if (value == 1000) {
        if (thousand_in_group_) return false;
        thousand_in_group_ = true;
    } else {
        if (last_scale_ != 0 && value >= last_scale_) return false;
        if (thousand_in_group_ && !rules_.thousands_before_larger_scale) return false;
        last_scale_ = value;
        thousand_in_group_ = false;
    }
    group_ = 0;
    group_started_ = false;
    group_has_hundred_ = false;
    after_scale_ = true;
    return true;
}

}  // namespace lexwright::itn
