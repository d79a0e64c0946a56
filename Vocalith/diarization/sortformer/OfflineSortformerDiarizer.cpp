/*
 * Turns a whole recording into a speaker timeline by running a fixed-size model over overlapping
 * stretches of mel frames. A model set must be installed through one of the initialize overloads
 * before processComplete will run; both processComplete overloads end in diarize, which computes
 * the features once and then loops over windows. For each window runOffline fills the shared input
 * arrays and returns per-frame speaker values, bestSpeakerPermutation lines its speaker columns up
 * with those already stitched, and the frames are merged in place. The finished grid goes to a new
 * DiarizerTimeline.
 */
#include "Vocalith/diarization/sortformer/OfflineSortformerDiarizer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <numeric>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/diarization/sortformer/SortformerError.h"
#include "Vocalith/diarization/sortformer/SortformerModels.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// A function-local static is built on first use, and the language makes that initialization
// thread-safe, so concurrent loads can share it.
const AppLogger& modelsLogger() {
    static const AppLogger log("OfflineSortformerModels");
    return log;
}

}  // namespace

OfflineSortformerModels::OfflineSortformerModels(const OfflineSortformerConfig& c,
                                                 std::shared_ptr<platform::ml::MLModel> main, double duration)
    : mainModel(std::move(main)), compilationDuration(duration), config(c),
      memoryOptimizer(std::make_shared<ANEMemoryOptimizer>()) {
    // Sized for a full window whatever the recording's length, which is why runOffline has to pad
    // shorter input. Copies of this struct share the arrays through their shared_ptr.
    melArray = memoryOptimizer->createAlignedArray({1, config.melFeatures, config.windowMelFrames()},
                                                   MLMultiArrayDataType::float32);
    melLengthArray = memoryOptimizer->createAlignedArray({1}, MLMultiArrayDataType::int32);
}

OfflineSortformerModels OfflineSortformerModels::load(const OfflineSortformerConfig& config, const fs::path& modelPath,
                                                      MLComputeUnits computeUnits) {
    // The clock starts before the branch, so the stored duration includes compilation when that
    // path is taken.
    const auto start = std::chrono::steady_clock::now();
    auto model = modelPath.extension() == ".mlmodelc"
                     ? loadMLModel(modelPath, MLModelConfigurationUtils::defaultConfiguration(computeUnits))
                     : sortformer_detail::compileAndLoad(modelPath, computeUnits);
    const double elapsed = sortformer_detail::secondsSince(start);
    modelsLogger().info("Loaded offline Sortformer model in " + sortformer_detail::twoDecimals(elapsed) + "s (computeUnits=" +
                        std::to_string(static_cast<std::int32_t>(model->configuration().computeUnits)) + ")");
    return OfflineSortformerModels(config, std::move(model), elapsed);
}

OfflineSortformerModels OfflineSortformerModels::loadFromHuggingFace(const OfflineSortformerConfig& config,
                                                                     const std::optional<fs::path>& cacheDirectory,
                                                                     MLComputeUnits computeUnits,
                                                                     const DownloadProgressHandler& progressHandler) {
    const auto start = std::chrono::steady_clock::now();
    const fs::path directory = cacheDirectory ? *cacheDirectory : MLModelConfigurationUtils::defaultModelsDirectory();
    const std::string bundle = ModelNames::Sortformer::offlineBundle(config.precision);
    modelsLogger().info("Downloading offline Sortformer model: " + bundle + "...");
    auto models = ModelHub::loadModels(Repo::sortformer, {bundle}, directory, computeUnits, bundle,
                                       DownloadConfig::defaultConfig(), progressHandler);
    const auto found = models.find(bundle);
    // An absent entry and a null model are both treated as a failed load, so the constructor below
    // never receives a null model from here.
    if (found == models.end() || !found->second)
        throw SortformerError::modelLoadFailed("Failed to load offline Sortformer model from HuggingFace");
    const double elapsed = sortformer_detail::secondsSince(start);
    modelsLogger().info("Offline Sortformer model loaded from HuggingFace in " + sortformer_detail::twoDecimals(elapsed) + "s");
    return OfflineSortformerModels(config, found->second, elapsed);
}

