#pragma once
// The two Inflect model sizes.

#include <array>
#include <optional>
#include <string_view>

#include "Vocalith/registry/Repo.h"

namespace vocalith {

enum class InflectVariant { micro, nano };

namespace InflectVariants {

inline constexpr std::array<InflectVariant, 2> allCases = {InflectVariant::micro, InflectVariant::nano};

std::string_view rawValue(InflectVariant variant) noexcept;
// Exactly "micro" or "nano"; anything else gives no variant.
std::optional<InflectVariant> fromRawValue(std::string_view rawValue) noexcept;
std::string_view subdirectory(InflectVariant variant) noexcept;
// The variant's repository: inflectMicro or inflectNano.
Repo repo(InflectVariant variant) noexcept;

}  // namespace InflectVariants

}  // namespace vocalith
