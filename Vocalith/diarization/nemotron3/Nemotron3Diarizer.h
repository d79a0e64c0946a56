#pragma once
// The Nemotron 3 streaming speaker diarizer: 16 kHz mono audio in, per-frame probabilities of 8
// speaker slots at 10 ms out, for a whole recording (optionally skipping chunks a speech mask
// marks silent) or as a stream fed piece by piece; and speaker turns cut from such
// probabilities. One caller at a time drives an instance (no lock), and two diarizers must not
// share one model set concurrently.

#include <span>
#include <utility>
#include <vector>

#include "Vocalith/diarization/nemotron3/Nemotron3Config.h"
#include "Vocalith/diarization/nemotron3/Nemotron3FeatureLoader.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Models.h"
#include "Vocalith/diarization/nemotron3/Nemotron3StateUpdater.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

class Nemotron3Diarizer {
public:
    struct PipelineProfile {
        double melSeconds = 0;
        double chunkSliceSeconds = 0;
        double inferenceSeconds = 0;
        double inputPrepSeconds = 0;
        double predictSeconds = 0;
        double readbackSeconds = 0;
        double stateUpdateSeconds = 0;
        double outputAppendSeconds = 0;
        double totalSeconds = 0;
        int chunkCount = 0;
        int skippedChunks = 0;
        bool operator==(const PipelineProfile&) const = default;
    };

    struct CompleteResult {
        std::vector<float> probabilities;  // frame-major, numSpeakers per 10 ms frame
        int frameCount = 0;
    };

    Nemotron3Diarizer(Nemotron3Config config, Nemotron3Models models);

    // A new state and an empty stream; the profile stays.
    void reset();

    // Buffers samples for the stream; nothing is computed yet. After finishStream() the stream
    // takes no more audio until reset(): Nemotron3Error::invalidState.
    void appendAudio(std::span<const float> samples);
    // The complete chunks buffered so far.
    std::vector<Nemotron3ChunkResult> processBufferedAudio();
    // The rest of the stream, tail included; an empty list once the stream has finished. A
    // failed flush leaves the stream unfinished, so the call can be repeated.
    std::vector<Nemotron3ChunkResult> finishStream();

    // One chunk step on a caller-made chunk (features chunkMelFrames x melFeatures, its valid mel
    // frames, its contexts in mel frames). Changes `state`, not `streamedFrameCount`.
    Nemotron3ChunkResult step(std::span<const float> chunkFeatures, int chunkMelLength, int leftOffsetMel,
                              int rightOffsetMel);

    // A whole recording; `speechMask` has one entry per 10 ms mel frame. Ends any stream.
    CompleteResult processComplete(std::span<const float> samples, const std::vector<bool>* speechMask = nullptr);

    // Speaker turns: runs of frames strictly above `threshold` lasting at least
    // `minDurationSeconds`, sorted by start (slot order among equal starts). Counts below 0 or a
    // matrix shorter than they say give no turns and an error in the log.
    static std::vector<Nemotron3Segment> segments(std::span<const float> probabilities, int frameCount,
                                                  int numSpeakers, float threshold, float frameSeconds,
                                                  float minDurationSeconds);

    const Nemotron3Config& config() const noexcept { return config_; }
    const Nemotron3Models& models() const noexcept { return models_; }
    const Nemotron3StreamingState& state() const noexcept { return state_; }
    const Nemotron3StreamingFrontend& frontend() const noexcept { return frontend_; }
    int streamedFrameCount() const noexcept { return streamedFrameCount_; }
    const PipelineProfile& lastProfile() const noexcept { return lastProfile_; }

private:
    struct Timings {
        double inference = 0, inputPrep = 0, predict = 0, readback = 0, stateUpdate = 0;
    };
    Nemotron3ChunkResult chunkStep(std::span<const float> features, int melLength, int leftOffset, int rightOffset,
                                   Timings* timings);
    std::vector<Nemotron3ChunkResult> streamingLoop(bool isFinal);

    const Nemotron3Config config_;
    const Nemotron3Models models_;
    const Nemotron3StateUpdater updater_;
    Nemotron3StreamingState state_;
    AppLogger logger_{"Nemotron3Diarizer"};
    Nemotron3StreamingFrontend frontend_;
    bool streamFinished_ = false;
    int streamedFrameCount_ = 0;
    PipelineProfile lastProfile_;
    // Results of a streaming call that failed part-way: handed out first by the next call.
    std::vector<Nemotron3ChunkResult> heldResults_;
};

}  // namespace vocalith
