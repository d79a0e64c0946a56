// Known speakers come back from the caller's own storage as JSON: any bytes must give a record or
// the decoder's error, never a crash; a decoded record must encode again.
#include <cstddef>
#include <cstdint>
#include <exception>

#include <nlohmann/json.hpp>

#include "Vocalith/diarization/speakers/Speaker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;  // records are small; bounds time and memory per input
    const auto document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) return 0;
    for (const auto dates : {vocalith::SpeakerDateEncoding::secondsSince1970, vocalith::SpeakerDateEncoding::iso8601}) {
        try {
            const auto speaker = vocalith::speakerFromJson(document, dates);
            (void)vocalith::toJson(speaker, dates).dump();
        } catch (const std::exception&) {
        }
    }
    return 0;
}
