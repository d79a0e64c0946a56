#include <gtest/gtest.h>

#include "Vocalith/recognition/asr/AsrManager.h"
#include "Vocalith/ml/MLArrayCache.h"

using namespace vocalith;
using platform::ml::MLMultiArrayDataType;

TEST(ManagerResources, ConvertsTo16kHzMonoFloat) {
    AsrManager manager(ASRConfig{});
    const auto& converter = manager.audioConverter();
    EXPECT_EQ(converter.targetFormat().sampleRate, 16000.0);
    EXPECT_EQ(converter.targetFormat().channelCount, 1);
    EXPECT_EQ(converter.targetFormat().commonFormat, platform::media::CommonFormat::pcmFloat32);
    EXPECT_FALSE(converter.targetFormat().interleaved);
    EXPECT_FALSE(converter.debug());
    EXPECT_EQ(converter.logger().category(), "AudioConverter");
}

// The array cache is shared by every manager of the process: one manager's reset or cleanup must
// neither free nor hand out again an array that another is still using.
TEST(ManagerResources, AnotherManagersResetLeavesArraysInUseAlone) {
    AsrManager running(ASRConfig{});
    auto& cache = MLArrayCache::shared();
    const std::vector<std::int64_t> shape{1, 37};
    auto inUse = cache.getArray(shape, MLMultiArrayDataType::float32);
    inUse->setValue(0, 5);
    cache.returnArray(inUse);  // still held here: refused

    {
        AsrManager other(ASRConfig{});
        other.reset();
        auto fresh = cache.getArray(shape, MLMultiArrayDataType::float32);
        EXPECT_NE(fresh.get(), inUse.get());
        other.cleanup();
    }
    EXPECT_EQ((*inUse)[0], 5.0);

    auto* raw = inUse.get();
    cache.returnArray(std::move(inUse));
    auto first = cache.getArray(shape, MLMultiArrayDataType::float32);
    auto second = cache.getArray(shape, MLMultiArrayDataType::float32);
    EXPECT_EQ(first.get(), raw);
    EXPECT_NE(second.get(), raw);
}
