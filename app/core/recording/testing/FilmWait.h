#pragma once
// Waiting for a running recording to have filmed something, for tests that look at the film: a
// busy machine delivers the first frames late.

#include <cstddef>

#include "app/core/recording/Recorder.h"

namespace ostrel::testing {

// Waits (within the tests' generous deadline) until segment `segment` of `recorder` holds frames
// spanning at least `seconds`; false when it never does.
bool waitForFilm(Recorder& recorder, std::size_t segment, double seconds);

}  // namespace ostrel::testing
