#pragma once
// The TorchScript stand-ins are small networks: one core keeps libtorch from spinning up a thread
// per core of a busy machine. Called from each suite's SetUpTestSuite, which also registers the
// backend (every test runs in a fresh process).

#include <sched.h>

#include "platform/ml/torch/TorchScriptBackend.h"

namespace vocalith::test {

inline void useTorchScriptOnOneCore() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    platform::ml::registerTorchScriptBackend();
}

}  // namespace vocalith::test
