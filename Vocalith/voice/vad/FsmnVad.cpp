/*
 * Runs audio through two models and a vote to find speech. detect passes samples to computeScores,
 * which cuts them into windows, has scoreWindow run the preprocessor and then the scorer on each,
 * and joins the scores into one run with one entry per frame. segments then reads that run once,
 * front to back, and keeps nothing between calls. The manager's mutex is held only while scoring,
 * so scoreWindow relies on its caller having taken it. Model loading comes first and throws on a
 * missing model, so a manager built by load has both.
 */
#include "Vocalith/voice/vad/FsmnVad.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNamesRecognition.h"
#include "platform/ml/MLFeatureValue.h"

namespace fs = std::filesystem;

namespace vocalith {

using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

const AppLogger& logger() {
    static const AppLogger log("FsmnVadModels");
    return log;
}

// Frame counts the scorer's input is sized to, in rising order: scoreWindow takes the first one
// that fits, so the order matters.
constexpr std::array<std::int64_t, 4> frameBuckets{512, 1024, 2048, 3072};
// A low score means speech: a frame votes for speech when its score is at or below this limit.
constexpr float speechScoreLimit = 0.2f;
constexpr int voteWindow = 20;
constexpr int votesToRise = 15;
// Staying active takes one vote more than becoming active, so a window stuck at exactly 15 votes
// does not hold.
constexpr int votesToHold = 16;
// This and the constants below count frames of 10 ms: 35 is 350 ms, 80 is 800 ms and 6000 is one
// minute.
constexpr std::int64_t startLookBack = 35;
constexpr int quietFramesToEnd = 80;
constexpr std::int64_t endLookBack = 70;
constexpr std::int64_t longestSegment = 6000;

}  // namespace

bool FsmnVadModels::modelsExist(const fs::path& folder) {
    return existsAt(folder / std::string(ModelNames::FsmnVad::preprocessorFile)) &&
           existsAt(folder / std::string(ModelNames::FsmnVad::scorerFile));
}

fs::path FsmnVadModels::download(bool force, const DownloadProgressHandler& progressHandler) {
    return DownloadUtils::downloadModelSet(Repo::fsmnVad, force, modelsExist, progressHandler, logger(),
                                            "FSMN-VAD");
}

std::shared_ptr<platform::ml::MLModel> FsmnVadModels::loadModel(const std::string& name, const fs::path& in,
                                                                const platform::ml::MLModelConfiguration& configuration) {
    if (auto model = loadModelInFolder(name, in, configuration)) return model;
    throw ASRError::processingFailed("FSMN-VAD model not found: " + name);
}

FsmnVadModels FsmnVadModels::load(const fs::path& from) {
    platform::ml::MLModelConfiguration cpu, neural;
    cpu.computeUnits = MLComputeUnits::cpuOnly;
    neural.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
    // The initialisers follow the field order, preprocessor then scorer. The preprocessor is kept
    // on the CPU, while the scorer may also use the Neural Engine.
    FsmnVadModels models{loadModel(std::string(ModelNames::FsmnVad::preprocessor), from, cpu),
                         loadModel(std::string(ModelNames::FsmnVad::scorer), from, neural)};
    logger().info("Loaded FSMN-VAD models");
    return models;
}

FsmnVadModels FsmnVadModels::downloadAndLoad(const DownloadProgressHandler& progressHandler) {
    return load(download(false, progressHandler));
}

FsmnVadManager FsmnVadManager::load(const DownloadProgressHandler& progressHandler) {
    // The mutex member makes the manager neither copyable nor movable, so it has to be constructed
    // directly in the return statement.
    return FsmnVadManager(FsmnVadModels::downloadAndLoad(progressHandler));
}

std::vector<FsmnVadSegment> FsmnVadManager::detect(std::span<const float> audio) {
    return segments(computeScores(audio));
}

std::vector<FsmnVadSegment> FsmnVadManager::detect(const fs::path& audioFile) {
    const auto samples = AudioConverter().resampleAudioFile(audioFile);
    return detect(samples);
}

