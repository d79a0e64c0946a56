/*
 * Converts the two offsets to a small JSON object and back. Reading distrusts the file: its size
 * is checked before it is loaded, malformed text does not throw, and each offset is checked
 * separately, so a bad one does not cost the other.
 */
#include "app/core/recording/TrackOffsets.h"

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

namespace ostrel {

namespace {

constexpr double longestOffset = 24 * 3600.0;
constexpr std::uintmax_t largestRecord = 4096;

std::optional<double> offsetIn(const nlohmann::json& document, const char* key) {
    auto it = document.find(key);
    if (it == document.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    // Both ends are accepted: 0 and 86400 pass, while -0.1 and 86400.5 read as absent.
    if (!std::isfinite(value) || value < 0 || value > longestOffset) return std::nullopt;
    return value;
}

}  // namespace

std::string encodeTrackOffsets(const TrackOffsets& offsets) {
    nlohmann::json document = nlohmann::json::object();
    // An unknown offset leaves its key out, which keeps it distinct from a real offset of 0.
    if (offsets.system) document["systemAudioOffset"] = *offsets.system;
    if (offsets.mic) document["micAudioOffset"] = *offsets.mic;
    return document.dump();
}

TrackOffsets decodeTrackOffsets(std::string_view text) {
    // With exceptions off, bad text gives a discarded value, which is not an object.
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) return {};
    return {offsetIn(document, "systemAudioOffset"), offsetIn(document, "micAudioOffset")};
}

TrackOffsets readTrackOffsets(const std::filesystem::path& folder) {
    const auto file = folder / trackOffsetsFile;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > largestRecord) return {};
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return {};
    return decodeTrackOffsets(text);
}

}  // namespace ostrel
