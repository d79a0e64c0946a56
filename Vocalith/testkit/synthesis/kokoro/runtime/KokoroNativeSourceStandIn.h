#pragma once
// A "native-source.json" for the fast vocoder's harmonic source: a 20-point DFT basis (bins 0 to
// 10: real cos(2 pi k n / 20), imaginary -sin(2 pi k n / 20)) and a fixed mix of the nine
// harmonics.

#include <filesystem>
#include <string>

namespace vocalith::test {

// The file's text.
std::string kokoroNativeSourceJson();
// Writes it as `folder`/native-source.json and returns the path.
std::filesystem::path writeKokoroNativeSource(const std::filesystem::path& folder);

}  // namespace vocalith::test
