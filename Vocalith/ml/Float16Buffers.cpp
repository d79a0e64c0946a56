/*
 * Guards the platform's half-to-float conversion against negative counts, which the cast to size_t
 * would make huge.
 */
#include "Vocalith/ml/Float16Buffers.h"

#include <cstddef>

namespace vocalith {

void float16ToFloat32Buffer(float* destination, const platform::ml::Float16* source, std::int64_t count) noexcept {
    if (count <= 0) return;
    platform::ml::convertHalfToFloat(source, destination, static_cast<std::size_t>(count));
}

}  // namespace vocalith
