/*
 * Turns audio into text by greedy decoding. loadModels supplies an encoder, a decoder and a
 * vocabulary; transcribe takes one window, and transcribeLong cuts longer audio into overlapping
 * windows and merges their ids. Both go through runWindow, which makes mel features, runs the
 * encoder and hands its hidden states to generate. That loop feeds one token per decoder call,
 * passes the returned caches into the next call and picks the next id with the CohereGreedy steps.
 * The ids become text only at the end, in decodeTokens. The two entry points hold the pipeline's
 * mutex while they work; the loaded models belong to the caller.
 */
#include "Vocalith/recognition/recognizers/cohere/CoherePipeline.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/ml/DictionaryFeatureProvider.h"
#include "Vocalith/ml/MLArrayCache.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/recognition/asr/VocabularyJson.h"
#include "Vocalith/recognition/recognizers/RecognizerCommon.h"
#include "platform/paths/WholeFile.h"

namespace fs = std::filesystem;

namespace vocalith {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

const AppLogger& cohereLog() {
    static const AppLogger logger("CoherePipeline");
    return logger;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void checkGenerationSettings(std::int64_t maxNewTokens, float repetitionPenalty) {
    // A negative budget would never meet the stop test and run past the caches' 108 positions; a
    // penalty of 0 or below divides by zero or flips the scores' signs.
    if (maxNewTokens < 0)
        throw CohereAsrError::invalidInput("maxNewTokens must be at least 0 (got " + std::to_string(maxNewTokens) + ")");
    // The negated comparison also turns away NaN, which a plain "<= 0" test would let through.
    if (!(repetitionPenalty > 0.0f) || !std::isfinite(repetitionPenalty))
        throw CohereAsrError::invalidInput("repetitionPenalty must be a finite number above 0");
}

// Horizontal white space: Unicode space separators and the tab.
bool isHorizontalSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

// Line breaks are not in the trimmed set, so a newline at either end of the text stays.
std::string trimHorizontalSpace(const std::string& text) { return std::string(trimScalars(text, isHorizontalSpace)); }

// Pending byte pieces as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
void flushBytes(std::string& bytes, std::string& text) {
    if (bytes.empty()) return;
    // toUTF8String appends, so the text collected before these bytes is kept.
    icu::UnicodeString::fromUTF8(bytes).toUTF8String(text);
    bytes.clear();
}

// The value of one hex digit in either case, or -1. decodeTokens takes -1 to mean that a piece
// such as <0xG1> is no byte, and keeps it as ordinary text.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A file that cannot be opened reads as missing; one that opens but is no regular file, is over the
// cap or fails to read is unreadable, with the reason kept as the underlying error.
std::string readVocabularyFile(const fs::path& path) {
    try {
        return platform::paths::readModelFolderFile(path, "read vocabulary");
    } catch (const fs::filesystem_error& e) {
        const auto code = e.code();
        // Any code besides these three ends up as a missing file, a permission error included.
        if (code != std::errc::invalid_argument && code != std::errc::file_too_large && code != std::errc::io_error)
            throw platform::Error(std::string(platform::domains::cocoa), 260,
                                  "The file \u201c" + path.filename().string() +
                                      "\u201d couldn\u2019t be opened because there is no such file.");
        throw platform::Error(std::string(platform::domains::cocoa), 256,
                              "The file \u201c" + path.filename().string() + "\u201d couldn\u2019t be read.",
                              platform::errorFromException(std::current_exception()));
    }
}

// A cache-typed array filled with one value.
void fill(MLMultiArray& array, float value) {
    const auto n = static_cast<std::size_t>(array.count());
    switch (array.dataType()) {
        case MLMultiArrayDataType::float16: std::fill_n(array.data<platform::ml::Float16>(), n, platform::ml::floatToHalf(value)); break;
        case MLMultiArrayDataType::float32: std::fill_n(array.data<float>(), n, value); break;
        default:
            for (std::int64_t i = 0; i < array.count(); ++i) array.setValue(i, value);
    }
}

// For half and single floats the index goes straight into the storage, so it names the right
// element only in an array without gaps between its values. Other types go through setValue.
void setElement(MLMultiArray& array, std::int64_t index, float value) {
    if (array.dataType() == MLMultiArrayDataType::float16) array.data<platform::ml::Float16>()[index] = platform::ml::floatToHalf(value);
    else if (array.dataType() == MLMultiArrayDataType::float32) array.data<float>()[index] = value;
    else array.setValue(index, value);
}

// Large enough to shut a position out of attention, yet within the range of a half float (about
// 65504 either way). A value like -1e9 would become minus infinity in a float16 mask.
constexpr float maskedValue = -10000.0f;

// The scores of one position as single-precision floats, in storage order.
void readScores(const MLMultiArray& logits, std::vector<float>& scores) {
    const auto n = static_cast<std::size_t>(logits.count());
    // The caller passes the same vector at each step, so after the first step this normally
    // allocates nothing.
    scores.resize(n);
    // Bulk copies need the values to lie side by side. A strided array, or one of another type, is
    // read value by value below.
    if (logits.isContiguous() && logits.dataType() == MLMultiArrayDataType::float32) {
        std::copy_n(logits.data<float>(), n, scores.data());
    } else if (logits.isContiguous() && logits.dataType() == MLMultiArrayDataType::float16) {
        platform::ml::convertHalfToFloat(logits.data<platform::ml::Float16>(), scores.data(), n);
    } else {
        for (std::size_t i = 0; i < n; ++i) scores[i] = static_cast<float>(logits.value(static_cast<std::int64_t>(i)));
    }
}

}  // namespace

// ---- variants ----

std::string_view CoherePipeline::compiledFileName(DecoderVariant variant) {
    return variant == DecoderVariant::v2 ? "cohere_decoder_cache_external_v2.mlmodelc" : "cohere_decoder_cache_external.mlmodelc";
}

// v2 takes a mask of the full cache length at each step, with the positions not yet reached
// closed; v1 takes one that grows by a position per step. generate builds the mask according to
// this answer.
bool CoherePipeline::usesStaticSelfMask(DecoderVariant variant) { return variant == DecoderVariant::v2; }

std::string_view CoherePipeline::variantName(DecoderVariant variant) { return variant == DecoderVariant::v2 ? "v2" : "v1"; }

CoherePipeline::CoherePipeline(std::shared_ptr<const CohereMelSpectrogram> mel) : mel_(std::move(mel)) {
    if (!mel_) throw CohereAsrError::invalidInput("No front end given");
    // Extra bands are accepted, since runWindow copies only the first numMelBins rows. With fewer,
    // that copy would read past the matrix.
    if (mel_->config().nMels < CohereAsrConfig::numMelBins)
        throw CohereAsrError::invalidInput("The front end makes " + std::to_string(mel_->config().nMels) +
                                           " mel bands; the encoder reads " +
                                           std::to_string(CohereAsrConfig::numMelBins));
}

// ---- loading ----

CoherePipeline::LoadedModels CoherePipeline::loadModels(const fs::path& encoderDir, const fs::path& decoderDir,
                                                        const fs::path& vocabDir, DecoderVariant decoderVariant,
                                                        platform::ml::MLComputeUnits computeUnits) {
    const auto configuration = computeUnitsConfiguration(computeUnits);
    const auto encoderPath = encoderDir / "cohere_encoder.mlmodelc";
    const auto decoderPath = decoderDir / std::string(compiledFileName(decoderVariant));
    // Checked before anything is loaded, so a folder that lacks the chosen variant fails at once
    // and the message names that variant.
    if (!existsAt(decoderPath))
        throw CohereAsrError::modelNotFound("Decoder not found at " + decoderPath.string() +
                                            " (variant: " + std::string(variantName(decoderVariant)) + ").");
    LoadedModels models;
    cohereLog().info("Loading encoder from " + encoderPath.string());
    models.encoder = loadMLModel(encoderPath, configuration);
    cohereLog().info("Loading decoder from " + decoderPath.string());
    models.decoder = loadMLModel(decoderPath, configuration);
    // generate passes the caches in by name and reads the updated ones back, so a decoder without
    // cache inputs is refused here and not at the first window.
    if (!models.decoder->modelDescription().inputDescriptionsByName.count("k_cache_0"))
        throw CohereAsrError::decodingFailed("Decoder at " + decoderPath.string() +
                                             " is not cache-external (missing k_cache_0).");
    models.vocabulary = parseVocabulary(readVocabularyFile(vocabDir / "vocab.json"));
    cohereLog().info("Loaded vocabulary with " + std::to_string(models.vocabulary.size()) + " tokens");
    models.decoderVariant = decoderVariant;
    return models;
}

// Malformed JSON and well-formed JSON of the wrong shape leave as different error types: the
// parser's exception is wrapped in the catch, while the shape is judged after it.
CoherePipeline::Vocabulary CoherePipeline::parseVocabulary(std::string_view json) {
    std::optional<std::map<std::int64_t, std::string>> parsed;
    try {
        parsed = parseVocabularyJson(json);
    } catch (const nlohmann::json::exception& e) {
        throw platform::Error(std::string(platform::domains::cocoa), 3840,
                              "The data couldn\u2019t be read because it isn\u2019t in the correct format.",
                              std::make_shared<const platform::Error>("nlohmann::json", e.id, e.what()));
    }
    // The shared reader also takes an array of pieces; this file is an object only.
    const auto first = json.find_first_not_of(" \t\r\n");
    // The first character past the white space tells an object from an array. An empty result from
    // the reader and blank text are refused on the same path.
    if (!parsed || first == std::string_view::npos || json[first] != '{')
        throw CohereAsrError::modelNotFound("Invalid vocab.json format");
    // The move iterators hand the strings over without copying them; the integer keys are copied.
    // The parsed map is not used again.
    return Vocabulary(std::make_move_iterator(parsed->begin()), std::make_move_iterator(parsed->end()));
}

// ---- text ----

std::string CoherePipeline::decodeTokens(const std::vector<std::int64_t>& tokens, const Vocabulary& vocabulary) {
    if (tokens.empty()) return {};
    std::string text, bytes;
    for (const auto id : tokens) {
        // Skipped ids do not flush the pending bytes, here or in the skips below, so byte pieces
        // on both sides of a skipped id still join into one character.
        if (id < 5) continue;
        const auto it = vocabulary.find(id);
        if (it == vocabulary.end() || it->second.empty()) continue;
        const std::string& piece = it->second;
        if (piece.starts_with("<|")) continue;
        // A byte piece is exactly six characters, such as <0xC3>. Bytes are collected, not
        // converted singly, because one character may span several pieces: <0xC3> then <0xA9> make
        // "é" only together.
        if (piece.size() == 6 && piece.starts_with("<0x") && piece.back() == '>') {
            const int high = hexDigit(piece[3]), low = hexDigit(piece[4]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                continue;
            }
        }
        // An ordinary piece ends the run of bytes. They must go out first, or they would land
        // after text that follows them.
        flushBytes(bytes, text);
        text += piece;
    }
    // A sequence may end in byte pieces, with no ordinary piece after them to flush them.
    flushBytes(bytes, text);
    // U+2581 marks a word start and takes three bytes in UTF-8, so the loop steps over all three
    // for one space. "▁Hello▁world" becomes " Hello world", and the trim removes the leading
    // space.
    static const std::string marker = "\u2581";
    std::string spaced;
    spaced.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, marker.size(), marker) == 0) {
            spaced.push_back(' ');
            at += marker.size();
        } else {
            spaced.push_back(text[at++]);
        }
    }
    return trimHorizontalSpace(spaced);
}

