#pragma once
// Model files of the second generation: which fixed-length ("bucket") models a folder holds, and
// loading a model by name from its compiled folder (name.mlmodelc) or, on first use, from its
// package (name.mlpackage), compiled and kept beside it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith::kokorov3 {

// The distinct lengths n of entries prefix + n + ".mlpackage" / ".mlmodelc" in `folder`,
// ascending. Throws the listing's error (a missing folder, say).
std::vector<std::int64_t> staticBuckets(const std::filesystem::path& folder, const std::string& prefix);

// The bucket length of one entry's file name: prefix + an optionally signed decimal 64-bit number
// + ".mlpackage" or ".mlmodelc"; none for any other name.
std::optional<std::int64_t> bucketLength(std::string_view fileName, std::string_view prefix);

// Loads folder/name.mlmodelc, compiling folder/name.mlpackage into it first when it is absent
// (through a staging copy name.mlmodelc.<UUID>, moved into place, so that two loaders never see
// half a folder). A compiled copy that fails to load while its package is present is compiled
// again once. Throws KokoroAneV3Error::missingModel(name) when neither exists, else the model
// layer's or the file system's error.
std::shared_ptr<const platform::ml::MLModel> loadModel(const std::filesystem::path& folder, const std::string& name,
                                                       platform::ml::MLComputeUnits computeUnits,
                                                       bool allowLowPrecisionAccumulationOnGPU);

// Removes a file or folder, ignoring every error.
void removeItemQuietly(const std::filesystem::path& path) noexcept;

}  // namespace vocalith::kokorov3
