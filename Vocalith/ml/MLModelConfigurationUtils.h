#pragma once
// The default model configuration and the one place that decides where downloaded models live.

#include <filesystem>
#include <optional>
#include <string>

#include "Vocalith/registry/Repo.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith::MLModelConfigurationUtils {

// A configuration with these compute units that allows low-precision accumulation on the GPU.
// (`default` is a C++ keyword, hence the longer name.)
platform::ml::MLModelConfiguration defaultConfiguration(platform::ml::MLComputeUnits computeUnits);

// $XDG_DATA_HOME/Vocalith/Models (the data home defaulting to ~/.local/share). Only builds the
// path; nothing is created or checked.
std::filesystem::path defaultModelsDirectory();

// The repository's folder in the model cache (its folderName may be nested); the root when absent.
std::filesystem::path defaultModelsDirectory(const std::optional<Repo>& repo);

}  // namespace vocalith::MLModelConfigurationUtils

namespace vocalith {

// $XDG_DATA_HOME/Vocalith/Models (the data home defaulting to ~/.local/share); the temporary
// folder's Vocalith/Models when no data home can be found. Creates nothing.
std::filesystem::path modelDirectory();

}  // namespace vocalith