// ---- windows ----

std::int64_t CoherePipeline::encoderValidFrames(std::int64_t featureLength, std::int64_t encoderSeqLen,
                                                std::int64_t melFrames, std::int64_t encoderFrames) {
    // Scales mel frames to encoder frames, rounding up so that a partly filled frame counts. With
    // 3500 mel and 438 encoder frames, a length of 1000 gives 125.14, so 126. The result is then
    // held between 1 and the encoder's real output length.
    const double scaled = std::ceil(static_cast<double>(featureLength * encoderFrames) / static_cast<double>(melFrames));
    return std::max<std::int64_t>(1, std::min<std::int64_t>(encoderSeqLen, static_cast<std::int64_t>(scaled)));
}

// With windows of 560000 samples and a hop of 480000, 600000 samples give [0, 560000) and [480000,
// 600000). Neighbours share 80000 samples, which the token merge relies on. No samples at all
// still give one empty window.
std::vector<std::pair<std::int64_t, std::int64_t>> CoherePipeline::windows(std::int64_t samples) {
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (std::int64_t start = 0;; start += hopSamples) {
        spans.emplace_back(start, std::min(samples, start + windowSamples));
        // Another window starts only if samples remain past this one, 80000 samples before its
        // end. The last window of several therefore holds more than 80000 samples and is not a
        // tiny remainder.
        if (start + windowSamples >= samples) break;
    }
    return spans;
}

