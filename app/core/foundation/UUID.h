#pragma once

#include "platform/core/UUID.h"

namespace ostrel {
using UUID = platform::UUID;
}
