#pragma once
// Per-model compute units chosen by an environment variable, for trying a model on other units
// without a rebuild.

#include <string_view>

#include "Vocalith/foundation/AppLogger.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

// Unset: `base` as it is, nothing logged. "CPU"/"CPU_ONLY", "CPU_AND_NE", "CPU_AND_GPU" or "ALL"
// in any case: a fresh configuration with only those units (nothing else of `base` carried), logged
// at info as "<VAR>=<VALUE> → MLComputeUnits.<code>". Anything else: `base`, after a warning.
platform::ml::MLModelConfiguration computeUnitsOverride(std::string_view envVar,
                                                        const platform::ml::MLModelConfiguration& base,
                                                        const AppLogger& logger);

}  // namespace vocalith

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/MLModel.h"

namespace vocalith {

// Prediction options whose backings hold a preallocated array of the declared shape and type for
// every multi-array output of the model that is not recurrent state ("h_out", "c_out", the
// encoder's cache outputs, "mel_cache_out") and has every dimension above 0. None for no model or
// no such output; an output whose array cannot be made gets none.
std::optional<platform::ml::MLPredictionOptions> prepareOutputBackings(const platform::ml::MLModel* model);

// Output backings for recurrent state that the next prediction reads and a failed chunk must be
// able to go back to: a decoder step's "h_out" and "c_out", or the encoder's cache outputs. Each
// prediction gets arrays that nothing but the pool holds (the stream's state, the chunk's working
// state and a kept result hold theirs), so a model never writes over a state in use, and once the
// pool has its few arrays a prediction allocates none (and touches no fresh pages).
class NemotronStateBackings {
public:
    explicit NemotronStateBackings(std::vector<std::string> names = {"h_out", "c_out"}, std::size_t bound = 16)
        : names_(std::move(names)), bound_(bound) {}

    // Points the options' backings of those outputs at free arrays of the model's declared shape
    // and type; an output the model does not declare with a fixed shape gets none, and so does one
    // when the pool is full of arrays in use (the model then makes its own).
    void assign(const platform::ml::MLModel& model, std::optional<platform::ml::MLPredictionOptions>& options);

private:
    std::vector<std::string> names_;
    std::size_t bound_;
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>> pool_;
};

}  // namespace vocalith
