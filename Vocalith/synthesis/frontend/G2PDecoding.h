#pragma once
// What the two grapheme-to-phoneme models share: their models folder, the continuous-integration
// switch and the greedy choice over one row of the decoder's scores. Used only by the models'
// own sources.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ml {
class MLFeatureProvider;
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace vocalith::synthesis {

// TtsCacheDirectory::ensure()/"Models"/"kokoro", not created.
std::filesystem::path g2pModelsFolder();

// Whether the environment holds "CI" (any value).
bool continuousIntegration();

// The index of the first greatest score at [0, rows - 1, j] over j in 0..V-1 (0 when V is 0);
// none when "logits" is not [1, ≥ rows, V] or V reaches past the 32-bit ids.
std::optional<std::int32_t> greedyChoice(const platform::ml::MLMultiArray& logits, std::int64_t rows);

// A new [1, n] 32-bit array holding `values`.
std::shared_ptr<platform::ml::MLMultiArray> int32Row(const std::vector<std::int32_t>& values);

// The [1, n] 32-bit array of `rows` for n = values.size(), made on first use and refilled with
// `values` on every call: a greedy decoder asks for one per step, and the models only read their
// inputs while they run.
const std::shared_ptr<platform::ml::MLMultiArray>& int32Row(
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>>& rows, const std::vector<std::int32_t>& values);

// The prediction's array output `name`; null when the prediction fails (its error is dropped) or
// gives no such array.
std::shared_ptr<platform::ml::MLMultiArray> predictedArray(const platform::ml::MLModel& model,
                                                           const platform::ml::MLFeatureProvider& input,
                                                           const std::string& name);

// One greedy decoding step: the decoder's choice from its "logits" row `rows` - 1; none when the
// prediction fails or its "logits" are missing or fail greedyChoice's checks.
std::optional<std::int32_t> decoderStep(const platform::ml::MLModel& decoder,
                                        const platform::ml::MLFeatureProvider& input, std::int64_t rows);

}  // namespace vocalith::synthesis
