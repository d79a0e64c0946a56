// Prompt audio after decoding: any floats, as a float file hands them out, through the check the
// synthesizer makes and the mel extractor that conditions the decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/synthesis/luxtts/LuxTtsMelExtractor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<float> samples(size / 4);
    if (!samples.empty()) std::memcpy(samples.data(), data, samples.size() * 4);
    if (vocalith::firstNonFiniteSample(samples)) return 0;
    const auto frames = vocalith::LuxTtsMelExtractor().extract(samples);
    if (static_cast<std::int64_t>(frames.size()) !=
        vocalith::LuxTtsMelExtractor::frameCount(static_cast<std::int64_t>(samples.size())))
        std::abort();
    for (const auto& frame : frames)
        if (frame.size() != 100) std::abort();
    return 0;
}
