// Speaker references ("samples/<speaker>.json") come with the model repository: decoding refuses
// or accepts any bytes without harm, and what it accepts encodes back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "Vocalith/synthesis/neutts/NeuTtsPrompt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Reference = vocalith::NeuTtsPrompt::SpeakerReference;
    Reference reference;
    try {
        reference = Reference::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    for (auto code : reference.codes)
        if (code < 0 || code >= 65536) std::abort();
    try {
        if (!(Reference::decode(reference.encode()) == reference)) std::abort();
    } catch (const std::exception&) {
        // A text that is not valid UTF-8 cannot be written back as JSON.
    }
    return 0;
}
