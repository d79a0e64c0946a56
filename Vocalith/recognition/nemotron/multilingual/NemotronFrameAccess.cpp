/*
 * Checks model arrays and copies frames out of them into plain row-by-row float buffers. The
 * functions that take a three-dimensional source wrap it in a Reader, whose constructor rejects a
 * wrong type or shape, and then check the band count or frame index before copying. Only floats
 * accepts arrays of other ranks, because it reads elements in logical order. No state is kept
 * between calls, and a failed check throws before a caller's step buffer is written.
 */
#include "Vocalith/recognition/nemotron/multilingual/NemotronFrameAccess.h"

#include <algorithm>
#include <string>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/ml/MultiArrays.h"

namespace vocalith::NemotronFrames {

namespace frame_access {

using platform::ml::Float16;
using platform::ml::MLMultiArrayDataType;

// Adds the array's own description to the message, so the error shows what the model delivered as
// well as which output it was.
[[noreturn]] void refuse(std::string_view name, const MLMultiArray& array, std::string_view what) {
    throw ASRError::processingFailed("Model output \"" + std::string(name) + "\" " + std::string(what) + ": " +
                                     array.description());
}

void checkType(const MLMultiArray& array, std::string_view name) {
    const auto type = array.dataType();
    if (type != MLMultiArrayDataType::float32 && type != MLMultiArrayDataType::float16)
        refuse(name, array, "is not a float32 or float16 array");
}

// Element (0, i, j) of a checked three-dimensional array.
class Reader {
public:
    // Keeps a reference to the array, which must outlive the reader. Type and strides are looked
    // up once here because at() runs for every element copied.
    Reader(const MLMultiArray& array, std::string_view name) : array_(array) {
        checkType(array, name);
        // The rank tests come first, since shape()[0] and the strides read below exist only once
        // they pass.
        if (array.shape().size() != 3 || array.strides().size() != 3 || array.shape()[0] < 1)
            refuse(name, array, "is not a [1, rows, columns] array");
        half_ = array.dataType() == MLMultiArrayDataType::float16;
        s1_ = array.strides()[1];
        s2_ = array.strides()[2];
    }
    std::int64_t rows() const { return array_.shape()[1]; }
    std::int64_t columns() const { return array_.shape()[2]; }
    float at(std::int64_t i, std::int64_t j) const {
        // Strides count elements, not bytes, because the offset indexes a typed pointer. With
        // strides of 16 per row and 1 per column, element (2, 5) is at 2 x 16 + 5 = 37. There is
        // no bounds check here: callers keep i and j inside rows() and columns().
        const std::int64_t offset = i * s1_ + j * s2_;
        return half_ ? platform::ml::halfToFloat(static_cast<const Float16*>(array_.dataPointer())[offset])
                     : static_cast<const float*>(array_.dataPointer())[offset];
    }

private:
    const MLMultiArray& array_;
    bool half_ = false;
    std::int64_t s1_ = 0, s2_ = 0;
};

void checkIndex(std::int64_t t, std::int64_t count, std::string_view name, const MLMultiArray& array) {
    if (t < 0 || t >= count) refuse(name, array, "has no frame " + std::to_string(t));
}

// The copy loops write o[0] up to o[needed - 1] by plain index, which is why the buffer has to be
// contiguous float32. Its shape is not compared; a larger buffer is accepted and keeps its old
// values past the frame.
float* denseDestination(MLMultiArray& destination, std::int64_t needed, std::string_view name) {
    if (destination.dataType() != MLMultiArrayDataType::float32 || !destination.isContiguous() ||
        destination.count() < needed)
        throw ASRError::processingFailed("Step buffer for \"" + std::string(name) + "\" cannot hold " +
                                         std::to_string(needed) + " float32 values: " + destination.description());
    return destination.data<float>();
}

}  // namespace frame_access

using namespace frame_access;

std::shared_ptr<MLMultiArray> buildEncoderInput(const MLMultiArray* cache, const MLMultiArray& mel,
                                                std::int64_t totalFrames, std::int64_t features,
                                                std::int64_t cacheFrames) {
    const Reader chunk(mel, "mel");
    // Extra bands are allowed and ignored; too few would make the copy loop read past the last
    // row.
    if (chunk.rows() < features) refuse("mel", mel, "has fewer than " + std::to_string(features) + " bands");
    // The input must start out as zeros, because positions that neither loop below writes are left
    // as they are.
    auto out = makeMultiArray({1, features, totalFrames}, MLMultiArrayDataType::float32);
    float* o = out->data<float>();
    if (cache) {
        const Reader c(*cache, "mel cache");
        if (c.rows() < features) refuse("mel cache", *cache, "has fewer than " + std::to_string(features) + " bands");
        // The cache is aligned to frame 0, not to the chunk: 4 cached frames with cacheFrames at 9
        // fill frames 0 to 3 and leave 4 to 8 at zero. Cached frames from cacheFrames on are
        // overwritten wherever the chunk has frames, as the chunk is copied second.
        const std::int64_t frames = std::min(c.columns(), totalFrames);
        for (std::int64_t f = 0; f < features; ++f)
            for (std::int64_t j = 0; j < frames; ++j) o[f * totalFrames + j] = c.at(f, j);
    }
    // With 121 total and 9 cache frames there is room for 112 chunk frames; a last chunk of 40
    // fills frames 9 to 48 and the rest stay zero. The lower limit of 0 covers a cacheFrames above
    // totalFrames, where nothing of the chunk fits.
    const std::int64_t n = std::max<std::int64_t>(0, std::min(chunk.columns(), totalFrames - cacheFrames));
    for (std::int64_t f = 0; f < features; ++f)
        for (std::int64_t j = 0; j < n; ++j) o[f * totalFrames + cacheFrames + j] = chunk.at(f, j);
    return out;
}

std::shared_ptr<MLMultiArray> melTail(const MLMultiArray& mel, std::int64_t features, std::int64_t frames) {
    const Reader source(mel, "mel");
    if (source.rows() < features) refuse("mel", mel, "has fewer than " + std::to_string(features) + " bands");
    const std::int64_t total = source.columns();
    // For 112 columns and 9 wanted frames the copy reads columns 103 to 111. With only 5 columns n
    // is 5, so the copy starts at column 0 and the tail is shorter than asked for.
    const std::int64_t n = std::max<std::int64_t>(0, std::min(total, frames));
    auto out = makeMultiArray({1, features, n}, MLMultiArrayDataType::float32);
    float* o = out->data<float>();
    for (std::int64_t f = 0; f < features; ++f)
        for (std::int64_t j = 0; j < n; ++j) o[f * n + j] = source.at(f, total - n + j);
    return out;
}

std::int64_t frameCount(const MLMultiArray& source, std::string_view name) { return Reader(source, name).columns(); }

std::shared_ptr<MLMultiArray> frame(const MLMultiArray& source, std::int64_t t, std::string_view name) {
    const Reader reader(source, name);
    checkIndex(t, reader.columns(), name, source);
    auto out = makeMultiArray({1, reader.rows(), 1}, MLMultiArrayDataType::float32);
    float* o = out->data<float>();
    // Channel-major data holds a frame as a column, so d walks the rows while t stays fixed.
    for (std::int64_t d = 0; d < reader.rows(); ++d) o[d] = reader.at(d, t);
    return out;
}

std::shared_ptr<MLMultiArray> timeMajorFrame(const MLMultiArray& source, std::int64_t t, std::string_view name) {
    const Reader reader(source, name);
    checkIndex(t, reader.rows(), name, source);
    auto out = makeMultiArray({1, 1, reader.columns()}, MLMultiArrayDataType::float32);
    float* o = out->data<float>();
    // Here a frame is a row, so t picks the row and d walks the columns.
    for (std::int64_t d = 0; d < reader.columns(); ++d) o[d] = reader.at(t, d);
    return out;
}

void copyFrame(MLMultiArray& destination, const MLMultiArray& source, std::int64_t t, std::string_view name) {
    const Reader reader(source, name);
    checkIndex(t, reader.columns(), name, source);
    // Both the frame index and the buffer are checked before the first write, so a refused call
    // leaves the destination as it was.
    float* o = denseDestination(destination, reader.rows(), name);
    for (std::int64_t d = 0; d < reader.rows(); ++d) o[d] = reader.at(d, t);
}

void copyTimeMajorFrame(MLMultiArray& destination, const MLMultiArray& source, std::int64_t t,
                        std::string_view name) {
    const Reader reader(source, name);
    checkIndex(t, reader.rows(), name, source);
    float* o = denseDestination(destination, reader.columns(), name);
    for (std::int64_t d = 0; d < reader.columns(); ++d) o[d] = reader.at(t, d);
}

// The span points either into the array or into scratch. It is valid only while that storage
// lives, and a later call with the same scratch may overwrite or move the values.
std::span<const float> floats(const MLMultiArray& array, std::string_view name, std::vector<float>& scratch) {
    checkType(array, name);
    const auto count = static_cast<std::size_t>(array.count());
    const bool dense = array.isContiguous();
    if (dense && array.dataType() == MLMultiArrayDataType::float32)
        return {static_cast<const float*>(array.dataPointer()), count};
    scratch.resize(count);
    // Without gaps, storage order equals logical order, so the half floats can be converted in one
    // block.
    if (dense) {
        platform::ml::convertHalfToFloat(static_cast<const Float16*>(array.dataPointer()), scratch.data(), count);
    } else if (array.dataType() == MLMultiArrayDataType::float32) {
        const auto* data = static_cast<const float*>(array.dataPointer());
        // Gaps or reordered axes make storage order differ from logical order, so each logical
        // index is mapped to its storage position.
        for (std::size_t i = 0; i < count; ++i) scratch[i] = data[array.storageOffset(static_cast<std::int64_t>(i))];
    } else {
        const auto* data = static_cast<const Float16*>(array.dataPointer());
        for (std::size_t i = 0; i < count; ++i)
            scratch[i] = platform::ml::halfToFloat(data[array.storageOffset(static_cast<std::int64_t>(i))]);
    }
    return {scratch.data(), count};
}

std::int64_t argmax(std::span<const float> values) {
    // Without this test an empty span would give 0, which looks like a real index. For the values
    // 0.1, 0.7, 0.7 the result is 1.
    if (values.empty()) return -1;
    return static_cast<std::int64_t>(std::max_element(values.begin(), values.end()) - values.begin());
}

}  // namespace vocalith::NemotronFrames
