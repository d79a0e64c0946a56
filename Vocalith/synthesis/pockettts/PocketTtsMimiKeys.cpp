/*
 * Pairs a decoder's state inputs with the outputs that feed them on the next step. The audio
 * output is settled first, so it cannot be mistaken for state. An output that shares an input's
 * name goes to that input; the remaining inputs take outputs of equal shape in order of trailing
 * number. A listed input that the model has but that finds no output makes discovery throw.
 */
#include "Vocalith/synthesis/pockettts/PocketTtsMimiKeys.h"

#include <deque>

#include "Vocalith/synthesis/pockettts/PocketTtsLayerKeys.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {


PocketTtsMimiKeys::DiscoveryError PocketTtsMimiKeys::DiscoveryError::unmatchedStateInput(
    const std::string& name, const std::vector<std::int64_t>& shape) {
    return {Case::unmatchedStateInput, "PocketTTS Mimi decoder: no output of shape " +
                                           platform::ml::describeShape(shape) + " for state input '" + name + "'"};
}

PocketTtsMimiKeys::DiscoveryError PocketTtsMimiKeys::DiscoveryError::missingAudioOutput() {
    return {Case::missingAudioOutput, "PocketTTS Mimi decoder is missing a [1, 1, 1920] audio output"};
}

PocketTtsMimiKeys PocketTtsMimiKeys::discover(const platform::ml::MLModel& model) {
    using Shape = std::vector<std::int64_t>;
    static const Shape audioShape{1, 1, 1920};
    const auto& description = model.modelDescription();
    PocketTtsMimiKeys keys;
    bool foundAudio = false;
    for (const auto& [name, feature] : description.outputDescriptionsByName) {
        if (feature.multiArrayConstraint && feature.multiArrayConstraint->shape == audioShape) {
            keys.audioOutput = name;
            foundAudio = true;
            break;
        }
    }
    if (!foundAudio) throw DiscoveryError::missingAudioOutput();

    // Also records shaped inputs missing from mimiStateInputNames; these get a shape but no pair.
    for (const auto& [name, feature] : description.inputDescriptionsByName)
        if (name != "latent" && feature.multiArrayConstraint) keys.stateShapes[name] = feature.multiArrayConstraint->shape;

    std::map<std::string, bool> identity;  // state inputs that have an output of their own name
    std::map<Shape, std::vector<std::string>> groups;
    for (const auto& [name, feature] : description.outputDescriptionsByName) {
        if (name == keys.audioOutput) continue;
        // Kept out of the shape groups, so no other input can claim this output.
        if (keys.stateShapes.contains(name)) {
            identity[name] = true;
            continue;
        }
        if (feature.multiArrayConstraint) groups[feature.multiArrayConstraint->shape].push_back(name);
    }
    std::map<Shape, std::deque<std::string>> available;
    for (auto& [shape, names] : groups) {
        // By number, "x_9" comes before "x_10"; the name order of the description would reverse
        // them.
        PocketTtsKeyOrder::sortByKey(names, PocketTtsKeyOrder::trailingNumber);
        available[shape] = std::deque<std::string>(names.begin(), names.end());
    }

    // The order of this list decides the pairing. If attn0_offset and attn1_offset share a shape
    // with outputs "x_9" and "x_10", the first gets "x_9" and the second "x_10".
    for (const auto inputName : mimiStateInputNames) {
        const std::string input(inputName);
        const auto shape = keys.stateShapes.find(input);
        // A listed input that this model lacks is skipped without an error.
        if (shape == keys.stateShapes.end()) continue;
        if (identity.contains(input)) {
            keys.stateMapping.push_back({input, input});
            continue;
        }
        const auto group = available.find(shape->second);
        if (group == available.end() || group->second.empty())
            throw DiscoveryError::unmatchedStateInput(input, shape->second);
        keys.stateMapping.push_back({input, group->second.front()});
        // Removed once used, so no output feeds two inputs. Outputs left over at the end are
        // ignored.
        group->second.pop_front();
    }
    return keys;
}

}  // namespace vocalith
