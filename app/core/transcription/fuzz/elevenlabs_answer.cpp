// ElevenLabs' speech-to-text answers come from the network: decoding must fail cleanly.
#include <cstdint>
#include <string_view>

#include "app/core/transcription/Transcriber.h"
#include "platform/core/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto r = ostrel::Transcriber::decodeElevenLabsResponse(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)r;
    } catch (const platform::Error&) {
    }
    return 0;
}
