/*
 * Chooses the compute units for a model and supplies preallocated arrays for its predictions to
 * write into. Ordinary outputs get one fixed array each, while the outputs named in a
 * NemotronStateBackings draw from a bounded pool, so that an array still held elsewhere is not
 * overwritten. assign() renews those entries in the options and is meant to run before each
 * prediction. An output without a backing is still produced, in an array the prediction makes.
 */
#include "Vocalith/recognition/nemotron/multilingual/NemotronComputeUnits.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Vocalith/ml/MultiArrays.h"

namespace vocalith {

platform::ml::MLModelConfiguration computeUnitsOverride(std::string_view envVar,
                                                        const platform::ml::MLModelConfiguration& base,
                                                        const AppLogger& logger) {
    using platform::ml::MLComputeUnits;
    // getenv needs a terminated string, which a string_view does not guarantee.
    const std::string name(envVar);
    const char* raw = std::getenv(name.c_str());
    if (!raw) return base;
    std::string value;
    // The root locale keeps the upper-casing independent of the user's language settings.
    icu::UnicodeString::fromUTF8(raw).toUpper(icu::Locale::getRoot()).toUTF8String(value);
    std::optional<MLComputeUnits> units;
    if (value == "CPU" || value == "CPU_ONLY") units = MLComputeUnits::cpuOnly;
    else if (value == "CPU_AND_NE") units = MLComputeUnits::cpuAndNeuralEngine;
    else if (value == "CPU_AND_GPU") units = MLComputeUnits::cpuAndGPU;
    else if (value == "ALL") units = MLComputeUnits::all;
    if (!units) {
        logger.warning("Unknown value for " + name + ": " + value + "; ignoring");
        return base;
    }
    // Starts from a default configuration, so a recognised value replaces base as a whole; none of
    // its other settings carry over.
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = *units;
    logger.info(name + "=" + value + " \u2192 MLComputeUnits." + std::to_string(static_cast<int>(*units)));
    return configuration;
}

std::optional<platform::ml::MLPredictionOptions> prepareOutputBackings(const platform::ml::MLModel* model) {
    if (!model) return std::nullopt;
    static const std::set<std::string> stateOutputNames{"h_out",          "c_out",         "cache_channel_out",
                                                        "cache_time_out", "cache_len_out", "mel_cache_out"};
    platform::ml::MLPredictionOptions options;
    for (const auto& [name, description] : model->modelDescription().outputDescriptionsByName) {
        // These outputs are left out because a fixed array is written again by the next
        // prediction, which would destroy a value kept from the previous one.
        if (stateOutputNames.contains(name) || !description.multiArrayConstraint) continue;
        const auto& shape = description.multiArrayConstraint->shape;
        // A dimension of zero or less gives no definite size to allocate.
        if (std::any_of(shape.begin(), shape.end(), [](std::int64_t d) { return d <= 0; })) continue;
        try {
            options.outputBackings[name] = makeMultiArray(shape, description.multiArrayConstraint->dataType);
        } catch (const std::exception&) {
            // No backing: the prediction makes its own array.
        }
    }
    if (options.outputBackings.empty()) return std::nullopt;
    return options;
}

void NemotronStateBackings::assign(const platform::ml::MLModel& model,
                                   std::optional<platform::ml::MLPredictionOptions>& options) {
    const auto& outputs = model.modelDescription().outputDescriptionsByName;
    for (const auto& name : names_) {
        // The array backing the previous call counts as free again unless something kept it.
        if (options)
            if (const auto b = options->outputBackings.find(name); b != options->outputBackings.end()) b->second.reset();
        // The entry reset above now holds a null pointer, so every path from here must either
        // replace it or erase it.
        const auto it = outputs.find(name);
        std::shared_ptr<platform::ml::MLMultiArray> array;
        if (it != outputs.end() && it->second.multiArrayConstraint) {
            const auto& constraint = *it->second.multiArrayConstraint;
            const auto& shape = constraint.shape;
            if (std::none_of(shape.begin(), shape.end(), [](std::int64_t d) { return d <= 0; })) {
                // A count of one means that only the pool holds the array. If the caller keeps
                // array A as its state, the next call gets B; once the caller has swapped A for B,
                // A is free again. Names can share the pool, because an array just given to one
                // name is also held by the options and is passed over for the next.
                for (const auto& a : pool_)
                    if (a.use_count() == 1 && a->dataType() == constraint.dataType && a->shape() == shape) {
                        array = a;
                        break;
                    }
                // At the bound with every matching array in use, the output goes without a backing
                // rather than growing the pool.
                if (!array && pool_.size() < bound_) {
                    try {
                        array = pool_.emplace_back(makeMultiArray(shape, constraint.dataType));
                    } catch (const std::exception&) {
                        // No backing: the prediction makes its own array.
                    }
                }
            }
        }
        if (!array) {
            if (options) options->outputBackings.erase(name);
            continue;
        }
        // Options may arrive empty, for instance when prepareOutputBackings() found nothing to
        // back, and are created only once there is an array to put in them.
        if (!options) options.emplace();
        options->outputBackings[name] = std::move(array);
    }
}

}  // namespace vocalith