// Takes no lock, so callers must hold the mutex. Throws for a window with no valid mel frame,
// before the encoder is run.
CoherePipeline::Window CoherePipeline::runWindow(std::span<const float> audio, const LoadedModels& models,
                                                 CohereAsrConfig::Language language, std::int64_t maxNewTokens,
                                                 float repetitionPenalty, std::int64_t noRepeatNgram) const {
    auto computed = mel_->compute(audio);
    // Each row is exactly melFrames wide after this, which the fixed-length row copies below
    // depend on. Moving the matrix out leaves computed.validFrames readable.
    auto fitted = CohereMelSpectrogram::padOrTruncate(std::move(computed.mel), computed.validFrames, melFrames);
    if (fitted.featureLength < 1) throw CohereAsrError::invalidInput("Audio too short to extract mel features");

    Window window;
    // The clock starts after the front end, so encoderSeconds leaves out the mel work; that time
    // shows only in totalSeconds.
    const auto t1 = Clock::now();
    auto features = MLMultiArray::make({1, CohereAsrConfig::numMelBins, melFrames}, MLMultiArrayDataType::float32);
    float* f = features->data<float>();
    for (std::int64_t m = 0; m < CohereAsrConfig::numMelBins; ++m)
        std::copy_n(fitted.mel[static_cast<std::size_t>(m)].data(), melFrames, f + m * melFrames);
    auto length = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    length->data<std::int32_t>()[0] = static_cast<std::int32_t>(fitted.featureLength);
    const auto encoded = compatPrediction(
        *models.encoder, *makeDictionaryFeatureProvider({{"input_features", features}, {"feature_length", length}}));
    const auto hidden = multiArrayOutput(*encoded, "hidden_states");
    if (!hidden || hidden->shape().size() < 2)
        throw CohereAsrError::encodingFailed("Encoder output missing 'hidden_states'");
    // The encoder also returns frames for the zero padding. This count lets generate mask them, so
    // the decoder attends only to frames of real audio.
    const std::int64_t valid = encoderValidFrames(fitted.featureLength, hidden->shape()[1], melFrames, encoderFrames);
    const auto t2 = Clock::now();
    window.encoderSeconds = std::chrono::duration<double>(t2 - t1).count();
    window.tokens = generate(hidden, valid, language, maxNewTokens, noRepeatNgram, *models.decoder,
                             usesStaticSelfMask(models.decoderVariant), repetitionPenalty);
    window.decoderSeconds = secondsSince(t2);
    return window;
}

