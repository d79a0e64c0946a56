#pragma once
// A recording in a process of its own, killed outright while it runs, as a crash would kill it.

#include <gtest/gtest.h>

#include <functional>

#include "app/core/recording/Recorder.h"

namespace ostrel::testing {

// Forks a process in which `record` starts and feeds a fresh recorder; once the recorder's queue
// is drained, that process is killed (SIGKILL) with the recording still running. Fails when the
// process could not start, did not get that far, or did not die of the signal.
::testing::AssertionResult recordUntilKilled(const std::function<void(Recorder&)>& record);

}  // namespace ostrel::testing
