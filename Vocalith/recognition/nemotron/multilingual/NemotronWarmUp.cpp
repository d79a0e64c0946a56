/*
 * Runs one prediction through the encoder, one decode path and the batched joint, and drops the
 * results. The inputs are placeholder arrays plus the stream's own caches and decoder state.
 * Errors stay inside: predict catches those of the model call, and the try blocks around it catch
 * those of building its arguments.
 */
#include "Vocalith/recognition/nemotron/multilingual/NemotronWarmUp.h"

#include <map>
#include <string>

#include "Vocalith/ml/MultiArrays.h"
#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

namespace warm_up_detail {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Arrays = std::map<std::string, std::shared_ptr<MLMultiArray>>;

// The name is used for the log alone. The feature provider is built inside the try, so inputs it
// rejects are logged like a failed prediction.
void predict(const platform::ml::MLModel& model, const char* name, const Arrays& arrays, const AppLogger& logger,
             platform::ml::MLState* state = nullptr, const platform::ml::MLPredictionOptions& options = {}) {
    try {
        const platform::ml::MLDictionaryFeatureProvider input(arrays);
        if (state) model.prediction(input, *state, options);
        else model.prediction(input, options);
    } catch (const std::exception& e) {
        logger.warning(std::string("Warm-up prediction of ") + name + " failed: " + e.what());
    }
}

// Sets element 0 and no other, which is enough for the one-element token, length and prompt arrays
// made here.
std::shared_ptr<MLMultiArray> filled(std::vector<std::int64_t> shape, MLMultiArrayDataType type, double first) {
    auto array = makeMultiArray(std::move(shape), type);
    array->setValue(0, first);
    return array;
}

}  // namespace warm_up_detail

using namespace warm_up_detail;

void warmUpModels(const NemotronWarmUpInputs& in, const AppLogger& logger) {
    if (!in.encoder || !in.cacheChannel || !in.cacheTime || !in.cacheLen || !in.hState || !in.cState) return;
    const auto& c = in.config;
    constexpr auto f32 = MLMultiArrayDataType::float32;
    constexpr auto i32 = MLMultiArrayDataType::int32;
    // The arrays are built before predict is entered, so its own catch cannot see a failed
    // allocation; this one does, and the decode models still get their turn.
    try {
        predict(*in.encoder, "encoder",
                {{"mel", makeMultiArray({1, c.melFeatures, c.totalMelFrames}, f32)},
                 {"mel_length", filled({1}, i32, double(c.totalMelFrames))},
                 {"cache_channel", in.cacheChannel},
                 {"cache_time", in.cacheTime},
                 {"cache_len", in.cacheLen},
                 {"prompt_id", filled({1}, i32, double(in.promptId))}},
                logger, in.encoderState);
    } catch (const std::exception& e) {
        logger.warning(std::string("Warm-up inputs of encoder could not be made: ") + e.what());
    }

    std::shared_ptr<MLMultiArray> token, tokenLength, frame;
    try {
        token = filled({1, 1}, i32, double(c.blankIdx));
        tokenLength = filled({1}, i32, 1);
        frame = makeMultiArray({1, c.encoderDim, 1}, f32);
    } catch (const std::exception&) {
        return;
    }
    // The inputs common to the bare decoder and the fused models; a fused model also takes the
    // encoder frame.
    const Arrays step{{"token", token}, {"token_length", tokenLength}, {"h_in", in.hState}, {"c_in", in.cState}};
    auto fused = step;
    fused["encoder"] = frame;
    // One path is warmed, the first available in this order. A lone decoder or a lone joint is
    // passed over, as neither can decode without the other.
    if (in.decoderJointArgmax) {
        predict(*in.decoderJointArgmax, "decoder_joint_argmax", fused, logger);
    } else if (in.decoderJoint) {
        predict(*in.decoderJoint, "decoder_joint", fused, logger);
    } else if (in.decoder && in.joint) {
        predict(*in.decoder, "decoder", step, logger);
        try {
            // The decoder's real output was dropped by predict, so a fresh array of the same role
            // takes its place.
            predict(*in.joint, "joint", {{"encoder", frame}, {"decoder", makeMultiArray({1, 640, 1}, f32)}}, logger);
        } catch (const std::exception&) {
        }
    }
    if (in.jointNoEncProjBatched) {
        try {
            // The batched joint takes batchedK projected frames against one decoder output; with
            // the default of 4 the projection is [1, 4, 640].
            predict(*in.jointNoEncProjBatched, "joint_noencproj_batched",
                    {{"encoder_proj", makeMultiArray({1, in.batchedK, 640}, f32)},
                     {"decoder", makeMultiArray({1, 640, 1}, f32)}},
                    logger, nullptr, in.batchedOptions ? *in.batchedOptions : platform::ml::MLPredictionOptions{});
        } catch (const std::exception&) {
        }
    }
    logger.info("Model warm-up complete");
}

}  // namespace vocalith
