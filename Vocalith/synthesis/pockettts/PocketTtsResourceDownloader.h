#pragma once
// Everything a PocketTTS language pack reads from disk, fetched from "Quenmar/pocket-tts-coreml"
// when missing: the pack's model bundles and constants, the two Mimi encoders for voice cloning,
// stock voices, and the side files older caches lack. Every operation blocks, holds the
// repository folder's RepositoryLock while it fetches into it or trims it, and passes `stop` to
// its downloads.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstantsBundle.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLanguage.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/registry/PocketTtsPrecision.h"

namespace vocalith::PocketTtsResourceDownloader {

inline constexpr std::string_view repoId = "Quenmar/pocket-tts-coreml";
// Bytes of the single files whose size is fixed.
inline constexpr std::size_t bosBeforeVoiceBytes = 1024 * 4;
inline constexpr std::size_t projectionBytes = 131072;

// The language root (base/Models/pocket-tts/v2.1/<language>). `directory` replaces the synthesis
// cache folder as the base.
std::filesystem::path ensureModels(PocketTtsLanguage language, const std::optional<std::filesystem::path>& directory,
                                   PocketTtsPrecision precision, PocketTtsModelPlacement placement,
                                   const DownloadProgressHandler& progressHandler = {}, std::stop_token stop = {});

// The shared encoder "mimi_encoderv2.mlmodelc" in the repository folder.
std::filesystem::path ensureMimiEncoder(const std::optional<std::filesystem::path>& directory,
                                        std::stop_token stop = {});

// The language's "mimi_encoderv3.mlmodelc", or nothing when it cannot be had complete; throws
// only a cancellation.
std::optional<std::filesystem::path> ensurePackMimiEncoder(PocketTtsLanguage language,
                                                           const std::optional<std::filesystem::path>& directory,
                                                           std::stop_token stop = {});

// The stock voice, fetched when absent or when the cached file does not load.
PocketTtsVoiceData ensureVoice(std::string_view name, PocketTtsLanguage language,
                               const std::filesystem::path& languageRoot, std::stop_token stop = {});

// True for repository files a pack download leaves on the hub.
bool shouldSkipRepoFile(const std::string& path, const ModelNames::FileSet& requiredModels);

}  // namespace vocalith::PocketTtsResourceDownloader
