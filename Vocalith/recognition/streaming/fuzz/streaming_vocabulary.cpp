// A streaming model's vocabulary file, then the decoding of every id it names. Parsing and
// decoding are linear in the input, so any input costs time and memory in proportion to its size.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/recognition/streaming/Tokenizer.h"
#include "platform/core/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto tokenizer =
            vocalith::Tokenizer::fromJson(std::string_view(reinterpret_cast<const char*>(data), size));
        std::vector<std::int64_t> ids{-1, 0, INT64_MAX, INT64_MIN};
        for (const auto& [id, piece] : tokenizer.vocabulary()) ids.push_back(id);
        (void)tokenizer.decode(ids);
        for (auto id : ids) (void)tokenizer.rawToken(id);
    } catch (const nlohmann::json::exception&) {
    } catch (const platform::Error&) {
    }
    return 0;
}
