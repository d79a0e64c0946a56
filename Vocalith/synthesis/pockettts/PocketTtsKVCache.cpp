// The host side of the transformer's key-value cache and the conditioning prefill.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/ANEMemoryUtils.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstants.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizerSupport.h"
#include "platform/core/HugePages.h"
#include "platform/ml/MLModel.h"

namespace vocalith::PocketTtsSynthesizer {
namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Array = KVCacheState::Array;

// Positions each cache array has room for. Counters run from 0 up to and including this value,
// where the cache is full.
constexpr std::int64_t capacity = PocketTtsConstants::kvCacheMaxLen;
// Floats in one embedding, and also the keys (or the values) one layer keeps for one position.
// makeKVCache relies on it equalling the 16 x 64 at the end of cacheShape, that is 1024.
constexpr std::int64_t width = PocketTtsConstants::embeddingDim;
// Rows in one cond_prefill call. Longer runs of tokens are split into several calls, shorter ones
// padded with zero rows.
constexpr std::int64_t blockRows = PocketTtsConstants::condPrefillMaxTokens;

// The combined layout has a leading axis of 2, keys first and values second, so its values begin
// capacity * 16 * 64 floats in. With separate arrays that axis goes away and keys and values each
// get an array of the remaining shape.
std::vector<std::int64_t> cacheShape(bool separate) {
    return separate ? std::vector<std::int64_t>{1, capacity, 16, 64} : std::vector<std::int64_t>{2, 1, capacity, 16, 64};
}

// Copies a voice's positions into the start of a fresh cache array (or of its second half). The
// voice fills about a quarter of each half: its pages are mapped in one call before the copy, as a
// fault per 4 KB page cost several times the copy, and 2 MB pages would map and zero four times
// the memory the copy writes.
void copyVoice(float* target, const float* source, std::size_t bytes) {
    // Has to precede the copy: once memcpy has touched the pages, the faults have already been
    // paid for.
    platform::populatePages(target, bytes);
    std::memcpy(target, source, bytes);
}

// A prefill's conditioning block holding `count` values of `source` from `offset`, zeros after them.
// A fresh block is a megabyte of pages that the copy faults in one by one, which costs more than
// the copy; so the last block this thread used is filled again when nothing holds it any more
// (model calls never write the arrays they are given). Past what it was last given it is still zero.
Array conditioningBlock(std::span<const float> source, std::int64_t offset, std::int64_t count) {
    // One spare per thread, so the block needs no lock.
    thread_local Array spare;
    thread_local std::int64_t dirty = 0;  // the spare's values from here on are zero
    // A count above one means a caller or a feature value still holds the block, and refilling it
    // would change that holder's data. The first call on a thread also comes here, as the spare is
    // null.
    if (!spare || spare.use_count() > 1) {
        spare = makeZeroedFloat32Array({1, blockRows, width});
        dirty = 0;
    }
    float* data = spare->data<float>();
    // With nothing to copy, `offset` may lie beyond the end of `source`, so the pointer must not
    // be formed at all.
    if (count > 0) std::memcpy(data, source.data() + offset, static_cast<std::size_t>(count) * sizeof(float));
    // Clears just the stretch the previous fill reached and this one did not. After a fill of 5120
    // floats, one of 2048 zeroes floats 2048 to 5119; those from 5120 on are zero already. A
    // longer fill than the last clears nothing.
    if (dirty > count) std::memset(data + count, 0, static_cast<std::size_t>(dirty - count) * sizeof(float));
    dirty = count;
    // The caller's reference makes the count two, which keeps the block from being refilled until
    // that reference and those made from it are gone.
    return spare;
}

// Builds a one-element float32 array, used for position counters and for valid_len. float32 holds
// whole numbers exactly up to 2^24, so a position survives the conversion and currentKVPosition
// can insist on a whole number.
Array counter(double value) {
    auto array = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
    array->data<float>()[0] = static_cast<float>(value);
    return array;
}

}  // namespace

// Runs the one-token model on the `width` floats of `source` from `offset`, then replaces the
// state's arrays with the ones it returns. The new position is whatever counter the model gives
// back; nothing is added to it here.
void conditioningStep(std::span<const float> source, std::int64_t offset, KVCacheState& state,
                      const platform::ml::MLModel& model, const PocketTtsLayerKeys& keys) {
    // Checked before the model runs, so a full cache is refused with the state unchanged.
    ensureKVCapacity(currentKVPosition(state.positions), 1);
    std::map<std::string, MLFeatureValue> inputs;
    // A range reaching outside `source` throws here, so a short embedding is refused rather than
    // padded.
    inputs.emplace("conditioning", makeConditioningArray(source, offset, width));
    const auto layers = static_cast<std::int64_t>(keys.cacheKeys.size());
    addKVCacheInputs(inputs, state.caches, state.vCaches, state.positions, layers);
    // The provider returned by predict is a temporary that lives until the end of this statement,
    // long enough for its arrays to be moved into the state.
    updateKVCache(state, *predict(model, std::move(inputs)), keys, "cond_step");
}


// Built on first use, which avoids depending on the initialisation order of other translation
// units; C++ makes that first construction thread-safe.
const AppLogger& synthesizerLogger() {
    static const AppLogger instance("PocketTtsSynthesizer");
    return instance;
}

// Takes the inputs by value so callers can move them in. The provider dies on return and drops its
// references to the input arrays, which is what lets conditioningBlock refill its spare for the
// next block.
std::shared_ptr<platform::ml::MLFeatureProvider> predict(const platform::ml::MLModel& model,
                                                         std::map<std::string, MLFeatureValue> inputs) {
    const platform::ml::MLDictionaryFeatureProvider provider(std::move(inputs));
    return compatPrediction(model, provider);
}

