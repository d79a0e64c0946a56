#include "Vocalith/recognition/asr/VocabularyJson.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

namespace vocalith {

namespace {

// "+12", "-3", "0"; nothing else.
std::optional<std::int64_t> tokenId(std::string_view key) {
    const bool negative = !key.empty() && key.front() == '-';
    if (!key.empty() && (key.front() == '+' || key.front() == '-')) key.remove_prefix(1);
    if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parsed with its sign so that the most negative id fits.
    const std::string text = (negative ? "-" : "") + std::string(key);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::map<std::int64_t, std::string>> parseVocabularyJson(std::string_view text) {
    const auto json = nlohmann::json::parse(text);
    std::map<std::int64_t, std::string> vocabulary;
    if (json.is_array()) {
        std::int64_t id = 0;
        for (const auto& piece : json) {
            if (!piece.is_string()) return std::nullopt;
            vocabulary.emplace(id++, piece.get<std::string>());
        }
        return vocabulary;
    }
    if (!json.is_object()) return std::nullopt;
    for (const auto& [key, piece] : json.items()) {
        if (!piece.is_string()) return std::nullopt;
        if (const auto id = tokenId(key)) vocabulary[*id] = piece.get<std::string>();
    }
    return vocabulary;
}

}  // namespace vocalith
