// "g2p_vocab.json" as the English grapheme-to-phoneme model reads it from the models folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/frontend/G2PModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        vocalith::G2PModel::parseVocabulary(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const vocalith::G2PModel::G2PModelError&) {
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
