/*
 * Works out which model output holds which layer's cache and position. One route matches output
 * shapes and then sorts the matches by numbers in their names; the other builds the names from a
 * fixed scheme without looking at a model. Caches and positions are sorted separately, by
 * different numbers, so entry i of both lists means the same layer only while both numberings rise
 * with the layer. Discovery throws when a count is off, so a caller does not get a partial set.
 */
#include "Vocalith/synthesis/pockettts/PocketTtsLayerKeys.h"

#include <algorithm>
#include <limits>

#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith {

namespace {

using Shape = std::vector<std::int64_t>;

std::optional<Shape> shapeOf(const platform::ml::MLFeatureDescription& feature) {
    if (!feature.multiArrayConstraint) return std::nullopt;
    return feature.multiArrayConstraint->shape;
}

}  // namespace

namespace PocketTtsKeyOrder {

// Steps back from the end by whole code points, so a surrogate pair is tested as one character and
// start cannot land inside it. For "layer12" start stops at 5 and the loop below computes 1, then
// 1 * 10 + 2 = 12.
std::optional<std::int64_t> trailingNumber(std::string_view name) {
    const auto text = synthesis::fromUtf8(name);
    std::int32_t start = text.length();
    while (start > 0) {
        const auto before = text.moveIndex32(start, -1);
        if (!synthesis::isNumeric(text.char32At(before))) break;
        start = before;
    }
    // Reached for an empty name as well as for one that ends in a non-numeric character.
    if (start == text.length()) return std::nullopt;
    std::int64_t value = 0;
    for (std::int32_t i = start; i < text.length(); ++i) {
        const auto c = text.charAt(i);
        // One such character spoils the whole run: "x²3" gives none, not 3.
        if (c < u'0' || c > u'9') return std::nullopt;  // "²", "٣" and the like are numbers but not decimal
        // The builtins return true on overflow and leave a wrapped value behind, so the result is
        // dropped rather than used as a key.
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - u'0', &value))
            return std::nullopt;
    }
    return value;
}

// Odd N map one to one: 1, 3 and 5 give layers 0, 1 and 2. An even N shares the layer of the odd N
// below it, as (2 - 1) / 2 is 0.
std::optional<std::int64_t> cacheLayerIndex(std::string_view name) {
    static constexpr std::string_view prefix = "new_cache_";
    if (!name.starts_with(prefix)) return std::nullopt;
    const auto rest = name.substr(prefix.size());
    const auto underscore = rest.find('_');
    // The number must be non-empty and closed by an underscore, so "new_cache_7" and
    // "new_cache__x" have no key.
    if (underscore == std::string_view::npos || underscore == 0) return std::nullopt;
    const auto n = synthesis::parseInteger(rest.substr(0, underscore));
    if (!n) return std::nullopt;
    // N − 1 would overflow for the smallest N, whose (N − 1) / 2 equals N / 2.
    const std::int64_t n1 = *n;
    return n1 == std::numeric_limits<std::int64_t>::min() ? n1 / 2 : (n1 - 1) / 2;
}

void sortByKey(std::vector<std::string>& names, std::optional<std::int64_t> (*key)(std::string_view)) {
    std::vector<std::pair<std::int64_t, std::string>> keyed;
    keyed.reserve(names.size());
    // The key is computed once for each name, before the string is moved: std::move is only a
    // cast, and the move itself happens inside emplace_back, after key has returned.
    for (auto& name : names) keyed.emplace_back(key(name).value_or(std::numeric_limits<std::int64_t>::max()), std::move(name));
    // Pairs compare by key first and by name second, which makes the result independent of the
    // input order.
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto& [_, name] : keyed) names.push_back(std::move(name));
}

}  // namespace PocketTtsKeyOrder

PocketTtsLayerKeys::DiscoveryError PocketTtsLayerKeys::DiscoveryError::shapeMismatch(const std::string& modelName, std::int64_t expectedLayers,
                                             std::int64_t actualCaches) {
    return {Case::shapeMismatch, "PocketTTS layer-key discovery on " + modelName + ": expected " +
                                     std::to_string(expectedLayers) + " cache outputs, found " +
                                     std::to_string(actualCaches)};
}

