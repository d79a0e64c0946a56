/*
 * Turns audio samples into text by running four models for each window: the preprocessor and
 * encoder once, then the decoder and projection once per output token. The `transcribe` overload
 * for samples takes the lock, allocates one `Inputs` and hands it to `decodeWindow` for each
 * window in time order. The windows' token lists are merged where they overlap, and only the
 * joined list becomes text. Predictions read the same arrays the code writes, so each window must
 * overwrite or clear what the last one left behind before a model runs.
 */
#include "Vocalith/recognition/recognizers/canary/CanaryManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/recognition/recognizers/RecognizerCommon.h"
#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace CC = CanaryConfig;

namespace {

const AppLogger& canaryManagerLog() {
    static const AppLogger log("CanaryManager");
    return log;
}

// 240000 - 48000 = 192000 samples, so a new window starts every 12 s of 16 kHz audio.
constexpr std::int64_t windowStep = CC::maxSamples - CC::chunkOverlapSamples;

// The element at `offset` in storage, by data type.
float storedValue(const MLMultiArray& array, std::int64_t offset) {
    switch (array.dataType()) {
        case MLMultiArrayDataType::float16:
            return platform::ml::halfToFloat(static_cast<const platform::ml::Float16*>(array.dataPointer())[offset]);
        case MLMultiArrayDataType::float32: return static_cast<const float*>(array.dataPointer())[offset];
        case MLMultiArrayDataType::float64: return static_cast<float>(static_cast<const double*>(array.dataPointer())[offset]);
        case MLMultiArrayDataType::int32: return static_cast<float>(static_cast<const std::int32_t*>(array.dataPointer())[offset]);
    }
    // Reached for a data type outside the four cases, whose elements then read as zero.
    return 0.0f;
}

// Whether the elements at offsets a x strides[1] + b x strides[2], a < na and b < nb, all lie in
// the array's shape and storage.
bool readableThroughStrides(const MLMultiArray& array, std::int64_t na, std::int64_t nb) {
    // Axis 0 is not checked, because the offsets used by the callers stay in its first entry.
    const auto& shape = array.shape();
    const auto& strides = array.strides();
    if (shape.size() < 3 || strides.size() < 3 || shape[1] < na || shape[2] < nb) return false;
    // With a negative stride the offset computed below would no longer be the largest one, and the
    // storage test would prove nothing.
    if (strides[1] < 0 || strides[2] < 0) return false;
    // The largest offset reached, which allows for padded rows. With 1024 channels, 188 frames and
    // strides 192 and 1 it is 1023 x 192 + 187 = 196603, so float32 storage must hold 196604 x 4 =
    // 786416 bytes. Both counts must be at least 1.
    const auto last = (na - 1) * strides[1] + (nb - 1) * strides[2];
    return static_cast<std::size_t>(last + 1) * platform::ml::elementSize(array.dataType()) <= array.byteLength();
}

// Turns a missing output into an error naming the model and the output, so callers may dereference
// the result unchecked.
std::shared_ptr<MLMultiArray> requiredOutput(const platform::ml::MLFeatureProvider& result, const std::string& name,
                                             const std::string& model) {
    auto array = multiArrayOutput(result, name);
    if (!array) throw ASRError::processingFailed("Canary " + model + " produced no `" + name + "`");
    return array;
}

}  // namespace

