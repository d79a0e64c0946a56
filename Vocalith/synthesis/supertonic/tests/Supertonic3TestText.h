#pragma once
// Small text builders the Supertonic-3 tests share.

#include <string>

namespace vocalith::supertonic3_test {

inline std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace vocalith::supertonic3_test
