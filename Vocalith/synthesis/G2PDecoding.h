#pragma once
// What the two grapheme-to-phoneme models share: their models folder, the continuous-integration
// switch and the greedy choice over one row of the decoder's scores. Used only by the models'
// own sources.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform::ml {
class MLMultiArray;
}

namespace vocalith::synthesis {

// TtsCacheDirectory::ensure()/"Models"/"kokoro", not created.
std::filesystem::path g2pModelsFolder();

// Whether the environment holds "CI" (any value).
bool continuousIntegration();

// The index of the first greatest score at [0, rows - 1, j] over j in 0..V-1 (0 when V is 0);
// none when "logits" is not [1, ≥ rows, V] or V reaches past the 32-bit ids.
std::optional<std::int32_t> greedyChoice(const platform::ml::MLMultiArray& logits, std::int64_t rows);

}  // namespace vocalith::synthesis
