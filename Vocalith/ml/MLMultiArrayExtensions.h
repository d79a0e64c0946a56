#pragma once
// Whole-array helpers the model runners share: fill, copy, and a touch of both ends.

#include "platform/ml/MLMultiArray.h"

namespace vocalith {

// Reads the first and last elements, so that their pages are resident before a prediction.
void prefetchToNeuralEngine(const platform::ml::MLMultiArray& array);

// Sets every element to `value`; contiguous storage is written directly, other layouts element
// by element (padding is left as it is).
void fill(platform::ml::MLMultiArray& array, double value);

// Copies all elements of `from` into `array` by logical index (one block when both have the same
// layout and no gaps). A source with fewer elements is DiarizerError::invalidArrayBounds.
void copyContents(platform::ml::MLMultiArray& array, const platform::ml::MLMultiArray& from);

}  // namespace vocalith
