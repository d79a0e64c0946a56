/*
 * Gives all callers the same mutex, created on first use.
 */
#include "Vocalith/audio/FftwPlanner.h"

namespace vocalith {

std::mutex& fftwPlannerMutex() {
    static std::mutex m;
    return m;
}

}  // namespace vocalith
