/*
 * Shared steps of the offline recognizers, from picking a model and an input length to turning
 * logits into text. The decoding path runs through frameArgmax, which reduces logits to one id per
 * frame, then ctcCollapse, which thins those ids into tokens, and joinPieces, which turns
 * vocabulary pieces into a readable line. For audio decoded in windows, mergeOverlappingTokens
 * stitches the token lists together. The functions keep no state between calls apart from constant
 * patterns, and unusable logits or vocabulary text surface as ASRError.processingFailed.
 */
#include "Vocalith/recognition/recognizers/RecognizerCommon.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/asr/VocabularyJson.h"
#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "platform/paths/WholeFile.h"

namespace fs = std::filesystem;

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::shared_ptr<platform::ml::MLModel> loadRecognizerModel(const std::string& name, const fs::path& folder,
                                                           const platform::ml::MLModelConfiguration& configuration) {
    return loadModelInFolder(name, folder, configuration);
}

// The scan trusts the ascending order, and `buckets` must not be empty because back() is the
// fallback. With {100, 200, 400}, 150 frames give 200, while 900 give 400, so a caller can receive
// a bucket smaller than its input.
std::int64_t firstBucketAtLeast(std::span<const std::int64_t> buckets, std::int64_t frames) {
    for (const auto bucket : buckets)
        if (bucket >= frames) return bucket;
    return buckets.back();
}

platform::ml::MLModelConfiguration computeUnitsConfiguration(platform::ml::MLComputeUnits units) {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    return configuration;
}

std::shared_ptr<MLMultiArray> scalarInt32(std::int64_t value) {
    auto array = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    // The value is narrowed to 32 bits without a check, so callers must pass one that fits.
    array->data<std::int32_t>()[0] = static_cast<std::int32_t>(value);
    return array;
}

bool recognizerFilesPresent(const fs::path& folder, const std::vector<std::string>& names) {
    // An empty list of names counts as present.
    return std::none_of(names.begin(), names.end(), [&](const std::string& name) {
        return DownloadUtils::isModelFileMissingOrIncomplete(name, folder);
    });
}

std::vector<std::int64_t> mergeOverlappingTokens(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b,
                                                 std::size_t window, std::size_t minOverlap) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    // The tail of `a` starts at xs and has xn tokens; both windows shrink to what the lists hold.
    // With a = 1 2 3 4 5, b = 4 5 6, window 3 and minOverlap 2, the tail is 3 4 5, the run 4 5
    // ends at 2 in `b`, and the result is 1 2 3 4 5 6.
    const std::size_t xs = a.size() - std::min(window, a.size());
    const std::size_t xn = a.size() - xs;
    const std::size_t yn = std::min(window, b.size());
    std::size_t bestLength = 0, bestEnd = 0;
    for (std::size_t i = 0; i < xn; ++i)
        for (std::size_t j = 0; j < yn; ++j) {
            std::size_t k = 0;
            while (i + k < xn && j + k < yn && a[xs + i + k] == b[j + k]) ++k;
            if (k > bestLength) {
                bestLength = k;
                bestEnd = j + k;
            }
        }
    std::vector<std::int64_t> merged = a;
    // `a` is kept whole, even tokens after the matched run: 1 2 3 9 joined with 2 3 4 gives 1 2 3
    // 9 4 when both windows cover the lists and minOverlap is 2. A run that is too short drops
    // nothing, so `b` is appended complete.
    const std::size_t from = bestLength >= minOverlap ? bestEnd : 0;
    merged.insert(merged.end(), b.begin() + static_cast<std::ptrdiff_t>(from), b.end());
    return merged;
}

std::vector<std::int64_t> frameArgmax(const MLMultiArray& logits, std::int64_t frames, std::string_view what) {
    // Throws, so each check below may rely on the ones before it; shape[2], for instance, is read
    // only once three dimensions are known to exist.
    const auto fail = [&](const std::string& why) {
        throw ASRError::processingFailed(std::string(what) + " " + why + " (" + logits.description() + ")");
    };
    const auto type = logits.dataType();
    if (type != MLMultiArrayDataType::float32 && type != MLMultiArrayDataType::float16)
        fail("are neither float32 nor float16");
    const auto& shape = logits.shape();
    if (shape.size() < 3 || logits.strides().size() < 3) fail("have fewer than three dimensions");
    // Comes after the type and dimension checks, so an unsuitable array is reported even when no
    // frames are asked for.
    if (frames <= 0) return {};
    const std::int64_t v = shape[2];
    const std::int64_t step = logits.strides()[1];
    if (v <= 0 || shape[1] < frames) fail("have fewer frames or values than read");
    // The search for the maximum walks a plain pointer, which needs neighbouring values to be
    // adjacent in memory. Frames themselves may be padded, as `step` can exceed `v`.
    if (logits.strides()[2] != 1) fail("are not consecutive along the vocabulary");
    // The last value read must lie inside the storage.
    const auto reach = (frames - 1) * step + v;
    // With 3 frames, a step of 8 and 5 values, reach is 2 * 8 + 5 = 21 values, or 84 bytes as
    // float32 and 42 as float16; padding after the last frame is not required. The sign of `step`
    // is tested first because a negative reach would turn huge in the unsigned cast.
    if (step < 0 || static_cast<std::size_t>(reach) * platform::ml::elementSize(type) > logits.byteLength())
        fail("reach past their storage");
    std::vector<std::int64_t> ids(static_cast<std::size_t>(frames));
    const auto best = [v](const float* row) { return std::max_element(row, row + v) - row; };
    if (type == MLMultiArrayDataType::float32) {
        const float* values = static_cast<const float*>(logits.dataPointer());
        for (std::int64_t t = 0; t < frames; ++t) ids[static_cast<std::size_t>(t)] = best(values + t * step);
    } else {
        // Half precision is widened a frame at a time, so the working buffer stays in cache.
        std::vector<float> row(static_cast<std::size_t>(v));
        const auto* halves = static_cast<const platform::ml::Float16*>(logits.dataPointer());
        for (std::int64_t t = 0; t < frames; ++t) {
            platform::ml::convertHalfToFloat(halves + t * step, row.data(), row.size());
            ids[static_cast<std::size_t>(t)] = best(row.data());
        }
    }
    return ids;
}

