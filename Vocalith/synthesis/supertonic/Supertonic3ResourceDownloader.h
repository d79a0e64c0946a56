#pragma once
// Puts the Supertonic-3 files into the models folder: the bundles, "tts.json" and
// "unicode_indexer.json" a vector-estimator variant needs, and single voice-style files on demand.
// Stateless; every operation may run on any thread.

#include <filesystem>
#include <optional>
#include <string>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Voice.h"

namespace vocalith::Supertonic3ResourceDownloader {

// "supertonic-3" in `directory` (else the synthesis models folder), fetched from the hub when a
// file of the variant is missing. Throws Supertonic3Error::downloadFailed; the models folder's own
// error passes unchanged.
std::filesystem::path ensureModels(const std::optional<std::filesystem::path>& directory,
                                   const std::optional<std::string>& veVariant,
                                   const DownloadProgressHandler& progressHandler = {});

// The style file of `voice`, fetched alone when missing. Throws Supertonic3Error::downloadFailed.
std::filesystem::path downloadVoiceStyle(Supertonic3Voice voice, const std::optional<std::filesystem::path>& directory,
                                         const DownloadProgressHandler& progressHandler = {});

// downloadVoiceStyle, then Supertonic3VoiceStyle::load; errors of either pass unchanged.
Supertonic3VoiceStyle loadVoiceStyle(Supertonic3Voice voice, const std::optional<std::filesystem::path>& directory,
                                     const DownloadProgressHandler& progressHandler = {});

}  // namespace vocalith::Supertonic3ResourceDownloader
