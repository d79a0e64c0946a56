/*
 * Checks the ownership rules of TdtDecoderState: how its tensors are allocated, when they are
 * shared and when they are duplicated. A plain C++ copy shares the hidden and cell arrays, whereas
 * copying() gives the new state its own. update() replaces just the tensors for which the model
 * returned an output.
 */
#include <gtest/gtest.h>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/asr/TdtDecoderState.h"

using namespace vocalith;
using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// Compares exactly, without tolerance; an array with no elements counts as equal.
bool allEqual(const MLMultiArray& a, double v) {
    for (std::int64_t i = 0; i < a.count(); ++i)
        if (a[i] != v) return false;
    return true;
}

}  // namespace

TEST(TdtDecoderStateTest, FreshStateHasZeroTensorsOnTheAlignedLayout) {
    const auto s = TdtDecoderState::allocateStateTensors(2);
    // Both tensors follow the layout layers, batch, hidden size, so two layers give 2 x 1 x 640.
    for (const auto& t : {s.hiddenState, s.cellState}) {
        EXPECT_EQ(t->shape(), (std::vector<std::int64_t>{2, 1, 640}));
        EXPECT_EQ(t->dataType(), MLMultiArrayDataType::float32);
        // The data must start on a 64-byte boundary.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t->dataPointer()) % 64, 0u);
        EXPECT_TRUE(allEqual(*t, 0));
    }
    // Hidden and cell state must be separate arrays, or writing one would change the other.
    EXPECT_NE(s.hiddenState, s.cellState);
    EXPECT_FALSE(s.lastToken || s.predictorOutput || s.timeJump);
    EXPECT_EQ(TdtDecoderState::make(1).hiddenState->shape(), (std::vector<std::int64_t>{1, 1, 640}));
}

TEST(TdtDecoderStateTest, FailedAllocationIsAnErrorNotAProcessExit) {
    try {
        // make turns an allocation failure into an ASRError with a readable message, while
        // allocateStateTensors, tested below, is only required to throw something.
        TdtDecoderState::make(-1);
        FAIL() << "a negative layer count cannot be allocated";
    } catch (const ASRError& e) {
        EXPECT_EQ(e.errorCase(), ASRError::Case::processingFailed);
        EXPECT_TRUE(e.message().starts_with("Failed to allocate decoder state: ")) << e.message();
    }
    EXPECT_ANY_THROW(TdtDecoderState::allocateStateTensors(-1));
    EXPECT_THROW(TdtDecoderState::copying(TdtDecoderState{}), ASRError);  // a state never allocated
}

TEST(TdtDecoderStateTest, DeepCopyIsIndependentAndDropsTheCachedOutput) {
    auto s = TdtDecoderState::allocateStateTensors(2);
    // Different positions and values in the two tensors would reveal a copy that swapped them.
    s.hiddenState->setValue(5, 1.5);
    s.cellState->setValue(7, -2);
    s.lastToken = 42;
    s.timeJump = 3;
    s.predictorOutput = MLMultiArray::make({1, 640, 1}, MLMultiArrayDataType::float32);

    const auto copy = TdtDecoderState::copying(s);
    EXPECT_NE(copy.hiddenState, s.hiddenState);
    EXPECT_EQ(copy.hiddenState->value(5), 1.5);
    EXPECT_EQ(copy.cellState->value(7), -2);
    EXPECT_EQ(copy.lastToken, 42);
    EXPECT_EQ(copy.timeJump, 3);
    // The cached predictor output is not carried over, although the last token and time jump are.
    EXPECT_EQ(copy.predictorOutput, nullptr);
    // Writing through the copy must leave the source at 1.5, which proves the storage is separate
    // and not just the pointer.
    copy.hiddenState->setValue(5, 9);
    EXPECT_EQ(s.hiddenState->value(5), 1.5);
}

TEST(TdtDecoderStateTest, ValueCopiesShareTensors) {
    const auto s = TdtDecoderState::allocateStateTensors(2);
    TdtDecoderState shared = s;
    // The write goes through the copy and is seen in the original, even though that is const,
    // because both point at one array.
    shared.hiddenState->setValue(0, 4);
    EXPECT_EQ(s.hiddenState->value(0), 4);
}

TEST(TdtDecoderStateTest, UpdateTakesOnlyTheOutputsPresent) {
    auto s = TdtDecoderState::allocateStateTensors(2);
    const auto cell = s.cellState;
    auto h = MLMultiArray::make({2, 1, 640}, MLMultiArrayDataType::float32);
    s.update(MLDictionaryFeatureProvider({{"h_out", MLFeatureValue(h)}}));
    // The state adopts the output array itself, not its contents, and with no cell output the
    // earlier cell pointer stays.
    EXPECT_EQ(s.hiddenState, h);
    EXPECT_EQ(s.cellState, cell);
}
