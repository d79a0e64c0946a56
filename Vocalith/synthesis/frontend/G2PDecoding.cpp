/*
 * Supplies the steps a greedy encoder-decoder loop is built from: wrapping ids as model input,
 * running a prediction, and turning scores into the next id. A caller fills a row with int32Row,
 * gets the encoder's output through predictedArray, then calls decoderStep once per token, which
 * hands the scores to greedyChoice. Prediction errors derived from std::exception end here as null
 * or an empty optional, so the caller decides what a failed step means. No state is kept here
 * between calls; the reusable rows belong to the caller.
 */
#include "Vocalith/synthesis/frontend/G2PDecoding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MultiArrays.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::synthesis {

std::filesystem::path g2pModelsFolder() { return TtsCacheDirectory::ensure() / "Models" / "kokoro"; }

bool continuousIntegration() { return std::getenv("CI") != nullptr; }

// Two paths give the same answer: float32 scores are read straight from memory, with a vector loop
// when they are packed, and other types go through value(). On both, a tie goes to the lowest
// index and NaN is passed over.
std::optional<std::int32_t> greedyChoice(const platform::ml::MLMultiArray& logits, std::int64_t rows) {
    const auto& shape = logits.shape();
    // The rank is tested first because the later tests index the shape. With rows at least 1 and
    // no more than shape[1], row rows - 1 exists.
    if (shape.size() != 3 || shape[0] != 1 || rows < 1 || shape[1] < rows) return std::nullopt;
    const std::int64_t v = shape[2];
    // The largest index is v - 1, so v may be exactly 2^31: its last index, 2^31 - 1, still fits
    // an int32.
    if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    std::int32_t best = 0;
    double bestValue = -std::numeric_limits<double>::infinity();
    const auto consider = [&](std::int64_t j, double value) {
        if (value > bestValue) {
            bestValue = value;
            best = static_cast<std::int32_t>(j);
        }
    };
    if (logits.dataType() == platform::ml::MLMultiArrayDataType::float32) {
        // The common case read in place: the last row, through its strides.
        const auto& strides = logits.strides();
        // The first dimension is 1, so its stride plays no part. For rows = 3 the row starts 2 *
        // strides[1] floats in.
        const float* row = static_cast<const float*>(logits.dataPointer()) + (rows - 1) * strides[1];
        if (strides[2] == 1) {
            // Packed: eight independent lanes, each keeping its greatest score and where it first
            // came (NaN never wins); the first index of the greatest of them is the answer. Floats
            // compare as their doubles do.
            constexpr float lowest = -std::numeric_limits<float>::infinity();
            using Floats4 = float __attribute__((vector_size(16)));
            using Ints4 = std::int32_t __attribute__((vector_size(16)));
            using Indexes4 = std::uint32_t __attribute__((vector_size(16)));  // below 2^31 + 8: no wrap
            Floats4 low = {lowest, lowest, lowest, lowest}, high = low;
            Indexes4 lowFirsts = {0, 0, 0, 0}, highFirsts = lowFirsts;
            Indexes4 lowAt = {0, 1, 2, 3}, highAt = {4, 5, 6, 7};
            const Indexes4 step = {8, 8, 8, 8};
            std::int64_t j = 0;
            // With v = 19 this runs for j = 0 and j = 8 and leaves 16 to 18 to the tail loop
            // below.
            for (; j + 8 <= v; j += 8, lowAt += step, highAt += step) {
                Floats4 a, b;
                // Copying through memcpy avoids assuming that the row is aligned to 16 bytes.
                std::memcpy(&a, row + j, sizeof a);
                std::memcpy(&b, row + j + 4, sizeof b);
                const Ints4 aWins = a > low, bWins = b > high;  // all ones where greater; NaN never
                low = aWins ? a : low;
                high = bWins ? b : high;
                lowFirsts = aWins ? lowAt : lowFirsts;
                highFirsts = bWins ? highAt : highFirsts;
            }
            float lanes[8];
            std::int32_t firsts[8];
            for (int k = 0; k < 4; ++k) {
                lanes[k] = low[k];
                lanes[k + 4] = high[k];
                firsts[k] = static_cast<std::int32_t>(lowFirsts[k]);
                firsts[k + 4] = static_cast<std::int32_t>(highFirsts[k]);
            }
            // Fewer than eight scores remain, so k stays below 8. Lane k holds the indexes equal
            // to k modulo 8, and index 16 therefore joins lane 0 after 0 and 8; the strict
            // comparison again keeps the earlier of equals.
            for (int k = 0; j < v; ++j, ++k) {
                if (row[j] > lanes[k]) {
                    lanes[k] = row[j];
                    firsts[k] = static_cast<std::int32_t>(j);
                }
            }
            float top = lowest;
            for (const float lane : lanes) top = lane > top ? lane : top;
            if (!(top > lowest)) return 0;  // every score −∞ or NaN: none beats the start
            std::int32_t first = std::numeric_limits<std::int32_t>::max();
            // Lanes can tie with each other: if the top score stands at 6 and 9, lane 6 holds 6
            // and lane 1 holds 9, and the smaller index, 6, must win.
            for (int k = 0; k < 8; ++k)
                if (lanes[k] == top && firsts[k] < first) first = firsts[k];
            return first;
        }
        for (std::int64_t j = 0; j < v; ++j) consider(j, row[j * strides[2]]);
    } else {
        for (std::int64_t j = 0; j < v; ++j) consider(j, logits.value({0, rows - 1, j}));
    }
    return best;
}

std::shared_ptr<platform::ml::MLMultiArray> int32Row(const std::vector<std::int32_t>& values) {
    auto array = makeMultiArray({1, static_cast<std::int64_t>(values.size())}, platform::ml::MLMultiArrayDataType::int32);
    auto* data = array->data<std::int32_t>();
    for (std::size_t i = 0; i < values.size(); ++i) data[i] = values[i];
    return array;
}

// `values` must not be empty, since length n lives in slot n - 1: three ids use slot 2. The
// returned reference points into `rows`, so a later call that grows the vector invalidates it, and
// a later call of the same length overwrites the array's contents.
const std::shared_ptr<platform::ml::MLMultiArray>& int32Row(
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>>& rows, const std::vector<std::int32_t>& values) {
    if (rows.size() < values.size()) rows.resize(values.size());
    auto& row = rows[values.size() - 1];
    if (!row) {
        row = int32Row(values);
    } else {
        std::copy(values.begin(), values.end(), row->data<std::int32_t>());
    }
    return row;
}

std::shared_ptr<platform::ml::MLMultiArray> predictedArray(const platform::ml::MLModel& model,
                                                           const platform::ml::MLFeatureProvider& input,
                                                           const std::string& name) {
    try {
        return multiArrayOutput(*compatPrediction(model, input), name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::optional<std::int32_t> decoderStep(const platform::ml::MLModel& decoder,
                                        const platform::ml::MLFeatureProvider& input, std::int64_t rows) {
    static const std::string kLogits = "logits";
    try {
        // The choice is made while the result still holds the scores, so that they go with it,
        // in one release, which the model layer counts as part of the call.
        const auto result = compatPrediction(decoder, input);
        std::optional<std::int32_t> choice;
        if (const auto logits = multiArrayOutput(*result, kLogits)) choice = greedyChoice(*logits, rows);
        return choice;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace vocalith::synthesis