// Allocates an array an output can be written into, if its shape is known in advance. A shape such
// as {1, 1, 1024} qualifies; one with a zero or negative dimension gives null, and callers must
// cope with that.
std::shared_ptr<MLMultiArray> fixedShapeBacking(const platform::ml::MLFeatureSpec& output) {
    const bool fixed = std::all_of(output.shape.begin(), output.shape.end(), [](std::int64_t d) { return d > 0; });
    // all_of is true for a shape without dimensions, so that case rests on what accepts() says. A
    // spec that refuses its own listed shape gets no backing either.
    if (!fixed || !output.accepts(output.shape)) return nullptr;
    return MLMultiArray::make(output.shape, output.dataType);
}

// The last dimension decides the allocator: a whole number of tiles gets the aligned one, anything
// else the plain one. Either way callers count on zeros: makeKVCache writes only the voice's
// positions and conditioningBlock only its rows.
std::shared_ptr<MLMultiArray> makeZeroedFloat32Array(std::vector<std::int64_t> shape) {
    // Zero-filled on creation: one fill, not two. A cache or conditioning block comes as fresh
    // pages the kernel zeroes when first touched: a chunk writes the voice and its text into a cache
    // of 512 positions, and filling the rest by hand cost more host time than the frames.
    if (!shape.empty() && shape.back() > 0 && shape.back() % ANEMemoryUtils::aneTileSize == 0)
        return ANEMemoryUtils::createAlignedArray(std::move(shape), MLMultiArrayDataType::float32, true);
    return MLMultiArray::make(std::move(shape), MLMultiArrayDataType::float32);
}

// Builds the state on the first call and hands out copies afterwards. The lock is held while
// `make` runs, so threads arriving together wait and share one result. If `make` throws, nothing
// is stored and the next caller tries again.
KVCacheState SharedVoiceKVCache::get(const std::function<KVCacheState()>& make) {
    std::lock_guard guard(mutex_);
    if (!state_) state_ = make();
    // The copy duplicates the lists of array pointers, not the tensors. Steps run on it swap in
    // new arrays instead of writing the old ones, so the stored voice stays as it was made; use
    // deepCopyKVCache for tensors of one's own.
    return *state_;
}

// Gives the state if get has already built it and nullopt otherwise, without building one. It
// takes the same lock, so it waits while a build is running.
std::optional<KVCacheState> SharedVoiceKVCache::made() const {
    std::lock_guard guard(mutex_);
    return state_;
}

KVCacheState makeEmptyKVCache(std::int64_t layerCount, bool separateValueCaches) {
    KVCacheState state;
    // Having the list, even an empty one, marks the state as using separate value caches.
    // addKVCacheInputs and FlowLMStepInputs::set choose the input names by that.
    if (separateValueCaches) state.vCaches.emplace();
    // A count of zero or less yields a state without layers, which currentKVPosition refuses
    // because it has no counters.
    for (std::int64_t i = 0; i < layerCount; ++i) {
        state.caches.push_back(makeZeroedFloat32Array(cacheShape(separateValueCaches)));
        if (separateValueCaches) state.vCaches->push_back(makeZeroedFloat32Array(cacheShape(true)));
        // Each layer has a counter array of its own, since the model returns one position output
        // per layer and they are replaced one by one.
        state.positions.push_back(counter(0));
    }
    return state;
}

// Expands a packed voice snapshot into full-size caches. Each layer's floats are the keys of all
// seqLen positions followed by their values; positions past seqLen stay zero. Any mismatch throws,
// and the partly built local state is dropped.
KVCacheState makeKVCache(const PocketTtsVoiceCacheSnapshot& snapshot, std::int64_t layerCount,
                         bool separateValueCaches) {
    const auto layers = static_cast<std::int64_t>(snapshot.layers.size());
    if (layers != layerCount)
        throw PocketTTSError::processingFailed("voice snapshot layer count " + std::to_string(layers) +
                                               " != model layer count " + std::to_string(layerCount));
    const std::int64_t seqLen = snapshot.cacheSeqLen;
    if (seqLen > capacity)
        throw PocketTTSError::processingFailed("voice snapshot seqLen " + std::to_string(seqLen) +
                                               " exceeds model capacity " + std::to_string(capacity));
    KVCacheState state;
    if (separateValueCaches) state.vCaches.emplace();
    // Floats in one half of a layer. For seqLen 125 and width 1024 this is 128000, so the layer
    // must hold exactly 256000. A negative seqLen counts as zero and then the layer must be empty.
    const std::int64_t half = std::max<std::int64_t>(seqLen, 0) * width;
    for (std::int64_t i = 0; i < layers; ++i) {
        const auto& layer = snapshot.layers[static_cast<std::size_t>(i)];
        const auto count = static_cast<std::int64_t>(layer.cache.size());
        // An exact match is required, because the values are located by `half`: a wrong size would
        // read past the end or take keys for values.
        if (count != 2 * half)
            throw PocketTTSError::processingFailed("voice snapshot layer " + std::to_string(i) + " has " +
                                                   std::to_string(count) + " floats, expected " +
                                                   std::to_string(2 * half));
        const auto bytes = static_cast<std::size_t>(half) * sizeof(float);
        if (separateValueCaches) {
            auto keys = makeZeroedFloat32Array(cacheShape(true));
            auto values = makeZeroedFloat32Array(cacheShape(true));
            // A voice without positions has nothing to copy, and the fresh zeroed arrays serve as
            // they are.
            if (bytes) {
                copyVoice(keys->data<float>(), layer.cache.data(), bytes);
                copyVoice(values->data<float>(), layer.cache.data() + half, bytes);
            }
            state.caches.push_back(std::move(keys));
            state.vCaches->push_back(std::move(values));
        } else {
            auto combined = makeZeroedFloat32Array(cacheShape(false));
            if (bytes) {
                copyVoice(combined->data<float>(), layer.cache.data(), bytes);
                // The halves start at different places in source and target. The snapshot is
                // packed, so its values begin at `half`, while the cache reserves full capacity
                // for the keys. With 125 positions of 512, that is float 128000 in the source and
                // float 524288 in the target.
                copyVoice(combined->data<float>() + capacity * width, layer.cache.data() + half, bytes);
            }
            state.caches.push_back(std::move(combined));
        }
        // The counter comes from the layer's own offset, not from seqLen. An offset outside the
        // cache, or one differing between layers, is refused by currentKVPosition at the next
        // model step.
        state.positions.push_back(counter(static_cast<double>(layer.offset)));
    }
    return state;
}

