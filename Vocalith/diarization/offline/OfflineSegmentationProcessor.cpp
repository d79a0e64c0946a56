/*
 * Cuts a recording into windows one step apart, runs them through a segmentation model in batches
 * and decodes each window into log-probabilities and speaker activity. For each batch it picks
 * start positions, writes the samples into one input tensor, predicts, then decodes the output
 * block of each window and offers it to the chunk handler. The last window of a batch is kept
 * aside so that the next batch can shift it instead of reading the overlap again. Decoding
 * statistics gather over the whole run and feed the log lines written at the end.
 */
#include "Vocalith/diarization/offline/OfflineSegmentationProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <span>
#include <string>

#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/ml/ZeroCopyFeatureProvider.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Clock = std::chrono::steady_clock;

namespace {

// Quotes each name for an error message: the names a and b become ["a", "b"], and an empty list
// becomes [].
std::string listLiteral(const std::vector<std::string>& names) {
    std::string text = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += i ? ", \"" : "\"";
        text += names[i];
        text += '"';
    }
    return text + "]";
}

// Formats a tensor shape for error messages, so dimensions 32, 500 and 8 read [32, 500, 8].
std::string shapeLiteral(const std::vector<std::int64_t>& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(shape[i]);
    }
    return text + "]";
}

// Finds the score tensor by trying the two preferred names in order, then falls back to the first
// output of any name that holds a multi-array. A model with differently named outputs therefore
// still works, but if it has several, the order of featureNames decides which one is read. The
// error lists the available names.
std::shared_ptr<MLMultiArray> segmentationOutput(const platform::ml::MLFeatureProvider& output) {
    for (const char* name : {"segments", "log_probs"})
        if (const auto v = output.featureValue(name); v && v->multiArrayValue()) return v->multiArrayValue();
    const auto names = output.featureNames();
    for (const auto& name : names)
        if (const auto v = output.featureValue(name); v && v->multiArrayValue()) return v->multiArrayValue();
    throw OfflineDiarizationError::processingFailed("Segmentation model missing expected multiarray output. Available: " +
                                                    listLiteral({names.begin(), names.end()}));
}

}  // namespace

// Builds the whole line first so that it goes out in one fwrite call. A short write is reported
// through the logger, which is created only on the first such failure; the caller is not told.
void writeProfilingLog(std::string_view message) {
    const std::string line = "[Profiling] " + std::string(message) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), stderr) != line.size()) {
        static const AppLogger profilingLogger("OfflineSegmentation");
        profilingLogger.warning("Failed to write profiling log: standard error is not writable");
    }
}

OfflineSegmentationProcessor::OfflineSegmentationProcessor()
    : logger_("OfflineSegmentation"), powerset_(defaultPowerset()) {}

// Predicts once on a silent window and discards the result. This happens outside the timers in
// process, so a slow first call does not distort the logged timings. The buffer is zeroed here
// because a pooled buffer is not assumed to arrive empty. Errors pass to process, which logs them
// and carries on.
void OfflineSegmentationProcessor::warmUp(int chunkSize, const platform::ml::MLModel& model) {
    auto input = memoryOptimizer_.getPooledBuffer("offline_segmentation_warmup_" + std::to_string(chunkSize),
                                                  {1, 1, chunkSize}, MLMultiArrayDataType::float32);
    std::fill_n(input->data<float>(), chunkSize, 0.0f);
    model.prediction(ZeroCopyDiarizerFeatureProvider({{"audio", input}}));
}

