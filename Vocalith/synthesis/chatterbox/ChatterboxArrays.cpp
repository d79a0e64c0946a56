/*
 * Copies numbers between model arrays and plain buffers, converting between half and single
 * precision and skipping stride padding, and builds a decoder state from the prefill caches. Reads
 * go through one walker that hands out contiguous runs, so each copy works on blocks instead of
 * single elements. Types and sizes are checked before raw memory is touched, and failures surface
 * as ChatterboxError. The rest are small helpers for model calls and for seeded random draws,
 * whose state belongs to the caller.
 */
#include "Vocalith/synthesis/chatterbox/ChatterboxArrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/frontend/SplitMix64.h"

namespace vocalith {

using platform::ml::Float16;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

std::string strideList(const std::vector<std::int64_t>& strides) {
    std::string text = "[";
    for (std::size_t i = 0; i < strides.size(); ++i) text += (i ? ", " : "") + std::to_string(strides[i]);
    return text + "]";
}

// Runs are copied as blocks, which needs neighbouring elements of a row to be adjacent in memory.
// Outer strides may hold padding; an array without dimensions is refused.
void requireReadable(const MLMultiArray& array) {
    const auto& strides = array.strides();
    if (strides.empty() || strides.back() != 1)
        throw ChatterboxError::processingFailed("innermost stride " + strideList(strides) + " unsupported");
    const auto type = array.dataType();
    if (type != MLMultiArrayDataType::float16 && type != MLMultiArrayDataType::float32)
        throw ChatterboxError::processingFailed("unexpected MLMultiArray dataType " +
                                                std::to_string(static_cast<std::int32_t>(type)));
}

// Calls sink(storageOffset, logicalIndex, n) for the runs of elements [begin, begin + count) that
// lie contiguously in storage (one run per row at most), in logical order.
template <class Sink>
void forEachRun(const MLMultiArray& array, std::int64_t begin, std::int64_t count, Sink&& sink) {
    if (array.isContiguous()) {  // one run: logical and storage order agree
        if (count > 0) sink(begin, begin, count);
        return;
    }
    const auto& shape = array.shape();
    const auto& strides = array.strides();
    // At least 1, so that the division below is defined even when the last dimension is 0.
    const std::int64_t rowLength = shape.empty() ? 1 : std::max<std::int64_t>(shape.back(), 1);
    const std::size_t leading = shape.empty() ? 0 : shape.size() - 1;
    std::int64_t index = begin;
    const std::int64_t end = begin + count;
    while (index < end) {
        const std::int64_t row = index / rowLength;
        const std::int64_t column = index % rowLength;
        std::int64_t offset = column;
        std::int64_t rest = row;
        // Reads the row number as mixed-radix digits, the last leading dimension varying fastest.
        // With shape [2, 3, 4] and strides [32, 8, 1], index 17 is row 4, column 1: 1 + 1 * 8 + 1
        // * 32 gives offset 41.
        for (std::size_t d = leading; d-- > 0;) {
            offset += (rest % shape[d]) * strides[d];
            rest /= shape[d];
        }
        // The first run may start within a row and the last may end within one; those between
        // cover whole rows.
        const std::int64_t n = std::min(rowLength - column, end - index);
        sink(offset, index, n);
        index += n;
    }
}

void checkHalfDestination(const MLMultiArray& array, std::int64_t count, const std::string& name) {
    if (array.dataType() != MLMultiArrayDataType::float16)
        throw ChatterboxError::processingFailed(name + " is " + std::string(platform::ml::dataTypeName(array.dataType())) +
                                                ", float16 expected");
    // Measured in bytes held, because the callers write from the data pointer onwards as one
    // block.
    if (count < 0 || array.byteLength() < static_cast<std::size_t>(count) * sizeof(Float16))
        throw ChatterboxError::processingFailed(name + " holds " + std::to_string(array.byteLength() / sizeof(Float16)) +
                                                " values, expected at least " + std::to_string(count));
}

}  // namespace

