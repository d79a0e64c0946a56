// What the option-scoring model answers is outside data, as are the texts it is given: any 64
// floats and any option count are checked or refused with the classifier's error, and any bytes
// encode or are refused; accepted probabilities always sum to 1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Vocalith/recognition/classifier/CuaS1FormsError.h"
#include "Vocalith/recognition/classifier/CuaS1FormsManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vocalith::CuaS1FormsManager;
    if (size < 1 + 64 * sizeof(float)) return 0;
    const std::int64_t n = data[0] % 40;
    std::vector<float> logits(32), probabilities(32);
    std::memcpy(logits.data(), data + 1, 32 * sizeof(float));
    std::memcpy(probabilities.data(), data + 1 + 32 * sizeof(float), 32 * sizeof(float));
    try {
        const auto scores = CuaS1FormsManager::checkedScores(logits, probabilities, n);
        double sum = 0;
        for (const float p : scores.probabilities) sum += p;
        if (std::fabs(sum - 1.0) > 1e-4 || scores.selectedIndex < 0 || scores.selectedIndex >= n) std::abort();
    } catch (const vocalith::CuaS1FormsError&) {
    }
    // The rest: a context and options split at zero bytes (at most 300 bytes are read).
    const std::size_t rest = std::min<std::size_t>(size - 1 - 64 * sizeof(float), 300);
    const char* text = reinterpret_cast<const char*>(data + 1 + 64 * sizeof(float));
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < rest; ++i) {
        if (text[i] == '\0') parts.emplace_back();
        else parts.back().push_back(text[i]);
    }
    try {
        const auto encoded = CuaS1FormsManager::encodeInputs(parts[0], std::vector<std::string>(parts.begin() + 1, parts.end()));
        for (const auto id : encoded.contextIds)
            if (id < 0 || id > 256) std::abort();
    } catch (const vocalith::CuaS1FormsError&) {
    }
    return 0;
}
