#pragma once
// FFTW's planner is not thread-safe (executing distinct plans is): every front end that makes or
// destroys a plan holds this one lock while it does.

#include <mutex>

namespace vocalith {

std::mutex& fftwPlannerMutex();

}  // namespace vocalith
