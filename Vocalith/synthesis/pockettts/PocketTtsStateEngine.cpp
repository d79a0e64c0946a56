/*
 * Keeps a key-value cache in a single model state that the prefill and generate models both
 * update, with position_ counting the rows filled so far. A run begins with reset or restore,
 * prefill then adds conditioning rows in blocks, and each generate call adds one step.
 * makeFp16Snapshot builds a snapshot directly from a voice's float cache, and restore loads it
 * into the state. The public calls that touch the state hold mutex_ from start to end, while the
 * private buffer helpers take no lock and rely on their caller for it.
 */
#include "Vocalith/synthesis/pockettts/PocketTtsStateEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstants.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "platform/core/HugePages.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

constexpr std::int64_t stateRowWidth = 1024;

// Runs before any raw access, because the callers treat the storage as 16-bit words and copy
// exactly expectedCount of them. Another element type or size would make those copies misread or
// overrun the buffer.
void checkStateBuffer(const MLMultiArray& buffer, const std::string& name, std::int64_t expectedCount) {
    if (buffer.dataType() != MLMultiArrayDataType::float16) throw PocketTtsStateEngine::StateError::unsupportedStateLayout(name);
    if (buffer.count() != expectedCount)
        throw PocketTtsStateEngine::StateError::stateBufferMismatch(name, expectedCount, buffer.count());
}

// Calls `body(sourceIndex, storageOffset)` for every element in row-major order, for any rank.
template <class F>
void walkStrides(const MLMultiArray& buffer, F&& body) {
    const auto& shape = buffer.shape();
    const auto& strides = buffer.strides();
    const std::size_t rank = shape.size();
    if (buffer.count() == 0) return;
    std::vector<std::int64_t> index(rank, 0);
    std::int64_t offset = 0;
    for (std::int64_t n = 0; n < buffer.count(); ++n) {
        body(n, offset);
        for (std::size_t d = rank; d-- > 0;) {
            if (++index[d] < shape[d]) {
                offset += strides[d];
                break;
            }
            // This dimension has wrapped: take back the shape[d] - 1 strides it had advanced, then
            // let the loop carry into the next outer dimension. In the {2, 3} example the offset
            // goes from 2 back to 0 and then up to 4.
            offset -= strides[d] * (shape[d] - 1);
            index[d] = 0;
        }
    }
}

std::shared_ptr<MLMultiArray> floatArray(std::vector<std::int64_t> shape) {
    return PocketTtsSynthesizer::makeZeroedFloat32Array(std::move(shape));
}

std::shared_ptr<MLMultiArray> scalar(float value) {
    auto array = floatArray({1});
    array->data<float>()[0] = value;
    return array;
}

// A zeroed buffer of a whole layer: a megabyte of fresh memory, its pages mapped in one call
// before the fill rather than faulted in one by one.
std::vector<std::uint16_t> zeroedBuffer() {
    constexpr auto elements = static_cast<std::size_t>(PocketTtsStateEngine::bufferElements);
    std::vector<std::uint16_t> buffer;
    buffer.reserve(elements);
    platform::populatePages(buffer.data(), elements * sizeof(std::uint16_t));
    // Stays within the reserved capacity, so the vector does not reallocate and the zeros land in
    // the pages just populated. Growing past `elements` here would move the data to other memory
    // and waste that call.
    buffer.resize(elements, 0);
    return buffer;
}

std::string kName(std::int64_t i) { return "k_cache" + std::to_string(i); }
std::string vName(std::int64_t i) { return "v_cache" + std::to_string(i); }

}  // namespace

// The state is made from models_, not from the parameter, which has been moved from by then. This
// relies on models_ being declared before mlState_ in the class, since members are initialised in
// declaration order.
PocketTtsStateEngine::PocketTtsStateEngine(PocketTtsStateModels models, std::int64_t layers)
    : models_(std::move(models)), mlState_(models_.generate->makeState()), layers_(layers) {}

float PocketTtsStateEngine::position() const {
    std::lock_guard lock(mutex_);
    return position_;
}

