/*
 * Turns the value of an environment variable into a model configuration, and hands back the
 * caller's own when the variable is unset or its value is not one of the names compared here.
 */
#include "Vocalith/nemotron/multilingual/NemotronComputeUnits.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace vocalith {

platform::ml::MLModelConfiguration computeUnitsOverride(std::string_view envVar,
                                                        const platform::ml::MLModelConfiguration& base,
                                                        const AppLogger& logger) {
    using platform::ml::MLComputeUnits;
    // getenv needs a terminated string, which a string_view does not promise.
    const std::string name(envVar);
    const char* raw = std::getenv(name.c_str());
    if (!raw) return base;
    std::string value(raw);
    // Raises ASCII letters alone, whatever the locale: "cpu_and_ne" becomes "CPU_AND_NE". An empty
    // value matches no name and ends in the warning.
    for (char& c : value) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    std::optional<MLComputeUnits> units;
    if (value == "CPU" || value == "CPU_ONLY") units = MLComputeUnits::cpuOnly;
    else if (value == "CPU_AND_NE") units = MLComputeUnits::cpuAndNeuralEngine;
    else if (value == "CPU_AND_GPU") units = MLComputeUnits::cpuAndGPU;
    else if (value == "ALL") units = MLComputeUnits::all;
    if (!units) {
        logger.warning("Unknown value for " + name + ": " + value + "; ignoring");
        return base;
    }
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = *units;
    logger.info(name + "=" + value + " \u2192 MLComputeUnits." + std::to_string(static_cast<int>(*units)));
    return configuration;
}

}  // namespace vocalith