// Returns the elements in logical order with any padding dropped, so the result always has count()
// values.
std::vector<float> chatterboxFloatArray(const MLMultiArray& array) {
    requireReadable(array);
    std::vector<float> values(static_cast<std::size_t>(array.count()), 0.0f);
    const bool half = array.dataType() == MLMultiArrayDataType::float16;
    forEachRun(array, 0, array.count(), [&](std::int64_t offset, std::int64_t index, std::int64_t n) {
        float* out = values.data() + index;
        if (half) platform::ml::convertHalfToFloat(static_cast<const Float16*>(array.dataPointer()) + offset, out,
                                                   static_cast<std::size_t>(n));
        else std::memcpy(out, static_cast<const float*>(array.dataPointer()) + offset, static_cast<std::size_t>(n) * sizeof(float));
    });
    return values;
}

void chatterboxWriteHalfFloats(const float* values, std::int64_t count, MLMultiArray& array) {
    checkHalfDestination(array, count, "state buffer");
    platform::ml::convertFloatToHalf(values, static_cast<Float16*>(array.dataPointer()), static_cast<std::size_t>(count));
}

void chatterboxCopyHalfFloats(const MLMultiArray& source, std::int64_t begin, std::int64_t count,
                              MLMultiArray& destination, const std::string& destinationName) {
    requireReadable(source);
    checkHalfDestination(destination, count, destinationName);
    // Written as a subtraction so that the test itself cannot overflow for a large begin.
    if (begin < 0 || count < 0 || begin > source.count() - count)
        throw ChatterboxError::processingFailed("cache of " + std::to_string(source.count()) +
                                                " values has no elements " + std::to_string(begin) + " to " +
                                                std::to_string(begin + count));
    auto* out = static_cast<Float16*>(destination.dataPointer());
    const bool half = source.dataType() == MLMultiArrayDataType::float16;
    forEachRun(source, begin, count, [&](std::int64_t offset, std::int64_t index, std::int64_t n) {
        // The index is logical within the source, so begin is taken off to start the destination
        // at 0.
        Float16* to = out + (index - begin);
        // Half values are copied bit for bit; only single precision needs a conversion.
        if (half) std::memcpy(to, static_cast<const Float16*>(source.dataPointer()) + offset, static_cast<std::size_t>(n) * sizeof(Float16));
        else platform::ml::convertFloatToHalf(static_cast<const float*>(source.dataPointer()) + offset, to, static_cast<std::size_t>(n));
    });
}

// Layer i of each cache is the block of layerBlock elements from i * layerBlock on: with blocks of
// 1000, layer 2 takes elements 2000 to 2999 and goes into "kv_k_2" or "kv_v_2".
std::shared_ptr<platform::ml::MLState> chatterboxTransferCaches(const platform::ml::MLModel& decode,
                                                                const MLMultiArray& kvK, const MLMultiArray& kvV,
                                                                int layerCount, std::int64_t layerBlock) {
    // Both caches are checked before a state is made, so a short prefill output fails before any
    // copying.
    chatterboxRequireCount(kvK, layerCount * layerBlock, "prefill output \"kv_k\"");
    chatterboxRequireCount(kvV, layerCount * layerBlock, "prefill output \"kv_v\"");
    // Every byte of every buffer is written below, so the state's memory is not cleared first:
    // the cache blocks, zeros after a block in a longer buffer, zeros in any buffer not named here.
    auto state = decode.makeStateForOverwrite();
    std::vector<std::string> written;
    for (int layer = 0; layer < layerCount; ++layer)
        for (const auto& cache : {std::pair{"kv_k_", &kvK}, std::pair{"kv_v_", &kvV}}) {
            std::string name = cache.first + std::to_string(layer);
            const MLMultiArray& source = *cache.second;
            state->withMultiArray(name, [&](MLMultiArray& buffer) {
                chatterboxCopyHalfFloats(source, layer * layerBlock, layerBlock, buffer, "state \"" + name + "\"");
                // The copy above has already thrown if the buffer is smaller than one block, so
                // the subtraction below cannot wrap round.
                const std::size_t used = static_cast<std::size_t>(layerBlock) * sizeof(Float16);
                std::memset(static_cast<char*>(buffer.dataPointer()) + used, 0, buffer.byteLength() - used);
            });
            // Moved only now, because the callback above still reads the name for its error text.
            written.push_back(std::move(name));
        }
    // Buffers outside the two caches would otherwise keep whatever their uncleared memory held.
    for (const auto& name : state->names())
        if (std::find(written.begin(), written.end(), name) == written.end())
            state->withMultiArray(name, [](MLMultiArray& buffer) { std::memset(buffer.dataPointer(), 0, buffer.byteLength()); });
    return state;
}

