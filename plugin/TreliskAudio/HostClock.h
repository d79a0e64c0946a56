#pragma once

#include "plugin/TreliskAudio/CoreTypes.h"

namespace trelisk {

// Host ticks × numerator ÷ denominator = nanoseconds.
struct HostTimebase {
    UInt32 numerator = 1;
    UInt32 denominator = 1;
};

// The host clock that time stamps are expressed in: monotonic, in ticks of hostTimebase().
UInt64 hostTime();
HostTimebase hostTimebase();

}  // namespace trelisk
