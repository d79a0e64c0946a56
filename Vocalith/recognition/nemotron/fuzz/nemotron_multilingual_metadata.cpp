// A multilingual Nemotron model folder's "metadata.json". Parsing is linear in the input and the
// reader allocates nothing beyond the parsed document and its tables; every accepted configuration
// is bounded, which the target checks against the tensors and 32-bit ids a recognizer makes of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualStreamingConfig.h"
#include "platform/core/Error.h"

using Config = vocalith::NemotronMultilingualStreamingConfig;

namespace {

std::int64_t elements(const std::vector<std::int64_t>& shape) {
    std::int64_t n = 1;
    for (const auto d : shape) n *= d;
    return n;
}

bool fits32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto c = Config::fromJson(std::string_view(reinterpret_cast<const char*>(data), size));
        bool ok = c.chunkMelFrames >= 1 && c.preEncodeCache >= 0 && c.totalMelFrames >= c.preEncodeCache &&
                  c.melFeatures >= 1 && c.melFeatures * c.totalMelFrames <= Config::maxTensorElements &&
                  c.decoderLayers * c.decoderHidden <= Config::maxTensorElements &&
                  elements(c.cacheChannelShape) <= Config::maxTensorElements &&
                  elements(c.cacheTimeShape) <= Config::maxTensorElements && c.blankIdx >= 0 &&
                  fits32(c.blankIdx) && fits32(c.defaultPromptId);
        for (const auto& [code, id] : c.promptDictionary) ok = ok && fits32(id);
        for (const auto id : c.langTagTokenIds) ok = ok && id >= 0 && fits32(id);
        if (!ok) std::abort();
        (void)c.promptId(std::string_view("pt_br-x"));
    } catch (const nlohmann::json::exception&) {
    } catch (const platform::Error&) {
    }
    return 0;
}
