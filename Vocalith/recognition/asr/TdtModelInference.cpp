/*
 * Runs single joint-model predictions and moves the prediction network's output into the joint
 * model's input layout. runJointDecision fills the shared encoder step, predicts into the caller's
 * output arrays and copies the results into a reusable decision. projectDecoderOutput must have
 * filled the decoder step that the input provider exposes before that call, or the joint model
 * sees the previous token's values. Outputs are checked for presence and size before their memory
 * is read, and a mismatch ends in ASRError.processingFailed.
 */
#include "Vocalith/recognition/asr/TdtModelInference.h"

#include <utility>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/asr/TdtDecoderState.h"
#include "Vocalith/ml/ANEMemoryUtils.h"

namespace vocalith {

using platform::ml::describeShape;
using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

const std::string tokenIdName = "token_id";
const std::string tokenProbName = "token_prob";
const std::string durationName = "duration";
const std::string topKIdsName = "top_k_ids";
const std::string topKLogitsName = "top_k_logits";

// Returns null both for a missing name and for a value that is not an array, so callers treat the
// two alike.
std::shared_ptr<MLMultiArray> arrayOutput(const MLFeatureProvider& from, const std::string& name) {
    auto value = from.featureValue(name);
    if (!value) return nullptr;
    return value->multiArrayValue();
}

// Reads every element of an array of `expected` type into `into`; false when the output is absent.
template <class Element, class Into>
bool readOutput(const MLFeatureProvider& from, const std::string& name, MLMultiArrayDataType expected,
                const char* expectedName, std::vector<Into>& into) {
    auto array = arrayOutput(from, name);
    if (!array) return false;
    // The raw memory is about to be read as Element, so another data type must stop here; its bits
    // would otherwise be taken for wrong numbers.
    if (array->dataType() != expected)
        throw ASRError::processingFailed(std::string("Expected ") + expectedName + " for " + name + ", got " +
                                         std::to_string(static_cast<std::int32_t>(array->dataType())));
    const auto* data = static_cast<const Element*>(array->dataPointer());
    // assign reuses the vector's capacity, so a decision kept across steps stops allocating once
    // it has grown enough. Int32 values widen to Into here.
    into.assign(data, data + array->count());
    return true;
}

}  // namespace

TdtJointOutputs TdtJointOutputs::make() {
    return {MLMultiArray::make({1, 1, 1}, MLMultiArrayDataType::int32),
            MLMultiArray::make({1, 1, 1}, MLMultiArrayDataType::float32),
            MLMultiArray::make({1, 1, 1}, MLMultiArrayDataType::int32)};
}

void TdtModelInference::runJointDecision(const EncoderFrameView& frameView, std::int64_t frameIndex,
                                         const platform::ml::MLModel& jointModel, float* encoderStepPointer,
                                         std::int64_t encoderStepStride,
                                         const ReusableJointInputProvider& inputProvider,
                                         const TdtJointOutputs& outputs, bool includeTopK,
                                         TdtJointDecision& decision) {
    // Overwrites the buffer that the input provider hands to the model, so it has to happen before
    // the prediction.
    frameView.copyFrame(frameIndex, encoderStepPointer, encoderStepStride);

    // The backings stay the same for a whole call; rebuilding the map each step would allocate.
    auto& backings = predictionOptions.outputBackings;
    // Compares pointers, not contents: the question is whether the model will write into these
    // very arrays.
    auto backs = [&](const std::string& name, const std::shared_ptr<MLMultiArray>& array) {
        auto it = backings.find(name);
        return it != backings.end() && it->second == array;
    };
    // The size test also catches extra entries in the public predictionOptions, which the three
    // lookups would miss.
    if (backings.size() != 3 || !backs(tokenIdName, outputs.tokenId) || !backs(tokenProbName, outputs.tokenProb) ||
        !backs(durationName, outputs.duration)) {
        backings = {{tokenIdName, outputs.tokenId}, {tokenProbName, outputs.tokenProb}, {durationName, outputs.duration}};
    }

    const auto result = jointModel.prediction(inputProvider, predictionOptions);

    // Read from the result and not from `outputs`, so the values are right even if the model
    // returns arrays of its own.
    auto tokenId = arrayOutput(*result, tokenIdName);
    if (!tokenId) throw ASRError::processingFailed("Joint decision output missing token_id");
    auto tokenProb = arrayOutput(*result, tokenProbName);
    if (!tokenProb) throw ASRError::processingFailed("Joint decision output missing token_prob");
    auto duration = arrayOutput(*result, durationName);
    if (!duration) throw ASRError::processingFailed("Joint decision output missing duration");
    // Only the first element of each array is read below. An empty array would have none, and a
    // longer one would mean several decisions for a single step.
    if (tokenId->count() != 1 || tokenProb->count() != 1 || duration->count() != 1)
        throw ASRError::processingFailed("Joint decision returned unexpected tensor shapes");

    decision.token = *static_cast<const std::int32_t*>(tokenId->dataPointer());
    decision.probability = *static_cast<const float*>(tokenProb->dataPointer());
    decision.durationIndex = *static_cast<const std::int32_t*>(duration->dataPointer());

    // The decision is reused, so the flag from the previous step must be cleared. When the
    // candidates are not requested, the old vectors stay filled and only this flag tells that they
    // are stale.
    decision.hasTopK = false;
    if (!includeTopK) return;
    const bool hasIds = readOutput<std::int32_t>(*result, topKIdsName, MLMultiArrayDataType::int32, "Int32", decision.topKIds);
    const bool hasLogits =
        readOutput<float>(*result, topKLogitsName, MLMultiArrayDataType::float32, "Float32", decision.topKLogits);
    // Ids and logits are matched by position, so 64 ids with 63 logits would leave one candidate
    // without a score.
    if (hasIds && hasLogits && decision.topKIds.size() != decision.topKLogits.size())
        throw ASRError::processingFailed("Joint decision top-K length mismatch: " + std::to_string(decision.topKIds.size()) +
                                         " vs " + std::to_string(decision.topKLogits.size()));
    // Having neither output is accepted and leaves hasTopK false; having just one is an error.
    if (hasIds != hasLogits)
        throw ASRError::processingFailed(
            "Joint decision top-K outputs must be present as a pair (top_k_ids + top_k_logits)");
    decision.hasTopK = hasIds;
}

