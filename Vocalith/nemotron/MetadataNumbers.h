#pragma once
// Numbers of a model folder's "metadata.json" as the Nemotron readers take them.

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace vocalith {

// The value as an integer when it is one exactly (112 or 112.0) and fits 64 bits; none otherwise.
std::optional<std::int64_t> metadataInteger(const nlohmann::json& value);

}  // namespace vocalith
