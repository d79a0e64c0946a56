#pragma once
// The TorchScript backend of the model layer: runs "backend": "torchscript" model folders with
// libtorch. Programs that load real networks call registerTorchScriptBackend() once at start.

#include <string_view>

namespace platform::ml {

inline constexpr std::string_view torchScriptBackendName = "torchscript";

// Registers the backend under "torchscript"; calling it again does nothing.
void registerTorchScriptBackend();

}  // namespace platform::ml