// Duplicates the tensors themselves, so that writing into the result cannot reach the arrays of
// `state`. Shapes, element types and the presence of value caches carry over.
KVCacheState deepCopyKVCache(const KVCacheState& state) {
    const auto copy = [](const Array& source) {
        // Every element is copied over: no zero fill first.
        auto target = MLMultiArray::makeForOverwrite(source->shape(), source->dataType());
        if (source->count() > 0) {
            // The copy below moves the elements as one flat run of bytes, which matches the layout
            // only when the strides leave no gaps.
            if (!source->isContiguous())
                throw PocketTTSError::processingFailed("KV cache tensor is not contiguous: " + source->description());
            std::memcpy(target->dataPointer(), source->dataPointer(),
                        static_cast<std::size_t>(source->count()) * platform::ml::elementSize(source->dataType()));
        }
        return target;
    };
    KVCacheState result;
    for (const auto& a : state.caches) result.caches.push_back(copy(a));
    // Keeps the list's presence as well as its contents, because presence alone selects the input
    // names.
    if (state.vCaches) {
        result.vCaches.emplace();
        for (const auto& a : *state.vCaches) result.vCaches->push_back(copy(a));
    }
    for (const auto& a : state.positions) result.positions.push_back(copy(a));
    return result;
}

// Throws unless `additional` more positions fit after `position`. With a capacity of 512, position
// 500 takes 12 more but not 13, and a full cache still accepts a request for 0.
void ensureKVCapacity(std::int64_t position, std::int64_t additional) {
    // Subtracting from capacity, after position is known to lie within 0 to capacity, avoids the
    // overflow that position + additional could have with huge arguments.
    if (position >= 0 && position <= capacity && additional >= 0 && additional <= capacity - position) return;
    throw PocketTTSError::processingFailed("PocketTTS KV cache capacity exceeded: position " + std::to_string(position) +
                                           ", requested " + std::to_string(additional) +
                                           " additional position(s), capacity " + std::to_string(capacity));
}

// Reduces the layers' counters to a single position, and so doubles as a consistency check of the
// state before a model step.
std::int64_t currentKVPosition(const std::vector<Array>& positions) {
    if (positions.empty()) throw PocketTTSError::processingFailed("PocketTTS KV cache state has no position counters");
    const auto read = [](const Array& a) -> std::int64_t {
        if (!a || a->count() < 1)
            throw PocketTTSError::processingFailed("PocketTTS KV cache position counter is empty");
        const double v = a->value(0);
        // A counter the models return is a whole number of positions within the cache.
        if (!std::isfinite(v) || v < 0 || v > capacity || v != std::trunc(v))
            throw PocketTTSError::processingFailed("PocketTTS KV cache position counter is not a position: " +
                                                   std::to_string(v));
        // The cast loses nothing: NaN, infinities, fractions and values outside the cache have
        // been refused above.
        return static_cast<std::int64_t>(v);
    };
    const std::int64_t p = read(positions.front());
    // One number can stand for the whole state only if the layers agree. Counters of 40, 40 and 39
    // are refused, as the caches would then be filled to different lengths.
    for (std::size_t i = 1; i < positions.size(); ++i)
        if (read(positions[i]) != p)
            throw PocketTTSError::processingFailed("PocketTTS KV cache layer positions are inconsistent");
    return p;
}

namespace {

// The number of layers a model takes; refuses a state holding fewer tensors.
std::size_t requireLayers(const std::vector<Array>& caches, const std::optional<std::vector<Array>>& vCaches,
                          const std::vector<Array>& positions, std::int64_t layerCount) {
    // A negative count is taken as zero; cast directly to an unsigned type it would become an
    // enormous one.
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(layerCount, 0));
    // Having more tensors than the model has layers is fine, and the extra ones are not fed. Value
    // caches are counted only when the state has them.
    if (caches.size() < n || positions.size() < n || (vCaches && vCaches->size() < n))
        throw PocketTTSError::processingFailed(
            "PocketTTS KV cache state holds " + std::to_string(caches.size()) + " caches, " +
            (vCaches ? std::to_string(vCaches->size()) + " value caches, " : std::string()) +
            std::to_string(positions.size()) + " position counters for a model of " + std::to_string(n) + " layers");
    return n;
}

// The names of layer `i`'s cache inputs: "cache<i>", or "k_cache<i>" and "v_cache<i>" with separate
// value caches; and "position<i>".
struct CacheInputNames {
    // `value` stays empty in the combined layout, so callers test for separate caches before using
    // it.
    std::string cache, value, position;
};

// Layers are numbered from zero: layer 0 gives "cache0", or "k_cache0" and "v_cache0", together
// with "position0".
CacheInputNames cacheInputNames(std::size_t i, bool separate) {
    const std::string index = std::to_string(i);
    if (separate) return {"k_cache" + index, "v_cache" + index, "position" + index};
    return {"cache" + index, {}, "position" + index};
}

// Tells a reader passed to takeKVOutputs which of a layer's outputs is wanted, and picks the word
// used in the error for a missing one.
enum class OutputKind { cache, position, value };

const char* outputKindName(OutputKind kind) {
    switch (kind) {
        case OutputKind::cache: return "cache";
        case OutputKind::position: return "position";
        case OutputKind::value: return "v-cache";
    }
    return "";
}

}  // namespace

