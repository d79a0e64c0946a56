#pragma once
// A tokenizer description (tokenizer.json) read in one pass that builds only its tables: the
// file's tree would cost some 40 times the text.

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/OutsideJson.h"

namespace vocalith {

// A tokenizer description: a vocabulary, merges and added tokens of a few hundred thousand entries
// each. A file of more values is refused.
inline constexpr OutsideJsonBounds tokenizerJsonBounds{.maximumValues = std::size_t{1} << 22};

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

// What the tokenizers take from a tokenizer description, read in one pass that builds only these
// tables: a member named twice counts by its last value, as in the file's tree.
struct TokenizerJsonTables {
    bool rootIsObject = false;
    bool modelIsObject = false;
    bool vocabIsObject = false;  // "model.vocab"
    std::unordered_map<std::string, std::int64_t> vocab;
    std::set<std::string> nonIntegerVocab;  // the entries whose value is no integer, in key order
    bool mergesIsArray = false;             // "model.merges"
    // A string is the key itself, an array of two strings is joined with one space; other entries
    // are skipped but keep their position, which is the rank; a later duplicate wins.
    std::unordered_map<std::string, std::int64_t> mergeRanks;
    // With `mergesInOrder`, the merges as written in place of their ranks, and whether all were strings.
    std::vector<std::string> mergeStrings;
    bool mergesAreStrings = true;
    std::optional<std::string> modelType;  // "model.type" when it is a string
    bool addedTokensAreObjects = false;     // "added_tokens" is an array of objects only
    bool malformedAddedToken = false;       // one of them lacks a string "content" or an integer "id"
    std::vector<std::pair<std::string, std::int64_t>> addedTokens;  // the others, in order
    nlohmann::json preTokenizer;            // null when absent
};

struct TokenizerJsonOptions {
    // The ids of the vocabulary and of the added tokens.
    std::optional<std::int64_t> (*id)(const nlohmann::json&) = jsonInteger;
    bool mergesInOrder = false;
};

// Syntax errors are nlohmann::json::parse_error; a file past tokenizerJsonBounds is refused with
// OutsideJsonBoundExceeded.
TokenizerJsonTables readTokenizerJson(std::string_view text, const TokenizerJsonOptions& options = {});

// A file of one object from token to id (a vocabulary or a list of added tokens), read in one pass
// that builds only its entries, in key order: the id, or none when the value is no integer (a
// container's contents are skipped). None for a file whose value is no object.
std::optional<std::map<std::string, std::optional<std::int64_t>>> readTokenIdTable(std::string_view text);

}  // namespace vocalith
