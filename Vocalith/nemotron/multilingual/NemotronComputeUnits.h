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

#include "platform/ml/MLModel.h"

namespace vocalith {

// Prediction options whose backings hold a preallocated array of the declared shape and type for
// every multi-array output of the model that is not recurrent state ("h_out", "c_out", the
// encoder's cache outputs, "mel_cache_out") and has every dimension above 0. None for no model or
// no such output; an output whose array cannot be made gets none.
std::optional<platform::ml::MLPredictionOptions> prepareOutputBackings(const platform::ml::MLModel* model);

}  // namespace vocalith