// The two providers are built once around the shared arrays, so writing to `ids`, `mask`,
// `embeddings`, `encoderMask` or `hidden` changes what the next prediction reads. The signal has
// no provider here, because its length changes from window to window and `decodeWindow` wraps both
// together.
struct CanaryManager::Inputs {
    explicit Inputs(std::int64_t sequence)
        : sequence(sequence),
          signal(MLMultiArray::make({1, CC::maxSamples}, MLMultiArrayDataType::float32)),
          embeddings(MLMultiArray::make({1, CC::encoderFrames, CC::encoderHidden}, MLMultiArrayDataType::float32)),
          encoderMask(MLMultiArray::make({1, CC::encoderFrames}, MLMultiArrayDataType::float32)),
          ids(MLMultiArray::make({1, sequence}, MLMultiArrayDataType::int32)),
          mask(MLMultiArray::make({1, sequence}, MLMultiArrayDataType::float32)),
          hidden(MLMultiArray::make({1, CC::encoderHidden}, MLMultiArrayDataType::float32)),
          decoder(std::map<std::string, MLFeatureValue>{
              {"input_ids", ids}, {"decoder_mask", mask}, {"encoder_embeddings", embeddings}, {"encoder_mask", encoderMask}}),
          projection(std::map<std::string, MLFeatureValue>{{"hidden", hidden}}) {}
    std::int64_t sequence;
    // These must stay declared before the providers: members are initialized in declaration order,
    // and the providers take the arrays when they are built.
    std::shared_ptr<MLMultiArray> signal, embeddings, encoderMask, ids, mask, hidden;
    MLDictionaryFeatureProvider decoder, projection;
};

CanaryManager::CanaryManager(CanaryModels models, std::vector<std::int32_t> prompt)
    : models_(std::move(models)), prompt_(std::move(prompt)) {
    // Tests the member, since the parameter has already been moved from.
    if (prompt_.empty()) throw ASRError::processingFailed("Canary prompt holds no token");
}

std::unique_ptr<CanaryManager> CanaryManager::load(CanaryPrecision precision,
                                                   const DownloadProgressHandler& progressHandler) {
    // The same precision goes to both calls, so the files fetched are the ones then loaded. The
    // `false` means no forced fetch.
    auto models = CanaryModels::load(CanaryModels::download(precision, false, progressHandler), precision);
    return std::make_unique<CanaryManager>(
        std::move(models), std::vector<std::int32_t>(CC::promptEnTranscribePnc.begin(), CC::promptEnTranscribePnc.end()));
}

std::vector<std::pair<std::int64_t, std::int64_t>> CanaryManager::windows(std::int64_t n) {
    // Short audio gives a single window, and empty audio gives {0, 0}, which is still decoded as a
    // window of zeros.
    if (n <= CC::maxSamples) return {{0, n}};
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (std::int64_t start = 0;; start += windowStep) {
        out.emplace_back(start, std::min(n, start + CC::maxSamples));
        // Stops at the first window that reaches the end, so the last one always holds more than
        // the 48000 shared samples. For n = 500000 the windows are [0, 240000), [192000, 432000)
        // and [384000, 500000).
        if (start + CC::maxSamples >= n) break;
    }
    return out;
}

std::string CanaryManager::transcribe(std::span<const float> audio) {
    // Held across all windows of the call, so two transcriptions never interleave their
    // predictions.
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> gathered;
    Inputs inputs(decoderSequenceLength());
    for (const auto& [start, end] : windows(static_cast<std::int64_t>(audio.size()))) {
        const auto tokens =
            decodeWindow(audio.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)), inputs);
        gathered = mergeOverlappingTokens(gathered, tokens, 32, 4);
    }
    return detokenize(gathered);
}

std::string CanaryManager::transcribe(const std::filesystem::path& audioURL) {
    // Reading and resampling run before the lock is taken. The other overload locks, so locking
    // here as well would deadlock on the non-recursive mutex.
    const auto samples = AudioConverter().resampleAudioFile(audioURL);
    return transcribe(samples);
}

std::string CanaryManager::detokenize(const std::vector<std::int64_t>& tokens) const {
    return withoutSpecialTags(models_.tokenizer->decode(tokens));
}

// Falls back to 128 when the model describes no `input_ids`, no array constraint, no dimensions or
// a last dimension that is not positive. The result sizes the id and mask arrays and caps prompt
// plus output.
std::int64_t CanaryManager::decoderSequenceLength() const {
    const auto& inputs = models_.decoder->modelDescription().inputDescriptionsByName;
    const auto it = inputs.find("input_ids");
    if (it == inputs.end() || !it->second.multiArrayConstraint || it->second.multiArrayConstraint->shape.empty())
        return CC::maxDecoderSteps;
    const auto last = it->second.multiArrayConstraint->shape.back();
    return last > 0 ? last : CC::maxDecoderSteps;
}

