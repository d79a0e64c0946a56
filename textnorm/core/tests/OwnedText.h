#pragma once
// A plain function's text result, taken over: its text, released at once; nothing for NULL.
#include "textnorm/core/lexwright.h"

#include <optional>
#include <string>

namespace lexwright::testing {

inline std::optional<std::string> take_owned(char* p) {
    if (p == nullptr) return std::nullopt;
    std::string s(p);
    lexw_free_string(p);
    return s;
}

}  // namespace lexwright::testing