// Makes the state memory ready ahead of its first real use. This is optional work, so any failure
// is swallowed and the caller learns nothing of it; a model without state returns at once.
void chatterboxPrepareDecodeState(const platform::ml::MLModel& decode) noexcept {
    if (decode.modelDescription().stateDescriptionsByName.empty()) return;
    try {
        decode.makeState();  // released at once: the model keeps its memory for the next state
    } catch (...) {
    }
}

// A lower bound only: surplus elements are accepted, as with the caches, whose blocks are
// addressed from the front.
void chatterboxRequireCount(const MLMultiArray& array, std::int64_t needed, const std::string& what) {
    if (array.count() < needed)
        throw ChatterboxError::processingFailed(what + " has " + std::to_string(array.count()) +
                                                " values, expected at least " + std::to_string(needed));
}

void chatterboxRequireExactCount(const MLMultiArray& array, std::int64_t needed, const std::string& what) {
    if (array.count() != needed)
        throw ChatterboxError::processingFailed(what + " has " + std::to_string(array.count()) + " values, expected " +
                                                std::to_string(needed));
}

// The value has to fit in 32 bits, as the cast narrows it without a check.
std::shared_ptr<MLMultiArray> chatterboxInt32Scalar(std::int64_t value) {
    auto a = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    a->data<std::int32_t>()[0] = static_cast<std::int32_t>(value);
    return a;
}

std::shared_ptr<platform::ml::MLFeatureProvider> chatterboxPredict(
    const platform::ml::MLModel& model, const std::map<std::string, std::shared_ptr<MLMultiArray>>& inputs) {
    return model.prediction(platform::ml::MLDictionaryFeatureProvider(inputs));
}

std::shared_ptr<MLMultiArray> chatterboxOutput(const platform::ml::MLFeatureProvider& result, const std::string& name) {
    const auto value = result.featureValue(name);
    // A name the model did not return gives null instead of an exception, so callers must test the
    // result.
    if (!value) return nullptr;
    return value->multiArrayValue();
}

namespace {
constexpr double unitScale = 1.0 / 9007199254740992.0;  // 2^-53
}

// Uses the upper 53 bits, as many as a double holds exactly, for a value in [0, 1); each call
// advances the state once.
double chatterboxUniform(std::uint64_t& state) noexcept {
    return static_cast<double>(splitMix64Next(state) >> 11) * unitScale;
}

// Walks the cumulative weights until r is used up, so r should lie between 0 and the sum of the
// positive weights. With weights 0.2, 0, 0.5, 0.3 and r = 0.6, the first leaves 0.4, the zero is
// skipped and the third goes below 0, giving index 2.
int chatterboxDrawIndex(const std::vector<float>& weights, float r) noexcept {
    int index = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Written as a negation so that NaN is skipped along with zero and negative weights.
        if (!(weights[i] > 0.0f)) continue;
        r -= weights[i];
        // Remembered at each positive weight, so if rounding leaves r slightly above 0 at the end,
        // the last drawable index is returned. Without any positive weight the result is 0.
        index = static_cast<int>(i);
        if (r <= 0.0f) break;
    }
    return index;
}

// Uses two state steps per value. The floor of 1e-12 limits the magnitude to about 7.43, the
// square root of -2 * ln(1e-12).
void chatterboxNormals(std::uint64_t& state, float* out, std::size_t count) noexcept {
    splitMix64Normals(state, out, count, 1e-12);
}

}  // namespace vocalith