// Overwrites both input arrays on each call although the method is const, so the result depends on
// no earlier window.
std::vector<float> OfflineSortformerModels::runOffline(std::span<const float> melTimeMajor, int validMelFrames) const {
    const int T = config.windowMelFrames();
    const int F = config.melFeatures;
    // Never read past the frames handed in.
    const int v = std::clamp(validMelFrames, 0, std::min(T, static_cast<int>(melTimeMajor.size() / static_cast<std::size_t>(F))));
    // The input is frame-major, the array feature-major.
    auto* mel = melArray->data<float>();
    // Rows are stepped by the array's own stride, not by T, because an aligned array may pad its
    // rows. Values inside a row are written as contiguous.
    const auto& strides = melArray->strides();
    for (int f = 0; f < F; ++f) {
        float* row = mel + static_cast<std::ptrdiff_t>(f) * strides[1];
        // Transposes one value at a time: with F = 128, feature 5 of frame 2 is read from index 2
        // * 128 + 5 = 261.
        for (int t = 0; t < v; ++t) row[t] = melTimeMajor[static_cast<std::size_t>(t) * F + static_cast<std::size_t>(f)];
        // Clears what a longer previous window left behind; without it a short last window would
        // carry old frames after its valid ones.
        std::fill(row + v, row + T, 0.0f);
    }
    melLengthArray->data<std::int32_t>()[0] = v;
    const platform::ml::MLDictionaryFeatureProvider input(
        std::map<std::string, std::shared_ptr<MLMultiArray>>{{"mel", melArray}, {"mel_length", melLengthArray}});
    const auto out = compatPrediction(*mainModel, input);
    const auto preds = multiArrayOutput(*out, "speaker_preds");
    // The type is checked as well as presence, so output of another element type is rejected and
    // not converted.
    if (!preds || preds->dataType() != MLMultiArrayDataType::float32)
        throw SortformerError::inferenceFailed("Missing speaker_preds");
    std::vector<float> values(static_cast<std::size_t>(preds->count()));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(preds->value(static_cast<std::int64_t>(i)));
    return values;
}

// Scores each one-to-one pairing of the n columns of a with those of b and returns the winner
// indexed by b's column. The cost grows with n!, 24 pairings for four speakers, so n must stay
// small.
std::vector<int> bestSpeakerPermutation(std::span<const float> a, std::span<const float> b, int frames, int n) {
    if (n <= 0) return {};
    std::vector<int> identity(static_cast<std::size_t>(n));
    std::iota(identity.begin(), identity.end(), 0);
    // A negative frame count is raised to 0 before the cast, which would otherwise turn it into a
    // huge unsigned number.
    const auto needed = static_cast<std::size_t>(std::max(frames, 0)) * static_cast<std::size_t>(n);
    if (frames < 1 || a.size() < needed || b.size() < needed) return identity;

    // Entry (i, j) is the sum over frames of a's column i times b's column j, so it grows when
    // both are active together. Building it once keeps each pairing's score to n additions.
    std::vector<float> sim(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0f);
    for (int t = 0; t < frames; ++t) {
        for (int i = 0; i < n; ++i) {
            const float x = a[static_cast<std::size_t>(t * n + i)];
            // A silent value adds nothing for finite b, so the inner loop is skipped.
            if (x == 0.0f) continue;
            for (int j = 0; j < n; ++j) sim[static_cast<std::size_t>(i * n + j)] += x * b[static_cast<std::size_t>(t * n + j)];
        }
    }
    std::vector<int> p = identity;
    std::vector<int> best = identity;
    float bestScore = std::numeric_limits<float>::lowest();
    // Recursive swapping: position d unchanged first, then swapped with each later one.
    const auto search = [&](const auto& self, int d) -> void {
        if (d == n) {
            float score = 0.0f;
            for (int i = 0; i < n; ++i) score += sim[static_cast<std::size_t>(i * n + p[static_cast<std::size_t>(i)])];
            // Strictly greater keeps the first of equal scores. The unchanged order is scored
            // first, so an overlap with no activity yields the identity.
            if (score > bestScore) {
                bestScore = score;
                best = p;
            }
            return;
        }
        for (int k = d; k < n; ++k) {
            std::swap(p[static_cast<std::size_t>(d)], p[static_cast<std::size_t>(k)]);
            self(self, d + 1);
            // Undoing the swap restores p for the next k; the caller's own undo relies on it too.
            std::swap(p[static_cast<std::size_t>(d)], p[static_cast<std::size_t>(k)]);
        }
    };
    search(search, 0);
    std::vector<int> result(static_cast<std::size_t>(n));
    // Inverts the pairing, since best goes from a to b and callers need b to a. For best = {2, 0,
    // 1} the result is {1, 2, 0}: b's column 0 belongs to a's column 1.
    for (int i = 0; i < n; ++i) result[static_cast<std::size_t>(best[static_cast<std::size_t>(i)])] = i;
    return result;
}

