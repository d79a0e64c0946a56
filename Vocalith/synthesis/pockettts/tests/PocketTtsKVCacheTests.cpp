/*
 * Pins down the KV cache that is filled before speech is generated: its layout, its capacity of
 * 512 positions and its prefill. The first tests take the helpers singly, from zeroed tensors and
 * position checks to loading a voice snapshot, copying a state and exchanging tensors with a model
 * by name. The prefill tests run them together on twin models that log the token count of a call.
 * The layer counters record how far the cache is filled, so they must agree. Keys and values share
 * one tensor or sit in two, and several tests cover both layouts.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Caught.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/log/Log.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using namespace vocalith::PocketTtsSynthesizer;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace kit = vocalith::testkit::pockettts;

namespace {

// A layer holds seqLen rows of 1024 keys, then as many rows of values, hence 2048 floats per
// position. A float tells its layer and index, such as 1003072 for layer 1, index 3072, so a
// misplaced block shows. The offset is set apart from seqLen because the two may differ.
PocketTtsVoiceCacheSnapshot snapshot(std::int64_t layers, std::int64_t seqLen, std::int64_t offset) {
    PocketTtsVoiceCacheSnapshot s;
    s.cacheSeqLen = seqLen;
    for (std::int64_t l = 0; l < layers; ++l) {
        std::vector<float> cache(static_cast<std::size_t>(seqLen * 2048));
        for (std::size_t i = 0; i < cache.size(); ++i) cache[i] = static_cast<float>(l * 1000000 + i);
        s.layers.push_back({std::move(cache), offset});
    }
    return s;
}

// Embeddings of 1024 floats per row. The row number in the whole part and i % 7 in the thousandths
// make swapped rows or shifted columns visible.
std::vector<float> rows(std::int64_t count, float base) {
    std::vector<float> v(static_cast<std::size_t>(count * 1024));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = base + static_cast<float>(i / 1024) + 0.001f * (i % 7);
    return v;
}

float at(const KVCacheState::Array& a, std::int64_t i) { return a->data<float>()[i]; }

}  // namespace

// Zeroed tensors of every shape, a zero dimension and the empty shape (one element) included, even
// while the allocator hands out used memory.
TEST(PocketTtsKVCache, ZeroedTensors) {
    {
        // Leaves freed memory that is not zero behind for the next allocations to reuse.
        std::vector<std::shared_ptr<MLMultiArray>> used;
        // The arrays have the first shape tested below, which makes it likely that the allocator
        // hands back a block full of 3.5; a tensor left uncleared would then fail.
        for (int i = 0; i < 4; ++i) {
            used.push_back(MLMultiArray::make({1, 512, 16, 64}, MLMultiArrayDataType::float32));
            std::fill_n(used.back()->data<float>(), used.back()->count(), 3.5f);
        }
    }
    struct Case {
        std::vector<std::int64_t> shape;
        std::int64_t count;
    };
    for (const auto& [shape, count] : std::vector<Case>{{{1, 512, 16, 64}, 512 * 1024}, {{2, 0, 3}, 0}, {{}, 1}, {{1}, 1}}) {
        const auto array = makeZeroedFloat32Array(shape);
        EXPECT_EQ(array->shape(), shape);
        EXPECT_EQ(array->dataType(), MLMultiArrayDataType::float32);
        ASSERT_EQ(array->count(), count);
        for (std::int64_t i = 0; i < count; ++i) ASSERT_EQ(array->data<float>()[i], 0.0f) << i;
    }
}

TEST(PocketTtsKVCache, Capacity) {
    struct Case {
        std::int64_t position, additional;
        bool fits;
    };
    // Position plus request may reach 512 but not pass it: 511 + 1 fits, 256 + 257 = 513 does not.
    // With the largest 64-bit position a plain sum would overflow, which is undefined for signed
    // integers, yet the request must still be refused.
    for (const auto& c : std::vector<Case>{
             {511, 1, true}, {512, 0, true}, {0, 512, true}, {512, 1, false}, {256, 257, false},
             {-1, 0, false}, {0, -1, false}, {std::numeric_limits<std::int64_t>::max(), 1, false}}) {
        if (c.fits) {
            EXPECT_NO_THROW(ensureKVCapacity(c.position, c.additional)) << c.position << " " << c.additional;
        } else {
            EXPECT_EQ(processingFailure([&] { ensureKVCapacity(c.position, c.additional); }),
                      "PocketTTS KV cache capacity exceeded: position " + std::to_string(c.position) + ", requested " +
                          std::to_string(c.additional) + " additional position(s), capacity 512");
        }
    }
}

// Counters are stored as floats. Casting NaN, infinity or 1e20 to an integer is undefined in C++,
// so such values must be refused before conversion; 1.5 and 513 would convert but are no valid
// positions.
TEST(PocketTtsKVCache, PositionRead) {
    const auto counters = [](std::vector<float> values) {
        std::vector<KVCacheState::Array> out;
        for (float v : values) {
            auto a = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
            a->data<float>()[0] = v;
            out.push_back(a);
        }
        return out;
    };
    EXPECT_EQ(currentKVPosition(counters({7, 7, 7})), 7);
    EXPECT_EQ(processingFailure([&] { currentKVPosition({}); }), "PocketTTS KV cache state has no position counters");
    EXPECT_EQ(processingFailure([&] { currentKVPosition(counters({7, 8})); }),
              "PocketTTS KV cache layer positions are inconsistent");
    // Not a position: refused rather than truncated into one.
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(), 1.5f, -1.0f, 513.0f, 1e20f})
        EXPECT_TRUE(processingFailure([&] { currentKVPosition(counters({bad})); })
                        .starts_with("PocketTTS KV cache position counter is not a position"))
            << bad;
}

TEST(PocketTtsKVCache, SnapshotLayouts) {
    for (bool separate : {false, true}) {
        const auto s = snapshot(2, 3, 5);
        const auto state = makeKVCache(s, 2, separate);
        ASSERT_EQ(state.caches.size(), 2u);
        EXPECT_EQ(state.vCaches.has_value(), separate);
        EXPECT_EQ(currentKVPosition(state.positions), 5);  // the offset, not cacheSeqLen
        const auto& layer1 = s.layers[1].cache;
        const auto& keys = state.caches[1];
        const auto& values = separate ? (*state.vCaches)[1] : state.caches[1];
        // The snapshot packs its values right after 3 key rows, at index 3072, but the combined
        // tensor reserves 512 rows for keys, so its values start at 512 * 1024 = 524288. Copying
        // the layer in one piece would put values in the key half.
        const std::int64_t valueStart = separate ? 0 : 512 * 1024;
        EXPECT_EQ(at(keys, 0), layer1[0]);
        EXPECT_EQ(at(keys, 3 * 1024 - 1), layer1[3 * 1024 - 1]);
        EXPECT_EQ(at(keys, 3 * 1024), 0.0f);
        EXPECT_EQ(at(values, valueStart), layer1[3 * 1024]);
        EXPECT_EQ(at(values, valueStart + 3 * 1024 - 1), layer1.back());
        EXPECT_EQ(at(values, valueStart + 3 * 1024), 0.0f);
    }
    EXPECT_NO_THROW(makeKVCache(snapshot(1, 512, 0), 1, false));
    EXPECT_EQ(processingFailure([] { makeKVCache(snapshot(1, 513, 0), 1, false); }),
              "voice snapshot seqLen 513 exceeds model capacity 512");
    // Both the layer count and the length are wrong here; the message names the layer count, so
    // that is checked first.
    EXPECT_EQ(processingFailure([] { makeKVCache(snapshot(2, 513, 0), 1, false); }),
              "voice snapshot layer count 2 != model layer count 1");
    auto short1 = snapshot(1, 1, 0);
    // One float short of 1 * 2048. The exact size matters because keys and values are told apart
    // only by their place in the buffer.
    short1.layers[0].cache = short1.layers[0].cache.first(2047);
    EXPECT_EQ(processingFailure([&] { makeKVCache(short1, 1, false); }),
              "voice snapshot layer 0 has 2047 floats, expected 2048");
    auto uneven = snapshot(2, 1, 3);
    uneven.layers[1].offset = 4;
    EXPECT_EQ(processingFailure([&] { currentKVPosition(makeKVCache(uneven, 2, false).positions); }),
              "PocketTTS KV cache layer positions are inconsistent");
}

TEST(PocketTtsKVCache, DeepCopyOwnsItsTensors) {
    KVCacheState state = makeEmptyKVCache(1, true);
    // The unusual shape and the float16 type show that the copy follows the source array instead
    // of assuming a float32 cache tensor.
    auto half = MLMultiArray::make({3, 5}, MLMultiArrayDataType::float16);
    for (std::int64_t i = 0; i < 15; ++i) half->setValue(i, static_cast<double>(i));
    state.caches[0] = half;
    const auto copy = deepCopyKVCache(state);
    EXPECT_EQ(copy.caches[0]->dataType(), MLMultiArrayDataType::float16);
    EXPECT_EQ(copy.caches[0]->value(14), 14.0);
    // Writes go to the copy and reads to the source, so a shared buffer would show. For the value
    // caches, comparing the pointers is enough.
    copy.caches[0]->setValue(14, 0);
    copy.positions[0]->setValue(0, 9);
    EXPECT_EQ(half->value(14), 14.0);
    EXPECT_EQ(currentKVPosition(state.positions), 0);
    ASSERT_TRUE(copy.vCaches);
    EXPECT_NE(copy.vCaches->front(), state.vCaches->front());
}

TEST(PocketTtsKVCache, InputNamesAndOutputs) {
    for (bool separate : {false, true}) {
        const auto state = makeEmptyKVCache(2, separate);
        std::map<std::string, platform::ml::MLFeatureValue> inputs;
        addKVCacheInputs(inputs, state.caches, state.vCaches, state.positions, 2);
        std::vector<std::string> names;
        for (const auto& [name, value] : inputs) names.push_back(name);
        const std::vector<std::string> expected =
            separate ? std::vector<std::string>{"k_cache0", "k_cache1", "position0", "position1", "v_cache0", "v_cache1"}
                     : std::vector<std::string>{"cache0", "cache1", "position0", "position1"};
        EXPECT_EQ(names, expected);
        // Asking for three layers of a two-layer state must fail rather than index past the end of
        // the cache list.
        EXPECT_TRUE(processingFailure([&] {
                        addKVCacheInputs(inputs, state.caches, state.vCaches, state.positions, 3);
                    }).starts_with("PocketTTS KV cache state holds 2 caches"));
    }

    // Value outputs are required even for a state that keeps none.
    KVCacheState combined = makeEmptyKVCache(1, false);
    // The keys name a value output although the state keeps none. A model without out_v0 is
    // refused even so; when it is present the output is dropped and vCaches stays unset.
    const auto keys = kit::twinLayerKeys(1, true);
    auto cache = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
    platform::ml::MLDictionaryFeatureProvider partial(std::map<std::string, std::shared_ptr<MLMultiArray>>{
        {"out_cache0", cache}, {"out_pos0", cache}});
    EXPECT_EQ(processingFailure([&] { updateKVCache(combined, partial, keys, "cond_step"); }),
              "Missing cond_step v-cache output: out_v0");
    platform::ml::MLDictionaryFeatureProvider full(std::map<std::string, std::shared_ptr<MLMultiArray>>{
        {"out_cache0", cache}, {"out_pos0", cache}, {"out_v0", cache}});
    updateKVCache(combined, full, keys, "cond_step");
    // The state takes over the output array itself, as the equal pointers show, with no copy made.
    EXPECT_EQ(combined.caches[0], cache);
    EXPECT_FALSE(combined.vCaches);
    platform::ml::MLDictionaryFeatureProvider none;
    EXPECT_EQ(processingFailure([&] { updateKVCache(combined, none, kit::twinLayerKeys(1, false), "flowlm_step"); }),
              "Missing flowlm_step cache output: out_cache0");
}

class PocketTtsPrefillTest : public ::testing::Test {
protected:
    // Writes a twin to disk and loads it. The twin appends to calls when it predicts, so the
    // vector, owned by the test, must outlive the model's use.
    std::shared_ptr<platform::ml::MLModel> twin(const std::string& name, std::int64_t layers, bool separate,
                                                bool block, std::vector<std::int64_t>* calls) {
        kit::writeConditionerTwin(dir / name, layers, separate, block, calls);
        return loadMLModel(dir / name, {});
    }
    testsupport::TempDir dir{"prefill"};
    platform::log::ScopedCapture log;
};

TEST_F(PocketTtsPrefillTest, BlocksOf256) {
    std::vector<std::int64_t> calls;
    const auto model = twin("block.mlmodelc", 2, false, true, &calls);
    KVCacheState none;
    // This state holds no counters, and reading a position from it would throw; zero tokens must
    // return before that.
    runCondPrefill({}, 0, none, *model, kit::twinLayerKeys(2, false));  // no counters read, no prediction
    EXPECT_TRUE(calls.empty());

    auto state = makeEmptyKVCache(2, false);
    // A snapshot with no rows but offset 10 puts the counters at 10 over empty caches, so cache
    // rows and token numbers differ and a mix-up shows.
    state.positions = makeKVCache(snapshot(2, 0, 10), 2, false).positions;
    // 300 tokens, the last 10 rows missing from the embeddings: they go in as zeros.
    const auto embeddings = rows(290, 1.0f);
    runCondPrefill(embeddings, 300, state, *model, kit::twinLayerKeys(2, false));
    EXPECT_EQ(calls, (std::vector<std::int64_t>{256, 44}));
    EXPECT_EQ(currentKVPosition(state.positions), 310);
    // Token 0 lands in cache row 10 and the last supplied row, 289, in row 299. Rows 300 to 309
    // belong to the ten zero-filled tokens, and the counter ends at 10 + 300 = 310.
    EXPECT_EQ(at(state.caches[1], 10 * 1024 + 5), embeddings[5]);
    EXPECT_EQ(at(state.caches[1], 299 * 1024 + 3), embeddings[289 * 1024 + 3]);
    EXPECT_EQ(at(state.caches[1], 300 * 1024), 0.0f);
    EXPECT_EQ(at(state.caches[1], 309 * 1024 + 1023), 0.0f);
    // The twin writes values as key plus 1 into the second half of the combined tensor, so swapped
    // halves would show.
    EXPECT_EQ(at(state.caches[1], 512 * 1024 + 10 * 1024 + 5), embeddings[5] + 1.0f);

    calls.clear();
    // 310 + 203 = 513 is one past the capacity. The refusal must come before the model runs, or
    // part of the tokens could already be in the cache.
    EXPECT_TRUE(processingFailure([&] { runCondPrefill(embeddings, 203, state, *model, kit::twinLayerKeys(2, false)); })
                    .starts_with("PocketTTS KV cache capacity exceeded: position 310, requested 203"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(PocketTtsPrefillTest, ClonedVoiceBatchedAndStepwiseAgree) {
    std::vector<std::int64_t> blockCalls, stepCalls;
    const auto block = twin("block.mlmodelc", 2, false, true, &blockCalls);
    const auto step = twin("step.mlmodelc", 2, false, false, &stepCalls);
    const auto keys = kit::twinLayerKeys(2, false);
    PocketTtsVoiceData voice{rows(3, 100.0f), 3, std::nullopt};
    const std::vector<float> bos(1024, 0.5f);
    const std::vector<std::vector<float>> text{rows(1, 7.0f), rows(1, 8.0f)};

    // The block model gets the bos row joined to the 3 voice rows as one call of 4, then the text
    // as a second call of 2. The cache thus holds bos in row 0, voice from row 1 and text from row
    // 4.
    const auto batched = prefillKVCache(voice, text, bos, *step, keys, block.get(), keys, true);
    EXPECT_EQ(blockCalls, (std::vector<std::int64_t>{4, 2}));
    EXPECT_TRUE(stepCalls.empty());
    // Without block keys every embedding takes its own step, whatever useCondPrefill says.
    const auto stepwise = prefillKVCache(voice, text, bos, *step, keys, block.get(), std::nullopt, true);
    EXPECT_EQ(stepCalls.size(), 6u);
    EXPECT_EQ(currentKVPosition(batched.positions), 6);
    // Comparing bytes, with no tolerance, demands that both routes build identical caches, so the
    // choice of route cannot change what is generated from them.
    for (std::size_t l = 0; l < 2; ++l)
        EXPECT_EQ(std::memcmp(batched.caches[l]->dataPointer(), stepwise.caches[l]->dataPointer(),
                              batched.caches[l]->byteLength()),
                  0);
    EXPECT_EQ(at(batched.caches[0], 0), 0.5f);
    EXPECT_EQ(at(batched.caches[0], 1 * 1024), 100.0f);
    EXPECT_EQ(at(batched.caches[0], 4 * 1024), 7.0f);
    EXPECT_EQ(log.messages("PocketTtsSynthesizer").back(), "KV cache prefilled to position 6");
}

// A cloned voice needs a bos row of 1024 floats and as much audio as promptLength claims; one row
// against a length of 2 would otherwise be read past its end. These refusals come before any
// prediction, so calls stays empty.
TEST_F(PocketTtsPrefillTest, PrefillRefusals) {
    std::vector<std::int64_t> calls;
    const auto step = twin("step.mlmodelc", 1, true, false, &calls);
    const auto keys = kit::twinLayerKeys(1, true);
    const PocketTtsVoiceData cloned{rows(2, 1.0f), 2, std::nullopt};
    EXPECT_EQ(processingFailure([&] { prefillKVCache(cloned, {}, std::nullopt, *step, keys, nullptr, {}, false); }),
              "PocketTTS v1 cloned-voice prefill requires bos_before_voice constant. Re-download the language pack "
              "to get constants_bin/bos_before_voice.bin (added in a later pack release).");
    EXPECT_EQ(processingFailure([&] {
                  prefillKVCache(cloned, {}, std::vector<float>(1023), *step, keys, nullptr, {}, false);
              }),
              "bos_before_voice has 1023 floats, expected 1024");
    const PocketTtsVoiceData shortPrompt{rows(1, 1.0f), 2, std::nullopt};
    EXPECT_EQ(processingFailure([&] {
                  prefillKVCache(shortPrompt, {}, std::vector<float>(1024), *step, keys, nullptr, {}, false);
              }),
              "audioPrompt has 1024 floats, fewer than promptLength 2 x 1024");
    EXPECT_TRUE(calls.empty());

    // No prompt: no bos needed, text from position 0; no text: the voice-only state is still logged.
    const PocketTtsVoiceData empty{{}, 0, std::nullopt};
    const auto state = prefillKVCache(empty, {rows(1, 3.0f)}, std::nullopt, *step, keys, nullptr, {}, false);
    EXPECT_EQ(currentKVPosition(state.positions), 1);
    EXPECT_EQ(at((*state.vCaches)[0], 0), 3.0f);
    // This voice is a ready snapshot, so it needs neither audio prompt nor bos, and the position
    // is simply its offset of 4.
    const PocketTtsVoiceData stock{{}, 0, snapshot(1, 4, 4)};
    EXPECT_EQ(currentKVPosition(prefillKVCache(stock, {}, std::nullopt, *step, keys, nullptr, {}, false).positions), 4);
    EXPECT_EQ(log.messages("PocketTtsSynthesizer").back(), "KV cache prefilled to position 4");
}
