#pragma once
// The multilingual model repository's variants: one folder per language family ("latin",
// "multilingual") and chunk length ("1120ms"), fetched into the model cache and repaired when a
// cached vocabulary file holds a duplicate "<blank>".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Vocalith/download/DownloadConfig.h"

namespace vocalith::NemotronMultilingualVariants {

// "latin" for codes that begin with en, es, fr, it, pt or de in any case; "multilingual" else.
std::string languageDirectory(std::string_view languageCode);

// The repository's subfolder of a variant, e.g. "latin/1120ms".
std::string subfolder(std::string_view languageCode, std::int64_t chunkMs);

// The local folder of a variant: <models>/nemotron-multilingual/<family>/<chunk>ms, with the
// package's default models folder when `to` is absent.
std::filesystem::path variantFolder(std::string_view languageCode, std::int64_t chunkMs,
                                    const std::optional<std::filesystem::path>& to);

// Whether the vocabulary maps a decimal id other than the blank to "<blank>". Unreadable files
// need no repair.
bool tokenizerNeedsBlankRepair(const std::filesystem::path& tokenizer, const std::filesystem::path& metadata);

// Whether the folder holds a whole variant: its metadata, its vocabulary, the encoder and a
// decode path.
bool isComplete(const std::filesystem::path& variant);

// Fetches the variant's compiled models (".mlpackage" trees skipped) unless a complete copy is
// cached, and repairs a cached vocabulary that needs it. One writer per repository folder at a
// time. A failed repair puts the old vocabulary back and throws the download's error.
std::filesystem::path downloadVariant(std::string_view languageCode, std::int64_t chunkMs,
                                      const std::optional<std::filesystem::path>& to,
                                      const DownloadProgressHandler& progressHandler = {});

}  // namespace vocalith::NemotronMultilingualVariants
