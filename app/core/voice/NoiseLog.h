#pragma once

#include "platform/log/Log.h"

namespace ostrel {

// Noise cancelling logs under one category, from the controller and from the clean-track writer.
inline const platform::log::Logger& noiseLogger() {
    static const platform::log::Logger log("noise");
    return log;
}

}  // namespace ostrel
