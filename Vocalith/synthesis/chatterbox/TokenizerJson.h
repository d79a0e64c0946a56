#pragma once
// Reading the engines' JSON files: integers, and the merges list of a tokenizer description.

#include <cmath>
#include <filesystem>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"

#include <nlohmann/json.hpp>

namespace vocalith {

// A tokenizer description: a vocabulary, merges and added tokens of a few hundred thousand entries
// each. A file of more values is refused before its tree is built (a tree of small values costs
// some 40 times the text).
inline constexpr OutsideJsonBounds tokenizerJsonBounds{.maximumValues = std::size_t{1} << 22};

// The whole file as bytes; a failure to read is a platform::Error in the POSIX domain.
std::string readWholeFile(const std::filesystem::path& url);

// A number counts as an integer when it is integral and fits in 64 bits (3 and 3.0 do, 3.5, 1e30
// and true do not).
inline std::optional<std::int64_t> jsonInteger(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 itself does not fit; every integral double below it does.
        if (!std::isfinite(d) || d != std::floor(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// A merges array: a string is the key itself, an array of two strings is joined with one space;
// other entries are skipped but keep their position, which is the rank; a later duplicate wins.
inline BpeMergeRanks jsonMergeRanks(const nlohmann::json& merges) {
    BpeMergeRanks ranks;
    ranks.reserve(merges.size());
    std::int64_t position = 0;
    for (const auto& entry : merges) {
        if (entry.is_string()) {
            ranks.insert_or_assign(entry.get<std::string>(), position);
        } else if (entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_string()) {
            ranks.insert_or_assign(entry[0].get<std::string>() + " " + entry[1].get<std::string>(), position);
        }
        ++position;
    }
    return ranks;
}

}  // namespace vocalith
