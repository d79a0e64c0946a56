#pragma once
// Constants of the greedy token-and-duration decoder.

#include <cstdint>
#include <vector>

namespace vocalith {

struct TdtConfig {
    bool includeTokenDuration = true;  // carried with the settings; the greedy decoder does not read it
    std::int64_t maxSymbolsPerStep = 10;
    std::vector<std::int64_t> durationBins = {0, 1, 2, 3, 4};
    std::int64_t blankId = 8192;
    std::int64_t boundarySearchFrames = 20;
    std::int64_t maxTokensPerChunk = 150;
    std::int64_t consecutiveBlankLimit = 5;

    // The shared default (a copy).
    static TdtConfig defaultConfig();

    bool operator==(const TdtConfig&) const = default;
};

}  // namespace vocalith
