/*
 * Cuts a recording into overlapping chunks and turns each into speaker segments. For a chunk, the
 * segmentation flags select the frames of each local speaker, the extractor makes an embedding
 * from them, and the speaker registry returns the id that labels the segments. The registry
 * outlives a call, which is how labels carry over between chunks and calls. initialize must come
 * before diarization or extraction, since both need the models and the extractor it sets up.
 * Chunks share one input buffer, so they run strictly one after another.
 */
#include "Vocalith/diarization/chunked/DiarizerManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/diarization/chunked/AudioValidation.h"
#include "Vocalith/diarization/offline/OfflineClusteringStage.h"
#include "Vocalith/diarization/speakers/EmbeddingMath.h"
#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/foundation/DiarizerError.h"

namespace vocalith {

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kOverlapSum = 2.0f;       // summed activity at which a frame is overlapped speech
constexpr float kThreshold = 0.3f;        // activity threshold of segment building
constexpr float kCrowdedThreshold = 0.15f;  // ... while another speaker is above kThreshold
// Lowest mask sum at which extractSpeakerEmbedding lets the model run. Its mask is all ones, so
// the sum is the frame count and 10 frames are enough.
constexpr float kSingleEmbeddingActivity = 10.0f;

// Whole seconds, halves away from zero; none when the value is not a sane number of seconds.
std::optional<std::int64_t> wholeSeconds(float seconds) {
    // The limit also keeps later products in range: 1e9 s times 16000 is 1.6e13 samples, well
    // inside 64 bits.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e9f) return std::nullopt;
    return std::llround(seconds);
}

}  // namespace

// speakerManager is declared before config_ and so is built first; its arguments must come from
// the parameter, not from config_. A clustering threshold of 0.7 gives the registry 0.84 and 0.56.
DiarizerManager::DiarizerManager(DiarizerConfig config)
    : speakerManager(config.clusteringThreshold * 1.2f, config.clusteringThreshold * 0.8f, config.minSpeechDuration,
                     config.minEmbeddingUpdateDuration),
      config_(config) {}

// May be called again: the extractor and models are replaced, while the registry keeps its
// speakers.
void DiarizerManager::initialize(DiarizerModels models) {
    logger_.info("Initializing diarization system");
    // Comes before the move below, which would leave `models.embeddingModel` null.
    embeddingExtractor = std::make_shared<EmbeddingExtractor>(models.embeddingModel);
    logger_.info("EmbeddingExtractor initialized with embedding model");
    models_ = std::move(models);
}

// Drops the models, after which isAvailable is false and both diarization and extraction refuse to
// run. The registry and the extractor object stay.
void DiarizerManager::cleanup() {
    models_.reset();
    logger_.info("Diarization resources cleaned up");
}

// Null before initialize and after cleanup.
std::shared_ptr<platform::ml::MLModel> DiarizerManager::segmentationModel() const {
    return models_ ? models_->segmentationModel : nullptr;
}

bool DiarizerManager::validateEmbedding(std::span<const float> embedding) const {
    return AudioValidation::validateEmbedding(embedding);
}

AudioValidationResult DiarizerManager::validateAudio(std::span<const float> samples) const {
    return AudioValidation::validateAudio(samples);
}

void DiarizerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers) {
    speakerManager.initializeKnownSpeakers(speakers, SpeakerInitializationMode::skip, true);
}

