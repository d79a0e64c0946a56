#pragma once
// Blocking calls take a std::stop_token in place of task cancellation; they check it at the
// points where the original code would check for cancellation.

#include <stop_token>

#include "platform/core/Error.h"

namespace platform {

inline void checkCancellation(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

}  // namespace platform