SegmentationOutput OfflineSegmentationProcessor::process(const AudioSampleSource& source,
                                                         const platform::ml::MLModel& model,
                                                         const OfflineDiarizerConfig& config,
                                                         const ChunkHandler& chunkHandler, std::stop_token stop) {
    // The count is read once and bounds every later read; window starts stay below it, and samples
    // past it are replaced by silence.
    const std::int64_t total = source.sampleCount();
    if (total < 1) throw OfflineDiarizationError::noSpeechDetected();
    const int chunkSize = config.samplesPerWindow();
    const int stepSize = config.samplesPerStep();
    if (chunkSize < 1) throw OfflineDiarizationError::invalidConfiguration("segmentation window holds no samples");
    const double sampleRate = config.segmentation.sampleRate;
    const float onset = config.segmentation.speechOnsetThreshold;
    logger_.debug("Offline segmentation: chunkSize=" + std::to_string(chunkSize) + ", stepSize=" +
                  std::to_string(stepSize) + ", totalSamples=" + std::to_string(total));

    // One statistics object, sized to the powerset table, is passed to every decode call, so the
    // closing summary covers the whole run rather than a single window.
    SegmentationDecodeStats stats(powerset_.size());
    std::vector<float> scratch(static_cast<std::size_t>(chunkSize), 0.0f);
    try {
        warmUp(chunkSize, model);
    } catch (const std::exception& e) {
        logger_.debug(std::string("Segmentation warmup skipped due to error: ") + e.what());
    }
    // The warm-up takes no stop token, so a request made while it ran is picked up here, before
    // any audio is read.
    platform::checkCancellation(stop);

    std::vector<FrameTable> logProbs, speakerWeights;
    std::vector<double> offsets;
    int numFrames = 0;
    double frameDuration = 0;
    Clock::duration prepareTime{}, predictTime{};
    std::int64_t windows = 0;
    int chunkIndex = 0;
    bool handlerWanted = static_cast<bool>(chunkHandler);
    std::int64_t previousStart = 0;
    bool hasPrevious = false;
    std::vector<std::int64_t> starts;
    starts.reserve(maxWindowsPerBatch);

    // Windows are written straight into the batch. A window one step after the previous one
    // takes the overlap from it (the batch's previous slot, or the scratch copy of the last
    // window of the batch before) and reads only its new samples.
    auto fillFresh = [&](float* window, std::int64_t s) {
        // Near the end fewer than chunkSize samples remain. With 25 samples, a window of 10 and a
        // start of 20, n is 5 and the other five values become zero.
        const std::int64_t n = std::clamp<std::int64_t>(total - s, 0, chunkSize);
        if (n > 0) source.copySamples(window, s, n);
        std::fill(window + n, window + chunkSize, 0.0f);
    };
    // Moves the overlap to the front and reads only the tail. With chunkSize 10, stepSize 4 and 25
    // samples, the window at 16 takes six values from the window at 12, reads samples 22 to 24 and
    // zeroes its last value. At 24 nothing is left to read: the shifted values are sample 24 and
    // padding from the window before. Needs stepSize below chunkSize and a previous window exactly
    // one step earlier.
    auto fillShifted = [&](float* window, const float* previous, std::int64_t s) {
        const std::int64_t keep = chunkSize - stepSize, r = chunkSize - keep;
        std::copy(previous + stepSize, previous + chunkSize, window);
        const std::int64_t a = total - (s + keep);
        const std::int64_t m = a > 0 ? std::min(r, a) : 0;
        if (m > 0) source.copySamples(window + keep, s + keep, m);
        std::fill(window + keep + m, window + chunkSize, 0.0f);
    };

    std::int64_t nextStart = 0;
    bool startsLeft = true;
    while (startsLeft) {
        starts.clear();
        // Collects up to a batch of starts and ends once the next start would reach the end of the
        // recording. With 25 samples and a step of 4 the starts are 0, 4 and so on up to 24, so
        // late windows may be mostly padding. The limit is tested before the addition because
        // signed overflow is undefined.
        while (startsLeft && starts.size() < static_cast<std::size_t>(maxWindowsPerBatch)) {
            starts.push_back(nextStart);
            if (nextStart > std::numeric_limits<std::int64_t>::max() - stepSize || nextStart + stepSize >= total)
                startsLeft = false;
            else
                nextStart += stepSize;
        }
        const auto B = static_cast<std::int64_t>(starts.size());
        // The pool key carries both the batch size and the window length, so a shorter final batch
        // asks for a buffer under its own name and shape. Both fill helpers write every value of a
        // window, so nothing left from an earlier use of the buffer reaches the model.
        auto input = memoryOptimizer_.getPooledBuffer(
            "offline_segmentation_audio_" + std::to_string(B) + "_" + std::to_string(chunkSize), {B, 1, chunkSize},
            MLMultiArrayDataType::float32);
        const auto prepareStart = Clock::now();
        float* batch = input->data<float>();
        for (std::int64_t i = 0; i < B; ++i) {
            const std::int64_t s = starts[i];
            float* window = batch + i * chunkSize;
            // The very first window has no predecessor, and windows at least a full length apart
            // share no samples; both are read fresh.
            if (hasPrevious && stepSize < chunkSize && s == previousStart + stepSize)
                fillShifted(window, i > 0 ? window - chunkSize : scratch.data(), s);
            else
                fillFresh(window, s);
            previousStart = s;
            hasPrevious = true;
        }
        // Only a further batch needs this copy. It must be taken before the next round asks for
        // its input buffer, which may be this same one being overwritten.
        if (startsLeft) std::copy(batch + (B - 1) * chunkSize, batch + B * chunkSize, scratch.begin());
        prepareTime += Clock::now() - prepareStart;
        windows += B;

        platform::checkCancellation(stop);
        const auto predictStart = Clock::now();
        const auto output = model.prediction(ZeroCopyDiarizerFeatureProvider({{"audio", input}}));
        predictTime += Clock::now() - predictStart;

        const auto array = segmentationOutput(*output);
        const auto& shape = array->shape();
        if (shape.size() != 2 && shape.size() != 3)
            throw OfflineDiarizationError::processingFailed("Unexpected segmentation output shape " + shapeLiteral(shape));
        // A rank 2 output has no batch dimension and counts as one window, so it passes the next
        // check only when a single window was sent.
        const std::int64_t outBatch = shape.size() == 3 ? shape[0] : 1;
        const std::int64_t frames = shape[shape.size() - 2], classes = shape[shape.size() - 1];
        // A batch output that holds fewer windows than were sent would silently drop chunks of
        // the recording: refuse it.
        if (outBatch < B)
            throw OfflineDiarizationError::processingFailed(
                "Segmentation output shape " + shapeLiteral(shape) + " holds " + std::to_string(outBatch) +
                " window(s) for a batch of " + std::to_string(B));
        // The scores are read below through a raw float pointer with a fixed stride of frames ×
        // classes, which is right only for contiguous float32 storage.
        if (frames < 1 || classes < 1 || array->dataType() != MLMultiArrayDataType::float32 || !array->isContiguous())
            throw OfflineDiarizationError::processingFailed("Unreadable segmentation output " + array->description());
        logPowersetClassCountCheck(logger_, static_cast<int>(classes), powerset_);
        numFrames = static_cast<int>(frames);
        // A window of 10 seconds with 500 output frames gives 0.02 seconds per frame.
        frameDuration = config.segmentation.windowDurationSeconds / static_cast<double>(frames);
        const float* values = array->data<float>();
        const std::size_t block = static_cast<std::size_t>(frames * classes);

        // Runs over the windows sent, not those returned, so any surplus rows in a larger output
        // are ignored. Window b starts at b × block in the scores.
        for (std::int64_t b = 0; b < B; ++b) {
            const double offset = static_cast<double>(starts[b]) / sampleRate;
            offsets.push_back(offset);
            auto decoded = decodePowersetChunk(std::span<const float>(values + b * block, block), numFrames,
                                               static_cast<int>(classes), powerset_, onset, stats);
            logProbs.push_back(std::move(decoded.logProbs));
            speakerWeights.push_back(std::move(decoded.speakerWeights));
            // The handler runs on this thread, before the next window is decoded, so a slow
            // handler delays segmentation. Once it returns true it is not called again, while
            // decoding and storing go on.
            if (handlerWanted) {
                if (chunkHandler(SegmentationChunk(chunkIndex, offset, frameDuration, logProbs.back(), speakerWeights.back())))
                    handlerWanted = false;
            }
            if (chunkIndex == 0) logFirstChunkSpeakerCounts(logger_, speakerWeights.back(), onset);
            ++chunkIndex;
        }
        platform::checkCancellation(stop);
    }

    logSegmentationSummary(logger_, stats, static_cast<int>(logProbs.size()), numFrames, frameDuration);
    if (windows > 0) {
        const double prepareMs = std::chrono::duration<double, std::milli>(prepareTime).count();
        const double predictMs = std::chrono::duration<double, std::milli>(predictTime).count();
        const double w = static_cast<double>(windows);
        const std::string line = "Segmentation timings: windows=" + std::to_string(windows) + " prepareTotal=" +
                                 fixedDecimalText(prepareMs, 2) + "ms (perWindow=" + fixedDecimalText(prepareMs / w, 4) +
                                 "ms) predictionTotal=" + fixedDecimalText(predictMs, 2) + "ms (perWindow=" +
                                 fixedDecimalText(predictMs / w, 4) + "ms)";
        logger_.debug(line);
        writeProfilingLog(line);
    }
    // Taken before the call below, because logProbs is moved from there and its size can no longer
    // be relied on.
    const int numChunks = static_cast<int>(logProbs.size());
    return SegmentationOutput(std::move(logProbs), std::move(speakerWeights), numChunks, numFrames, speakerSlotCount,
                              std::move(offsets), frameDuration);
}

}  // namespace vocalith
