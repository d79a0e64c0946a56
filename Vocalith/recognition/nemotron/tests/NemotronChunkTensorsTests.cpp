/*
 * Checks how mel frames, encoder frames, decoder steps and logits are cut out of arrays and copied
 * between them, and how samples become the mel input. The labelled inputs carry their own band and
 * frame in each value, so a wrong offset or an ignored stride shows up as a wrong number. Values
 * are compared exactly, which works because the labels are small enough for float32 to hold
 * without rounding.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Vocalith/recognition/nemotron/NemotronChunkTensors.h"
#include "Vocalith/recognition/nemotron/NemotronStreamingConfig.h"

using namespace vocalith;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace tensors = NemotronChunkTensors;

namespace {

// [1, bands, frames] with element [0, m, j] = 1000 m + j + base, stored with padded strides so that
// only reads through the strides find the right values.
std::shared_ptr<MLMultiArray> labelled(std::int64_t bands, std::int64_t frames, double base = 0) {
    // Three unused elements follow each row, so band m starts at m * (frames + 3). With 225
    // frames, [0, 1, 0] sits at element 228; a reader that took the array for contiguous would
    // look at 225 and land in the padding.
    const std::int64_t rowStride = frames + 3;
    auto storage = MLMultiArray::make({bands * rowStride + 5}, MLMultiArrayDataType::float32);
    auto view = MLMultiArray::makeView(storage, 2, {1, bands, frames}, {bands * rowStride, rowStride, 1});
    for (std::int64_t m = 0; m < bands; ++m)
        for (std::int64_t j = 0; j < frames; ++j) view->setValue({0, m, j}, 1000.0 * double(m) + double(j) + base);
    return view;
}

}  // namespace

TEST(NemotronChunkTensors, AFullChunkLeavesItsLastFrameToTheNextCache) {
    const std::int64_t bands = 4;
    // The added 0.5 marks the previous chunk's values, so a cached frame cannot pass for one of
    // the current chunk.
    const auto previous = labelled(bands, 225, 0.5);
    const auto cache = tensors::makeMelCache(*previous, 9);
    ASSERT_EQ(cache->shape(), (std::vector<std::int64_t>{1, bands, 9}));
    for (std::int64_t j = 0; j < 9; ++j) EXPECT_EQ(cache->value({0, 3, j}), 3000.0 + double(216 + j) + 0.5);

    const auto mel = labelled(bands, 225);
    // The 233 frames are 9 from the cache and then 224 of the chunk's 225. Frame 224 has no room,
    // but it is the last of the nine that makeMelCache takes from such a chunk, 216 to 224, so the
    // next input still receives it.
    const auto input = tensors::buildEncoderMelInput(*mel, cache.get(), bands, 9, 233);
    ASSERT_EQ(input->shape(), (std::vector<std::int64_t>{1, bands, 233}));
    EXPECT_TRUE(input->isContiguous());
    for (std::int64_t m = 0; m < bands; ++m) {
        for (std::int64_t j = 0; j < 9; ++j) EXPECT_EQ(input->value({0, m, j}), 1000.0 * double(m) + double(216 + j) + 0.5);
        for (std::int64_t j = 0; j < 224; ++j) EXPECT_EQ(input->value({0, m, 9 + j}), 1000.0 * double(m) + double(j));
    }
    // Only 224 frames: the same input, and frames 215 to 223 become the cache.
    const auto shorter = labelled(bands, 224);
    const auto shortCache = tensors::makeMelCache(*shorter, 9);
    EXPECT_EQ(shortCache->value({0, 1, 0}), 1215.0);
    EXPECT_EQ(shortCache->value({0, 1, 8}), 1223.0);
}

TEST(NemotronChunkTensors, WithoutACacheTheFirstFramesAreZeroAndShortInputsFit) {
    const auto mel = labelled(2, 5);
    // Of the 12 frames, 9 stay reserved for the cache even when there is none, which leaves room
    // for three of the five.
    const auto input = tensors::buildEncoderMelInput(*mel, nullptr, 2, 9, 12);
    for (std::int64_t j = 0; j < 9; ++j) EXPECT_EQ(input->value({0, 1, j}), 0.0);
    EXPECT_EQ(input->value({0, 1, 9}), 1000.0);
    EXPECT_EQ(input->value({0, 1, 11}), 1002.0);  // frames 3 and 4 have no room

    const auto tiny = labelled(2, 3);
    // Three frames cannot fill a cache of nine: the cache comes out three frames long instead of
    // being padded.
    const auto cache = tensors::makeMelCache(*tiny, 9);
    EXPECT_EQ(cache->shape(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(cache->value({0, 1, 2}), 1002.0);
}

TEST(NemotronChunkTensors, FramesAndDecoderStepsAreReadThroughStrides) {
    const auto encoded = labelled(6, 4);
    const auto frame = tensors::encoderFrame(*encoded, 3);
    ASSERT_EQ(frame->shape(), (std::vector<std::int64_t>{1, 6, 1}));
    for (std::int64_t d = 0; d < 6; ++d) EXPECT_EQ((*frame)[d], 1000.0 * double(d) + 3.0);
    EXPECT_THROW(tensors::encoderFrame(*encoded, 4), std::out_of_range);

    // Only the first of the two steps is taken, so the expected values have no frame part.
    const auto step = tensors::decoderStep(*labelled(5, 2));
    ASSERT_EQ(step->shape(), (std::vector<std::int64_t>{1, 5, 1}));
    for (std::int64_t h = 0; h < 5; ++h) EXPECT_EQ((*step)[h], 1000.0 * double(h));
}

TEST(NemotronChunkTensors, ArgmaxTakesTheFirstOfEqualMaxima) {
    auto logits = MLMultiArray::make({1, 1, 1, 6}, MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < 6; ++i) logits->setValue(i, -1.0);
    logits->setValue(4, 2.0);
    logits->setValue(2, 2.0);
    EXPECT_EQ(tensors::argmax(*logits), 2);
    const auto strided = labelled(2, 3);  // the largest is the last
    // The result counts elements in logical order: [0, 1, 2] is 1 * 3 + 2 = 5, although it is
    // stored at 1 * 6 + 2 = 8.
    EXPECT_EQ(tensors::argmax(*strided), 5);
}

TEST(NemotronMelInput, FrameCountsLayoutAndEmptyInput) {
    const auto extractor = NemotronMelExtractor::make(128);
    EXPECT_EQ(extractor.hopLength, 160);
    // At a hop of 160 samples this gives 17920 / 160 + 1 = 113 frames.
    std::vector<float> chunk(17920);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = 0.1f * float(std::sin(2 * M_PI * 1000.0 * double(i) / 16000.0));
    const auto mel = extractor.makeMelInputArray(chunk);
    ASSERT_EQ(mel->shape(), (std::vector<std::int64_t>{1, 128, 113}));
    // Band-major: the same values the front end gives frame after frame.
    const auto flat = extractor.mel->computeFlatTransposed(chunk);
    // The first, a middle and the last frame are compared. Band m of frame t is at m * 113 + t in
    // the array, but at t * 128 + m in the front end's output.
    for (std::int64_t t : {0, 56, 112})
        for (std::int64_t m : {0, 17, 127})
            EXPECT_EQ(mel->data<float>()[m * 113 + t], flat.mel[std::size_t(t * 128 + m)]);

    EXPECT_EQ(extractor.makeMelInputArray(std::vector<float>(160, 0.01f))->shape()[2], 2);
    // No samples still give one frame, all zeros, so the shape never has a zero dimension here.
    const auto empty = extractor.makeMelInputArray({});
    ASSERT_EQ(empty->shape(), (std::vector<std::int64_t>{1, 128, 1}));
    for (std::int64_t i = 0; i < empty->count(); ++i) EXPECT_EQ((*empty)[i], 0.0);
}