PocketTtsLayerKeys::DiscoveryError PocketTtsLayerKeys::DiscoveryError::positionMismatch(const std::string& modelName, std::int64_t cacheCount,
                                                std::int64_t positionCount) {
    return {Case::positionMismatch, "PocketTTS layer-key discovery on " + modelName + ": " +
                                        std::to_string(cacheCount) + " cache outputs but " +
                                        std::to_string(positionCount) + " position outputs"};
}

PocketTtsLayerKeys::DiscoveryError PocketTtsLayerKeys::DiscoveryError::missingFlowLMOutputs(const std::string& modelName, bool hasTransformer, bool hasEos) {
    return {Case::missingFlowLMOutputs, "PocketTTS " + modelName + " missing flowlm outputs (transformer=" +
                                            (hasTransformer ? "true" : "false") + ", eos=" +
                                            (hasEos ? "true" : "false") + ")"};
}

// Shapes must match exactly, rank included, so [1] and [1, 1, 1] stay apart. Outputs without a
// shape, or with one not listed here, are ignored.
PocketTtsLayerKeys PocketTtsLayerKeys::discover(const platform::ml::MLModel& model, const std::string& modelName,
                                                std::int64_t expectedLayers, bool isFlowLM) {
    static const Shape cacheShape{2, 1, 512, 16, 64}, positionShape{1}, transformerShape{1, 1, 1024},
        logitShape{1, 1, 1};
    std::vector<std::string> caches, positions;
    std::optional<std::string> transformer, logit;
    for (const auto& [name, feature] : model.modelDescription().outputDescriptionsByName) {
        const auto shape = shapeOf(feature);
        if (!shape) continue;
        if (*shape == cacheShape) caches.push_back(name);
        else if (*shape == positionShape) positions.push_back(name);
        else if (*shape == transformerShape) transformer = name;
        else if (*shape == logitShape) logit = name;
    }
    // Name order is not layer order: "new_cache_11_" comes before "new_cache_3_" as text, but
    // their keys are 5 and 1.
    PocketTtsKeyOrder::sortByKey(caches, PocketTtsKeyOrder::cacheLayerIndex);
    PocketTtsKeyOrder::sortByKey(positions, PocketTtsKeyOrder::trailingNumber);
    const auto cacheCount = static_cast<std::int64_t>(caches.size());
    // Caches are checked first, so if both counts are wrong the caller sees shapeMismatch, and a
    // positionMismatch implies that the cache count was right.
    if (cacheCount != expectedLayers) throw PocketTtsLayerKeys::DiscoveryError::shapeMismatch(modelName, expectedLayers, cacheCount);
    if (static_cast<std::int64_t>(positions.size()) != expectedLayers)
        throw PocketTtsLayerKeys::DiscoveryError::positionMismatch(modelName, cacheCount, static_cast<std::int64_t>(positions.size()));
    if (isFlowLM && (!transformer || !logit))
        throw PocketTtsLayerKeys::DiscoveryError::missingFlowLMOutputs(modelName, transformer.has_value(), logit.has_value());
    PocketTtsLayerKeys keys;
    keys.cacheKeys = std::move(caches);
    keys.positionKeys = std::move(positions);
    // For other models an output that happens to have one of these two shapes is dropped, and both
    // fields stay empty.
    if (isFlowLM) {
        keys.transformerOut = std::move(transformer);
        keys.eosLogit = std::move(logit);
    }
    return keys;
}

// Layer i gets "new_k_cache<i>", "new_v_cache<i>" and "new_position<i>", already in layer order.
// Nothing is checked against a model here.
PocketTtsLayerKeys PocketTtsLayerKeys::fixedNames(std::int64_t layerCount, bool isFlowLM) {
    PocketTtsLayerKeys keys;
    // Set even when layerCount is zero, so the presence of the list, not its length, marks the
    // separate value caches.
    keys.vCacheKeys.emplace();
    for (std::int64_t i = 0; i < layerCount; ++i) {
        keys.cacheKeys.push_back("new_k_cache" + std::to_string(i));
        keys.vCacheKeys->push_back("new_v_cache" + std::to_string(i));
        keys.positionKeys.push_back("new_position" + std::to_string(i));
    }
    if (isFlowLM) {
        keys.transformerOut = "transformer_out";
        keys.eosLogit = "is_eos";
    }
    return keys;
}

}  // namespace vocalith
