/*
 * Forwards to the platform's array factory, moving the shape so that its vector is not copied.
 */
#include "Vocalith/ml/MultiArrays.h"

namespace vocalith {

std::shared_ptr<platform::ml::MLMultiArray> makeMultiArray(std::vector<std::int64_t> shape,
                                                           platform::ml::MLMultiArrayDataType dataType) {
    return platform::ml::MLMultiArray::make(std::move(shape), dataType);
}

}  // namespace vocalith