void addKVCacheInputs(std::map<std::string, MLFeatureValue>& inputs, const std::vector<Array>& caches,
                      const std::optional<std::vector<Array>>& vCaches, const std::vector<Array>& positions,
                      std::int64_t layerCount) {
    // Comes before anything is inserted, so a state that is too small leaves `inputs` as it was
    // and the indexing below stays in range.
    const auto n = requireLayers(caches, vCaches, positions, layerCount);
    for (std::size_t i = 0; i < n; ++i) {
        auto names = cacheInputNames(i, vCaches.has_value());
        // An entry already under the name is replaced, where emplace would keep the old array and
        // feed a stale cache.
        inputs.insert_or_assign(std::move(names.cache), MLFeatureValue(caches[i]));
        if (vCaches) inputs.insert_or_assign(std::move(names.value), MLFeatureValue((*vCaches)[i]));
        inputs.insert_or_assign(std::move(names.position), MLFeatureValue(positions[i]));
    }
}

namespace {

// The state's tensors from a prediction's outputs; `read(name, kind, i)` gives the array for layer
// i's output of that name, or null when there is none.
template <class Read>
void takeKVOutputs(KVCacheState& state, const PocketTtsLayerKeys& layerKeys, const std::string& modelName,
                   const Read& read) {
    // The array as `read` gives it: a reference to one kept elsewhere costs no reference count
    // when the state holds it already.
    const auto take = [&](const std::string& name, OutputKind kind, std::size_t i) -> decltype(auto) {
        // decltype(auto) keeps whatever `read` returns: a value for updateKVCache, a const
        // reference for FlowLMStepCall. The return below must stay without parentheses, since
        // `return (array);` would give a reference to this local in the first case.
        decltype(auto) array = read(name, kind, i);
        if (!array)
            throw PocketTTSError::processingFailed("Missing " + modelName + " " + outputKindName(kind) +
                                                   " output: " + name);
        return array;
    };
    // The cache keys set the number of layers; the position and value keys are checked against it
    // inside the loop.
    const std::size_t layers = layerKeys.cacheKeys.size();
    if (state.caches.size() < layers || state.positions.size() < layers)
        throw PocketTTSError::processingFailed("PocketTTS KV cache state holds " + std::to_string(state.caches.size()) +
                                               " caches for " + modelName + " outputs of " + std::to_string(layers) +
                                               " layers");
    // A layer's cache and counter are both fetched before either is stored, so a missing one
    // leaves that layer unchanged. Layers before it already hold their new arrays by then.
    for (std::size_t i = 0; i < layers; ++i) {
        decltype(auto) cache = take(layerKeys.cacheKeys[i], OutputKind::cache, i);
        if (i >= layerKeys.positionKeys.size())
            throw PocketTTSError::processingFailed("Missing " + modelName + " position output for layer " +
                                                   std::to_string(i));
        decltype(auto) position = take(layerKeys.positionKeys[i], OutputKind::position, i);
        // forward moves an array that was returned by value and copies one that was returned by
        // reference, so the slots keep theirs.
        state.caches[i] = std::forward<decltype(cache)>(cache);
        state.positions[i] = std::forward<decltype(position)>(position);
        if (layerKeys.vCacheKeys) {
            if (i >= layerKeys.vCacheKeys->size())
                throw PocketTTSError::processingFailed("Missing " + modelName + " v-cache output for layer " +
                                                       std::to_string(i));
            decltype(auto) value = take((*layerKeys.vCacheKeys)[i], OutputKind::value, i);
            // A value output named by the keys must exist, but it is stored only if the state
            // keeps separate value caches.
            if (state.vCaches && i < state.vCaches->size())
                (*state.vCaches)[i] = std::forward<decltype(value)>(value);
        }
    }
}

// The end-of-speech logit of a step, after checking both of its outputs.
float stepLogit(const MLMultiArray* transformer, const MLMultiArray* eos) {
    // Takes raw pointers so that both ways of running a step can share the checks. Each caller
    // runs them before the caches are taken over.
    if (!transformer) throw PocketTTSError::processingFailed("Missing flowlm_step transformer output");
    // The flow decoder reads the first 1024 values.
    if (transformer->count() < width)
        throw PocketTTSError::processingFailed("flowlm_step transformer output " +
                                               platform::ml::describeShape(transformer->shape()) +
                                               " holds fewer than 1024 values");
    if (!eos) throw PocketTTSError::processingFailed("Missing flowlm_step EOS logit");
    if (eos->count() < 1)
        throw PocketTTSError::processingFailed("flowlm_step EOS logit " + platform::ml::describeShape(eos->shape()) +
                                               " is empty");
    return static_cast<float>(eos->value(0));
}

}  // namespace

// Reads the outputs by name and hands them to takeKVOutputs. Entries are replaced, never added, so
// the state must already have as many layers as the keys.
void updateKVCache(KVCacheState& state, const platform::ml::MLFeatureProvider& outputs,
                   const PocketTtsLayerKeys& layerKeys, const std::string& modelName) {
    takeKVOutputs(state, layerKeys, modelName,
                  [&](const std::string& name, OutputKind, std::size_t) { return outputs.multiArray(name); });
}

// Copies exactly `count` floats into a new 1 x 1 x count array. Unlike conditioningBlock it
// neither pads nor reuses memory.
std::shared_ptr<MLMultiArray> makeConditioningArray(std::span<const float> source, std::int64_t offset,
                                                    std::int64_t count) {
    const auto size = static_cast<std::int64_t>(source.size());
    // The order of the tests matters: offset is known to lie within the source before size -
    // offset is computed, so nothing overflows. In a source of 2048 floats, offset 1024 with count
    // 1024 passes, while offset 1025 leaves 1023 and throws.
    if (offset < 0 || count < 0 || offset > size || count > size - offset)
        throw PocketTTSError::processingFailed("conditioning range " + std::to_string(offset) + " + " +
                                               std::to_string(count) + " outside a source of " +
                                               std::to_string(size) + " floats");
    auto array = MLMultiArray::make({1, 1, count}, MLMultiArrayDataType::float32);
    if (count > 0)
        std::memcpy(array->data<float>(), source.data() + offset, static_cast<std::size_t>(count) * sizeof(float));
    return array;
}

