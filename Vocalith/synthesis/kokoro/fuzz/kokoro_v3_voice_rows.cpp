// An English voice in its JSON form, converted to the binary form: a result is always a valid
// voice file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"

namespace v3 = vocalith::KokoroAneV3Assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)v3::isValidVoiceData(text);
    try {
        if (!v3::isValidVoiceData(v3::binaryVoice(text))) std::abort();
    } catch (const vocalith::KokoroAneError&) {
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