// Accepts the hidden values on either of the last two axes and copies them by stride, so both
// layouts end up in the same [1, 640, 1] form. All checks come before the copy, so a rejected
// array leaves `into` unchanged.
std::shared_ptr<MLMultiArray> TdtModelInference::projectDecoderOutput(const MLMultiArray& output,
                                                                      std::shared_ptr<MLMultiArray> into) {
    constexpr std::int64_t width = TdtDecoderState::hiddenSize;
    const auto& shape = output.shape();
    if (shape.size() != 3) throw ASRError::processingFailed("Invalid decoder projection rank: " + describeShape(shape));
    if (shape[0] != 1)
        throw ASRError::processingFailed("Unsupported decoder batch dimension: " + std::to_string(shape[0]));
    if (output.dataType() != MLMultiArrayDataType::float32)
        throw ASRError::processingFailed("Unsupported decoder projection type: " +
                                         std::string(platform::ml::dataTypeName(output.dataType())));
    std::size_t hiddenAxis, timeAxis;
    // The last axis is tried first. A [1, 640, 640] array therefore counts as 640 time steps and
    // fails the time check below.
    if (shape[2] == width) {
        hiddenAxis = 2;
        timeAxis = 1;
    } else if (shape[1] == width) {
        hiddenAxis = 1;
        timeAxis = 2;
    } else {
        throw ASRError::processingFailed("Decoder projection hidden size mismatch: " + describeShape(shape));
    }
    // One token goes in per step, so more than one time step would leave it unclear which values
    // to copy.
    if (shape[timeAxis] != 1)
        throw ASRError::processingFailed("Decoder projection time axis must be 1: " + describeShape(shape));

    if (!into) {
        into = ANEMemoryUtils::createAlignedArray({1, width, 1}, MLMultiArrayDataType::float32, true);
    } else if (into->dataType() != MLMultiArrayDataType::float32 || into->shape() != std::vector<std::int64_t>{1, width, 1}) {
        std::string dims;
        // Joins the sizes for the message, for example 1x512x1.
        for (auto d : into->shape()) {
            if (!dims.empty()) dims += 'x';
            dims += std::to_string(d);
        }
        throw ASRError::processingFailed("Prepared decoder step shape mismatch: " + dims);
    }
    // The two strides are independent: with a source stride of 1 and a destination stride of 16,
    // value 3 goes to position 48.
    const std::int64_t destinationStride = into->strides()[1];
    const std::int64_t sourceStride = output.strides()[hiddenAxis];
    if (!std::in_range<std::int32_t>(destinationStride)) throw ASRError::processingFailed("Decoder destination stride exceeds supported range");
    if (!std::in_range<std::int32_t>(sourceStride)) throw ASRError::processingFailed("Decoder projection stride exceeds supported range");
    const auto* source = static_cast<const float*>(output.dataPointer());
    auto* destination = static_cast<float*>(into->dataPointer());
    for (std::int64_t i = 0; i < width; ++i) destination[i * destinationStride] = source[i * sourceStride];
    return into;
}

// An output that is present but empty gives an empty vector, which differs from none.
std::optional<std::vector<std::int64_t>> TdtModelInference::int32Output(const std::string& name,
                                                                        const MLFeatureProvider& from) {
    std::vector<std::int64_t> values;
    if (!readOutput<std::int32_t>(from, name, MLMultiArrayDataType::int32, "Int32", values)) return std::nullopt;
    return values;
}

// Follows the same rules as int32Output, with the element type checked as float32.
std::optional<std::vector<float>> TdtModelInference::float32Output(const std::string& name,
                                                                   const MLFeatureProvider& from) {
    std::vector<float> values;
    if (!readOutput<float>(from, name, MLMultiArrayDataType::float32, "Float32", values)) return std::nullopt;
    return values;
}

}  // namespace vocalith
