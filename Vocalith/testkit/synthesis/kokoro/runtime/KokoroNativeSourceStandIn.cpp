/*
 * Builds a small JSON document of cosine and negated sine tables with fixed weights, and writes
 * that same text to a folder it creates when missing.
 */
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroNativeSourceStandIn.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vocalith::test {

std::string kokoroNativeSourceJson() {
    nlohmann::json real = nlohmann::json::array(), imag = nlohmann::json::array();
    // Both tables are flat, 11 rows of 20 numbers, with bin k and sample n at index 20 * k + n: k
    // = 5, n = 1 is index 101, angle pi / 2, real about 0 and imaginary -1.
    for (int k = 0; k <= 10; ++k)
        for (int n = 0; n < 20; ++n) {
            const double angle = 2.0 * std::numbers::pi * k * n / 20.0;
            real.push_back(static_cast<float>(std::cos(angle)));
            imag.push_back(static_cast<float>(-std::sin(angle)));
        }
    nlohmann::json document = {
        {"linear_weights", {0.9f, -0.45f, 0.3f, -0.2f, 0.15f, 0.1f, -0.08f, 0.05f, 0.03f}},
        {"linear_bias", 0.0125f},
        {"real_basis", real},
        {"imag_basis", imag},
    };
    return document.dump();
}

std::filesystem::path writeKokoroNativeSource(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto path = folder / "native-source.json";
    std::ofstream out(path, std::ios::trunc);
    out << kokoroNativeSourceJson();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

}  // namespace vocalith::test
