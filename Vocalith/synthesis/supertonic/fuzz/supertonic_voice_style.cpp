// Any bytes as a voice style file. Style files are read whole under the model folder's size cap
// (16 MiB); inputs are cut at 1 MiB here, the decoding being linear in the length (one float per
// number, no nesting past three levels).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "Vocalith/synthesis/supertonic/Supertonic3Voice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size < (1u << 20) ? size : (1u << 20));
    try {
        const auto style = vocalith::Supertonic3VoiceStyleData::decode(text);
        std::size_t values = 0;
        for (const auto* c : {&style.styleTtl, &style.styleDp})
            for (const auto& plane : c->data)
                for (const auto& row : plane) values += row.size();
        if (values > text.size()) std::abort();
        if (vocalith::Supertonic3VoiceStyleData::decode(style.encode()) != style) std::abort();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
