#pragma once
// The TorchScript backend of the model layer: runs "backend": "torchscript" model folders with
// libtorch. Programs that load real networks call registerTorchScriptBackend() once at start.

#include <string_view>

namespace platform::ml {

inline constexpr std::string_view torchScriptBackendName = "torchscript";

// Registers the backend under "torchscript"; calling it again does nothing. The first call also
// gives libtorch its threads: one operator runs on as many threads as the calling thread may use
// cores (its affinity mask, not every core of the machine, so that parallel model users and
// pinned processes do not oversubscribe), and independent operators run one at a time.
void registerTorchScriptBackend();

struct TorchThreads {
    int intraOp = 0;  // threads one operator splits its work over
    int interOp = 0;  // operators run at once
};

// What libtorch uses now, as seen from the calling thread.
TorchThreads torchThreads();

}  // namespace platform::ml