// Feeds the tokens block by block, each call starting from the caches and counters the previous
// one returned. It does the work of many conditioningStep calls with far fewer model runs.
void runCondPrefill(std::span<const float> embeddings, std::int64_t tokenCount, KVCacheState& state,
                    const platform::ml::MLModel& model, const PocketTtsLayerKeys& layerKeys) {
    // Without tokens there is no model call, and the state's counters are not even looked at.
    if (tokenCount < 1) return;
    // The total is checked once at the start, so a prompt that does not fit is refused before any
    // of its blocks enters the cache.
    ensureKVCapacity(currentKVPosition(state.positions), tokenCount);
    const auto layers = static_cast<std::int64_t>(layerKeys.cacheKeys.size());
    const auto available = static_cast<std::int64_t>(embeddings.size());
    for (std::int64_t done = 0; done < tokenCount;) {
        // With blocks of 256 rows, say, 300 tokens would go as 256 and then 44.
        const std::int64_t n = std::min(tokenCount - done, blockRows);
        const std::int64_t start = done * width;
        // Embeddings shorter than tokenCount rows are filled out with zeros. For 3 tokens and 2500
        // floats, min(3072, 2500) copies 2500 and the last 572 floats of the third row are zero.
        // The inner max keeps the count from going negative once the source is used up.
        const std::int64_t copied = std::min(n * width, std::max<std::int64_t>(available - start, 0));
        auto conditioning = conditioningBlock(embeddings, start, copied);
        std::map<std::string, MLFeatureValue> inputs;
        inputs.emplace("conditioning", MLFeatureValue(std::move(conditioning)));
        // The block's shape is fixed, so this is what tells the model how many rows are tokens and
        // how many padding. It counts the tokens asked for, including rows that were filled with
        // zeros.
        inputs.emplace("valid_len", MLFeatureValue(counter(static_cast<double>(n))));
        addKVCacheInputs(inputs, state.caches, state.vCaches, state.positions, layers);
        // The state has to be updated before the next turn of the loop, which reads its inputs
        // from it.
        updateKVCache(state, *predict(model, std::move(inputs)), layerKeys, "cond_prefill");
        done += n;
    }
}

// Points the reusable feature map at this step's arrays. Names are built once per layout and later
// calls merely assign values through saved pointers, sparing the string work and lookups on each
// step. A null `bosEmbedding` means the model is given no such input.
void FlowLMStepInputs::set(const std::shared_ptr<MLMultiArray>& sequence,
                           const std::shared_ptr<MLMultiArray>* bosEmbedding, const KVCacheState& state,
                           std::int64_t layerCount) {
    const auto n = requireLayers(state.caches, state.vCaches, state.positions, layerCount);
    const bool separate = state.vCaches.has_value();
    // The layout is the layer count, whether value caches are separate and whether bos_emb is fed;
    // a change in any of them renames or adds inputs.
    if (layers_ != static_cast<std::int64_t>(n) || separate_ != separate || (bos_ != nullptr) != (bosEmbedding != nullptr)) {
        layers_ = -1;  // until the names are all made
        // The saved pointers lead into this map, so the lists of them are emptied along with it.
        values_.clear();
        caches_.clear();
        vCaches_.clear();
        positions_.clear();
        // The address is kept across the insertions that follow, so values_ has to be a container
        // whose entries do not move as it grows.
        sequence_ = &values_["sequence"];
        bos_ = bosEmbedding ? &values_["bos_emb"] : nullptr;
        for (std::size_t i = 0; i < n; ++i) {
            auto names = cacheInputNames(i, separate);
            caches_.push_back(&values_[std::move(names.cache)]);
            if (separate) vCaches_.push_back(&values_[std::move(names.value)]);
            positions_.push_back(&values_[std::move(names.position)]);
        }
        // Set after the last name is in place. If building throws, the count stays -1, which
        // matches no layer count, and the next call starts over.
        layers_ = static_cast<std::int64_t>(n);
        separate_ = separate;
    }
    *sequence_ = MLFeatureValue(sequence);
    if (bos_) *bos_ = MLFeatureValue(*bosEmbedding);
    for (std::size_t i = 0; i < n; ++i) {
        *caches_[i] = MLFeatureValue(state.caches[i]);
        if (separate) *vCaches_[i] = MLFeatureValue((*state.vCaches)[i]);
        *positions_[i] = MLFeatureValue(state.positions[i]);
    }
}

// Drops the references to the arrays but keeps the entries, so the pointers saved by set stay good
// and the names need not be rebuilt.
void FlowLMStepInputs::clear() noexcept {
    for (auto& entry : values_) entry.second = MLFeatureValue();
}

// Entries emptied by clear are left out, so between steps the provider presents itself as having
// no features.
std::set<std::string> FlowLMStepInputs::featureNames() const {
    std::set<std::string> names;
    for (const auto& [name, value] : values_)
        if (value.type() != platform::ml::MLFeatureType::invalid) names.insert(name);
    return names;
}

std::optional<MLFeatureValue> FlowLMStepInputs::featureValue(const std::string& featureName) const {
    const auto found = values_.find(featureName);
    // Uses the same test as featureNames, so a name is either both listed and readable or neither.
    if (found == values_.end() || found->second.type() == platform::ml::MLFeatureType::invalid) return std::nullopt;
    return found->second;
}

// For a single step: the names are built for this call and discarded. A loop does better to pass
// in its own FlowLMStepInputs.
std::pair<float, std::shared_ptr<MLMultiArray>> runFlowLMStep(const std::shared_ptr<MLMultiArray>& sequence,
                                                              const std::shared_ptr<MLMultiArray>& bosEmbedding,
                                                              KVCacheState& state, const platform::ml::MLModel& model,
                                                              const PocketTtsLayerKeys& layerKeys) {
    FlowLMStepInputs inputs;
    return runFlowLMStep(sequence, bosEmbedding, state, model, layerKeys, inputs);
}

