#pragma once
// The Mimi decoder's audio output and the pairing of its streaming state inputs with the outputs
// fed back into them, found from the decoder's description.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct PocketTtsMimiKeys {
    struct StatePair {
        std::string input;
        std::string output;
        bool operator==(const StatePair&) const = default;
    };

    std::string audioOutput;
    std::vector<StatePair> stateMapping;
    std::map<std::string, std::vector<std::int64_t>> stateShapes;  // every shaped input but "latent"

    class DiscoveryError : public platform::ErrorKind<DiscoveryError> {
    public:
        enum class Case { unmatchedStateInput, missingAudioOutput };
        static constexpr const char* domainName = "Vocalith.PocketTtsMimiKeys.DiscoveryError";

        static DiscoveryError unmatchedStateInput(const std::string& name, const std::vector<std::int64_t>& shape);
        static DiscoveryError missingAudioOutput();

        Case errorCase() const noexcept { return case_; }

    private:
        DiscoveryError(Case c, std::string description)
            : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c) {}
        Case case_;
    };

    static constexpr std::array<std::string_view, 24> mimiStateInputNames{
        "upsample_partial", "attn0_cache",      "attn0_offset",     "attn1_cache",      "attn1_offset",
        "conv0_prev",       "conv0_first",      "convtr0_partial",  "res0_conv0_prev",  "res0_conv0_first",
        "res0_conv1_prev",  "res0_conv1_first", "convtr1_partial",  "res1_conv0_prev",  "res1_conv0_first",
        "res1_conv1_prev",  "res1_conv1_first", "convtr2_partial",  "res2_conv0_prev",  "res2_conv0_first",
        "res2_conv1_prev",  "res2_conv1_first", "conv_final_prev",  "conv_final_first",
    };

    // The description lists outputs by name, so of several [1, 1, 1920] outputs the first by name
    // is the audio.
    static PocketTtsMimiKeys discover(const platform::ml::MLModel& model);

    bool operator==(const PocketTtsMimiKeys&) const = default;
};

}  // namespace vocalith
