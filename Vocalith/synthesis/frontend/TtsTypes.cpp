/*
 * Builds the synthesis errors, creates the cache folders for models, splits text at white space
 * and maps compute presets to and from command-line names. The folder functions chain, the models
 * folder being made inside the cache folder. The preset functions depend on the declaration order
 * of the enum.
 */
#include "Vocalith/synthesis/frontend/TtsTypes.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/paths/Paths.h"

namespace vocalith {

TTSError::TTSError(Case c, std::string message, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)),
      case_(c),
      message_(std::move(message)) {}

TTSError TTSError::downloadFailed(std::string m) {
    // The text is built before m is moved from; the bare message is kept beside the full
    // description.
    auto text = "Download failed: " + m;
    return TTSError(Case::downloadFailed, std::move(m), std::move(text));
}

TTSError TTSError::corruptedModel(std::string m) {
    auto text = "Model " + m + " is corrupted";
    return TTSError(Case::corruptedModel, std::move(m), std::move(text));
}

TTSError TTSError::modelNotFound(std::string m) {
    auto text = "Model " + m + " not found";
    return TTSError(Case::modelNotFound, std::move(m), std::move(text));
}

TTSError TTSError::processingFailed(std::string m) {
    auto text = "Processing failed: " + m;
    return TTSError(Case::processingFailed, std::move(m), std::move(text));
}

std::filesystem::path TtsCacheDirectory::ensure() {
    auto folder = platform::paths::cacheHome() / "vocalith";
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present and is left
    // alone. When the status can't be read, exists gives false, and the throwing
    // create_directories runs next.
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec)))
        std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path ensureTtsModelsDirectory() {
    auto folder = TtsCacheDirectory::ensure() / "Models";
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec)))
        std::filesystem::create_directories(folder);
    return folder;
}

std::vector<std::string> splitOnWhitespace(std::string_view text) {
    std::vector<std::string> pieces;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t i = 0, pieceStart = 0;
    while (i < length) {
        const auto at = i;
        UChar32 c;
        // U8_NEXT takes 32-bit offsets: walk in windows so texts beyond 2 GiB stay correct.
        std::int32_t j = 0;
        // Four bytes is the longest UTF-8 sequence, so the window cuts no valid character short,
        // and j always fits 32 bits.
        const auto window = static_cast<std::int32_t>(std::min<std::int64_t>(length - at, 4));
        U8_NEXT(s + at, j, window, c);
        i = at + j;
        // U8_NEXT sets c negative for malformed bytes, which are therefore never separators.
        if (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
            // With "a  b", the first space at 1 yields "a" and moves pieceStart to 2; the second
            // space at 2 finds nothing before it and adds no piece.
            if (at > pieceStart) pieces.emplace_back(text.substr(pieceStart, at - pieceStart));
            pieceStart = i;
        }
    }
    // The last piece has no separator after it. Empty text, or text ending in white space, adds
    // nothing here.
    if (length > pieceStart) pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

std::optional<TtsComputeUnitPreset> TtsComputeUnitPreset::fromCliValue(std::string_view text) {
    std::string lower(text);
    // Only ASCII letters are folded, so the result does not depend on the locale.
    for (auto& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    struct Name {
        std::string_view name;
        Value preset;
    };
    // Several spellings may share a preset. Each name must be lower case, because it is compared
    // with the lowered text, and the names that cliValue returns must stay in this table for them
    // to be read back.
    static constexpr Name names[] = {
        {"default", defaultPreset},      {"all-ane", allAne},       {"ane", allAne},
        {"neural-engine", allAne},       {"cpu-and-gpu", cpuAndGpu}, {"cpuandgpu", cpuAndGpu},
        {"gpu", cpuAndGpu},              {"cpu-only", cpuOnly},     {"cpu", cpuOnly},
        {"cpuonly", cpuOnly},            {"ane-tail-gpu", aneTailGpu}, {"anetailgpu", aneTailGpu},
        {"m5", aneTailGpu},
    };
    for (const auto& n : names)
        if (n.name == lower) return TtsComputeUnitPreset(n.preset);
    return std::nullopt;
}

std::string_view TtsComputeUnitPreset::cliValue() const noexcept {
    // Indexed by the enum's value, so the entries must follow its declaration order: cpuOnly is 3
    // and gives "cpu-only".
    static constexpr std::array<std::string_view, 5> values{"default", "all-ane", "cpu-and-gpu",
                                                            "cpu-only", "ane-tail-gpu"};
    return values[static_cast<std::size_t>(Value(*this))];
}

std::optional<platform::ml::MLComputeUnits> TtsComputeUnitPreset::uniformUnits() const noexcept {
    using platform::ml::MLComputeUnits;
    switch (Value(*this)) {
        case allAne: return MLComputeUnits::cpuAndNeuralEngine;
        case cpuAndGpu: return MLComputeUnits::cpuAndGPU;
        case cpuOnly: return MLComputeUnits::cpuOnly;
        case defaultPreset:
        case aneTailGpu: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vocalith
