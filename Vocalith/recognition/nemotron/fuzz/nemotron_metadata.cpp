// A Nemotron model folder's "metadata.json". Parsing is linear in the input and the reader
// allocates nothing beyond the parsed document; every accepted configuration is bounded, which the
// target checks by building the tensors a recognizer would make from it, capped by their sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Vocalith/recognition/nemotron/NemotronStreamingConfig.h"
#include "platform/core/Error.h"

using vocalith::NemotronStreamingConfig;

namespace {

std::int64_t elements(const std::vector<std::int64_t>& shape) {
    std::int64_t n = 1;
    for (const auto d : shape) n *= d;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto c = NemotronStreamingConfig::fromJson(std::string_view(reinterpret_cast<const char*>(data), size));
        // What the bounds promise: every size positive, every tensor within the cap.
        if (c.chunkMelFrames < 1 || c.totalMelFrames < c.preEncodeCache || c.preEncodeCache < 0 ||
            c.chunkSamples() / 160 != c.chunkMelFrames ||
            c.melFeatures * c.totalMelFrames > NemotronStreamingConfig::maxTensorElements ||
            c.decoderLayers * c.decoderHidden > NemotronStreamingConfig::maxTensorElements ||
            elements(c.cacheChannelShape) > NemotronStreamingConfig::maxTensorElements ||
            elements(c.cacheTimeShape) > NemotronStreamingConfig::maxTensorElements)
            std::abort();
    } catch (const nlohmann::json::exception&) {
    } catch (const platform::Error&) {
    }
    return 0;
}
