// Model outputs of any shape, layout and content through the output reader and the frame counts.
// The first bytes give up to four dimensions (each below 32), the gap after each row, the column
// step and the element type; the rest fills the storage: at most 32^4 floats and their gaps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Vocalith/synthesis/paradee/ParadeeError.h"
#include "Vocalith/synthesis/paradee/ParadeeInference.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLMultiArray.h"

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const std::size_t rank = 1 + data[0] % 4;
    std::vector<std::int64_t> shape(rank);
    for (std::size_t i = 0; i < rank; ++i) shape[i] = data[1 + i] % 32;
    const std::int64_t gap = data[5] % 8, step = 1 + data[6] % 3;
    const MLMultiArrayDataType type = data[7] % 5 == 0 ? MLMultiArrayDataType::float16 : MLMultiArrayDataType::float32;
    data += 8;
    size -= 8;

    std::vector<std::int64_t> strides(rank);
    std::int64_t stride = shape.back() * step + gap;
    strides.back() = step;
    for (auto axis = static_cast<std::ptrdiff_t>(rank) - 2; axis >= 0; --axis) {
        strides[axis] = stride;
        stride *= shape[axis] == 0 ? 1 : shape[axis];
    }
    std::int64_t count = 1;
    for (const auto d : shape) count *= d;
    const std::int64_t columns = shape.back();
    const std::int64_t rows = columns == 0 ? 1 + (size % 3) : count / columns + (size % 2);
    std::vector<float> storage(static_cast<std::size_t>(stride) + 1);
    std::memcpy(storage.data(), data, std::min(size, storage.size() * sizeof(float)));

    auto array = MLMultiArray::make(storage.data(), shape, type, strides);
    const platform::ml::MLDictionaryFeatureProvider outputs(std::map<std::string, std::shared_ptr<MLMultiArray>>{{"d", array}});
    try {
        const auto values = vocalith::paradeeOutputMatrix(outputs, "d", rows, columns);
        if (static_cast<std::int64_t>(values.size()) != rows * columns) std::abort();
        const float speed = values.empty() ? 1.0f : values.back();
        if (!(speed > 0)) return 0;
        const auto frames = vocalith::paradeeFrameCounts(values, speed);
        for (const auto f : frames)
            if (f < 1) std::abort();
        const std::int64_t total = vocalith::paradeeTotalFrames(frames);
        if (total <= 64 * 64) vocalith::paradeeRepeatByDurations(values, 1, frames);
    } catch (const vocalith::ParadeeError&) {
    }
    return 0;
}
