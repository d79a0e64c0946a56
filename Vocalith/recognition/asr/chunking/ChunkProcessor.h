#pragma once
// Long recordings as overlapping model windows: the window plan and start planner, the parallel
// window phase on a pool of recognizers sharing one model set, the token- and word-level seam
// merges, the seam-gap repair and the result assembly.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Vocalith/recognition/asr/ASRResult.h"
#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/audio/AudioSampleSource.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/Language.h"

namespace vocalith {

class AsrManager;
struct WindowInferenceResult;

struct DecodedToken {
    std::int64_t token = 0;
    std::int64_t timestamp = 0;  // global encoder frame (0.08 s)
    float confidence = 0;
    std::int64_t duration = 0;   // frames; 0 when the decoder gave none
    bool operator==(const DecodedToken&) const = default;
};

struct TaskResult {
    std::int64_t index = 0;
    std::vector<DecodedToken> tokens;
    std::int64_t workerIndex = 0;
};

struct WindowPlan {
    std::int64_t chunkSamples = 0;
    std::int64_t strideSamples = 0;
    std::int64_t contextSamples = 0;
    std::int64_t warmupPrefixSamples = 0;
    bool operator==(const WindowPlan&) const = default;
};

struct ChunkStartDecision {
    std::int64_t start = 0;
    bool useWarmupPrefix = false;
    bool operator==(const ChunkStartDecision&) const = default;
};

struct SequenceMatch {
    std::int64_t leftStartIndex = 0;
    std::int64_t rightStartIndex = 0;
    std::int64_t length = 0;
    bool operator==(const SequenceMatch&) const = default;
};

// Where two consecutive windows both heard the audio, in global frames [firstFrame, endFrame).
struct SeamSpan {
    std::int64_t firstFrame = 0;
    std::int64_t endFrame = 0;
    bool operator==(const SeamSpan&) const = default;
};

using TokenIdSet = std::unordered_set<std::int64_t>;
using CaseFoldMap = std::unordered_map<std::int64_t, std::int64_t>;
using ProgressCallback = std::function<void(double)>;
using Clock = std::chrono::steady_clock;

// Entry k pairs element k of each array; as long as the shortest array.
std::vector<DecodedToken> makeTimedTokens(std::span<const std::int64_t> tokens, std::span<const std::int64_t> timestamps,
                                          std::span<const float> confidences, std::span<const std::int64_t> durations);
// Stable ascending sort on the timestamp.
void sortTimedTokens(std::vector<DecodedToken>& tokens);

struct IndexedToken {
    std::int64_t index = 0;
    DecodedToken token;
    double start = 0;
    double end = 0;
};
// Longest common subsequence of the two lists under `equal`, one pair per match, ascending.
std::vector<SequenceMatch> findSequenceMatch(std::span<const IndexedToken> left, std::span<const IndexedToken> right,
                                             const std::function<bool(const IndexedToken&, const IndexedToken&)>& equal);

// The dual-decode probe's choice between quiet starts (A), quiet starts with warm-up (B) and
// uniform starts (C), from token counts, mean confidences and C's agreement with A.
char dualDecodeVerdict(std::int64_t nA, float confA, std::int64_t nB, float confB, std::int64_t nC, float confC,
                       float agreement);

// Recognizers that decode windows in parallel, sharing one model set. Worker 0 is the calling
// manager; the others are made for one transcription and owned by the pool.
class WorkerPool {
public:
    explicit WorkerPool(AsrManager& first);
    WorkerPool(WorkerPool&&) noexcept;
    WorkerPool& operator=(WorkerPool&&) noexcept;
    ~WorkerPool();

    void add(std::unique_ptr<AsrManager> worker);
    std::size_t size() const noexcept { return workers_.size(); }
    AsrManager& operator[](std::size_t k) const noexcept { return *workers_[k]; }

private:
    std::vector<AsrManager*> workers_;
    std::vector<std::unique_ptr<AsrManager>> owned_;
};

class ChunkProcessor {
public:
    static constexpr std::int64_t modelInputSamples = 240000;
    static constexpr std::int64_t frameSamples = 1280;
    static constexpr std::int64_t hopSamples = 160;

    std::shared_ptr<const AudioSampleSource> sampleSource;
    std::int64_t totalSamples = 0;
    AppLogger logger{"ChunkProcessor"};
    double overlapSeconds = 2.0;
    std::int64_t melContextSamples = 1280;
    std::int64_t noMelWarmupPrefixFrames = 0;

    // With the values the batch recognizer always uses.
    static ChunkProcessor make(std::shared_ptr<const AudioSampleSource> source, std::int64_t totalSamples);

    // Geometry.
    std::int64_t overlapSamples(std::int64_t chunkSamples) const;
    WindowPlan windowPlan(bool usesMelContext, std::optional<AsrModelVersion> version) const;
    std::int64_t trailingSpeechEnd() const;

