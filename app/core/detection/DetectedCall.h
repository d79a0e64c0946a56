#pragma once

#include <optional>
#include <string>

#include "app/core/meetings/Meeting.h"

namespace ostrel {

// A call the detector found: which service, which application hosts it, the meeting tab of a
// browser call, and the microphone user by which the detector follows it.
struct DetectedCall {
    Platform platform = Platform::other;
    std::string appBundleID;
    std::optional<std::string> tabTitle;
    std::optional<std::string> tabURL;
    std::string audioProcess;
    bool joinConfirmed = false;

    bool operator==(const DetectedCall&) const = default;
};

}  // namespace ostrel
