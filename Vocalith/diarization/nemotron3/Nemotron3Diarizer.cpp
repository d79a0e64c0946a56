/*
 * Turns audio into speaker probabilities chunk by chunk, either from a buffered stream or from a
 * whole recording, and cuts probabilities into turns. Both routes pass through chunkStep, which
 * runs the model on a chunk together with state_ and then lets the updater fold the output back
 * into state_. Chunks must therefore be stepped in time order. The stream, step and
 * processComplete share that one state, so mixing them without a reset carries memory from one
 * into the other.
 */
#include "Vocalith/diarization/nemotron3/Nemotron3Diarizer.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "Vocalith/audio/LogMel.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Error.h"

namespace vocalith {

namespace {

using DiarizerClock = std::chrono::steady_clock;
constexpr int kDiarizerSpeakers = Nemotron3Config::numSpeakers;
constexpr int kDiarizerSubsampling = Nemotron3Config::subsamplingFactor;

double diarizerSeconds(DiarizerClock::time_point start) { return std::chrono::duration<double>(DiarizerClock::now() - start).count(); }

// Mel offsets to encoder frames: the left rounds to the nearest frame (halves up), the right up.
int leftEncoderFrames(int leftMel) { return (leftMel + kDiarizerSubsampling / 2) / kDiarizerSubsampling; }
// A left offset of 11 gives 15 / 8 = 1 and 12 gives 16 / 8 = 2, while a right offset of 1 already
// gives 8 / 8 = 1.
int rightEncoderFrames(int rightMel) { return (rightMel + kDiarizerSubsampling - 1) / kDiarizerSubsampling; }

}  // namespace

// Members are initialised in declaration order, whatever the order here. The updater reads config_
// and models_, and the state and front end read config_, so those two must stay declared ahead of
// the rest.
Nemotron3Diarizer::Nemotron3Diarizer(Nemotron3Config config, Nemotron3Models models)
    : config_(std::move(config)),
      models_(std::move(models)),
      updater_(config_, models_.silenceEmbedding),
      state_(config_),
      frontend_(config_) {}

void Nemotron3Diarizer::reset() {
    // Replaces the whole state, so the speaker cache and fifo start empty and speaker slots carry
    // nothing over from earlier audio.
    state_ = Nemotron3StreamingState(config_);
    frontend_.reset();
    streamFinished_ = false;
    streamedFrameCount_ = 0;
    // Results held back by a failed call belong to the old stream and must not come out in the
    // next one.
    heldResults_.clear();
}

void Nemotron3Diarizer::appendAudio(std::span<const float> samples) {
    if (streamFinished_)
        throw Nemotron3Error::invalidState("appendAudio called after finishStream(); call reset() to start a new stream");
    frontend_.appendAudio(samples);
}

std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::processBufferedAudio() { return streamingLoop(false); }

std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::finishStream() {
    if (streamFinished_) return {};
    auto results = streamingLoop(true);
    // Set only after the loop has returned. If the loop throws, the flag stays false and a second
    // call can flush again.
    streamFinished_ = true;
    return results;
}

// Runs on the same state_ as the stream, without timing. Its frames are not added to the stream's
// count, so they do not affect where the final cut falls.
Nemotron3ChunkResult Nemotron3Diarizer::step(std::span<const float> chunkFeatures, int chunkMelLength,
                                             int leftOffsetMel, int rightOffsetMel) {
    return chunkStep(chunkFeatures, chunkMelLength, leftOffsetMel, rightOffsetMel, nullptr);
}

// Checks the input fully before the model runs, so a rejected chunk leaves state_ as it was.
// Offsets arrive in mel frames, while the updater takes its contexts in encoder frames. A null
// timings skips the bookkeeping.
Nemotron3ChunkResult Nemotron3Diarizer::chunkStep(std::span<const float> features, int melLength, int leftOffset,
                                                  int rightOffset, Timings* timings) {
    config_.validate();
    const auto expected = static_cast<std::size_t>(config_.chunkMelFrames()) * Nemotron3Config::melFeatures;
    // The buffer must have the full chunk size even when fewer mel frames are valid; melLength
    // says how many are. A chunk of 13 encoder frames needs 104 * 128 = 13312 floats.
    if (features.size() != expected)
        throw Nemotron3Error::invalidState("chunk features have " + std::to_string(features.size()) +
                                           " floats, expected " + std::to_string(expected));
    if (melLength < 0 || melLength > config_.chunkMelFrames())
        throw Nemotron3Error::invalidState("chunk length " + std::to_string(melLength) + " outside 0..." +
                                           std::to_string(config_.chunkMelFrames()));
    if (leftOffset < 0 || rightOffset < 0)
        throw Nemotron3Error::invalidState("negative chunk offsets " + std::to_string(leftOffset) + ", " +
                                           std::to_string(rightOffset));
    const int lc = leftEncoderFrames(leftOffset);
    const int rc = rightEncoderFrames(rightOffset);
    // The two contexts may fill the chunk but not exceed it; equality passes and leaves no core
    // frames between them.
    if (lc + rc > config_.chunkEncFrames())
        throw Nemotron3Error::invalidState("chunk contexts of " + std::to_string(lc) + " + " + std::to_string(rc) +
                                           " encoder frames exceed the chunk's " +
                                           std::to_string(config_.chunkEncFrames()));

    auto start = DiarizerClock::now();
    const auto output = config_.splitGraph ? models_.runSplit(features, melLength, state_, config_)
                                           : models_.run(features, melLength, state_, config_);
    if (timings) {
        // This is the wall time around the whole model call, while the next three figures are
        // those the model output reports for itself.
        timings->inference += diarizerSeconds(start);
        timings->inputPrep += output.inputPrepSeconds;
        timings->predict += output.predictSeconds;
        timings->readback += output.readbackSeconds;
    }
    start = DiarizerClock::now();
    // Reached only if the model call returned, so a throwing inference skips the update.
    auto result = updater_.update(state_, output.chunkEmbeddings, output.chunkLength, output.predictions,
                                  output.highResPredictions, lc, rc);
    if (timings) timings->stateUpdate += diarizerSeconds(start);
    return result;
}

// Peeks a chunk, steps it, and only then takes it from the front end. Finished results collect in
// heldResults_ rather than in a local list, so that an exception part-way does not lose them.
std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::streamingLoop(bool isFinal) {
    config_.validate();
    // Frames handed out or held for the next call: the final cut counts both.
    std::int64_t produced = streamedFrameCount_;
    // Without the held results a retried final flush would overestimate the frames still due and
    // cut too late.
    for (const auto& r : heldResults_) produced += r.frameCount;
    while (auto chunk = frontend_.peekChunk(isFinal)) {
        // A failure leaves the chunk in the front end and the finished results held, so a retry
        // loses no frame.
        auto result = chunkStep(chunk->features, chunk->length, chunk->leftOffset, chunk->rightOffset, nullptr);
        frontend_.takeChunk();
        if (isFinal) {
            // Chunks yield whole encoder frames, so the end can run past the real audio. With 150
            // mel frames computed and 144 produced, 6 remain: a result of 72 frames is cut to 6,
            // which is 48 floats.
            const std::int64_t available = std::max<std::int64_t>(frontend_.melFramesComputed() - produced, 0);
            if (available < result.frameCount) {
                result.frameCount = static_cast<int>(available);
                result.probabilities.resize(static_cast<std::size_t>(available) * static_cast<std::size_t>(kDiarizerSpeakers));
            }
        }
        // Added after the cut, so a further chunk in the same flush sees only what is still left.
        produced += result.frameCount;
        heldResults_.push_back(std::move(result));
    }
    auto results = std::move(heldResults_);
    heldResults_.clear();
    // Frames enter the count when they are handed out, not when they are computed; until then they
    // are counted through heldResults_, so none counts twice.
    for (const auto& r : results) streamedFrameCount_ += r.frameCount;
    return results;
}

// Computes the mel features of the whole recording once, then steps its chunks in order and joins
// their output. On return state_ still holds this recording's memory, so a new stream needs
// reset() first.
Nemotron3Diarizer::CompleteResult Nemotron3Diarizer::processComplete(std::span<const float> samples,
                                                                     const std::vector<bool>* speechMask) {
    reset();
    config_.validate();
    const auto totalStart = DiarizerClock::now();
    PipelineProfile profile;

    auto start = DiarizerClock::now();
    AudioMelSpectrogram::Options options;
    options.sampleRate = Nemotron3Config::sampleRate;
    options.nFFT = 512;
    // At 16 kHz this hop is 10 ms, which makes one mel frame match one output frame and one mask
    // entry; the window of 400 samples is 25 ms.
    options.hopLength = 160;
    options.winLength = 400;
    options.nMels = Nemotron3Config::melFeatures;
    options.preemph = 0.97f;
    options.padTo = 1;
    options.logFloor = 5.9604645e-08f;  // 2^-24
    options.logFloorMode = AudioMelSpectrogram::LogFloorMode::additive;
    options.windowPeriodic = false;
    auto mel = AudioMelSpectrogram(options).computeFlatTransposed(samples, 0.0f,
                                                                  AudioMelSpectrogram::PaddingMode::center);
    profile.melSeconds = diarizerSeconds(start);
    const int M = mel.melLength;
    const int numFrames = mel.numFrames;

    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(M) * kDiarizerSpeakers);
    const int coreMel = config_.chunkLen * kDiarizerSubsampling;
    const int T = config_.chunkEncFrames();
    Nemotron3FeatureLoader loader(config_, std::move(mel.mel), M, numFrames);
    Timings timings;
    // k is the chunk's position in the recording and must also advance for skipped chunks, because
    // the mask range is derived from it.
    for (int k = 0;; ++k) {
        start = DiarizerClock::now();
        auto chunk = loader.next();
        profile.chunkSliceSeconds += diarizerSeconds(start);
        if (!chunk) break;
        // Only the core decides whether a chunk runs; speech in its context alone does not. With
        // chunkLen 9 a core is 72 mel frames, so chunk 2 covers 144 to 216, or ends at M if that
        // is smaller.
        const int coreStart = k * coreMel;
        const int coreEnd = std::min(coreStart + coreMel, M);
        bool run = true;
        if (speechMask) {
            // Frames beyond the end of a short mask count as silent. One marked frame inside the
            // core is enough to run the chunk.
            const int maskEnd = std::min<int>(coreEnd, static_cast<int>(speechMask->size()));
            run = false;
            for (int i = coreStart; i < maskEnd && !run; ++i) run = (*speechMask)[static_cast<std::size_t>(i)];
        }
        // A skipped chunk reaches neither the model nor the updater, so state_ stays as the last
        // chunk that ran left it.
        if (!run) {
            ++profile.skippedChunks;
            const int lc = leftEncoderFrames(chunk->leftOffset);
            const int rc = rightEncoderFrames(chunk->rightOffset);
            const int encoded = (chunk->length + kDiarizerSubsampling - 1) / kDiarizerSubsampling;
            // Zeros take the place of the core frames so that later output keeps its time
            // position. For T = 13, a length of 104 and offsets 0 and 32, encoded is 13 and rc is
            // 4, giving min(13, 9) = 9 encoder frames, or 72 output frames.
            const int frames = std::max(std::min(std::max(encoded - lc, 0), T - lc - rc), 0);
            out.insert(out.end(), static_cast<std::size_t>(frames) * Nemotron3Config::upsampleFactor * kDiarizerSpeakers, 0.0f);
            continue;
        }
        const auto result = chunkStep(chunk->features, chunk->length, chunk->leftOffset, chunk->rightOffset, &timings);
        start = DiarizerClock::now();
        out.insert(out.end(), result.probabilities.begin(), result.probabilities.end());
        profile.outputAppendSeconds += diarizerSeconds(start);
        ++profile.chunkCount;
    }
    // Output comes in groups of 8 frames and may overshoot the recording: 152 frames against a
    // numFrames of 150 are cut to 150, which is 1200 floats.
    const int frameCount = std::min(static_cast<int>(out.size() / kDiarizerSpeakers), numFrames);
    out.resize(static_cast<std::size_t>(frameCount) * kDiarizerSpeakers);
    profile.inferenceSeconds = timings.inference;
    profile.inputPrepSeconds = timings.inputPrep;
    profile.predictSeconds = timings.predict;
    profile.readbackSeconds = timings.readback;
    profile.stateUpdateSeconds = timings.stateUpdate;
    profile.totalSeconds = diarizerSeconds(totalStart);
    // Stored only at the end, so a run that throws leaves the previous profile in place.
    lastProfile_ = profile;
    return {std::move(out), frameCount};
}