// Runs one step through named features and returns the end-of-speech logit with the transformer
// output, leaving the new caches in `state`.
std::pair<float, std::shared_ptr<MLMultiArray>> runFlowLMStep(const std::shared_ptr<MLMultiArray>& sequence,
                                                              const std::shared_ptr<MLMultiArray>& bosEmbedding,
                                                              KVCacheState& state, const platform::ml::MLModel& model,
                                                              const PocketTtsLayerKeys& layerKeys,
                                                              FlowLMStepInputs& inputs) {
    ensureKVCapacity(currentKVPosition(state.positions), 1);
    // Both keys are optional and are dereferenced below, so their absence is reported before the
    // model is run.
    if (!layerKeys.transformerOut || !layerKeys.eosLogit)
        throw PocketTTSError::processingFailed("flowlm_step layer keys missing transformer/eos outputs");
    // bos_emb is fed only when the keys name no separate value outputs. The cache input names, by
    // contrast, follow what the state holds.
    inputs.set(sequence, layerKeys.vCacheKeys ? nullptr : &bosEmbedding, state,
               static_cast<std::int64_t>(layerKeys.cacheKeys.size()));
    // Clears the inputs on return and on a throw alike; otherwise the map would keep the replaced
    // caches alive until the next step.
    struct Release {
        FlowLMStepInputs& inputs;
        ~Release() { inputs.clear(); }
    } release{inputs};
    const auto outputs = compatPrediction(model, inputs);
    auto transformer = outputs->multiArray(*layerKeys.transformerOut);
    // Runs before updateKVCache, so a missing or undersized output throws while the state still
    // holds its old arrays.
    const float logit = stepLogit(transformer.get(), outputs->multiArray(*layerKeys.eosLogit).get());
    updateKVCache(state, *outputs, layerKeys, "flowlm_step");
    return {logit, std::move(transformer)};
}

// Resolves names to slot numbers once and prepares output arrays where shapes are fixed, so that
// run can work by index without looking up strings.
FlowLMStepCall::FlowLMStepCall(const platform::ml::MLModel& model, const PocketTtsLayerKeys& layerKeys)
    : model_(model), keys_(layerKeys), slots_(model) {
    if (keys_.transformerOut) transformer_ = slots_.outputIndex(*keys_.transformerOut);
    if (keys_.eosLogit) eos_ = slots_.outputIndex(*keys_.eosLogit);
    // A name the model lacks leaves its index empty here, and run reports it as a missing output.
    for (const auto& output : {transformer_, eos_})
        if (output) slots_.setBacking(*output, fixedShapeBacking(slots_.outputSpec(*output)));
    // An index is stored for each name, found or not, so that entry i stays the one for layer i.
    for (const auto& name : keys_.cacheKeys) caches_.push_back(slots_.outputIndex(name));
    for (const auto& name : keys_.positionKeys) {
        positions_.push_back(slots_.outputIndex(name));
        // Each counter is written into one of two arrays kept here, never into the one it is read from.
        spareCounters_.push_back(nullptr);
        // A layer gets a spare only when its counter output exists and has a fixed shape. A null
        // spare therefore also tells swapCounters to leave that layer alone.
        if (const auto& index = positions_.back()) {
            if (auto backing = fixedShapeBacking(slots_.outputSpec(*index))) {
                slots_.setBacking(*index, backing);
                spareCounters_.back() = fixedShapeBacking(slots_.outputSpec(*index));
            }
        }
    }
    if (keys_.vCacheKeys)
        for (const auto& name : *keys_.vCacheKeys) values_.push_back(slots_.outputIndex(name));
}

// Works out, for each input slot of the model, which array run must put there: the kind of source
// and, for caches and counters, the layer.
void FlowLMStepCall::plan(std::size_t layers, bool separate, bool bos) {
    plannedLayers_ = -1;  // until the plan is whole
    // Slots that none of the names below claims keep this default entry.
    feeds_.assign(slots_.inputCount(), Feed{});
    // In the order FlowLMStepInputs gives them: a later name of the same input wins.
    const auto feed = [&](const std::string& name, Source source, std::size_t layer) {
        // Names the model does not take are passed over silently.
        if (const auto index = slots_.inputIndex(name)) feeds_[*index] = {source, layer};
    };
    feed("sequence", Source::sequence, 0);
    if (bos) feed("bos_emb", Source::bos, 0);
    for (std::size_t i = 0; i < layers; ++i) {
        const auto names = cacheInputNames(i, separate);
        feed(names.cache, Source::cache, i);
        if (separate) feed(names.value, Source::value, i);
        feed(names.position, Source::position, i);
    }
    plannedSeparate_ = separate;
    plannedBos_ = bos;
    plannedLayers_ = static_cast<std::int64_t>(layers);
}

