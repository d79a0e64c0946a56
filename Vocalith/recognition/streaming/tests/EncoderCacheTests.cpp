/*
 * Checks the encoder's starting caches, their extraction from a prediction's output, and the
 * figures of each chunk size. No model is loaded: shapes and outputs are written by hand, so a
 * failure here points at the cache or table code and not at decoding.
 */
#include <gtest/gtest.h>

#include "Vocalith/recognition/streaming/EncoderCacheManager.h"
#include "Vocalith/recognition/streaming/StreamingChunkSize.h"
#include "platform/ml/MLModelError.h"

using namespace vocalith;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// Compares through the array's own element access, so one helper serves any array the tests pass;
// zero means that no element was left unset.
std::int64_t nonZero(const MLMultiArray& a) {
    std::int64_t n = 0;
    for (std::int64_t i = 0; i < a.count(); ++i) n += a[i] != 0;
    return n;
}

}  // namespace

TEST(EncoderCacheManager, InitialCachesOfTheEndOfUtteranceModelAreZero) {
    const auto caches =
        EncoderCacheManager::createInitialCaches({{17, 1, 70, 512}, {17, 1, 512, 8}, {1}});
    EXPECT_EQ(caches.channel->shape(), (std::vector<std::int64_t>{17, 1, 70, 512}));
    EXPECT_EQ(caches.channel->dataType(), MLMultiArrayDataType::float32);
    // The dimension of 1 is left out of the product: 17 x 70 x 512 = 609280 elements.
    EXPECT_EQ(caches.channel->count(), 17 * 70 * 512);
    EXPECT_EQ(nonZero(*caches.channel), 0);
    EXPECT_EQ(caches.time->shape(), (std::vector<std::int64_t>{17, 1, 512, 8}));
    EXPECT_EQ(caches.time->count(), 17 * 512 * 8);
    EXPECT_EQ(nonZero(*caches.time), 0);
    EXPECT_EQ(caches.len->dataType(), MLMultiArrayDataType::int32);
    EXPECT_EQ(caches.len->count(), 1);
    // The length is a 32-bit integer, unlike the float caches, so it is read through a typed
    // pointer.
    EXPECT_EQ(caches.len->data<std::int32_t>()[0], 0);

    EXPECT_THROW(EncoderCacheManager::createZeroArray({2, -1}, MLMultiArrayDataType::float32), platform::ml::MLModelError);
    // 2^40 x 2^40 is 2^80, beyond 64 bits. The element count must be refused, not wrapped to a
    // small number that would allocate too little.
    EXPECT_THROW(EncoderCacheManager::createInitialCaches({{1}, {1LL << 40, 1LL << 40}, {1}}), platform::ml::MLModelError);
}

TEST(EncoderCacheManager, ExtractsTheCachesAPredictionGave) {
    auto channel = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
    auto time = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
    const platform::ml::MLDictionaryFeatureProvider output(std::map<std::string, platform::ml::MLFeatureValue>{
        {"c", channel}, {"t", time}, {"n", platform::ml::MLFeatureValue::fromInt64(3)}});
    // A name the output lacks leaves only that cache empty; the other two still come through.
    const auto withoutLength = EncoderCacheManager::extractCachesFromOutput(output, "c", "t", "absent");
    EXPECT_EQ(withoutLength.channel, channel);
    EXPECT_EQ(withoutLength.time, time);
    EXPECT_FALSE(withoutLength.len);
    EXPECT_FALSE(EncoderCacheManager::extractCachesFromOutput(output, "c", "t", "n").len);  // not an array
}

// The duration is the chunk length at 16 samples a millisecond: 10080 / 16 = 630, although that
// size's folder is "320ms", which matches its shift of 5120 / 16. The largest size shifts by a
// whole chunk, so its chunks do not overlap.
TEST(StreamingChunkSize, TableOfTheThreeSizes) {
    const struct {
        StreamingChunkSize size;
        std::int64_t chunk, shift, mel, valid, pre, duration;
        const char* folder;
    } rows[] = {
        {StreamingChunkSize::ms160, 2560, 1280, 17, 2, 16, 160, "160ms"},
        {StreamingChunkSize::ms320, 10080, 5120, 64, 4, 9, 630, "320ms"},
        {StreamingChunkSize::ms1280, 20480, 20480, 129, 16, 16, 1280, "1280ms"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.folder);
        EXPECT_EQ(r.size.chunkSamples(), r.chunk);
        EXPECT_EQ(r.size.shiftSamples(), r.shift);
        EXPECT_EQ(r.size.melFrames(), r.mel);
        EXPECT_EQ(r.size.validOutputLen(), r.valid);
        EXPECT_EQ(r.size.preCacheSize(), r.pre);
        EXPECT_EQ(r.size.durationMs(), r.duration);
        EXPECT_EQ(r.size.modelSubdirectory(), r.folder);
    }
    EXPECT_EQ(StreamingChunkSize(StreamingChunkSize::ms320), StreamingChunkSize::ms320);
    EXPECT_NE(StreamingChunkSize(StreamingChunkSize::ms320), StreamingChunkSize::ms160);
}
