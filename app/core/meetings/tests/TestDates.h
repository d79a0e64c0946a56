#pragma once

#include "app/core/foundation/Date.h"

namespace ostrel::testing {

// A date from a literal the test knows to be valid.
inline Date at(const char* iso) { return *parseISO8601(iso); }

}  // namespace ostrel::testing
