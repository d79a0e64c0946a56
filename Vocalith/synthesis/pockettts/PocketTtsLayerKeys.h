#pragma once
// The names of a transformer model's per-layer cache and position outputs (and, for the flow-LM
// step, its transformer output and end-of-speech logit), found once when the model is loaded.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct PocketTtsLayerKeys {
    std::vector<std::string> cacheKeys;                  // layer 0 first
    std::optional<std::vector<std::string>> vCacheKeys;  // separate value caches, when the model keeps them
    std::vector<std::string> positionKeys;               // layer 0 first
    std::optional<std::string> transformerOut;
    std::optional<std::string> eosLogit;

    class DiscoveryError : public platform::ErrorKind<DiscoveryError> {
    public:
        enum class Case { shapeMismatch, positionMismatch, missingFlowLMOutputs };
        static constexpr const char* domainName = "Vocalith.PocketTtsLayerKeys.DiscoveryError";

        static DiscoveryError shapeMismatch(const std::string& modelName, std::int64_t expectedLayers,
                                            std::int64_t actualCaches);
        static DiscoveryError positionMismatch(const std::string& modelName, std::int64_t cacheCount,
                                               std::int64_t positionCount);
        static DiscoveryError missingFlowLMOutputs(const std::string& modelName, bool hasTransformer, bool hasEos);

        Case errorCase() const noexcept { return case_; }

    private:
        DiscoveryError(Case c, std::string description)
            : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c) {}
        Case case_;
    };

    // By output shape: caches [2, 1, 512, 16, 64], positions [1], and for a flow-LM step the
    // transformer output [1, 1, 1024] and the logit [1, 1, 1]. The description lists outputs by
    // name, so of several outputs of the transformer-output or logit shape the last by name wins.
    static PocketTtsLayerKeys discover(const platform::ml::MLModel& model, const std::string& modelName,
                                       std::int64_t expectedLayers, bool isFlowLM);
    // The fixed scheme of models with separate key and value caches.
    static PocketTtsLayerKeys fixedNames(std::int64_t layerCount, bool isFlowLM);

    bool operator==(const PocketTtsLayerKeys&) const = default;
};

namespace PocketTtsKeyOrder {
// The decimal number of the longest run of numeric characters ending the name; none when there is
// none or it is no 64-bit decimal integer.
std::optional<std::int64_t> trailingNumber(std::string_view name);
// "new_cache_<N>_…" gives layer (N − 1) / 2.
std::optional<std::int64_t> cacheLayerIndex(std::string_view name);
// Ascending by key (no key counts as the largest integer), ties in plain string order.
void sortByKey(std::vector<std::string>& names, std::optional<std::int64_t> (*key)(std::string_view));
}  // namespace PocketTtsKeyOrder

}  // namespace vocalith
