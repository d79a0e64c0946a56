/*
 * Checks the helpers that build encoder input and pull single frames out of [1, rows, columns]
 * model arrays. The inputs are ramps whose values encode their own row and column, so an expected
 * list shows which elements were read and in what order. The readers are run on a dense ramp, a
 * strided view and a float16 copy, and must give the same numbers for the three. The last test
 * covers refusals, which must carry the name of the model output at fault.
 */
#include <gtest/gtest.h>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/ml/MultiArrays.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronFrameAccess.h"
#include "platform/testsupport/Errors.h"

using namespace vocalith;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using testsupport::catchError;

namespace {

// [1, rows, columns] float32 with element (0, i, j) = 100 i + j.
std::shared_ptr<MLMultiArray> ramp(std::int64_t rows, std::int64_t columns) {
    // Row and column can be told apart while there are at most 100 columns: 302 is row 3, column
    // 2.
    auto a = makeMultiArray({1, rows, columns}, MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < rows; ++i)
        for (std::int64_t j = 0; j < columns; ++j) a->setValue({0, i, j}, double(100 * i + j));
    return a;
}

// The same values stored transposed: a strided view over [1, columns, rows] storage.
std::shared_ptr<MLMultiArray> transposedRamp(std::int64_t rows, std::int64_t columns) {
    auto storage = makeMultiArray({1, columns, rows}, MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < rows; ++i)
        for (std::int64_t j = 0; j < columns; ++j) storage->setValue({0, j, i}, double(100 * i + j));
    // Storage is laid out as [1, columns, rows], so one step in i moves 1 element and one step in
    // j moves a whole run of rows. For 4 rows and 3 columns, (0, 2, 1) lies at 2 + 1 * 4 = 6,
    // which holds 201.
    return MLMultiArray::makeView(storage, 0, {1, rows, columns}, {rows * columns, 1, rows});
}

std::vector<float> values(const MLMultiArray& a) {
    std::vector<float> out;
    for (std::int64_t i = 0; i < a.count(); ++i) out.push_back(float(a[i]));
    return out;
}

}  // namespace

TEST(FrameAccess, EncoderInputFromCacheAndChunk) {
    // Two bands, total 6 frames, pre-encode 3.
    const auto chunk = ramp(3, 2);  // more bands than needed: the first two are used
    // With no cache the 3 pre-encode columns stay zero. The chunk's 2 frames go to columns 3 and
    // 4, and column 5 is zero padding, so band 0 reads 0 0 0 | 0 1 | 0.
    const auto fresh = NemotronFrames::buildEncoderInput(nullptr, *chunk, 6, 2, 3);
    EXPECT_EQ(fresh->shape(), (std::vector<std::int64_t>{1, 2, 6}));
    EXPECT_EQ(values(*fresh), (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 0, 0, 100, 101, 0}));

    const auto cache = ramp(2, 2);
    const auto long_ = ramp(2, 5);  // only the first 3 frames fit
    // A cache shorter than the pre-encode span fills it from the left: 2 cached frames take
    // columns 0 and 1, and column 2 stays zero. The chunk still starts at column 3.
    const auto input = NemotronFrames::buildEncoderInput(cache.get(), *long_, 6, 2, 3);
    EXPECT_EQ(values(*input), (std::vector<float>{0, 1, 0, 0, 1, 2, 100, 101, 0, 100, 101, 102}));
}

TEST(FrameAccess, MelTailKeepsTheNewestFramesInOrder) {
    const auto mel = ramp(2, 5);
    // The tail starts at column 5 - 3 = 2 in each band.
    EXPECT_EQ(values(*NemotronFrames::melTail(*mel, 2, 3)), (std::vector<float>{2, 3, 4, 102, 103, 104}));
    // Asking for 9 frames when 5 exist returns the 5 without padding; the second argument limits
    // the bands to one.
    EXPECT_EQ(values(*NemotronFrames::melTail(*mel, 1, 9)), (std::vector<float>{0, 1, 2, 3, 4}));
}

