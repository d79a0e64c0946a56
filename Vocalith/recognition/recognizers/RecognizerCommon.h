#pragma once
// What the offline recognizers of this area share: the models folder, finding and loading one
// model of a set, fetching a set, joining overlapping windows, the per-frame argmax over logits
// and the token vocabulary file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"  // modelDirectory()
#include "Vocalith/registry/Repo.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

// The model `name` of `folder`: "<name>.mlmodelc", else "<name>.mlpackage" compiled into a
// temporary folder that is removed once the model is loaded; none when neither is there.
std::shared_ptr<platform::ml::MLModel> loadRecognizerModel(const std::string& name, const std::filesystem::path& folder,
                                                           const platform::ml::MLModelConfiguration& configuration);

// The first bucket (ascending) of at least `frames`; the last one above them all.
std::int64_t firstBucketAtLeast(std::span<const std::int64_t> buckets, std::int64_t frames);

// Configurations by compute units; every model runs on the CPU here, the units are kept and logged.
platform::ml::MLModelConfiguration computeUnitsConfiguration(platform::ml::MLComputeUnits units);

// A one-element int32 array [1] holding `value`.
std::shared_ptr<platform::ml::MLMultiArray> scalarInt32(std::int64_t value);

// Whether every name is in `folder` by the cache's per-file check (bundles validated, no
// ".partial" file inside).
bool recognizerFilesPresent(const std::filesystem::path& folder, const std::vector<std::string>& names);

// Gathered tokens `a` followed by new tokens `b` without the part of `b` that repeats the end of
// `a`: the longest common run of the last `window` tokens of `a` and the first `window` of `b`
// (the first found among equals), when at least `minOverlap` long, and everything of `b` before it.
std::vector<std::int64_t> mergeOverlappingTokens(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b,
                                                 std::size_t window, std::size_t minOverlap);

// The index of the largest of the V values of each of the first `frames` frames of logits
// [1, F, V] (float32, or float16 widened); the lowest index among equal maxima. Throws
// ASRError.processingFailed naming `what` when the array is not float32 or float16, has fewer
// than three dimensions, fewer than `frames` frames or no values per frame.
std::vector<std::int64_t> frameArgmax(const platform::ml::MLMultiArray& logits, std::int64_t frames,
                                      std::string_view what = "logits");

// Greedy CTC: ids that are not the blank and differ from the frame before (blanks included), so
// a token repeated across a blank is kept twice.
std::vector<std::int64_t> ctcCollapse(const std::vector<std::int64_t>& ids, std::int64_t blankId);

// Token id to piece.
using TokenVocabulary = std::map<std::int64_t, std::string>;

// "vocab.json" of `folder`: a JSON array of strings (ids 0, 1, ...) or an object of strings whose
// keys read as decimal integers (others skipped). The read error is thrown as it is; anything
// else fails with ASRError.processingFailed "Failed to parse vocab.json (expected array or dict)".
TokenVocabulary loadTokenVocabulary(const std::filesystem::path& folder);
// A vocabulary key read as a token id: an optional "+" or "-" and decimal digits, nothing else;
// none for any other key or one beyond 64 bits.
std::optional<std::int64_t> decimalTokenId(std::string_view key);
TokenVocabulary parseTokenVocabulary(std::string_view json);

// Pieces joined without separator, every "▁" turned into a space, spaces and tabs trimmed.
std::string joinPieces(const std::vector<std::string>& pieces);
std::string trimSpacesAndTabs(std::string_view text);

// Special tags written "<|...|>": the inner texts in order, and the text without them (trimmed).
std::vector<std::string> specialTags(const std::string& text);
std::string withoutSpecialTags(const std::string& text);

}  // namespace vocalith