CoherePipeline::TranscriptionResult CoherePipeline::transcribe(std::span<const float> audio, const LoadedModels& models,
                                                               CohereAsrConfig::Language language,
                                                               std::int64_t maxNewTokens, float repetitionPenalty,
                                                               std::int64_t noRepeatNgram) const {
    // Locked before the clock starts, so time spent waiting for another call is not part of
    // totalSeconds.
    std::lock_guard lock(mutex_);
    const auto start = Clock::now();
    checkGenerationSettings(maxNewTokens, repetitionPenalty);
    if (static_cast<std::int64_t>(audio.size()) > windowSamples)
        cohereLog().warning("Audio exceeds one 35 s window; recognising the first " + std::to_string(windowSamples) + " of " +
                      std::to_string(audio.size()) + " samples (" + std::to_string(audio.size() - windowSamples) +
                      " left out)");
    auto window = runWindow(audio, models, language, maxNewTokens, repetitionPenalty, noRepeatNgram);
    TranscriptionResult result;
    result.text = decodeTokens(window.tokens, models.vocabulary);
    // The ids are moved only after decodeTokens has read them.
    result.tokenIds = std::move(window.tokens);
    result.encoderSeconds = window.encoderSeconds;
    result.decoderSeconds = window.decoderSeconds;
    result.totalSeconds = secondsSince(start);
    return result;
}