// Does the same step as runFlowLMStep on preallocated slots: check the state, fill the inputs,
// pick the counter arrays to write, predict, then take the outputs into the state.
std::pair<float, std::shared_ptr<MLMultiArray>> FlowLMStepCall::run(const std::shared_ptr<MLMultiArray>& sequence,
                                                                     const std::shared_ptr<MLMultiArray>& bosEmbedding,
                                                                     KVCacheState& state) {
    ensureKVCapacity(currentKVPosition(state.positions), 1);
    if (!keys_.transformerOut || !keys_.eosLogit)
        throw PocketTTSError::processingFailed("flowlm_step layer keys missing transformer/eos outputs");
    const bool bos = !keys_.vCacheKeys;
    // Guarantees that the layers named in the plan exist in the state, since the loop below
    // indexes without checks.
    const auto n = requireLayers(state.caches, state.vCaches, state.positions,
                                 static_cast<std::int64_t>(keys_.cacheKeys.size()));
    const bool separate = state.vCaches.has_value();
    // The plan depends on the layout alone, not on the arrays, so it is reused from step to step
    // until the layout changes.
    if (plannedLayers_ != static_cast<std::int64_t>(n) || plannedSeparate_ != separate || plannedBos_ != bos)
        plan(n, separate, bos);
    for (std::size_t i = 0; i < feeds_.size(); ++i) {
        const auto& [source, layer] = feeds_[i];
        switch (source) {
            case Source::none: break;
            case Source::sequence: slots_.setInput(i, sequence); break;
            case Source::bos: slots_.setInput(i, bosEmbedding); break;
            case Source::cache: slots_.setInput(i, state.caches[layer]); break;
            case Source::value: slots_.setInput(i, (*state.vCaches)[layer]); break;
            case Source::position: slots_.setInput(i, state.positions[layer]); break;
        }
    }
    // Must happen before the prediction, which would otherwise write a counter into the very array
    // it is reading.
    swapCounters(state);
    // The outputs go whatever happens; an input stays while the state holds it (the arrays a model
    // hands back again cost no reference counts), so that the slots never keep a replaced cache alive.
    struct Release {
        FlowLMStepCall& call;
        KVCacheState& state;
        // Runs once the state has its new arrays, or as a throw leaves the function, and compares
        // the slots with whatever the state holds at that moment.
        ~Release() { call.releaseReplaced(state); }
    } release{*this, state};
    model_.prediction(slots_);
    // Gives the lambda below a null pointer that outlives the call, so it can return a reference
    // for an output that does not exist.
    static const std::shared_ptr<MLMultiArray> none;
    const auto output = [&](const std::optional<std::size_t>& index) -> const std::shared_ptr<MLMultiArray>& {
        return index ? slots_.output(*index) : none;
    };
    // A copy rather than a reference: the slots let go of their outputs when `release` is
    // destroyed, and the caller still needs this array.
    auto transformer = output(transformer_);
    // As in runFlowLMStep, both outputs are checked before the state is touched.
    const float logit = stepLogit(transformer.get(), output(eos_).get());
    takeKVOutputs(state, keys_, "flowlm_step",
                  [&](const std::string&, OutputKind kind, std::size_t i) -> const std::shared_ptr<MLMultiArray>& {
                      // These lists are parallel to the key lists, and takeKVOutputs checks `i`
                      // against the key list before it reads, so the index is in range.
                      const auto& indices =
                          kind == OutputKind::cache ? caches_ : kind == OutputKind::position ? positions_ : values_;
                      return output(indices[i]);
                  });
    return {logit, std::move(transformer)};
}

// Alternates each counter between two arrays. Say A is the backing and B the spare: a step writes
// A and the state keeps it. The next step reads A, so B becomes the backing and A the spare; the
// one after reads B and writes A again.
void FlowLMStepCall::swapCounters(const KVCacheState& state) {
    for (std::size_t i = 0; i < spareCounters_.size(); ++i) {
        // No spare means no backing was set for this output. It also guards the dereference on the
        // next line, since a layer without an output index has no spare.
        if (!spareCounters_[i]) continue;
        const auto index = *positions_[i];
        // False for a counter that came from elsewhere, such as a freshly built cache; the current
        // backing can then be written without a swap.
        const bool readHere = i < state.positions.size() && state.positions[i] == slots_.backing(index);
        if (readHere) spareCounters_[i] = slots_.exchangeBacking(index, std::move(spareCounters_[i]));
        // A copy of an earlier state may still read the array about to be written: it keeps that one.
        if (slots_.backing(index).use_count() > 1) slots_.setBacking(index, fixedShapeBacking(slots_.outputSpec(index)));
    }
}

// Lets go of the outputs and of cache inputs the state no longer holds. After a successful step
// that means each array the model replaced; after one that failed before the takeover, the inputs
// still match the state and stay.
void FlowLMStepCall::releaseReplaced(const KVCacheState& state) noexcept {
    slots_.releaseOutputs();
    for (std::size_t i = 0; i < feeds_.size(); ++i) {
        const auto& [source, layer] = feeds_[i];
        const std::shared_ptr<MLMultiArray>* held = nullptr;
        switch (source) {
            // These arrays are not part of the state, so there is nothing to compare them with;
            // they stay until the next run sets them again.
            case Source::none:
            case Source::sequence:
            case Source::bos: continue;
            case Source::cache: held = layer < state.caches.size() ? &state.caches[layer] : nullptr; break;
            case Source::value:
                held = state.vCaches && layer < state.vCaches->size() ? &(*state.vCaches)[layer] : nullptr;
                break;
            case Source::position: held = layer < state.positions.size() ? &state.positions[layer] : nullptr; break;
        }
        // Compares the array pointers, not their contents. A layer the state does not have counts
        // as no longer held.
        if (!held || *held != slots_.input(i)) slots_.setInput(i, nullptr);
    }
}

