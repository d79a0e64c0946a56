#pragma once
// The messages a log capture holds, in order.

#include <string>
#include <vector>

#include "platform/log/Log.h"

namespace vocalith::testing {

inline std::vector<std::string> messages(const platform::log::ScopedCapture& capture) {
    std::vector<std::string> out;
    for (const auto& e : capture.entries()) out.push_back(e.message);
    return out;
}

}  // namespace vocalith::testing