    // Window starts.
    std::vector<ChunkStartDecision> uniformChunkStarts(std::int64_t stride) const;
    std::vector<ChunkStartDecision> quietChunkStarts(std::int64_t chunkSamples, std::int64_t stride,
                                                     bool allowWarmupPrefix) const;
    float meanSquareEnergy(std::int64_t around, std::int64_t halfWidth) const;
    // meanSquareEnergy(f x frame, frame) of every frame f from `first` to `last`, from one read.
    std::vector<float> frameEnergies(std::int64_t first, std::int64_t last) const;
    // The sums of squares of `squareLanes` runs of `length` samples that start `stride` apart at
    // `x`: each run adds its samples in order, the runs side by side so their chains overlap.
    static constexpr std::int64_t squareLanes = 8;
    static void laneSquareSums(const float* x, std::int64_t stride, std::int64_t length, float (&sums)[squareLanes]);
    bool hasVoiceAfter(std::int64_t position) const;

    // Seam merges.
    std::vector<DecodedToken> mergeChunks(const std::vector<DecodedToken>& left, const std::vector<DecodedToken>& right,
                                          const TokenIdSet* boundary, const CaseFoldMap* caseFold) const;
    static std::optional<TokenIdSet> punctuationTokenIds(const AsrVocabulary& vocabulary);
    static std::optional<CaseFoldMap> caseFoldedTokenMap(const AsrVocabulary& vocabulary);
    static std::vector<DecodedToken> enforceMonotonicTimestamps(std::vector<DecodedToken> tokens);
    // Drops one word of each adjacent pair that differs only in letter case, when both words
    // start inside one of `seams`: elsewhere such a pair was really said.
    std::vector<DecodedToken> mergeChunksByWords(const std::vector<DecodedToken>& tokens, const AsrVocabulary& vocabulary,
                                                 std::span<const SeamSpan> seams) const;

    // What every window decode of one recording shares.
    struct DecodeSettings {
        std::int64_t decoderLayers = 0;
        std::int64_t windowSamples = 0;  // the model's input length
        std::optional<Language> language;
    };
    // One window of the plan, read and ready to decode.
    struct ChunkTask {
        std::vector<float> samples;
        std::int64_t contextSamples = 0;
        std::int64_t segmentStart = 0;
        bool isLastChunk = false;
        std::optional<std::int64_t> startFrame;  // emit only from this global frame on
        std::int64_t index = 0;
    };

    // Seam-gap repair.
    float speechRmsThreshold() const;
    double speechSeconds(std::int64_t from, std::int64_t to, float threshold) const;
    std::vector<DecodedToken> repairSeamGaps(const std::vector<DecodedToken>& tokens, AsrManager& worker,
                                             const DecodeSettings& settings, const TokenIdSet* boundary,
                                             const AsrVocabulary& vocabulary, double minGapSeconds, float threshold,
                                             std::stop_token stop = {}) const;
    // The tokens of a repair decode strictly inside the gap, in decode order; none, with a
    // warning, when the decode's token, timestamp and confidence arrays disagree in length.
    std::vector<DecodedToken> tokensInsideGap(const WindowInferenceResult& result, std::int64_t gapStart,
                                              std::int64_t gapEnd) const;

    // One window: a fresh decoder state, the decode with empty-decode recovery, the timed tokens.
    // The task's samples are padded in place to the model's input length, so that a worker reuses
    // one buffer for all its windows.
    TaskResult transcribeChunk(const DecodeSettings& settings, ChunkTask& task, AsrManager& worker,
                               std::int64_t workerIndex, std::stop_token stop = {}) const;

    // `count` recognizers sharing the models of `manager`, which is worker 0. None when `count` < 1,
    // or when more than one is wanted and `manager` has no models.
    std::optional<WorkerPool> makeWorkerPool(AsrManager& manager, std::int64_t count) const;

    struct WindowPhase {
        std::vector<std::vector<DecodedToken>> tokens;  // per launched window, in window order
        std::vector<SeamSpan> seams;                    // between consecutive launched windows
    };
    WindowPhase runWindowTask(const WorkerPool& workers, const WindowPlan& plan,
                              const std::vector<ChunkStartDecision>& starts, std::int64_t effectiveEnd, bool trimming,
                              const DecodeSettings& settings, const ProgressCallback& progress,
                              std::stop_token stop = {}) const;

    // One window read from the source and decoded on `worker` (the dual-decode path).
    std::vector<DecodedToken> transcribeWindow(std::int64_t start, std::int64_t windowLength, std::int64_t prefix,
                                               std::int64_t effectiveEnd, AsrManager& worker,
                                               const DecodeSettings& settings, std::stop_token stop = {}) const;
    ASRResult decodeChunkTask(AsrManager& manager, const WorkerPool& pool, const DecodeSettings& settings,
                              Clock::time_point startTime, const ProgressCallback& progress,
                              std::stop_token stop = {}) const;

    // The whole recording into one result.
    ASRResult process(AsrManager& manager, Clock::time_point startTime, const ProgressCallback& progress, std::optional<Language> language,
                      std::stop_token stop = {}) const;

private:
    std::vector<float> read(std::int64_t from, std::int64_t count) const;
    // The same samples into a buffer the caller reuses: its memory is written once, not cleared first.
    void read(std::vector<float>& into, std::int64_t from, std::int64_t count) const;
    ASRResult assemble(AsrManager& manager, const std::vector<DecodedToken>& merged, Clock::time_point startTime) const;
};

}  // namespace vocalith
