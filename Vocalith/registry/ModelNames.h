#pragma once
// Which files make up the model of each repository: the set of paths, relative to the
// repository's cache folder, that must be present before the model loads.

#include <optional>
#include <string_view>

#include "Vocalith/registry/ModelNamesRecognition.h"
#include "Vocalith/registry/ModelNamesSynthesis.h"
#include "Vocalith/registry/Repo.h"

namespace vocalith::ModelNames {

// The variant's meaning depends on the repository (a precision, a variant key, a bundle path);
// repositories without a variant rule ignore it, and an unrecognised variant falls back to the
// repository's default set. Matching is exact and case-sensitive.
FileSet requiredModels(Repo repo, std::optional<std::string_view> variant = std::nullopt);

}  // namespace vocalith::ModelNames