std::vector<float> FsmnVadManager::computeScores(std::span<const float> samples) {
    // Held for the whole recording, so the windows of two recordings never interleave on the
    // models.
    std::lock_guard lock(mutex_);
    std::vector<float> scores;
    const auto total = static_cast<std::int64_t>(samples.size());
    std::int64_t start = 0;
    bool first = true;
    while (start < total) {
        const std::int64_t end = std::min(start + windowSamples, total);
        const auto window = scoreWindow(samples.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        const std::int64_t drop = first ? 0 : overlapFrames;
        // A later window with no more frames than the overlap holds nothing new, so scoring ends
        // here.
        if (!first && static_cast<std::int64_t>(window.size()) <= drop) break;
        // The first two frames of a later window were already scored by the window before it. If
        // the first window gave 3050 frames, the next starts at frame 3048, sample 487680, and its
        // first kept score is that of frame 3050.
        scores.insert(scores.end(), window.begin() + drop, window.end());
        first = false;
        // This window already reached the end of the audio. Without the stop, the overlap would
        // start another window over the same tail.
        if (total <= start + windowSamples) break;
        // The next window begins two frames before the first frame still missing.
        start = (static_cast<std::int64_t>(scores.size()) - overlapFrames) * frameHop;
    }
    return scores;
}

std::vector<float> FsmnVadManager::scoreWindow(std::span<const float> window) {
    const auto n = static_cast<std::int64_t>(window.size());
    auto waveform = MLMultiArray::make({1, n}, MLMultiArrayDataType::float32);
    float* w = waveform->data<float>();
    // Scales samples from the -1 to 1 range up to that of 16-bit integers.
    for (std::int64_t i = 0; i < n; ++i) w[i] = window[static_cast<std::size_t>(i)] * 32768.0f;
    const auto prepared = models_.preprocessor->prediction(
        platform::ml::MLDictionaryFeatureProvider(std::map<std::string, std::shared_ptr<MLMultiArray>>{{"waveform", waveform}}));
    const auto features = multiArrayOutput(*prepared, "features");
    if (!features) throw ASRError::processingFailed("FSMN-VAD preprocessor produced no `features`");
    const std::int64_t frames = features->shape().size() > 1 ? features->shape()[1] : 0;
    if (frames == 0) return {};

    // The smallest bucket that holds all frames is used: 600 frames go into 1024. When none is
    // large enough, the largest stays selected.
    std::int64_t bucket = frameBuckets.back();
    for (const auto b : frameBuckets)
        if (b >= frames) {
            bucket = b;
            break;
        }
    // A preprocessor giving more frames than the largest bucket has only that many scored.
    const std::int64_t used = std::min(frames, bucket);
    auto feats = MLMultiArray::make({1, bucket, featureWidth}, MLMultiArrayDataType::float32);
    // Bounded by what the preprocessor really returned, so the copy cannot read past its array.
    const std::int64_t values = std::min(used * featureWidth, features->count());
    // A raw copy is valid only for tightly packed 32-bit floats; other types or strided layouts
    // are read element by element and converted.
    if (features->dataType() == MLMultiArrayDataType::float32 && features->isContiguous())
        std::memcpy(feats->data<float>(), features->dataPointer(), static_cast<std::size_t>(values) * sizeof(float));
    else
        for (std::int64_t i = 0; i < values; ++i) feats->data<float>()[i] = static_cast<float>((*features)[i]);

    const auto scored = models_.scorer->prediction(
        platform::ml::MLDictionaryFeatureProvider(std::map<std::string, std::shared_ptr<MLMultiArray>>{{"feats", feats}}));
    const auto scores = multiArrayOutput(*scored, "scores");
    if (!scores) throw ASRError::processingFailed("FSMN-VAD scorer produced no `scores`");
    // With a three-dimensional output the last dimension is the number of values per frame, and
    // only the first of them is kept as the score.
    const std::int64_t perFrame = scores->shape().size() > 2 ? scores->shape()[2] : 1;
    std::vector<float> out(static_cast<std::size_t>(used));
    // Stops at the frames really filled in, so the unused rest of the bucket yields no scores.
    for (std::int64_t t = 0; t < used; ++t) out[static_cast<std::size_t>(t)] = static_cast<float>((*scores)[t * perFrame]);
    return out;
}

std::vector<FsmnVadSegment> FsmnVadManager::segments(std::span<const float> scores) {
    std::vector<FsmnVadSegment> found;
    // Votes of the last 20 frames. It starts all false, so frames before the recording count as
    // silence and the earliest possible opening is at frame 14.
    std::array<bool, voteWindow> ring{};
    int ringAt = 0, votes = 0;
    bool previousActive = false, open = false;
    std::int64_t start = 0;
    int quiet = 0;
    const auto close = [&](std::int64_t end) {
        // Frame indices become milliseconds at 10 ms per frame.
        found.push_back({start * 10, end * 10});
        open = false;
    };
    const auto n = static_cast<std::int64_t>(scores.size());
    for (std::int64_t t = 0; t < n; ++t) {
        const bool vote = scores[static_cast<std::size_t>(t)] <= speechScoreLimit;
        // Keeps the sum current by adding the new vote and taking off the one leaving the window,
        // so the old ring entry must be read before it is overwritten.
        votes += static_cast<int>(vote) - static_cast<int>(ring[static_cast<std::size_t>(ringAt)]);
        ring[static_cast<std::size_t>(ringAt)] = vote;
        ringAt = (ringAt + 1) % voteWindow;
        const bool active = votes >= (previousActive ? votesToHold : votesToRise);
        bool closed = false;
        if (!open) {
            if (active && !previousActive) {
                open = true;
                // The vote lags behind the real onset, so the start is moved back. Speech from
                // frame 100 reaches 15 votes at frame 114 and the segment starts at frame 79, or
                // 790 ms.
                start = std::max<std::int64_t>(t - startLookBack, 0);
                quiet = 0;
            }
        } else if (active) {
            quiet = 0;
        } else if (quiet >= quietFramesToEnd - 1) {
            // Reached on the 80th inactive frame in a row. If speech stops after frame 299, the
            // vote fails from frame 304, the close comes at frame 383, and the end is set at frame
            // 313, or 3130 ms.
            close(t - endLookBack);
            closed = true;
        } else {
            ++quiet;
        }
        // The length is measured from the moved-back start. A segment just closed by silence has
        // open cleared and is not closed twice.
        if (open && t - start >= longestSegment) {
            close(t);
            closed = true;
        }
        // Opening needs a change from inactive to active. Forgetting the active state after a cut
        // for length lets ongoing speech open a new segment on the next frame.
        previousActive = closed ? false : active;
    }
    // Speech still open when the scores run out ends at the last frame, with no look-back.
    if (open) close(n);
    return found;
}

}  // namespace vocalith