OfflineSortformerDiarizer::OfflineSortformerDiarizer(OfflineSortformerConfig config,
                                                     std::optional<DiarizerTimelineConfig> timelineConfig)
    : config_(config),
      timelineConfig_(timelineConfig ? *timelineConfig
                                     : DiarizerTimelineConfig::defaultConfig(config.numSpeakers,
                                                                             config.frameDurationSeconds())) {}

bool OfflineSortformerDiarizer::isAvailable() const {
    std::lock_guard lock(mutex_);
    return models_.has_value();
}

void OfflineSortformerDiarizer::initialize(const fs::path& modelPath, MLComputeUnits computeUnits) {
    // Loading finishes before the other overload takes the mutex, so a slow load does not block a
    // running recording, and a load that throws leaves the installed models in place.
    initialize(OfflineSortformerModels::load(config_, modelPath, computeUnits));
}

void OfflineSortformerDiarizer::initializeFromHuggingFace(MLComputeUnits computeUnits,
                                                          const DownloadProgressHandler& progressHandler,
                                                          const std::optional<fs::path>& cacheDirectory) {
    initialize(OfflineSortformerModels::loadFromHuggingFace(config_, cacheDirectory, computeUnits, progressHandler));
}

void OfflineSortformerDiarizer::initialize(OfflineSortformerModels models) {
    std::lock_guard lock(mutex_);
    models_.emplace(std::move(models));
}

std::shared_ptr<DiarizerTimeline> OfflineSortformerDiarizer::processComplete(std::span<const float> samples,
                                                                             std::optional<double> sourceSampleRate,
                                                                             std::stop_token stop) {
    // Held until diarize returns, because every window rewrites the models' shared input arrays
    // and initialize could otherwise replace them midway.
    std::lock_guard lock(mutex_);
    if (!models_) throw SortformerError::notInitialized();
    // With no rate given, samples are taken to be at the configured rate already. Empty input
    // skips conversion and gets its empty timeline from diarize.
    if (sourceSampleRate && *sourceSampleRate != static_cast<double>(config_.sampleRate) && !samples.empty()) {
        const auto converted = AudioConverter(static_cast<double>(config_.sampleRate)).resample(samples, *sourceSampleRate);
        return diarize(converted, stop);
    }
    return diarize(samples, stop);
}

std::shared_ptr<DiarizerTimeline> OfflineSortformerDiarizer::processComplete(const fs::path& audioFile,
                                                                             std::stop_token stop) {
    // Runs before the lock is taken, so file conversion does not hold up other callers; a missing
    // model is therefore reported only afterwards. The mutex is not recursive, so this overload
    // must not lock it itself.
    const auto samples = AudioConverter(static_cast<double>(config_.sampleRate)).resampleAudioFile(audioFile);
    return processComplete(samples, std::nullopt, stop);
}