CoherePipeline::TranscriptionResult CoherePipeline::transcribeLong(std::span<const float> audio,
                                                                   const LoadedModels& models,
                                                                   CohereAsrConfig::Language language,
                                                                   std::int64_t maxNewTokens, float repetitionPenalty,
                                                                   std::int64_t noRepeatNgram) const {
    // Must come before the lock: transcribe takes the same non-recursive mutex, and locking it
    // twice on one thread would hang.
    if (static_cast<std::int64_t>(audio.size()) <= windowSamples)
        return transcribe(audio, models, language, maxNewTokens, repetitionPenalty, noRepeatNgram);
    std::lock_guard lock(mutex_);
    const auto start = Clock::now();
    checkGenerationSettings(maxNewTokens, repetitionPenalty);
    TranscriptionResult result;
    for (const auto& [first, end] : windows(static_cast<std::int64_t>(audio.size()))) {
        auto window = runWindow(audio.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first)),
                                models, language, maxNewTokens, repetitionPenalty, noRepeatNgram);
        // Window ids pile up into one list, the first merged into an empty one. An exception in a
        // later window discards the whole result, as nothing partial is returned.
        result.tokenIds = mergeOverlappingTokens(result.tokenIds, window.tokens, 32, 4);
        result.encoderSeconds += window.encoderSeconds;
        result.decoderSeconds += window.decoderSeconds;
    }
    // Decoded once over the merged ids, so a character whose byte pieces fall on both sides of a
    // seam still comes out whole.
    result.text = decodeTokens(result.tokenIds, models.vocabulary);
    result.totalSeconds = secondsSince(start);
    return result;
}

// ---- generation ----

namespace CohereGreedy {

// Prompt steps use up cache positions too, so they are added before the cap: 50 new tokens give 60
// steps, while 100 would give 110 and are held to 108. English supplies the count here, which fits
// any language whose prompt is equally long.
std::int64_t stepBudget(std::int64_t maxNewTokens) {
    const auto prompt = static_cast<std::int64_t>(CohereAsrConfig::Language(CohereAsrConfig::Language::english).promptSequence().size());
    return std::min(maxNewTokens + prompt, CohereAsrConfig::maxSeqLen);
}

void applyRepetitionPenalty(std::span<float> scores, std::span<const std::int64_t> history, float penalty) {
    if (penalty == 1.0f || history.empty()) return;
    std::vector<std::int64_t> distinct(history.begin(), history.end());
    std::sort(distinct.begin(), distinct.end());
    // Without this an id seen three times would be penalised three times.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const auto id : distinct) {
        if (id < 0 || id >= static_cast<std::int64_t>(scores.size())) continue;
        float& score = scores[static_cast<std::size_t>(id)];
        // The two cases keep the direction the same for either sign. With a penalty of 1.2, 3.0
        // falls to 2.5 and -3.0 falls to -3.6; dividing the negative score would raise it.
        score = score >= 0 ? score / penalty : score * penalty;
    }
}

// With n = 3 and a history of 5 6 7 5 6, the key is the last two ids, 5 6. It also occurs at the
// start, followed by 7, so 7 is banned.
void banRepeatedNgrams(std::span<float> scores, std::span<const std::int64_t> history, std::int64_t n) {
    const auto h = static_cast<std::int64_t>(history.size());
    // A history shorter than n - 1 cannot fill the key, and the subspan below would start at a
    // negative offset.
    if (n < 1 || h < n - 1) return;
    const auto ban = [&](std::int64_t id) {
        if (id >= 0 && id < static_cast<std::int64_t>(scores.size())) scores[static_cast<std::size_t>(id)] = -1e9f;
    };
    if (n == 1) {
        for (const auto id : history) ban(id);
        return;
    }
    const auto key = history.subspan(static_cast<std::size_t>(h - (n - 1)));
    // The bound leaves room for the id after each match, so the key is not compared with itself at
    // the end of the history.
    for (std::int64_t i = 0; i + n <= h; ++i)
        if (std::equal(key.begin(), key.end(), history.begin() + i)) ban(history[static_cast<std::size_t>(i + n - 1)]);
}