std::vector<Nemotron3Segment> Nemotron3Diarizer::segments(std::span<const float> probabilities, int frameCount,
                                                          int numSpeakers, float threshold, float frameSeconds,
                                                          float minDurationSeconds) {
    if (frameCount < 0 || numSpeakers < 0 ||
        static_cast<std::int64_t>(probabilities.size()) < std::int64_t{frameCount} * numSpeakers) {
        AppLogger("Nemotron3Diarizer")
            .error("segments: " + std::to_string(probabilities.size()) + " probabilities do not cover " +
                   std::to_string(frameCount) + " frames of " + std::to_string(numSpeakers) + " speakers");
        return {};
    }
    std::vector<Nemotron3Segment> turns;
    // Rows are frames and columns are speakers. A NaN compares false and so counts as inactive.
    const auto active = [&](int t, int s) {
        return probabilities[static_cast<std::size_t>(t) * static_cast<std::size_t>(numSpeakers) +
                             static_cast<std::size_t>(s)] > threshold;
    };
    for (int s = 0; s < numSpeakers; ++s) {
        for (int t = 0; t < frameCount;) {
            if (!active(t, s)) {
                ++t;
                continue;
            }
            // The run is half-open, from a up to but excluding b. At 0.01 s per frame, active
            // frames 3 to 7 give a = 3 and b = 8, a turn from 0.03 to 0.08 s. A run still open at
            // the last frame ends at frameCount.
            const int a = t;
            while (t < frameCount && active(t, s)) ++t;
            const int b = t;
            if (static_cast<float>(b - a) * frameSeconds >= minDurationSeconds)
                turns.push_back({s, static_cast<float>(a) * frameSeconds, static_cast<float>(b) * frameSeconds});
        }
    }
    // Turns were gathered slot by slot, so a stable sort is what keeps slot order among equal
    // starts.
    std::stable_sort(turns.begin(), turns.end(),
                     [](const Nemotron3Segment& x, const Nemotron3Segment& y) { return x.startSeconds < y.startSeconds; });
    return turns;
}

}  // namespace vocalith