TEST(FrameAccess, FramesReadThroughStridesAndHalfPrecision) {
    const auto dense = ramp(4, 3);
    const auto strided = transposedRamp(4, 3);
    // The largest value is 302, and float16 holds integers up to 2048 exactly, so the comparisons
    // below need no tolerance.
    const auto half = platform::ml::convertedCopy(*dense, MLMultiArrayDataType::float16);
    for (const auto* source : {dense.get(), strided.get(), half.get()}) {
        EXPECT_EQ(values(*NemotronFrames::frame(*source, 2, "encoded")), (std::vector<float>{2, 102, 202, 302}));
        auto step = makeMultiArray({1, 4, 1}, MLMultiArrayDataType::float32);
        NemotronFrames::copyFrame(*step, *source, 2, "encoded");
        EXPECT_EQ(values(*step), (std::vector<float>{2, 102, 202, 302}));
        // Time-major: the last frame of [1, T = 4, D = 3].
        EXPECT_EQ(values(*NemotronFrames::timeMajorFrame(*source, 3, "encoder_proj")), (std::vector<float>{300, 301, 302}));
        auto projected = makeMultiArray({1, 1, 3}, MLMultiArrayDataType::float32);
        NemotronFrames::copyTimeMajorFrame(*projected, *source, 3, "encoder_proj");
        EXPECT_EQ(values(*projected), (std::vector<float>{300, 301, 302}));

        std::vector<float> scratch;
        const auto all = NemotronFrames::floats(*source, "logits", scratch);
        // The result must follow logical order. The strided source's memory order would begin 0,
        // 100, 200, 300 instead of 0, 1, 2.
        EXPECT_EQ(std::vector<float>(all.begin(), all.end()), values(*dense));
        // The maximum, 302, sits at row 3, column 2, so its flat index is 3 * 3 + 2 = 11.
        EXPECT_EQ(NemotronFrames::argmax(all), 11);
    }
    // A dense float32 array is read in place.
    std::vector<float> scratch;
    EXPECT_EQ(NemotronFrames::floats(*dense, "logits", scratch).data(), dense->data<float>());
}

TEST(FrameAccess, OtherTypesShapesAndFramesAreRefusedNamingTheOutput) {
    // Each bad input breaks one condition: this one has a valid shape but the wrong type, and the
    // next has a valid type but lacks the leading dimension.
    const auto ints = makeMultiArray({1, 4, 3}, MLMultiArrayDataType::int32);
    const auto flat = makeMultiArray({4, 3}, MLMultiArrayDataType::float32);
    const auto dense = ramp(4, 3);
    // Room for 2 values, while a frame of the dense ramp has 4.
    auto small = makeMultiArray({1, 2, 1}, MLMultiArrayDataType::float32);
    std::vector<float> scratch;
    const struct {
        std::function<void()> call;
        std::string prefix;
    } cases[] = {
        {[&] { NemotronFrames::frame(*ints, 0, "encoded"); }, "Model output \"encoded\" is not a float32 or float16 array"},
        {[&] { NemotronFrames::frame(*flat, 0, "encoded"); }, "Model output \"encoded\" is not a [1, rows, columns] array"},
        {[&] { NemotronFrames::frame(*dense, 3, "encoded"); }, "Model output \"encoded\" has no frame 3"},
        {[&] { NemotronFrames::timeMajorFrame(*dense, -1, "encoder_proj"); }, "Model output \"encoder_proj\" has no frame -1"},
        {[&] { NemotronFrames::copyFrame(*small, *dense, 0, "encoded"); }, "Step buffer for \"encoded\" cannot hold 4"},
        {[&] { NemotronFrames::floats(*ints, "logits", scratch); }, "Model output \"logits\" is not a float32 or float16"},
    };
    for (const auto& c : cases) {
        const auto error = catchError<ASRError>(c.call);
        ASSERT_TRUE(error) << c.prefix;
        EXPECT_EQ(error->errorCase(), ASRError::Case::processingFailed);
        // A search limited to position 0 is a starts-with check, so the message may go on after
        // the prefix.
        EXPECT_EQ(error->message().rfind(c.prefix, 0), 0u) << error->message();
    }
}
