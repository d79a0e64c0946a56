#pragma once

// Wall time of a call and the part of it spent outside model predictions (host work).

#include <chrono>
#include <utility>

#include "bench/BenchTiming.h"
#include "platform/ml/MLModel.h"

namespace bench {

struct HostTimed {
    double wall;  // seconds of the whole call
    double host;  // of those, the seconds not spent in model predictions
};

// Times `call`; model time is counted while `platform::ml::MLPredictionTiming` is enabled.
template <class F>
HostTimed timeHost(F&& call) {
    using platform::ml::MLPredictionTiming;
    const auto modelsBefore = MLPredictionTiming::total();
    const auto start = Clock::now();
    std::forward<F>(call)();
    const double wall = seconds(start);
    return {wall, wall - std::chrono::duration<double>(MLPredictionTiming::total() - modelsBefore).count()};
}

}  // namespace bench
