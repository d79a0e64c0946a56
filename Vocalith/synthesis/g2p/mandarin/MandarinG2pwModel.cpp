/*
 * Picks a reading for each ambiguous character by running a classifier over the whole sentence and
 * taking the best score among that character's catalogue candidates. The sentence is encoded once
 * per call, then one prediction runs per usable target, with only the target position changing
 * between runs. Candidate numbers index the logits directly, so the catalogue's order and the
 * model's classes must agree. The helpers at the top move data between plain vectors and the
 * model's arrays and check sizes on the way in.
 */
#include "Vocalith/synthesis/g2p/mandarin/MandarinG2pwModel.h"

#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "Vocalith/ml/MLModelCompat.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

namespace ml = platform::ml;

namespace {

// Used in error text only: a shape of 1 by 512 prints as "[1, 512]", and an empty shape as "[]".
std::string g2pwShapeText(const std::vector<std::int64_t>& shape) {
    std::string out = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) out += (i ? ", " : "") + std::to_string(shape[i]);
    return out + "]";
}

// The element count is compared before copying because memcpy knows nothing of the shape. A shape
// of {1, 512} needs exactly 512 values; 511 throws shapeMismatch with both numbers in the text.
std::shared_ptr<ml::MLMultiArray> g2pwInt32Array(const std::vector<std::int64_t>& shape,
                                             const std::vector<std::int32_t>& values) {
    auto array = ml::MLMultiArray::make(shape, ml::MLMultiArrayDataType::int32);
    if (array->count() != static_cast<std::int64_t>(values.size()))
        throw MandarinG2pwModel::InferenceError::shapeMismatch(
            "expected " + std::to_string(array->count()) + " elements for shape " + g2pwShapeText(shape) + ", got " +
            std::to_string(values.size()));
    // An empty vector may hand out a null pointer, which memcpy must not receive even for zero
    // bytes.
    if (!values.empty()) std::memcpy(array->data<std::int32_t>(), values.data(), values.size() * sizeof(std::int32_t));
    return array;
}

std::vector<float> g2pwFlatFloats(const ml::MLMultiArray& logits) {
    const auto count = static_cast<std::size_t>(logits.count());
    std::vector<float> out(count);
    // A block copy is right only when the elements lie next to each other and already are 32-bit
    // floats. Padded or strided arrays, and other element types, take the last branch, which asks
    // the array for one element at a time.
    if (logits.dataType() == ml::MLMultiArrayDataType::float32 && logits.isContiguous()) {
        if (count) std::memcpy(out.data(), logits.data<float>(), count * sizeof(float));
    } else if (logits.dataType() == ml::MLMultiArrayDataType::float64 && logits.isContiguous()) {
        const double* values = logits.data<double>();
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(values[i]);
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(logits.value(static_cast<std::int64_t>(i)));
    }
    return out;
}

}  // namespace

// The enum's number doubles as the error code (missingOutput 0, shapeMismatch 1), so reordering
// the cases changes the reported codes.
MandarinG2pwModel::InferenceError::InferenceError(Case c, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c) {}

MandarinG2pwModel::InferenceError MandarinG2pwModel::InferenceError::missingOutput(const std::string& name) {
    return {Case::missingOutput, "g2pW model output '" + name + "' is missing"};
}

MandarinG2pwModel::InferenceError MandarinG2pwModel::InferenceError::shapeMismatch(const std::string& detail) {
    return {Case::shapeMismatch, "g2pW shape mismatch: " + detail};
}

MandarinG2pwModel::MandarinG2pwModel(std::shared_ptr<const ml::MLModel> model, MandarinBertTokenizer tokenizer,
                                     MandarinPolyphoneCatalog catalog, int maxLength)
    : model_(std::move(model)), tokenizer_(std::move(tokenizer)), catalog_(std::move(catalog)), maxLength_(maxLength) {}

std::unordered_map<std::int64_t, std::string> MandarinG2pwModel::disambiguate(const std::vector<std::string>& chars,
                                                                             const std::vector<std::int64_t>& targets,
                                                                             std::stop_token stop) {
    std::unordered_map<std::int64_t, std::string> chosen;
    if (targets.empty()) return chosen;
    std::lock_guard lock(mutex_);
    // Encoding does not depend on the target, so one result serves the whole loop. Its position
    // table turns a character index into a token index, and the table's size limits which
    // characters can be asked about.
    const auto encoded = tokenizer_.encode(chars, maxLength_);
    const auto charCount = static_cast<std::int64_t>(chars.size());
    const auto keptCount = static_cast<std::int64_t>(encoded.tokenPositionForChar.size());
    for (const std::int64_t t : targets) {
        if (t < 0 || t >= charCount || t >= keptCount) continue;
        const auto* candidates = catalog_.candidates(chars[static_cast<std::size_t>(t)]);
        if (!candidates || candidates->empty()) continue;
        // Checked before each run, so a run already started is finished first. The exception drops
        // the readings chosen so far.
        if (stop.stop_requested()) throw platform::CancellationError();

        const auto logits = predictLogits(encoded.inputIds, encoded.attentionMask, encoded.tokenTypeIds,
                                          encoded.tokenPositionForChar[static_cast<std::size_t>(t)]);
        // The first candidate stands if no score beats negative infinity, for instance when the
        // candidates lie outside the logits or score NaN. The strict comparison below lets the
        // earlier candidate win a tie: for candidates 7 and 3, both at 1.5, the result is 7.
        std::int64_t best = candidates->front();
        float bestScore = -std::numeric_limits<float>::infinity();
        for (const std::int64_t c : *candidates) {
            if (c < 0 || c >= static_cast<std::int64_t>(logits.size())) continue;
            if (logits[static_cast<std::size_t>(c)] > bestScore) {
                bestScore = logits[static_cast<std::size_t>(c)];
                best = c;
            }
        }
        // A class without a label leaves its target out of the result, so callers must expect
        // missing positions.
        if (auto label = catalog_.bopomofo(best)) chosen[t] = std::move(*label);
    }
    return chosen;
}

std::vector<float> MandarinG2pwModel::predictLogits(const std::vector<std::int32_t>& inputIds,
                                                    const std::vector<std::int32_t>& attentionMask,
                                                    const std::vector<std::int32_t>& tokenTypeIds,
                                                    std::int64_t targetPosition) const {
    const auto n = static_cast<std::int64_t>(inputIds.size());
    // The model takes the position as a 32-bit integer; without this check the cast below could
    // silently turn a large value into another position.
    if (targetPosition < std::numeric_limits<std::int32_t>::min() ||
        targetPosition > std::numeric_limits<std::int32_t>::max())
        throw InferenceError::shapeMismatch("target position " + std::to_string(targetPosition) +
                                            " does not fit in 32 bits");
    // All three sequences are given the length of inputIds, so a mask or type vector of another
    // length throws in g2pwInt32Array before the model runs.
    const std::map<std::string, std::shared_ptr<ml::MLMultiArray>> inputs{
        {"input_ids", g2pwInt32Array({1, n}, inputIds)},
        {"attention_mask", g2pwInt32Array({1, n}, attentionMask)},
        {"token_type_ids", g2pwInt32Array({1, n}, tokenTypeIds)},
        {"target_position", g2pwInt32Array({1}, {static_cast<std::int32_t>(targetPosition)})},
    };
    const auto output = compatPrediction(*model_, ml::MLDictionaryFeatureProvider(inputs));
    const auto logits = output ? multiArrayOutput(*output, "logits") : nullptr;
    if (!logits) throw InferenceError::missingOutput("logits");
    return g2pwFlatFloats(*logits);
}

}  // namespace vocalith
