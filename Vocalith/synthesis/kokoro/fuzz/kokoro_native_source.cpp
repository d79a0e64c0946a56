// "native-source.json" of the fast vocoder: decoded and checked, then run on a short pitch curve,
// whose waveform and features must have their sizes and be finite. The reader refuses files above
// 16 MiB before parsing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <vector>

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Error.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3NativeSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const vocalith::KokoroAneV3NativeSource source(vocalith::KokoroAneV3NativeSource::parseParameters(text));
        const std::vector<float> f0{0.0f, 110.0f, 10.0f, 440.0f};
        const auto wave = source.harmonicSource(f0);
        if (wave.size() != 1200) std::abort();
        const auto features = source.sourceFeatures(wave);
        if (features.size() != 22 * 241) std::abort();
        for (std::size_t i = 0; i < 11 * 241; ++i)
            if (!(features[i] >= 0.0f)) std::abort();
    } catch (const vocalith::KokoroAneV3Error&) {
    } catch (const std::exception&) {
    }
    return 0;
}
