// The window phase: one decode per window on a pool of recognizers that share one model set,
// results put back in window order, cancellation between and inside windows.

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <variant>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/asr/AsrManager.h"
#include "Vocalith/recognition/asr/chunking/ChunkFrame.h"
#include "Vocalith/recognition/asr/chunking/ChunkProcessor.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/concurrency/TaskGroup.h"

namespace vocalith {

namespace {
using chunking::frame;

// Cuts the recording into windows, decodes them on several recognizers at once and returns their
// tokens in window order. The calling thread plans a window, hands it to a free worker and
// collects finished ones through the Mailbox, which also carries failures; pool threads read the
// samples and run transcribeChunk. A worker and its sample buffer are reused only after its result
// has been received, and that keeps the buffers unshared without a lock. transcribeWindow does the
// same work for a single window on the calling thread. Sample positions become frames by rounding
// down for starts and up for ends.
std::int64_t framesCovering(std::int64_t samples) {
    return static_cast<std::int64_t>(std::ceil(double(samples) / double(frame)));
}

// The timed tokens of a decode, or the misalignment failure.
std::vector<DecodedToken> timedTokens(const WindowInferenceResult& result) {
    const auto& h = result.hypothesis;
    // A decode without tokens or encoder output is silence, not an error, and is tested before the
    // array lengths.
    if (h.ySequence.empty() || result.encoderSequenceLength <= 0) return {};
    if (h.ySequence.size() != h.timestamps.size() || h.ySequence.size() != h.tokenConfidences.size())
        throw ASRError::processingFailed("Token, timestamp, and confidence arrays are misaligned");
    // Durations are optional. makeTimedTokens stops at the shortest array, so a missing or short
    // list would cut off tokens; zeros of the right length prevent that.
    std::vector<std::int64_t> durations = h.tokenDurations;
    if (durations.size() != h.ySequence.size()) durations.assign(h.ySequence.size(), 0);
    return makeTimedTokens(h.ySequence, h.timestamps, h.tokenConfidences, durations);
}

// Finished windows handed back to the loop; a failure travels the same way.
class Mailbox {
public:
    void post(std::variant<TaskResult, std::exception_ptr> item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        // Notifying after the lock is released lets the woken thread take the mutex at once.
        ready_.notify_one();
    }
    // A cancelled caller stops waiting: windows not yet started will never post.
    TaskResult take(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        // The wait gives false only when a stop was requested and the queue is empty, so a result
        // already posted is still delivered after cancellation.
        if (!ready_.wait(lock, stop, [&] { return !items_.empty(); })) throw platform::CancellationError();
        auto item = std::move(items_.front());
        items_.pop_front();
        lock.unlock();
        // The worker's exception continues on the thread that called take.
        if (auto* error = std::get_if<std::exception_ptr>(&item)) std::rethrow_exception(*error);
        return std::move(std::get<TaskResult>(item));
    }

private:
    std::mutex mutex_;
    // The plain condition variable cannot wait on a stop token; this one can.
    std::condition_variable_any ready_;
    std::deque<std::variant<TaskResult, std::exception_ptr>> items_;
};
}  // namespace

TaskResult ChunkProcessor::transcribeChunk(const DecodeSettings& settings, ChunkTask& task, AsrManager& worker,
                                           std::int64_t workerIndex, std::stop_token stop) const {
    auto& samples = task.samples;
    // The real length has to be taken before the padding below, which would otherwise count as
    // audio.
    const auto n = std::int64_t(samples.size());
    if (n == 0) return {task.index, {}, workerIndex};
    // A new state for each window keeps the decoder from carrying text over from whatever the
    // worker decoded before.
    auto state = TdtDecoderState::make(settings.decoderLayers);
    if (n < settings.windowSamples) samples.resize(std::size_t(settings.windowSamples), 0.0f);
    WindowInferenceArguments a;
    a.samples = samples;
    a.audioLength = n;
    // The context in front is not counted as audio of this window. With frames of 1280 samples,
    // 240000 samples including 1280 of context leave 238720, which is 186.5 frames and rounds up
    // to 187, with an adjustment of 1 frame.
    a.actualAudioFrames = framesCovering(n - task.contextSamples);
    a.contextFrameAdjustment = task.contextSamples / frame;
    a.isLastChunk = task.isLastChunk;
    a.globalFrameOffset = task.segmentStart / frame;
    a.language = settings.language;
    // Set when the window starts with a lead-in: the decoder hears it from the first frame, but
    // the tokens before this global frame are left to the previous window.
    a.emitFromGlobalFrame = task.startFrame;
    if (task.startFrame) a.startFrame = 0;
    return {task.index, timedTokens(worker.decodeWithEmptyRecovery(a, state, stop)), workerIndex};
}

// The first worker is borrowed and must outlive the pool; it never enters owned_.
WorkerPool::WorkerPool(AsrManager& first) : workers_{&first} {}
WorkerPool::WorkerPool(WorkerPool&&) noexcept = default;
WorkerPool& WorkerPool::operator=(WorkerPool&&) noexcept = default;
// Defined here, where AsrManager is a complete type, because destroying the owned pointers needs
// its destructor.
WorkerPool::~WorkerPool() = default;

void WorkerPool::add(std::unique_ptr<AsrManager> worker) {
    // The raw pointer is taken before the move empties `worker`. It stays valid when the pool
    // itself is moved, as the recognizers live on the heap.
    workers_.push_back(worker.get());
    owned_.push_back(std::move(worker));
}

std::optional<WorkerPool> ChunkProcessor::makeWorkerPool(AsrManager& manager, std::int64_t count) const {
    if (count < 1) return std::nullopt;
    WorkerPool workers(manager);
    // A single worker needs no shared models, so a manager without them still gets a pool of one.
    if (count == 1) return workers;
    const auto models = manager.models();
    if (!models) return std::nullopt;
    for (std::int64_t k = 1; k < count; ++k) workers.add(std::make_unique<AsrManager>(manager.config(), *models));
    logger.debug("ChunkProcessor using worker pool of size " + std::to_string(workers.size()));
    return workers;
}

ChunkProcessor::WindowPhase ChunkProcessor::runWindowTask(
    const WorkerPool& workers, const WindowPlan& plan,
    const std::vector<ChunkStartDecision>& starts, std::int64_t effectiveEnd, bool trimming,
    const DecodeSettings& settings, const ProgressCallback& progress, std::stop_token stop) const {
    const auto t = totalSamples;
    const auto c = plan.chunkSamples, m = plan.contextSamples, p = plan.warmupPrefixSamples;
    WindowPhase phase;
    ChunkStartDecision next = starts.empty() ? ChunkStartDecision{} : starts.front();
    // A recording with no samples, or a first start at or past its end, yields an empty phase.
    if (next.start >= t) return phase;
    platform::checkCancellation(stop);

    // Windows decode on the shared pool, at most one per worker; the group's token ends every
    // decode in flight when this loop fails or the caller cancels.
    Mailbox mailbox;
    // One task per worker, its sample buffer reused window after window.
    std::vector<ChunkTask> tasks(workers.size());
    platform::TaskGroup group(platform::ThreadPool::shared(), stop, workers.size());
    std::deque<std::size_t> freeWorkers;
    for (std::size_t k = 0; k < workers.size(); ++k) freeWorkers.push_back(k);
    std::size_t inFlight = 0;
    std::int64_t i = 0;
    std::optional<std::int64_t> previousEndFrame;

    // Runs on the calling thread alone, so `phase` and the worker list need no lock. Results come
    // in finishing order and the index puts them in their slot. When take throws, the worker is
    // not returned and the handler below ends the phase.
    auto receive = [&] {
        auto result = mailbox.take(stop);
        phase.tokens[std::size_t(result.index)] = std::move(result.tokens);
        freeWorkers.push_back(std::size_t(result.workerIndex));
        --inFlight;
    };

    try {
        for (;;) {
            const auto s = next.start;
            // The warm-up lead is capped at the window's start, so the read cannot begin before
            // sample 0; the first window has none.
            std::int64_t lead = (i > 0 && next.useWarmupPrefix) ? std::min(s, p) : 0;
            if (trimming) {
                const auto span0 = std::max(c - lead, frame);
                const auto tail = std::min(t, effectiveEnd) - s;
                // Holds when the window would reach the end of the recording and still has speech
                // to decode.
                if (s >= 1 && s + span0 >= t && tail >= 1) {
                    // The last window reaches back by whole frames to hold up to c samples of speech.
                    const auto room = (c - tail) / frame * frame;
                    // Whole frames keep the lead aligned with the encoder grid. With c = 240000, s
                    // = 400000, frames of 1280 and speech ending at 500000, tail is 100000, room
                    // is 109 frames or 139520 samples, and that becomes the lead.
                    if (room >= 1) lead = std::max(std::min(room, s / frame * frame), lead);
                }
            }
            const auto extension = lead;
            // The lead takes its share of the window length, so lead and new audio together fit in
            // c. The minimum of one frame keeps the window from being empty.
            const auto span = std::max(c - extension, frame);
            const auto nominalEnd = s + span;
            const auto end = std::min(nominalEnd, t);
            if (end <= s) break;
            // Trimming shortens the last window alone; earlier ones are read up to their nominal
            // end.
            const auto readEnd = (trimming && nominalEnd >= t) ? std::min(end, effectiveEnd) : end;
            // The speech ended before this window starts, so nothing is launched for it.
            if (readEnd <= s) break;
            // A window has mel context or a lead, not both, so the larger of the two is simply the
            // one in use.
            const auto context = (extension < 1 && i > 0) ? m : 0;
            const auto readStart = s - std::max(context, extension);
            const auto readCount = readEnd - readStart;

            // The seam runs from the first sample this window reads to the last one the previous
            // window read, widened to whole frames. A read start of 206080 and a previous end of
            // 240000 give frames 161 to 188, the end excluded.
            if (previousEndFrame) phase.seams.push_back({readStart / frame, *previousEndFrame});
            previousEndFrame = framesCovering(readEnd);

            if (freeWorkers.empty()) receive();
            const auto workerIndex = freeWorkers.front();
            freeWorkers.pop_front();
            // The slot must exist before the task starts, because its result is stored by index
            // and may arrive after those of later windows.
            phase.tokens.emplace_back();
            const bool isLast = nominalEnd >= t;
            const std::optional<std::int64_t> startFrame =
                extension > 0 ? std::optional<std::int64_t>(s / frame) : std::nullopt;
            // Frame 0 of the decode is the first sample read, mel context included, so that
            // context windows do not date their tokens a frame late.
            const auto segmentStart = readStart;
            // Each worker reads its own window, so that reading (and faulting in a file's pages)
            // overlaps across workers instead of holding up the loop that hands windows out.
            group.add([this, &mailbox, &settings, worker = &workers[workerIndex], task = &tasks[workerIndex], readStart,
                       readCount, context, segmentStart, isLast, startFrame, index = i,
                       workerIndex](std::stop_token token) mutable {
                try {
                    // Room for the padded length is reserved up front, so the resize in
                    // transcribeChunk does not move the samples just read.
                    task->samples.reserve(std::size_t(std::max(readCount, settings.windowSamples)));
                    read(task->samples, readStart, readCount);
                    task->contextSamples = context;
                    task->segmentStart = segmentStart;
                    task->isLastChunk = isLast;
                    task->startFrame = startFrame;
                    task->index = std::int64_t(index);
                    mailbox.post(transcribeChunk(settings, *task, *worker, std::int64_t(workerIndex), token));
                } catch (...) {
                    // A failure must be posted too: the loop waits for one item per launched
                    // window and would otherwise wait on.
                    mailbox.post(std::current_exception());
                }
            });
            ++inFlight;
            ++i;

            if (nominalEnd >= t) break;
            if (progress) {
                // Progress is reported when a window is handed out, not when it is decoded, and
                // skipped for the last one, so the value stays below 1 here. A window ending at
                // 240000 of 480000 samples reports 0.5.
                const double fraction = double(end) / double(t);
                progress(std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0));
            }
            // Once the planned starts run out, windows continue at the plain stride without
            // warm-up.
            next = std::size_t(i) < starts.size() ? starts[std::size_t(i)]
                                                  : ChunkStartDecision{s + plan.strideSamples, false};
            // Waiting for a worker here also brings up a failed decode before another window is
            // planned.
            if (freeWorkers.empty() && inFlight > 0) receive();
            if (next.start >= t) break;
            platform::checkCancellation(stop);
        }
        while (inFlight > 0) {
            // Needed besides the wait in take, which hands over results already posted even after
            // a stop.
            platform::checkCancellation(stop);
            receive();
        }
    } catch (...) {
        group.cancel();
        try {
            // Running tasks hold references to the mailbox and the task buffers, so they must
            // finish before this frame is left. A second error from the wait is swallowed so that
            // the first one is rethrown.
            group.wait();
        } catch (...) {
        }
        throw;
    }
    // A task posts its result before it returns, and post still notifies after unlocking, so
    // receiving the last result does not yet mean the mailbox can be destroyed.
    group.wait();
    return phase;
}