void PocketTtsStateEngine::writeStateArray(MLMultiArray& buffer, const std::string& name,
                                           std::span<const std::uint16_t> source) {
    checkStateBuffer(buffer, name, static_cast<std::int64_t>(source.size()));
    auto* base = static_cast<std::uint16_t*>(buffer.dataPointer());
    // A contiguous buffer has the same order as the source and is copied in one go. One with
    // padded or reordered strides has to be filled element by element, or values would land in the
    // wrong rows. The words are half-precision bits and are not converted on either path.
    if (buffer.isContiguous()) {
        if (!source.empty()) std::memcpy(base, source.data(), source.size_bytes());
        return;
    }
    walkStrides(buffer, [&](std::int64_t n, std::int64_t offset) { base[offset] = source[static_cast<std::size_t>(n)]; });
}

std::vector<std::uint16_t> PocketTtsStateEngine::readStateArray(const MLMultiArray& buffer, const std::string& name) {
    // The buffer's own count is passed as the expected one, so only the element type can fail
    // here. The result is packed in row-major order whatever the strides, which lets
    // writeStateArray put it back into a buffer of a different layout.
    checkStateBuffer(buffer, name, buffer.count());
    std::vector<std::uint16_t> out(static_cast<std::size_t>(buffer.count()), 0);
    const auto* base = static_cast<const std::uint16_t*>(buffer.dataPointer());
    if (buffer.isContiguous()) {
        if (!out.empty()) std::memcpy(out.data(), base, out.size() * sizeof(std::uint16_t));
        return out;
    }
    walkStrides(buffer, [&](std::int64_t n, std::int64_t offset) { out[static_cast<std::size_t>(n)] = base[offset]; });
    return out;
}

// A buffer the state lacks is a layout this engine cannot serve.
void PocketTtsStateEngine::writeStateBuffer(const std::string& name, std::span<const std::uint16_t> source) {
    const auto names = mlState_->names();
    if (std::find(names.begin(), names.end(), name) == names.end()) throw StateError::unsupportedStateLayout(name);
    mlState_->withMultiArray(name, [&](MLMultiArray& buffer) { writeStateArray(buffer, name, source); });
}

std::vector<std::uint16_t> PocketTtsStateEngine::readStateBuffer(const std::string& name) const {
    const auto names = mlState_->names();
    if (std::find(names.begin(), names.end(), name) == names.end()) throw StateError::unsupportedStateLayout(name);
    std::vector<std::uint16_t> out;
    // The values are copied out inside the callback, so the returned vector owns its data and does
    // not change with later predictions.
    mlState_->withMultiArray(name, [&](MLMultiArray& buffer) { out = readStateArray(buffer, name); });
    return out;
}

void PocketTtsStateEngine::reset() {
    std::lock_guard lock(mutex_);
    // One zero vector serves all the buffers. Its size also acts as a check: a state buffer
    // without exactly bufferElements elements throws stateBufferMismatch.
    const std::vector<std::uint16_t> zeros(static_cast<std::size_t>(bufferElements), 0);
    for (std::int64_t i = 0; i < layers_; ++i) {
        writeStateBuffer(kName(i), zeros);
        writeStateBuffer(vName(i), zeros);
    }
    position_ = 0;
}

void PocketTtsStateEngine::restore(const Fp16Snapshot& snapshot) {
    std::lock_guard lock(mutex_);
    // Checked before the first write, so a snapshot with too few layers leaves the state
    // untouched. One with more layers is accepted and its extra layers are ignored: an engine of 6
    // layers reads entries 0 to 5 of 8.
    if (static_cast<std::int64_t>(snapshot.kBuffers.size()) < layers_ ||
        static_cast<std::int64_t>(snapshot.vBuffers.size()) < layers_)
        throw PocketTTSError::processingFailed("state snapshot has " + std::to_string(snapshot.kBuffers.size()) +
                                               " layers, engine has " + std::to_string(layers_));
    for (std::int64_t i = 0; i < layers_; ++i) {
        writeStateBuffer(kName(i), snapshot.kBuffers[static_cast<std::size_t>(i)]);
        writeStateBuffer(vName(i), snapshot.vBuffers[static_cast<std::size_t>(i)]);
    }
    position_ = snapshot.position;
}