// Runs the extractor with one all-ones mask, so the whole excerpt counts as one speaker. The mask
// needs as many frames as the segmentation model would produce; that number is read from the
// model's declared output shape, and segmentation itself is not run.
std::vector<float> DiarizerManager::extractSpeakerEmbedding(std::span<const float> audio) {
    if (!embeddingExtractor || !models_) throw DiarizerError::notInitialized();
    const auto& outputs = models_->segmentationModel->modelDescription().outputDescriptionsByName;
    const auto output = outputs.find("segments");
    if (output == outputs.end() || !output->second.multiArrayConstraint ||
        output->second.multiArrayConstraint->shape.size() < 2)
        throw DiarizerError::processingFailed("Cannot determine segmentation frame count from model output shape");
    const std::int64_t frames = output->second.multiArrayConstraint->shape[1];
    // Checked before the cast to an unsigned size below, which would turn a negative count into a
    // huge allocation.
    if (frames <= 0)
        throw DiarizerError::processingFailed("Segmentation model output `segments` declares " + std::to_string(frames) +
                                              " frames");
    const auto embeddings = embeddingExtractor->getEmbeddings(
        audio, {std::vector<float>(static_cast<std::size_t>(frames), 1.0f)}, kSingleEmbeddingActivity);
    if (embeddings.empty()) throw DiarizerError::embeddingExtractionFailed();
    return embeddings.front();
}

// Validates the settings, brings the audio to 16 kHz, then walks it in steps of chunk minus
// overlap. With 10 s chunks and 2 s overlap the step is 128000 samples, so 300000 samples give
// chunks at 0, 128000 and 256000, the last holding 44000. Empty audio gives no segments and a
// single progress report of 1.0.
DiarizationResult DiarizerManager::performCompleteDiarization(std::span<const float> audio, int sampleRate,
                                                              double atTime, const ProgressHandler& progress) {
    if (!models_) throw DiarizerError::notInitialized();
    if (sampleRate <= 0)
        throw DiarizerError::processingFailed("Sample rate must be above 0, not " + std::to_string(sampleRate));
    const auto chunkSeconds = wholeSeconds(config_.chunkDuration);
    const auto overlapSeconds = wholeSeconds(config_.chunkOverlap);
    // Compares the rounded values, because those set the step: 10.4 s with an overlap of 9.6 s
    // both round to 10, which would leave a step of 0 and a loop that never ends.
    if (!chunkSeconds || !overlapSeconds || *chunkSeconds <= *overlapSeconds || *chunkSeconds <= 0)
        throw DiarizerError::processingFailed("Chunk duration " + decimalText(config_.chunkDuration) +
                                              " s must round to more whole seconds than the overlap of " +
                                              decimalText(config_.chunkOverlap) + " s");
    // Segmentation reads one window: the rest of a longer chunk would never be looked at.
    if (*chunkSeconds * modelSampleRate > windowSamples)
        throw DiarizerError::processingFailed("Chunk duration " + decimalText(config_.chunkDuration) + " s rounds to " +
                                              std::to_string(*chunkSeconds) + " s, longer than the " +
                                              std::to_string(windowSamples / modelSampleRate) +
                                              " s segmentation window");

    // Frame times and window are those of 16 kHz audio.
    std::vector<float> resampled;
    if (sampleRate != modelSampleRate) {
        resampled = AudioConverter(static_cast<double>(modelSampleRate)).resample(audio, sampleRate);
        // `audio` now views `resampled`, which is declared outside this block so that it lives as
        // long as the loop reads it.
        audio = resampled;
    }
    const std::int64_t r = modelSampleRate;
    const std::int64_t chunkSize = r * *chunkSeconds;
    const std::int64_t step = chunkSize - r * *overlapSeconds;
    const auto total = static_cast<std::int64_t>(audio.size());

    // One input window for every chunk: a fresh array per chunk costs a page fault per 4 KB.
    const auto window = memoryOptimizer_->getPooledBuffer("chunk", {1, 1, windowSamples},
                                                          platform::ml::MLMultiArrayDataType::float32);
    std::vector<TimedSpeakerSegment> segments;
    double segmentation = 0, embedding = 0, clustering = 0;
    for (std::int64_t start = 0; start < total; start += step) {
        const std::int64_t end = std::min(start + chunkSize, total);
        // Chunk times are shifted by atTime, so segments carry the caller's timeline rather than
        // positions in this piece of audio.
        const double offset = static_cast<double>(start) / static_cast<double>(r) + atTime;
        auto outcome = processChunk(audio.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)),
                                    window, chunkSize, offset);
        // Chunks are appended in order and sorted only within themselves, so with an overlap the
        // start times in the joined list need not rise throughout.
        segments.insert(segments.end(), std::make_move_iterator(outcome.segments.begin()),
                        std::make_move_iterator(outcome.segments.end()));
        segmentation += outcome.segmentationSeconds;
        embedding += outcome.embeddingSeconds;
        clustering += outcome.clusteringSeconds;
        // The division cannot meet a zero total, as the loop body runs only when there are
        // samples. The minimum keeps the last step from reporting more than 1.
        if (progress) progress(static_cast<double>(std::min(start + step, total)) / static_cast<double>(total));
    }
    if (progress) progress(1.0);
    const auto postStart = Clock::now();
    const double postProcessing = secondsSince(postStart);

    // The speaker embeddings and stage timings are gathered only in debug mode; otherwise the
    // result holds just the segments.
    if (!config_.debugMode) return DiarizationResult(std::move(segments));
    std::map<std::string, std::vector<float>> database;
    for (const auto& [id, speaker] : speakerManager.speakerDatabase()) database.emplace(id, speaker.currentEmbedding);
    PipelineTimings timings(models_->compilationDuration, 0, segmentation, embedding, clustering, postProcessing);
    return DiarizationResult(std::move(segments), std::move(database), std::nullopt, timings);
}