std::vector<DecodedToken> ChunkProcessor::transcribeWindow(std::int64_t start, std::int64_t windowLength,
                                                           std::int64_t prefix, std::int64_t effectiveEnd,
                                                           AsrManager& worker, const DecodeSettings& settings,
                                                           std::stop_token stop) const {
    const auto decoderLayers = settings.decoderLayers;
    const auto windowSamples = settings.windowSamples;
    const auto& language = settings.language;
    const auto t = totalSamples, s = start;
    // The same reach back as in runWindowTask, here without a trimming switch. `prefix` is not
    // capped at `start`, so callers must pass one no larger than it.
    const auto span0 = std::max(windowLength - prefix, frame);
    const auto tail = std::min(t, effectiveEnd) - s;
    auto extension = prefix;
    if (s >= 1 && tail >= 1 && s + span0 >= t) {
        const auto room = (windowLength - tail) / frame * frame;
        if (room >= 1) extension = std::max(std::min(room, s / frame * frame), prefix);
    }
    const auto nominalEnd = s + std::max(windowLength - extension, frame);
    auto readEnd = std::min(nominalEnd, t);
    // A window that reaches the end of the recording stops at the end of speech; one that starts
    // after that point returns no tokens.
    if (nominalEnd >= t) readEnd = std::min(readEnd, effectiveEnd);
    if (s >= readEnd) return {};
    const auto readStart = s - extension;
    auto samples = read(readStart, readEnd - readStart);
    const auto n = std::int64_t(samples.size());
    auto state = TdtDecoderState::make(decoderLayers);
    if (n < windowSamples) samples.resize(std::size_t(windowSamples), 0.0f);
    WindowInferenceArguments a;
    a.samples = samples;
    a.audioLength = n;
    // No mel context is read on this path, so the frame count covers the lead-in and the new audio
    // together.
    a.actualAudioFrames = framesCovering(n);
    a.isLastChunk = t <= nominalEnd;
    a.globalFrameOffset = readStart / frame;
    a.language = language;
    // With a lead-in, tokens are emitted from the frame of `start` on, as in transcribeChunk.
    if (extension > 0) {
        a.emitFromGlobalFrame = s / frame;
        a.startFrame = 0;
    }
    return timedTokens(worker.decodeWithEmptyRecovery(a, state, stop));
}

}  // namespace vocalith