PocketTtsStateEngine::Fp16Snapshot PocketTtsStateEngine::snapshot() const {
    // Held over all the reads so that the buffers and the position belong to the same moment; a
    // prefill or generate in between would mix two states.
    std::lock_guard lock(mutex_);
    Fp16Snapshot out;
    for (std::int64_t i = 0; i < layers_; ++i) {
        out.kBuffers.push_back(readStateBuffer(kName(i)));
        out.vBuffers.push_back(readStateBuffer(vName(i)));
    }
    out.position = position_;
    return out;
}

void PocketTtsStateEngine::prefill(std::span<const float> embeddings, std::int64_t count) {
    std::lock_guard lock(mutex_);
    if (count < 1) return;
    // Checks room for all `count` rows at once, before the first block runs, so that a request too
    // long for the cache does not stop halfway with some blocks already in the state.
    PocketTtsSynthesizer::ensureKVCapacity(static_cast<std::int64_t>(position_), count);
    const std::int64_t block = PocketTtsConstants::condPrefillMaxTokens;
    for (std::int64_t o = 0; o < count;) {
        const std::int64_t n = std::min(count - o, block);
        // A new zeroed array for each block keeps rows of the previous block out of a short last
        // one. For count 300 and blocks of 256, the second pass has n = 44: it fills 44 rows,
        // leaves 212 at zero and sends valid_len 44.
        auto conditioning = floatArray({1, block, stateRowWidth});
        const auto start = static_cast<std::size_t>(o * stateRowWidth);
        // Guards the subtraction below, which is unsigned and would wrap if the block began past
        // the end of the embeddings. Such a block stays all zero but still runs and takes up
        // positions.
        if (start < embeddings.size()) {
            const auto m = std::min(static_cast<std::size_t>(n * stateRowWidth), embeddings.size() - start);
            std::memcpy(conditioning->data<float>(), embeddings.data() + start, m * sizeof(float));
        }
        std::map<std::string, MLFeatureValue> inputs{
            {"conditioning", conditioning}, {"valid_len", scalar(static_cast<float>(n))}, {"position", scalar(position_)}};
        const platform::ml::MLDictionaryFeatureProvider provider(std::move(inputs));
        const auto outputs = models_.prefill->prediction(provider, *mlState_);
        const auto newPosition = outputs->featureValue("new_position");
        if (newPosition && newPosition->multiArrayValue() && newPosition->multiArrayValue()->count() > 0) {
            // The model's counter becomes an index later: only a whole position within the cache.
            const double v = (*newPosition->multiArrayValue())[0];
            // Runs before the assignment, so a bad value does not reach position_, which is cast
            // to an integer for the capacity check. 12.5 fails because its truncation is 12, while
            // kvCacheMaxLen itself passes and means a full cache.
            if (!std::isfinite(v) || v < 0 || v > PocketTtsConstants::kvCacheMaxLen || v != std::trunc(v))
                throw PocketTTSError::processingFailed("PocketTTS state position is not a position: " + std::to_string(v));
            position_ = static_cast<float>(v);
        } else
            position_ += static_cast<float>(n);
        o += n;
    }
}

