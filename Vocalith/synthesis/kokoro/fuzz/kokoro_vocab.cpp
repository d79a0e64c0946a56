// A Kokoro model folder's "vocab.json": read into a table, which then encodes its own symbols and the
// file's text. The loader reads at most a model folder's cap (16 MiB) of text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/KokoroAneVocab.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        vocalith::KokoroAneVocab vocab(vocalith::KokoroAneVocab::parseJSON(text, "vocab.json"));
        std::string symbols;
        for (const auto& [symbol, id] : vocab.map()) symbols += symbol;
        for (std::string_view phonemes : {std::string_view(symbols), text}) {
            try {
                const auto ids = vocab.encode(phonemes);
                if (ids.size() < 2 || ids.size() > 512 ||
                    static_cast<std::int64_t>(ids.size()) > vocalith::KokoroAneVocab::phonemeLength(phonemes) + 2)
                    std::abort();
            } catch (const vocalith::KokoroAneError&) {
                if (vocalith::KokoroAneVocab::phonemeLength(phonemes) <= 510) std::abort();
            }
        }
    } catch (const vocalith::KokoroAneError&) {
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