std::int64_t choose(std::span<const float> scores) {
    // An empty span gives 0, as the end and the beginning are then the same.
    return std::max_element(scores.begin(), scores.end()) - scores.begin();
}

}  // namespace CohereGreedy

std::vector<std::int64_t> CoherePipeline::generate(const std::shared_ptr<MLMultiArray>& encoderHidden,
                                                   std::int64_t encoderLength, CohereAsrConfig::Language language,
                                                   std::int64_t maxNewTokens, std::int64_t noRepeatNgram,
                                                   const platform::ml::MLModel& decoder, bool staticSelfMask,
                                                   float repetitionPenalty) const {
    // Repeated here because generate is public and can be called without transcribe.
    checkGenerationSettings(maxNewTokens, repetitionPenalty);
    using namespace CohereAsrConfig;
    // The masks are made in this type as well as the caches. float16 stands when the model
    // description gives no type for the cache.
    auto cacheType = MLMultiArrayDataType::float16;
    const auto& inputs = decoder.modelDescription().inputDescriptionsByName;
    if (const auto it = inputs.find("k_cache_0"); it != inputs.end() && it->second.multiArrayConstraint)
        cacheType = it->second.multiArrayConstraint->dataType;

    // Each call's returned caches become the next call's, never copied. The first ones come from
    // the array cache and go back to it when the generation ends: 3.5 MB allocated afresh per
    // window would cost more than the rest of the generation.
    std::vector<std::shared_ptr<MLMultiArray>> keys(numDecoderLayers), values(numDecoderLayers);
    // Owns the return of the first arrays on every way out, exceptions included. Declared after
    // keys and values, it is destroyed before them and can still clear them. Clearing comes first
    // so that those vectors hold no reference to an array that another caller may then be given.
    struct FirstCaches {
        std::vector<std::shared_ptr<MLMultiArray>>& keys;
        std::vector<std::shared_ptr<MLMultiArray>>& values;
        std::vector<std::shared_ptr<MLMultiArray>> arrays;
        ~FirstCaches() {
            keys.clear();
            values.clear();
            for (auto& array : arrays) MLArrayCache::shared().returnArray(std::move(array));
        }
    } first{keys, values, {}};
    const std::vector<std::int64_t> cacheShape{1, numDecoderHeads, maxSeqLen, headDim};
    for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(numDecoderLayers); ++i) {
        auto array = MLArrayCache::shared().getArray(cacheShape, cacheType);
        // The array may have been used before, and the decoder must start from empty caches.
        // All-zero bytes are 0.0 in both half and single floats.
        std::memset(array->dataPointer(), 0, array->byteLength());
        (i % 2 == 0 ? keys : values)[i / 2] = array;
        // Kept a second time because keys and values are overwritten after the first step, which
        // would otherwise drop the last reference to an array that has to go back.
        first.arrays.push_back(std::move(array));
    }
    // Built once for the process. In each row, entries 0 and 1 are the input names and 2 and 3 the
    // matching output names, as indexed in the loop.
    static const auto names = [] {
        std::vector<std::array<std::string, 4>> n;
        for (std::int64_t i = 0; i < numDecoderLayers; ++i) {
            const auto s = std::to_string(i);
            n.push_back({"k_cache_" + s, "v_cache_" + s, "k_cache_" + s + "_out", "v_cache_" + s + "_out"});
        }
        return n;
    }();

    const std::int64_t frames = encoderHidden->shape().size() >= 2 ? encoderHidden->shape()[1] : 0;
    auto crossMask = MLMultiArray::make({1, 1, 1, frames}, cacheType);
    // Closes the encoder frames that hold only padding: with 126 valid frames of 438, entries 126
    // to 437. The entries before them are not written here and stay as make() returned them.
    for (std::int64_t j = std::max<std::int64_t>(encoderLength, 0); j < frames; ++j) setElement(*crossMask, j, maskedValue);

    std::shared_ptr<MLMultiArray> staticMask;
    if (staticSelfMask) {
        staticMask = MLMultiArray::make({1, 1, 1, maxSeqLen}, cacheType);
        fill(*staticMask, maskedValue);
    }
    auto inputId = MLMultiArray::make({1, 1}, MLMultiArrayDataType::int32);
    auto positionId = MLMultiArray::make({1, 1}, MLMultiArrayDataType::int32);

    const auto prompt = language.promptSequence();
    const auto promptLength = static_cast<std::int64_t>(prompt.size());
    // At most maxSeqLen, so the step number below stays a valid index into the caches and the
    // static mask.
    const std::int64_t budget = CohereGreedy::stepBudget(maxNewTokens);
    std::vector<std::int64_t> history, generated;
    history.reserve(static_cast<std::size_t>(budget));
    std::vector<float> scores;
    std::int64_t token = prompt[0];
    // One token per step, the prompt first. With a prompt of 10 ids, steps 0 to 8 only fill the
    // caches, step 9 gives the first generated id, and each later step is fed the previous choice.
    for (std::int64_t s = 0;; ++s) {
        // The same two arrays serve all steps, so both must be rewritten before each call.
        inputId->data<std::int32_t>()[0] = static_cast<std::int32_t>(token);
        positionId->data<std::int32_t>()[0] = static_cast<std::int32_t>(s);
        std::shared_ptr<MLMultiArray> selfMask;
        if (staticSelfMask) {
            // Positions are opened one at a time and stay open, so a single write per step is
            // enough.
            setElement(*staticMask, s, 0.0f);  // positions 0 ... s are open
            selfMask = staticMask;
        } else {
            selfMask = MLMultiArray::make({1, 1, 1, s + 1}, cacheType);
        }
        // Built anew each step, since the map is moved into the provider and the cache entries
        // change.
        std::map<std::string, MLFeatureValue> features{
            {"input_id", inputId},
            {"position_id", positionId},
            {"encoder_hidden_states", encoderHidden},
            {"cross_attention_mask", crossMask},
            {"attention_mask", selfMask},
        };
        for (std::size_t i = 0; i < names.size(); ++i) {
            features.emplace(names[i][0], keys[i]);
            features.emplace(names[i][1], values[i]);
        }
        const auto output = compatPrediction(decoder, *makeDictionaryFeatureProvider(std::move(features)));

        const auto logits = multiArrayOutput(*output, "logits");
        if (!logits) throw CohereAsrError::decodingFailed("Decoder output missing 'logits'");
        readScores(*logits, scores);
        CohereGreedy::applyRepetitionPenalty(scores, history, repetitionPenalty);
        CohereGreedy::banRepeatedNgrams(scores, history, noRepeatNgram);
        const std::int64_t choice = CohereGreedy::choose(scores);
        // Prompt ids enter the history along with the chosen ones, so the penalty and the n-gram
        // ban cover both.
        history.push_back(token);
        // Choices made while the prompt is still being fed are dropped, an end token among them.
        // From the last prompt id on, the end token stops the loop and is not added to the result.
        if (s >= promptLength - 1) {
            if (choice == SpecialTokens::eosToken) return generated;
            generated.push_back(choice);
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto k = multiArrayOutput(*output, names[i][2]);
            auto v = multiArrayOutput(*output, names[i][3]);
            if (!k || !v) throw CohereAsrError::decodingFailed("Missing updated cache for layer " + std::to_string(i));
            // Replacing the pointers is what carries the attention state forward; without it the
            // next step would see none of the earlier tokens.
            keys[i] = std::move(k);
            values[i] = std::move(v);
        }
        // Ends a generation that produced no end token. At the full 108 steps with a prompt of 10,
        // steps 9 to 107 give at most 99 ids.
        if (s + 1 == budget) return generated;
        token = s + 1 < promptLength ? prompt[static_cast<std::size_t>(s + 1)] : choice;
    }
}

}  // namespace vocalith