void makeDecoderEncoderInputs(const MLMultiArray& encoder, std::int64_t length, MLMultiArray& embeddings, MLMultiArray& mask) {
    if (!readableThroughStrides(encoder, CC::encoderHidden, CC::encoderFrames))
        throw ASRError::processingFailed("Canary encoder's `encoder` " + encoder.description() +
                                         " holds fewer than 1024 channels of 188 frames");
    float* e = embeddings.data<float>();
    // The source is channels first and may be padded, so it is read through its strides, while the
    // target is packed with one row of 1024 values per frame. Channel 2 of frame 5 lands at 5 x
    // 1024 + 2 = 5122.
    const auto channelStride = encoder.strides()[1], frameStride = encoder.strides()[2];
    // The usual type is read directly, which spares a type switch for each of the 192512 elements.
    if (encoder.dataType() == MLMultiArrayDataType::float32) {
        const float* x = static_cast<const float*>(encoder.dataPointer());
        for (std::int64_t d = 0; d < CC::encoderHidden; ++d)
            for (std::int64_t t = 0; t < CC::encoderFrames; ++t) e[t * CC::encoderHidden + d] = x[d * channelStride + t * frameStride];
    } else {
        for (std::int64_t d = 0; d < CC::encoderHidden; ++d)
            for (std::int64_t t = 0; t < CC::encoderFrames; ++t)
                e[t * CC::encoderHidden + d] = storedValue(encoder, d * channelStride + t * frameStride);
    }
    // A length of 0 still opens one frame, and one of 200 is held to the 188 that exist.
    const auto filled = std::clamp<std::int64_t>(length, 1, CC::encoderFrames);
    float* m = mask.data<float>();
    std::fill_n(m, filled, 1.0f);
    std::fill(m + filled, m + CC::encoderFrames, 0.0f);
}

std::int64_t argmaxIndex(const MLMultiArray& array) {
    const auto n = array.count();
    const bool flat = static_cast<std::size_t>(n) * platform::ml::elementSize(array.dataType()) <= array.byteLength();
    std::int64_t best = 0;
    // Starts at the lowest finite float. NaN never compares greater, so an array of nothing but
    // NaN or negative infinity gives index 0.
    float maximum = -std::numeric_limits<float>::max();
    if (flat && array.dataType() == MLMultiArrayDataType::float32) {
        const float* values = static_cast<const float*>(array.dataPointer());
        for (std::int64_t i = 0; i < n; ++i)
            if (values[i] > maximum) {
                maximum = values[i];
                best = i;
            }
        return best;
    }
    for (std::int64_t i = 0; i < n; ++i) {
        const float v = flat ? storedValue(array, i) : static_cast<float>(array.value(i));
        if (v > maximum) {
            maximum = v;
            best = i;
        }
    }
    return best;
}

std::vector<std::int64_t> CanaryManager::decodeWindow(std::span<const float> samples) const {
    // Allocates its own arrays, so the ones in use by a `transcribe` call are not touched.
    Inputs inputs(decoderSequenceLength());
    return decodeWindow(samples, inputs);
}