// Expects the caller to hold mutex_ and to have checked that models_ is set.
std::shared_ptr<DiarizerTimeline> OfflineSortformerDiarizer::diarize(std::span<const float> samples, std::stop_token stop) {
    if (samples.empty()) return std::make_shared<DiarizerTimeline>(timelineConfig_);
    const auto mel = melSpectrogram_.computeFlatTransposed(samples, 0.0f, AudioMelSpectrogram::PaddingMode::center);
    const int M = mel.melLength;
    if (M < 1) return std::make_shared<DiarizerTimeline>(timelineConfig_);

    const int W = config_.windowOutputFrames;
    const int S = config_.subsamplingFactor;
    const int N = config_.numSpeakers;
    const int F = config_.melFeatures;
    const int Tm = config_.windowMelFrames();
    // Capping the overlap at W - 1 keeps the hop below at one output frame or more, so the loop
    // always advances.
    const int O = std::clamp(config_.overlapOutputFrames, 0, W - 1);
    // The hop in mel frames is a multiple of S, so each window starts exactly on an output frame.
    // An overlap of 100 gives (384 - 100) * 8 = 2272.
    const int H = (W - O) * S;
    // Rounds up so a partial last group still gets a frame: 5000 mel frames give 625, 5001 give
    // 626.
    const int Tout = (M + S - 1) / S;
    std::vector<float> stitched(static_cast<std::size_t>(Tout) * static_cast<std::size_t>(N), 0.0f);
    std::vector<bool> written(static_cast<std::size_t>(Tout), false);

    int s = 0;
    int k = 0;
    while (true) {
        // Checked once per window, so a stop request is noticed between model runs, not during
        // one.
        platform::checkCancellation(stop);
        const int remaining = M - s;
        const int v = std::min(remaining, Tm);
        const auto window = std::span<const float>(mel.mel).subspan(static_cast<std::size_t>(s) * F,
                                                                    static_cast<std::size_t>(v) * F);
        const auto P = models_->runOffline(window, v);
        const int vout = std::min((v + S - 1) / S, W);
        // For M = 5000 the second window starts at s = 2272, so g0 = 284; its 2728 mel frames give
        // vout = 341, ending exactly at frame 625.
        const int g0 = s / S;
        // The model's output is outside data: it must cover the window's valid frames.
        const auto needed = static_cast<std::size_t>(std::min(vout, Tout - g0)) * static_cast<std::size_t>(N);
        if (P.size() < needed)
            throw SortformerError::inferenceFailed("speaker_preds holds " + std::to_string(P.size()) + " values, " +
                                                   std::to_string(needed) + " needed");
        std::vector<int> map(static_cast<std::size_t>(N));
        std::iota(map.begin(), map.end(), 0);
        // The first window has nothing to be matched against, so its own column order defines the
        // stitched speakers.
        if (k > 0 && std::min(W - 1, config_.overlapOutputFrames) >= 1) {
            const int L = std::min({Tout - g0, vout, O});
            if (L >= 1) {
                // The stitched values go in as a and the window's as b, so map[i] is the stitched
                // column for window column i. Swapping the arguments would give the inverse
                // mapping.
                map = bestSpeakerPermutation(
                    std::span<const float>(stitched).subspan(static_cast<std::size_t>(g0) * N, static_cast<std::size_t>(L) * N),
                    std::span<const float>(P).first(static_cast<std::size_t>(L) * N), L, N);
            }
        }
        for (int t = 0; t < vout && g0 + t < Tout; ++t) {
            const auto frame = static_cast<std::size_t>(g0 + t);
            for (int i = 0; i < N; ++i) {
                float& target = stitched[frame * N + static_cast<std::size_t>(map[static_cast<std::size_t>(i)])];
                const float value = P[static_cast<std::size_t>(t * N + i)];
                // Overlapping frames take the mean of old and new. Where an overlap above half a
                // window covers a frame three times, later windows weigh more: 0.8, 0.4, 0.2
                // become 0.6, then 0.4.
                target = written[frame] ? (target + value) * 0.5f : value;
            }
            // Set only after all N columns are stored; set any earlier, the remaining columns
            // would be averaged with their initial zeros.
            written[frame] = true;
        }
        ++k;
        // A window that was not full has reached the end of the recording.
        if (remaining < Tm) break;
        s += H;
        // Applies when the overlap is 0 and the last window was exactly full; otherwise the hop is
        // shorter than a full window and leaves frames to process.
        if (s >= M) break;
    }
    logger_.info("Offline diarization: " + std::to_string(k) + " window(s), " + std::to_string(Tout) + " frames");
    return std::make_shared<DiarizerTimeline>(std::span<const float>(stitched), timelineConfig_, true);
}

}  // namespace vocalith
