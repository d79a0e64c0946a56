#pragma once
// The Nemotron recognizers' whole-road tests: a local hub, and the TorchScript backend on the
// calling thread's core alone.

#include <gtest/gtest.h>

#include <sched.h>

#include "Vocalith/testkit/HubFixture.h"
#include "platform/ml/torch/TorchScriptBackend.h"

namespace vocalith::test {

class NemotronTorchTest : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        // The stand-ins are tiny networks: libtorch gives one operator as many threads as this
        // thread may use cores, and their hand-offs would cost more than the work.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
        platform::ml::registerTorchScriptBackend();
    }
};

}  // namespace vocalith::test