std::vector<std::int64_t> CanaryManager::decodeWindow(std::span<const float> samples, Inputs& inputs) const {
    // Preprocessor over one zero-padded window.
    auto used = static_cast<std::int64_t>(samples.size());
    // Ranges from `windows` never exceed the limit, so only direct callers get here.
    if (used > CC::maxSamples) {
        canaryManagerLog().warning("Audio " + std::to_string(used) + " samples > 15 s window; truncating to " +
                                   std::to_string(CC::maxSamples));
        used = CC::maxSamples;
    }
    float* signal = inputs.signal->data<float>();
    std::copy_n(samples.data(), used, signal);
    // The array still holds the previous window's audio, which would otherwise follow a shorter
    // last window. With 116000 samples used, 124000 are cleared.
    std::fill(signal + used, signal + CC::maxSamples, 0.0f);
    const auto prepared = compatPrediction(*models_.preprocessor,
                                           MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValue>{
                                               {"audio_signal", inputs.signal}, {"audio_length", scalarInt32(used)}}));
    const auto processed = multiArrayOutput(*prepared, "processed");
    const auto processedLength = multiArrayOutput(*prepared, "processed_length");
    // The length is read with `value(0)` below, so an empty array is refused along with a missing
    // one.
    if (!processed || !processedLength || processedLength->count() < 1)
        throw ASRError::processingFailed("Canary preprocessor produced no `processed`");

    // Encoder.
    const auto encoded = compatPrediction(
        *models_.encoder, MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValue>{
                              {"features", processed},
                              {"features_length", scalarInt32(static_cast<std::int64_t>(processedLength->value(0)))}}));
    const auto encoder = requiredOutput(*encoded, "encoder", "encoder");
    // The length output is optional; without it all 188 frames are left open in the mask.
    std::int64_t encoderLength = CC::encoderFrames;
    if (const auto given = multiArrayOutput(*encoded, "encoder_length"); given && given->count() > 0)
        encoderLength = static_cast<std::int64_t>(given->value(0));
    makeDecoderEncoderInputs(*encoder, encoderLength, *inputs.embeddings, *inputs.encoderMask);

    // Greedy decoding over the whole re-fed sequence.
    const auto sequence = inputs.sequence;
    std::int32_t* idValues = inputs.ids->data<std::int32_t>();
    float* maskValues = inputs.mask->data<float>();
    const auto promptLength = std::min<std::int64_t>(static_cast<std::int64_t>(prompt_.size()), sequence);
    // Ids and mask still hold the previous window's tokens, so the whole sequence is cleared
    // before the prompt is written.
    std::fill_n(idValues, sequence, 0);
    std::fill_n(maskValues, sequence, 0.0f);
    std::copy_n(prompt_.begin(), promptLength, idValues);
    std::fill_n(maskValues, promptLength, 1.0f);
    std::vector<std::int64_t> tokens;
    // A prompt that fills the sequence leaves no slot for a token, and the loop's first write
    // would fall past the end.
    if (promptLength >= sequence) return tokens;
    float* h = inputs.hidden->data<float>();
    // `current` counts the filled positions; the state at `current - 1` predicts the token for
    // `current`. With a prompt of 10 and a sequence of 128, the first step reads row 9 and writes
    // position 10, and at most 118 tokens come out.
    for (std::int64_t current = promptLength;;) {
        const auto decoded = compatPrediction(*models_.decoder, inputs.decoder);
        const auto states = requiredOutput(*decoded, "decoder", "decoder");
        if (!readableThroughStrides(*states, current, CC::encoderHidden))
            throw ASRError::processingFailed("Canary decoder's `decoder` " + states->description() + " holds no position " +
                                             std::to_string(current - 1) + " of 1024 values");
        const auto positionStride = states->strides()[1], valueStride = states->strides()[2];
        // A value stride of 1 means the row is contiguous and can be copied as one block; other
        // layouts and types go element by element.
        if (states->dataType() == MLMultiArrayDataType::float32 && valueStride == 1) {
            std::copy_n(static_cast<const float*>(states->dataPointer()) + (current - 1) * positionStride, CC::encoderHidden, h);
        } else {
            for (std::int64_t d = 0; d < CC::encoderHidden; ++d)
                h[d] = storedValue(*states, (current - 1) * positionStride + d * valueStride);
        }
        const auto projected = compatPrediction(*models_.projection, inputs.projection);
        const auto token = argmaxIndex(*requiredOutput(*projected, "logits", "projection"));
        // The end token is not stored, so it reaches neither the merge nor the text.
        if (token == CC::eosId) break;
        tokens.push_back(token);
        // Id and mask are both set before the next decoder call, which reads them through
        // `inputs.decoder`.
        idValues[current] = static_cast<std::int32_t>(token);
        maskValues[current] = 1.0f;
        // A full sequence ends the window without an end token, and the tokens found so far are
        // returned.
        if (++current == sequence) break;
    }
    return tokens;
}

}  // namespace vocalith
