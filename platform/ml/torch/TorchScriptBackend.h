#pragma once
// The TorchScript backend of the model layer: runs "backend": "torchscript" model folders with
// libtorch. Programs that load real networks call registerTorchScriptBackend() once at start.

#include <chrono>
#include <string_view>

namespace platform::ml {

class MLModel;

inline constexpr std::string_view torchScriptBackendName = "torchscript";

// Registers the backend under "torchscript"; calling it again does nothing. Independent operators
// run one at a time.
void registerTorchScriptBackend();

// Threads are a policy of each model, set around each of its calls whatever libtorch was told
// before: a model whose calls are short runs them on the calling thread alone, since splitting its
// tiny operators costs more in hand-overs than it saves (many times more on a busy machine, where
// the helper threads spin while they wait their turn); any other model splits an operator over the
// cores the calling thread may use (its affinity mask, so that pinned processes do not
// oversubscribe). A model's first torchProbeCalls calls run on one thread and are timed in the
// calling thread's CPU time, which load does not stretch; the fastest decides.
inline constexpr int torchProbeCalls = 3;
inline constexpr std::chrono::nanoseconds torchShortCall = std::chrono::milliseconds(20);

// The intra-op threads for a model whose fastest one-thread call took `fastestOneThreadCall`, in a
// thread that may use `usableCores` cores.
int intraOpThreadsFor(std::chrono::nanoseconds fastestOneThreadCall, int usableCores);

// The intra-op threads the calls of `model` run on: 0 while its first calls are measured, and for a
// model of another backend.
int intraOpThreads(const MLModel& model);

struct TorchThreads {
    int intraOp = 0;  // threads one operator of a model whose calls are not short splits its work over
    int interOp = 0;  // operators run at once
};

// What a model that is not short gets, as seen from the calling thread.
TorchThreads torchThreads();

}  // namespace platform::ml
