/*
 * Runs one encoder step ahead of time: samples become mel features, these are joined with the
 * cached mel frames, and the encoder turns them and the three caches into a chunk. The returned
 * caches and mel tail have the same roles as the inputs, so they can seed the step after it.
 */
#include "Vocalith/recognition/nemotron/multilingual/NemotronNextChunk.h"

#include <map>
#include <string>

#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MultiArrays.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronFrameAccess.h"
#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Array = std::shared_ptr<MLMultiArray>;

namespace {

// The value passes through a double, which holds any int32 exactly; the int32 element is what
// limits the range.
Array int32Value(std::int64_t value) {
    auto array = makeMultiArray({1}, MLMultiArrayDataType::int32);
    array->setValue(0, static_cast<double>(value));
    return array;
}

}  // namespace

std::optional<NemotronPreparedChunk> prepareNextChunk(const NemotronPreparationInputs& in, std::stop_token stop) {
    const auto mel = in.melExtractor->makeMelInputArray(in.samples);
    // The single cancellation point. A stop requested later does not interrupt the encoder, and
    // the chunk is still returned.
    if (stop.stop_requested()) return std::nullopt;
    const std::map<std::string, Array> features{
        {"mel", NemotronFrames::buildEncoderInput(in.melCache.get(), *mel, in.totalMelFrames, in.melFeatures,
                                                  in.preEncodeCache)},
        {"mel_length", int32Value(in.totalMelFrames)},
        {"cache_channel", in.cacheChannel},
        {"cache_time", in.cacheTime},
        {"cache_len", in.cacheLen},
        {"prompt_id", int32Value(in.promptId)},
    };
    const auto out = in.encoder->prediction(platform::ml::MLDictionaryFeatureProvider(features), in.options);
    NemotronPreparedChunk chunk;
    chunk.encoded = multiArrayOutput(*out, "encoded");
    chunk.cacheChannel = multiArrayOutput(*out, "cache_channel_out");
    chunk.cacheTime = multiArrayOutput(*out, "cache_time_out");
    chunk.cacheLen = multiArrayOutput(*out, "cache_len_out");
    if (!chunk.encoded || !chunk.cacheChannel || !chunk.cacheTime || !chunk.cacheLen) return std::nullopt;
    // Read after the check because a missing projection does not void the chunk.
    chunk.encoderProj = multiArrayOutput(*out, "encoder_proj");
    // Cut from this chunk's own mel rather than from in.melCache, as the following chunk needs the
    // frames just before it.
    chunk.melCache = NemotronFrames::melTail(*mel, in.melFeatures, in.preEncodeCache);
    return chunk;
}

}  // namespace vocalith
