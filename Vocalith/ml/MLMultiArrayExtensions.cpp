/*
 * Fills, copies and touches whole arrays, taking a bulk memory path where the layout permits and
 * going through logical indices otherwise. Both `fill` and `copyContents` rely on the contiguity
 * test, since a bulk write over a layout with gaps would hit padding or miss elements.
 */
#include "Vocalith/ml/MLMultiArrayExtensions.h"

#include <algorithm>
#include <cstring>

#include "Vocalith/foundation/DiarizerError.h"
#include "Vocalith/ml/ANEMemoryUtils.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

bool storageIsContiguous(const MLMultiArray& a) {
    // A dense 2x3 float32 array takes 6 * 4 = 24 bytes; with rows padded to 16 elements the second
    // row starts only at byte 64, so the lengths differ.
    return a.byteLength() == static_cast<std::size_t>(a.count()) * ANEMemoryUtils::getElementSize(a.dataType());
}

// The value read as int32; out-of-range values saturate instead of overflowing.
std::int32_t toInt32(double v) {
    // NaN is the one value unequal to itself; it passes through clamp, and casting it to an
    // integer is undefined.
    if (!(v == v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

void prefetchToNeuralEngine(const MLMultiArray& array) {
    if (array.count() < 1) return;
    // Volatile keeps the compiler from dropping reads whose results go unused.
    volatile double first = array[0];
    volatile double last = array[array.count() - 1];
    (void)first;
    (void)last;
}

void fill(MLMultiArray& array, double value) {
    const std::int64_t n = array.count();
    if (storageIsContiguous(array)) {
        // Zero bytes mean 0 in integer and IEEE types alike, so no switch is needed. A value of
        // -0.0 also compares equal and is stored as +0.
        if (value == 0) {
            std::memset(array.dataPointer(), 0, array.byteLength());
            return;
        }
        switch (array.dataType()) {
            case MLMultiArrayDataType::int32:
                std::fill_n(array.data<std::int32_t>(), n, toInt32(value));
                return;
            case MLMultiArrayDataType::float64: std::fill_n(array.data<double>(), n, value); return;
            case MLMultiArrayDataType::float32: std::fill_n(array.data<float>(), n, static_cast<float>(value)); return;
            // Types without a case, float16 among them, leave the switch and are set by the loop
            // below.
            default: break;
        }
    }
    for (std::int64_t i = 0; i < n; ++i) array.setValue(i, value);
}

void copyContents(MLMultiArray& array, const MLMultiArray& from) {
    // Equal shapes are not enough: two gapless arrays can still order their elements differently,
    // which the strides reveal.
    if (from.dataType() == array.dataType() && from.shape() == array.shape() && from.strides() == array.strides() &&
        storageIsContiguous(from) && storageIsContiguous(array)) {
        std::memmove(array.dataPointer(), from.dataPointer(), from.byteLength());
        return;
    }
    // Checked before the first write, so a refused copy leaves the destination unchanged. A longer
    // source is accepted and its surplus ignored.
    if (from.count() < array.count()) throw DiarizerError::invalidArrayBounds();
    for (std::int64_t i = 0; i < array.count(); ++i) array.setValue(i, from[i]);
}

}  // namespace vocalith
