#pragma once
// JSON that comes from outside, read by the platform's rule (the value fills its bytes exactly, and
// its bounds are checked before its tree is built), under the names the package uses.

#include "platform/core/OutsideJson.h"

namespace vocalith {

using platform::OutsideJsonBoundExceeded;
using platform::OutsideJsonBounds;
using platform::parseOutsideJson;
using platform::parseOutsideJsonSax;

}  // namespace vocalith