// Builds the state a voice starts from, either by expanding its stored snapshot or by running its
// audio prompt through a conditioning model. The text is added later by conditionText.
KVCacheState prefillVoice(const PocketTtsVoiceData& voiceData, const std::optional<std::vector<float>>& bosBeforeVoice,
                          const platform::ml::MLModel& condModel, const PocketTtsLayerKeys& condLayerKeys,
                          const platform::ml::MLModel* condPrefillModel,
                          const std::optional<PocketTtsLayerKeys>& condPrefillLayerKeys, bool useCondPrefill) {
    // Layer count and layout come from the one-token model's keys even when the batched model does
    // the work, so the two must agree on both.
    const auto layers = static_cast<std::int64_t>(condLayerKeys.cacheKeys.size());
    const bool separate = condLayerKeys.vCacheKeys.has_value();
    // Batching needs the flag, the model and its keys; if one is missing, the tokens go through
    // one at a time.
    const bool batched = useCondPrefill && condPrefillLayerKeys && condPrefillModel;
    KVCacheState state;
    if (voiceData.cacheSnapshot) {
        // A snapshot takes precedence over an audio prompt and needs no model call.
        state = makeKVCache(*voiceData.cacheSnapshot, layers, separate);
    } else {
        state = makeEmptyKVCache(layers, separate);
        const std::int64_t frames = voiceData.promptLength;
        // A voice without prompt frames stays an empty cache at position 0, and bos_before_voice
        // is then not needed.
        if (frames >= 1) {
            if (!bosBeforeVoice)
                throw PocketTTSError::processingFailed(
                    "PocketTTS v1 cloned-voice prefill requires bos_before_voice constant. Re-download the language "
                    "pack to get constants_bin/bos_before_voice.bin (added in a later pack release).");
            if (static_cast<std::int64_t>(bosBeforeVoice->size()) != width)
                throw PocketTTSError::processingFailed("bos_before_voice has " + std::to_string(bosBeforeVoice->size()) +
                                                       " floats, expected " + std::to_string(width));
            const auto promptFloats = static_cast<std::int64_t>(voiceData.audioPrompt.size());
            // Whole frames are counted by division, which cannot overflow as frames * width could.
            // For example, 3000 floats hold 2 frames of 1024, so a promptLength of 3 is refused;
            // floats beyond the stated length are ignored.
            if (frames > promptFloats / width)
                throw PocketTTSError::processingFailed("audioPrompt has " + std::to_string(promptFloats) +
                                                       " floats, fewer than promptLength " + std::to_string(frames) +
                                                       " x 1024");
            if (batched) {
                std::vector<float> embeddings(*bosBeforeVoice);
                embeddings.insert(embeddings.end(), voiceData.audioPrompt.begin(),
                                  voiceData.audioPrompt.begin() + frames * width);
                // One more than the frames, for the bos row placed in front: 125 frames fill 126
                // positions.
                runCondPrefill(embeddings, frames + 1, state, *condPrefillModel, *condPrefillLayerKeys);
            } else {
                // Same order as the batched branch: the bos row takes position 0 and frame j
                // position j + 1.
                conditioningStep(*bosBeforeVoice, 0, state, condModel, condLayerKeys);
                for (std::int64_t j = 0; j < frames; ++j)
                    conditioningStep(voiceData.audioPrompt, j * width, state, condModel, condLayerKeys);
            }
        }
    }
    return state;
}

// Appends the text after whatever the state already holds, one position per embedding. An empty
// text leaves the state as it is.
void conditionText(KVCacheState& state, const std::vector<std::vector<float>>& textEmbeddings,
                   const platform::ml::MLModel& condModel, const PocketTtsLayerKeys& condLayerKeys,
                   const platform::ml::MLModel* condPrefillModel,
                   const std::optional<PocketTtsLayerKeys>& condPrefillLayerKeys, bool useCondPrefill) {
    const bool batched = useCondPrefill && condPrefillLayerKeys && condPrefillModel;
    if (!textEmbeddings.empty()) {
        if (batched) {
            std::vector<float> embeddings;
            embeddings.reserve(textEmbeddings.size() * width);
            for (const auto& e : textEmbeddings) {
                if (static_cast<std::int64_t>(e.size()) < width)
                    throw PocketTTSError::processingFailed("text embedding has " + std::to_string(e.size()) +
                                                           " floats, expected 1024");
                // Rows are packed end to end, so each must contribute exactly `width` floats or
                // the ones after it would shift. Longer embeddings are cut to that length, just as
                // conditioningStep reads only the first `width` floats.
                embeddings.insert(embeddings.end(), e.begin(), e.begin() + width);
            }
            runCondPrefill(embeddings, static_cast<std::int64_t>(textEmbeddings.size()), state, *condPrefillModel,
                           *condPrefillLayerKeys);
        } else {
            for (const auto& e : textEmbeddings) conditioningStep(e, 0, state, condModel, condLayerKeys);
        }
    }
}

// Does the voice and the text in one go. Where one voice serves several texts, call prefillVoice
// once and pass its state to the overload below.
KVCacheState prefillKVCache(const PocketTtsVoiceData& voiceData, const std::vector<std::vector<float>>& textEmbeddings,
                            const std::optional<std::vector<float>>& bosBeforeVoice,
                            const platform::ml::MLModel& condModel, const PocketTtsLayerKeys& condLayerKeys,
                            const platform::ml::MLModel* condPrefillModel,
                            const std::optional<PocketTtsLayerKeys>& condPrefillLayerKeys, bool useCondPrefill) {
    return prefillKVCache(prefillVoice(voiceData, bosBeforeVoice, condModel, condLayerKeys, condPrefillModel,
                                       condPrefillLayerKeys, useCondPrefill),
                          textEmbeddings, condModel, condLayerKeys, condPrefillModel, condPrefillLayerKeys,
                          useCondPrefill);
}

// Takes the state by value, so a caller can pass a copy of a shared voice state and keep the
// original at the end of the voice while the text extends this one.
KVCacheState prefillKVCache(KVCacheState state, const std::vector<std::vector<float>>& textEmbeddings,
                            const platform::ml::MLModel& condModel, const PocketTtsLayerKeys& condLayerKeys,
                            const platform::ml::MLModel* condPrefillModel,
                            const std::optional<PocketTtsLayerKeys>& condPrefillLayerKeys, bool useCondPrefill) {
    conditionText(state, textEmbeddings, condModel, condLayerKeys, condPrefillModel, condPrefillLayerKeys,
                  useCondPrefill);
    // Used for the log line alone; a state without layers is reported as position 0 instead of
    // failing here.
    const double p = state.positions.empty() ? 0.0 : state.positions.front()->value(0);
    synthesizerLogger().info("KV cache prefilled to position " + std::to_string(static_cast<std::int64_t>(p)));
    return state;
}

}  // namespace vocalith::PocketTtsSynthesizer
