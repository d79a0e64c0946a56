#pragma once
// Stand-ins for the LocalVQE enhancer, run by the model layer's scripted backend:
//
//   "mic" [1, S], "ref" [1, S], "in_delay" [1, 256], "in_calls" [1]
//     -> "enhanced" [1, S], "out_delay" [1, 256], "out_calls" [1]
//
// gainDelay: the model enhances x = mic - ref into gain * x delayed by 256 samples (the delay
//   line travels in the "delay" state), so a stream that removes the delay returns gain * x
//   sample for sample. "calls" counts the calls since the state was last zero.
// zeroCost: the outputs are left as they come (for overhead benchmarks).
//
// Shape faults for load tests: a "ref" of another shape, an "in_" state without its output, no
// "mic", or no state at all.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Vocalith/registry/LocalVqeVariant.h"

namespace vocalith::testkit {

struct LocalVqeStandIns {
    enum class Behaviour { gainDelay, zeroCost };
    enum class Fault { none, refShape, unpairedState, noMic, noState };

    std::string prefix = "localvqe-stand-in";
    Behaviour behaviour = Behaviour::gainDelay;
    Fault fault = Fault::none;
    float gain = 0.5f;
    // Runs first in each call, given how many calls came before it: a test holds a stream there
    // while others queue behind it, or stops an operation at a chosen call.
    std::function<void(int)> onCall;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    void registerAll() const;
    // The compiled bundle of this variant and chunk under its real file name in `folder`.
    void writeModel(const std::filesystem::path& folder, LocalVqeVariant variant, LocalVqeChunk chunk) const;
};

}  // namespace vocalith::testkit
