#pragma once
// A long-lived session: texts go in as they arrive, one continuous frame stream comes out, in one
// voice conditioned once. The caller holds the handle; a worker thread holds the internals. When
// the caller's last handle goes, the text stream is finished: what was enqueued is still spoken and
// the frames then end normally.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/synthesis/pockettts/PocketTtsConstantsBundle.h"
#include "Vocalith/synthesis/pockettts/PocketTtsFrameStream.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLanguage.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLayerKeys.h"
#include "Vocalith/synthesis/pockettts/PocketTtsMimiKeys.h"
#include "Vocalith/synthesis/pockettts/PocketTtsModelStore.h"
#include "Vocalith/synthesis/pockettts/PocketTtsStateEngine.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/synthesis/pockettts/SeededRNG.h"
#include "platform/concurrency/Channel.h"

namespace vocalith {

class PocketTtsSession {
public:
    using Model = std::shared_ptr<platform::ml::MLModel>;

    // What the worker owns. Fields after construction are written only by the worker.
    struct Internals {
        platform::Channel<std::string> text;
        PocketTtsFrameStream::Continuation frameContinuation;
        Model condModel;
        Model condPrefillModel;
        bool useCondPrefill = false;
        Model stepModel;
        Model flowModel;
        Model mimiModel;
        std::optional<PocketTtsLayerKeys> condLayerKeys;
        std::optional<PocketTtsLayerKeys> condPrefillLayerKeys;
        std::optional<PocketTtsLayerKeys> flowlmLayerKeys;
        PocketTtsMimiKeys mimiKeys;
        std::optional<PocketTtsSynthesizer::KVCacheState> voiceKVSnapshot;
        std::shared_ptr<const PocketTtsConstantsBundle> constants;
        std::shared_ptr<platform::ml::MLMultiArray> bosEmb;
        float temperature = 0;
        PocketTtsLanguage language = PocketTtsLanguage::english;
        std::int64_t maxTokensPerChunk = 0;
        std::int64_t voiceCachePosition = 0;
        PocketTtsSynthesizer::MimiState mimiState;
        // Every frame's model calls, made on the first frame and reused.
        std::optional<PocketTtsSynthesizer::FrameCalls> frameCalls;
        std::optional<PocketTtsSynthesizer::MimiDecoderCall> mimiCall;  // holds the Mimi state from mimiState on
        SeededRNG rng{0};
        std::optional<PocketTtsStateModels> stateModels;
        std::shared_ptr<const PocketTtsVoiceData> stateVoiceData;
        std::shared_ptr<PocketTtsStateEngine> stateEngine;               // made on the first state chunk
        std::optional<PocketTtsStateEngine::Fp16Snapshot> stateVoiceSnapshot;  // likewise

        // Stops the worker, ends the text stream and waits for the worker (not from the worker).
        void cancel();
        // Started by the construction, once.
        static void startGeneration(const std::shared_ptr<Internals>& internals);

        void runGeneration();
        void generateChunk(const std::string& text, bool isMidSentence, std::int64_t chunkIndex,
                           std::int64_t chunkCount, std::int64_t utteranceIndex);
        void generateStateChunk(const std::string& text, bool isMidSentence, std::int64_t chunkIndex,
                                std::int64_t chunkCount, std::int64_t utteranceIndex);
        // One frame of audio; the Mimi state runs on across chunks and utterances.
        std::vector<float> decodeMimi(std::span<const float> latent);
        PocketTtsStateEngine& ensureStateEngine();
        const PocketTtsStateEngine::Fp16Snapshot& stateVoiceSnapshotFor(PocketTtsStateEngine& engine);

        bool isRunning() const {
            std::lock_guard lock(mutex);
            return running;
        }

        std::stop_source stop;
        mutable std::mutex mutex;
        std::condition_variable ended;
        bool running = false;
        std::thread::id worker;
    };

    PocketTtsSession(std::shared_ptr<Internals> internals, PocketTtsFrameStream frames);
    ~PocketTtsSession();
    PocketTtsSession(const PocketTtsSession&) = delete;
    PocketTtsSession& operator=(const PocketTtsSession&) = delete;

    // The session's one frame stream; copies share one reader.
    const PocketTtsFrameStream& frames() const noexcept { return frames_; }
    // Never waits, never fails: text after the end is dropped.
    void enqueue(std::string text);
    // Speaks what was enqueued, then ends the frames.
    void finish();
    // Drops pending text, ends the frames and returns once the worker has ended.
    void cancel();

    const Internals& internals() const noexcept { return *internals_; }

private:
    std::shared_ptr<Internals> internals_;
    PocketTtsFrameStream frames_;
};

namespace PocketTtsSynthesizer {

// A started session on the store of the context: the voice conditioned once (gpu and ane), or kept
// for the state engine (aneState).
std::shared_ptr<PocketTtsSession> buildSession(const PocketTtsVoiceData& voiceData, float temperature,
                                               std::optional<std::uint64_t> seed, PocketTtsLanguage language);
// The same on a voice shared with the store that holds it (the state session keeps it, uncopied).
std::shared_ptr<PocketTtsSession> buildSharedVoiceSession(std::shared_ptr<const PocketTtsVoiceData> voiceData,
                                                          float temperature, std::optional<std::uint64_t> seed,
                                                          PocketTtsLanguage language);
struct IoModels;  // PocketTtsSynthesis.h

// The gpu and ane half of buildSession, on what it read from the store: without a batched prefill
// model and its keys, the voice is conditioned frame by frame with the cond_step model. A voice with
// a cache snapshot takes its cache from `voiceCache` when given (the store's, for a voice it holds).
std::shared_ptr<PocketTtsSession> buildIoSession(std::shared_ptr<const PocketTtsConstantsBundle> constants,
                                                 IoModels models, const PocketTtsVoiceData& voiceData,
                                                 float temperature, std::optional<std::uint64_t> seed,
                                                 PocketTtsLanguage language,
                                                 std::shared_ptr<SharedVoiceKVCache> voiceCache = nullptr);
std::shared_ptr<PocketTtsSession> buildStateSession(std::shared_ptr<const PocketTtsVoiceData> voiceData,
                                                    float temperature, std::optional<std::uint64_t> seed,
                                                    PocketTtsLanguage language,
                                                    std::int64_t maxTokensPerChunk);

}  // namespace PocketTtsSynthesizer

}  // namespace vocalith
