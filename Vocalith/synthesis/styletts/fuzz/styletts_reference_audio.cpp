// Reference audio after decoding: any floats, as a float file hands them out, through the check
// every reference passes and the mel the reference encoder takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/synthesis/styletts/StyleTTS2MelExtractor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vocalith::StyleTTS2MelExtractor extractor;
    std::vector<float> samples(size / 4);
    if (!samples.empty()) std::memcpy(samples.data(), data, samples.size() * 4);
    if (vocalith::firstNonFiniteSample(samples)) return 0;
    const auto mel = extractor.compute(samples);
    const auto frames = static_cast<std::int64_t>(samples.size() / 300 + 1);
    if (mel.frames != frames || mel.mel.size() != static_cast<std::size_t>(80 * frames)) std::abort();
    return 0;
}
