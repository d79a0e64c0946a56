#pragma once

#include <cstddef>

namespace platform {

// The cores the calling thread may run on (its affinity mask, so that a process pinned to two
// cores sizes its work for two), at least 1.
std::size_t usableCores();

}  // namespace platform