// Handles one chunk in three timed stages: segmentation, embedding, and labelling. It relies on
// the caller's check that chunkSize fits the window, and it overwrites the window's previous
// contents. The segments returned are in order of start time.
DiarizerManager::ChunkOutcome DiarizerManager::processChunk(std::span<const float> chunk,
                                                            const std::shared_ptr<platform::ml::MLMultiArray>& window,
                                                            std::int64_t chunkSize, double chunkOffset) {
    ChunkOutcome outcome;
    auto clock = Clock::now();
    // The chunk zero-padded to its size, and on to the segmentation window's.
    float* samples = window->data<float>();
    const auto k = std::min<std::size_t>(static_cast<std::size_t>(chunkSize), chunk.size());
    std::copy_n(chunk.data(), k, samples);
    // Clears to the end of the window, not just of the chunk, because the buffer still holds the
    // previous chunk's samples.
    std::fill(samples + k, samples + windowSamples, 0.0f);
    // Views the chunk inside the window without a copy. When the chunk size is below the window,
    // the extractor repeats this part to fill its own input.
    const std::span<const float> padded(samples, static_cast<std::size_t>(chunkSize));
    const auto segmented = segmentationProcessor_->getSegments(window, *models_->segmentationModel);
    // Must precede the front() calls below, which are undefined on empty lists.
    if (segmented.segments.empty() || segmented.segments.front().empty() || segmented.segments.front().front().empty())
        throw DiarizerError::processingFailed("Segmentation output `segments` has no frames");
    const auto& values = segmented.segments.front();  // [frame][local speaker]
    const std::size_t F = values.size(), S = values.front().size();

    outcome.segmentationSeconds = secondsSince(clock);
    clock = Clock::now();
    // The extractor is a public member that a caller can reset, so having models does not prove
    // that it is there.
    if (!embeddingExtractor) throw DiarizerError::notInitialized();
    // Overlapped speech is masked out of every speaker's voice print.
    std::vector<std::vector<float>> masks(S, std::vector<float>(F, 0.0f));
    for (std::size_t f = 0; f < F; ++f) {
        float sum = 0;
        for (std::size_t s = 0; s < S; ++s) sum += values[f][s];
        // The flags are 0 or 1: one speaker sums to 1 and keeps the frame, two sum to 2 and the
        // frame is masked out for both.
        const float weight = sum < kOverlapSum ? 1.0f : 0.0f;
        for (std::size_t s = 0; s < S; ++s) masks[s][f] = weight * values[f][s];
    }
    const auto embeddings = embeddingExtractor->getEmbeddings(padded, masks, config_.minActiveFramesCount);
    outcome.embeddingSeconds = secondsSince(clock);

    clock = Clock::now();
    // Unlike the masks, this total includes overlapped frames. A speaker heard only during overlap
    // therefore has activity here but an all-zero mask.
    std::vector<float> activity(S, 0.0f);
    for (std::size_t f = 0; f < F; ++f)
        for (std::size_t s = 0; s < S; ++s) activity[s] += values[f][s];
    std::vector<std::string> labels(S);
    for (std::size_t s = 0; s < S && s < embeddings.size(); ++s) {
        // A speaker whose mask was too weak comes back from the extractor as zeros, and
        // validateEmbedding rejects those. The label then stays empty and the registry never sees
        // the voice.
        if (!(activity[s] > config_.minActiveFramesCount) || !validateEmbedding(embeddings[s])) continue;
        // Frames become seconds of speech: 100 active frames are 1.6875 s.
        const auto speaker = speakerManager.assignSpeaker(embeddings[s], activity[s] * static_cast<float>(frameSeconds));
        if (speaker) labels[s] = speaker->id();
    }
    outcome.clusteringSeconds = secondsSince(clock);

    for (std::size_t s = 0; s < S; ++s) {
        // An empty label means the speaker was too quiet, had an unusable embedding or got no
        // speaker from the registry; such speech yields no segments.
        if (activity[s] < config_.minActiveFramesCount || labels[s].empty() || s >= embeddings.size()) continue;
        const auto& embedding = embeddings[s];
        // The embedding's length divided by 10, capped at 1: a norm of 5 gives 0.5, and 10 or more
        // gives 1.
        const float quality = std::min(std::sqrt(embedding_math::sumOfSquares(embedding)) / 10.0f, 1.0f);
        // Turns the half-open frame run [from, to) into a segment, or drops it when shorter than
        // minSpeechDuration. With a minimum of 1 s, 59 frames (0.996 s) are dropped and 60 (1.0125
        // s) are kept.
        const auto emit = [&](std::size_t from, std::size_t to) {
            const double start = chunkOffset + static_cast<double>(from) * frameSeconds;
            const double end = chunkOffset + static_cast<double>(to) * frameSeconds;
            if (static_cast<float>(end - start) < config_.minSpeechDuration) return;
            const float score = activity[s] / static_cast<float>(to - from) * quality;
            outcome.segments.emplace_back(labels[s], embedding, static_cast<float>(start), static_cast<float>(end), score);
        };
        std::optional<std::size_t> open;
        for (std::size_t f = 0; f < F; ++f) {
            bool crowded = false;
            // Looks only at the other speakers. With flags of exactly 0 or 1 both thresholds give
            // the same answer; they differ only for values between 0.15 and 0.3.
            for (std::size_t o = 0; o < S; ++o) crowded |= o != s && values[f][o] > kThreshold;
            const bool active = values[f][s] > (crowded ? kCrowdedThreshold : kThreshold);
            if (active && !open) open = f;
            // The first inactive frame closes the run and is not part of it: activity in frames 3
            // to 7 is emitted as (3, 8).
            if (!active && open) {
                emit(*open, f);
                open.reset();
            }
        }
        // Speech that lasts to the final frame meets no inactive frame, so its run is closed here.
        if (open) emit(*open, F);
    }
    // The loop above collects speaker by speaker. Being stable, the sort leaves segments with
    // equal starts in local speaker order.
    std::stable_sort(outcome.segments.begin(), outcome.segments.end(),
                     [](const TimedSpeakerSegment& a, const TimedSpeakerSegment& b) {
                         return a.startTimeSeconds() < b.startTimeSeconds();
                     });
    return outcome;
}

}  // namespace vocalith