std::vector<std::int64_t> ctcCollapse(const std::vector<std::int64_t>& ids, std::int64_t blankId) {
    std::vector<std::int64_t> kept;
    // -1 stands for no previous frame; the ids from frameArgmax are indexes and so never negative.
    std::int64_t previous = -1;
    for (const auto id : ids) {
        if (id != blankId && id != previous) kept.push_back(id);
        // Updated for blanks too, which is what separates genuine repeats: with blank 0, the
        // frames 5 5 0 5 7 become 5 5 7.
        previous = id;
    }
    return kept;
}

namespace {

[[noreturn]] void vocabularyUnparsable() {
    throw ASRError::processingFailed("Failed to parse vocab.json (expected array or dict)");
}

}  // namespace

std::optional<std::int64_t> decimalTokenId(std::string_view key) {
    // from_chars accepts a leading minus but not a plus, so the plus is removed by hand. The check
    // below then refuses "+-5", which would otherwise read as -5.
    const bool plus = !key.empty() && key.front() == '+';
    if (plus) key.remove_prefix(1);
    if (key.empty() || (plus && key.front() == '-')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
    // Comparing `end` with the end of the key refuses trailing characters, as in "12a"; `ec`
    // covers keys without digits and values out of range.
    if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return value;
}

TokenVocabulary parseTokenVocabulary(std::string_view json) {
    // The shared reader's keys are the decimal ids read here.
    std::optional<TokenVocabulary> parsed;
    try {
        parsed = parseVocabularyJson(json);
    } catch (const nlohmann::json::exception&) {
        vocabularyUnparsable();
    }
    // An empty result from the reader is reported with the same message as malformed JSON.
    if (!parsed) vocabularyUnparsable();
    return std::move(*parsed);
}

TokenVocabulary loadTokenVocabulary(const fs::path& folder) {
    const auto path = folder / "vocab.json";
    return parseTokenVocabulary(platform::paths::readModelFolderFile(path, "Cannot read vocabulary"));
}

std::string trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // Always finds a character, since the check above has ruled out text made of spaces and tabs
    // alone. Line breaks count as text and stay.
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string joinPieces(const std::vector<std::string>& pieces) {
    static const std::string marker = "\u2581";
    std::string joined;
    for (const auto& piece : pieces) {
        std::string_view rest(piece);
        // The marker takes several bytes in UTF-8, so the view moves on by marker.size(). The
        // pieces "▁he", "llo", "▁wor", "ld" join to " hello world", and the final trim removes the
        // leading space.
        for (auto at = rest.find(marker); at != std::string_view::npos; at = rest.find(marker)) {
            joined.append(rest.substr(0, at)).push_back(' ');
            rest.remove_prefix(at + marker.size());
        }
        joined.append(rest);
    }
    return trimSpacesAndTabs(joined);
}

namespace {

// The matcher refers to `text` without copying it, so the caller must keep the string alive for as
// long as it matches; both callers hold it in a named local. The inner part excludes "|", so
// "<|a|><|b|>" is two tags, and "<||>" is a tag with empty text.
std::unique_ptr<icu::RegexMatcher> tagMatcher(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8("<\\|([^|]*)\\|>");
    auto matcher = std::make_unique<icu::RegexMatcher>(pattern, text, 0, status);
    if (U_FAILURE(status)) throw std::runtime_error("tag pattern");
    return matcher;
}

}  // namespace

std::vector<std::string> specialTags(const std::string& text) {
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    const auto matcher = tagMatcher(unicode);
    std::vector<std::string> tags;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find()) {
        std::string tag;
        // Group 1 is the text between the bars, without the delimiters.
        matcher->group(1, status).toUTF8String(tag);
        tags.push_back(std::move(tag));
    }
    return tags;
}

std::string withoutSpecialTags(const std::string& text) {
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    const auto matcher = tagMatcher(unicode);
    UErrorCode status = U_ZERO_ERROR;
    std::string out;
    // Only the tags go, not the spaces around them: "a <|x|> b" keeps two spaces between the
    // letters, as the trim touches the ends alone.
    matcher->replaceAll(icu::UnicodeString(), status).toUTF8String(out);
    return trimSpacesAndTabs(out);
}

}  // namespace vocalith
