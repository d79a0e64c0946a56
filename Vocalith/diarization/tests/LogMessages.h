#pragma once
// The messages a log capture holds for one category, in order.

#include <string>
#include <vector>

#include "platform/log/Log.h"

namespace {

std::vector<std::string> messages(const platform::log::ScopedCapture& capture, const std::string& category) {
    std::vector<std::string> out;
    for (const auto& e : capture.entries())
        if (e.category == category) out.push_back(e.message);
    return out;
}

}  // namespace