std::pair<float, std::vector<float>> PocketTtsStateEngine::generate(std::span<const float> sequence,
                                                                    std::span<const float> latentInit) {
    std::lock_guard lock(mutex_);
    PocketTtsSynthesizer::ensureKVCapacity(static_cast<std::int64_t>(position_), 1);
    // Longer inputs are accepted, but only their first 32 values reach the model.
    if (sequence.size() < 32 || latentInit.size() < 32)
        throw PocketTTSError::processingFailed("state generate needs 32 values of sequence and latent_init, got " +
                                               std::to_string(sequence.size()) + " and " +
                                               std::to_string(latentInit.size()));
    auto seq = floatArray({1, 1, 32});
    auto latent = floatArray({1, 32});
    std::memcpy(seq->data<float>(), sequence.data(), 32 * sizeof(float));
    std::memcpy(latent->data<float>(), latentInit.data(), 32 * sizeof(float));
    std::map<std::string, MLFeatureValue> inputs{{"sequence", seq}, {"latent_init", latent}, {"position", scalar(position_)}};
    const platform::ml::MLDictionaryFeatureProvider provider(std::move(inputs));
    const auto outputs = models_.generate->prediction(provider, *mlState_);
    // An output that is absent or is not an array becomes missingOutput with its name, so the
    // reads below can dereference the result.
    const auto array = [&](const std::string& name) {
        const auto value = outputs->featureValue(name);
        if (!value || !value->multiArrayValue()) throw StateError::missingOutput(name);
        return value->multiArrayValue();
    };
    const auto latentFinal = array("latent_final");
    const auto eos = array("is_eos");
    const auto eosValue = readFloats(*eos, 1, "is_eos");
    auto values = readFloats(*latentFinal, 32, "latent_final");
    // Moves only after both outputs have been read, so a missing or short output throws with the
    // position unchanged. The end-of-speech value is returned as the model gave it; no threshold
    // is applied here.
    position_ += 1;
    return {eosValue[0], std::move(values)};
}

std::vector<float> PocketTtsStateEngine::readFloats(const MLMultiArray& array, std::int64_t count,
                                                    const std::string& name) {
    if (count > array.count()) throw StateError::missingOutput(name);
    // A negative count passes the length check above and yields an empty vector rather than a huge
    // size from the unsigned cast.
    std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    for (std::int64_t i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = static_cast<float>(array.value(i));
    return out;
}

PocketTtsStateEngine::Fp16Snapshot PocketTtsStateEngine::makeFp16Snapshot(const PocketTtsVoiceCacheSnapshot& voice,
                                                                        std::int64_t cacheSeqLen,
                                                                        std::int64_t modelLayers) {
    const auto k = static_cast<std::int64_t>(voice.layers.size());
    if (k != modelLayers)
        throw PocketTTSError::processingFailed("voice snapshot layer count " + std::to_string(k) +
                                               " != model layer count " + std::to_string(modelLayers));
    if (cacheSeqLen > PocketTtsConstants::kvCacheMaxLen)
        throw PocketTTSError::processingFailed("voice snapshot seqLen " + std::to_string(cacheSeqLen) +
                                               " exceeds capacity " + std::to_string(PocketTtsConstants::kvCacheMaxLen));
    // Number of floats in the key half and also in the value half of a layer. A cacheSeqLen of 125
    // gives 128000, so each layer must hold 256000 floats; a negative length counts as 0 and
    // requires empty layers.
    const std::int64_t half = std::max<std::int64_t>(cacheSeqLen, 0) * stateRowWidth;
    Fp16Snapshot out;
    for (std::int64_t i = 0; i < k; ++i) {
        const auto& cache = voice.layers[static_cast<std::size_t>(i)].cache;
        if (static_cast<std::int64_t>(cache.size()) != 2 * half)
            throw PocketTTSError::processingFailed("voice snapshot layer " + std::to_string(i) + " has " +
                                                   std::to_string(cache.size()) + " floats, expected " +
                                                   std::to_string(2 * half));
        auto keys = zeroedBuffer();
        auto values = zeroedBuffer();
        // Keys come first in the layer's cache and values follow from `half` on. Only the first
        // cacheSeqLen rows are written; the rest of each full-size buffer keeps its zeros, which
        // gives restore the element count it demands.
        platform::ml::convertFloatToHalf(cache.data(), keys.data(), static_cast<std::size_t>(half));
        platform::ml::convertFloatToHalf(cache.data() + half, values.data(), static_cast<std::size_t>(half));
        out.kBuffers.push_back(std::move(keys));
        out.vBuffers.push_back(std::move(values));
    }
    // Taken from the first layer's offset, not from cacheSeqLen, and the offsets of the other
    // layers are not compared with it.
    out.position = k > 0 ? static_cast<float>(voice.layers[0].offset) : 0.0f;
    return out;
}

}  // namespace vocalith
