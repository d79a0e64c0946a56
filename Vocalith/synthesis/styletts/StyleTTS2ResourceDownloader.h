#pragma once
// Puts the StyleTTS2 bundles into the synthesis model cache (the eight default bundles, bucket
// bundles on first use) and fetches the English front end's G2P files and lexicon cache from the
// Kokoro repository. Stateless; every operation may run on any thread.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "Vocalith/download/DownloadConfig.h"

namespace vocalith::StyleTTS2ResourceDownloader {

// "styletts2" in `directory` (else the synthesis models folder), downloaded when a default bundle
// is missing. Throws StyleTTS2Error::downloadFailed.
std::filesystem::path ensureDefaultModels(const std::optional<std::filesystem::path>& directory,
                                          const DownloadProgressHandler& progressHandler = {});

// The two bundles of bucket `tokens` in `repoDirectory`, fetched when either is missing. Throws
// noBucketAvailable for a size without a bucket and downloadFailed.
void ensureBucket(std::int64_t tokens, const std::filesystem::path& repoDirectory);

// The three G2P files in "kokoro" of the synthesis models folder, where the process-wide G2P model
// reads them: a caller's `directory` does not move them (the model would not find them there).
void ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                     const DownloadProgressHandler& progressHandler = {});

// "kokoro/us_lexicon_cache.json" of the synthesis models folder, fetched when absent.
std::filesystem::path ensureLexiconCache();

}  // namespace vocalith::StyleTTS2ResourceDownloader
