#pragma once
// The batch recognizer: holds the configuration and a loaded Parakeet model set, prepares model
// input, runs window inference with empty-decode recovery, and turns tokens into text and timings.
//
// Calls are serialised on the manager's fields: every operation takes a consistent snapshot of the
// installed models under a lock and then runs without holding it, so that model installs and
// cleanups never tear a running decode.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/recognition/asr/ASRConfig.h"
#include "Vocalith/recognition/asr/ASRResult.h"
#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/recognition/asr/LengthPolicy.h"
#include "Vocalith/recognition/asr/TdtDecoderState.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/Language.h"
#include "Vocalith/foundation/ProgressEmitter.h"
#include "platform/ml/MLModel.h"

namespace platform::media {
class PCMBuffer;
}

namespace vocalith {

class AudioSampleSource;

struct WindowInferenceArguments {
    std::span<const float> samples;  // usually padded with zeros to 240,000
    std::optional<std::int64_t> audioLength;        // valid samples; none: all
    std::optional<std::int64_t> actualAudioFrames;  // none: from the valid length
    LengthPolicy lengthPolicy = LengthPolicy::actual();
    std::int64_t contextFrameAdjustment = 0;
    bool isLastChunk = false;
    std::int64_t globalFrameOffset = 0;
    std::optional<Language> language;
    std::optional<std::int64_t> emitFromGlobalFrame;  // none: every token is emitted
    std::optional<std::int64_t> startFrame;           // none: from the carried time jump
};

struct WindowInferenceResult {
    TdtHypothesis hypothesis;
    std::int64_t encoderSequenceLength = 0;
};

struct SlidingWindowChunkResult {
    std::vector<std::int64_t> tokens;
    std::vector<std::int64_t> timestamps;  // frames from the window's first frame
    std::vector<float> confidences;
    std::int64_t encoderSequenceLength = 0;
    std::int64_t droppedPreviousCount = 0;  // tokens at the end of the transcript the window replaces
};

struct PreparedAudioInput {
    std::shared_ptr<platform::ml::MLFeatureProvider> provider;  // "audio_signal", "audio_length"
    std::shared_ptr<platform::ml::MLMultiArray> audioSignal;    // from the shared array cache
};

class AsrManager {
public:
    explicit AsrManager(ASRConfig config = ASRConfig::defaultConfig(), std::optional<AsrModels> models = std::nullopt);

    const ASRConfig& config() const noexcept { return config_; }

    void loadModels(AsrModels models);
    // The installed model set; none before loadModels() and after cleanup().
    std::optional<AsrModels> models() const;
    // The current progress stream (values in [0, 1]); opened when none is.
    std::shared_ptr<ProgressEmitter::Stream> transcriptionProgressStream();
    // Publishes a fraction, clamped to [0, 1], while a stream is active; dropped otherwise.
    void emitProgress(double fraction);

    // Releases the models; the manager can be given models again.
    void cleanup();
    // Empties the shared array cache; nothing else changes.
    void reset();

    bool isAvailable() const;
    std::int64_t decoderLayerCount() const;
    bool usesMelContext() const;
    std::set<int> punctuationTokenIds() const;

    // The preprocessor's input: the samples in a cached [1, n] array and the valid length.
    PreparedAudioInput prepareAudioInput(std::span<const float> samples, std::optional<std::int64_t> validLength) const;

    std::string convertTokensToText(std::span<const std::int64_t> tokenIds) const;
    std::vector<TokenTiming> createTokenTimings(std::span<const std::int64_t> tokenIds,
                                                std::span<const std::int64_t> timestamps,
                                                std::span<const float> confidences,
                                                std::span<const std::int64_t> durations) const;
    float averageTokenConfidence(std::int64_t tokenCount, bool textIsEmpty, std::span<const float> confidences) const;

    // Preprocessor, encoder and decoder on one window. The decoder advances `decoderState`; on a
    // failure the state is as it was.
    WindowInferenceResult executeMLInference(const WindowInferenceArguments& arguments, TdtDecoderState& decoderState,
                                             std::stop_token stop = {});

    // Window inference; a speech window of a v3-family set that decodes to nothing is retried
    // under the recovery length policies. A failing retry keeps the first result.
    WindowInferenceResult decodeWithEmptyRecovery(const WindowInferenceArguments& arguments,
                                                  TdtDecoderState& decoderState, std::stop_token stop = {});

    // One window of the sliding-window recognizer (at most 240,000 samples), reconciled with the
    // transcript so far.
    SlidingWindowChunkResult transcribeSlidingWindowChunk(std::span<const float> samples, TdtDecoderState& decoderState,
                                                          std::span<const std::int64_t> previousTokens,
                                                          std::optional<std::span<const std::int64_t>> previousTimestamps,
                                                          std::int64_t windowStartFrame, bool isLastChunk,
                                                          std::optional<Language> language, std::stop_token stop = {});

    // Whole recordings into one result. Up to one model window (240,000 samples) is decoded in one
    // pass with `decoderState`, which then holds the state at the end of the window; longer audio
    // goes through the chunk driver, each window with a state of its own, and publishes progress.
    // Long files (above the streaming threshold) are converted into a disk-backed temporary file
    // instead of memory.
    ASRResult transcribe(const std::filesystem::path& file, TdtDecoderState& decoderState,
                         std::optional<Language> language = std::nullopt, std::stop_token stop = {});
    ASRResult transcribe(const platform::media::PCMBuffer& buffer, TdtDecoderState& decoderState,
                         std::optional<Language> language = std::nullopt, std::stop_token stop = {});
    ASRResult transcribe(std::vector<float> samples, TdtDecoderState& decoderState,
                         std::optional<Language> language = std::nullopt, std::stop_token stop = {});
    // Through a disk-backed temporary file and the chunk driver, whatever the length; the
    // decoder state is neither read nor changed.
    ASRResult transcribeDiskBacked(const std::filesystem::path& file, TdtDecoderState& decoderState,
                                   std::optional<Language> language = std::nullopt, std::stop_token stop = {});
    // The samples form without the progress session.
    ASRResult transcribeWithState(std::vector<float> samples, TdtDecoderState& decoderState,
                                  std::optional<Language> language = std::nullopt, std::stop_token stop = {});

    // 16 kHz mono 32-bit float, for the buffer and file entry points.
    const AudioConverter& audioConverter() const noexcept { return audioConverter_; }

private:
    struct Installed {
        std::optional<AsrModels> models;
        std::shared_ptr<platform::ml::MLModel> preprocessor, encoder, decoder, joint;
        std::shared_ptr<const AsrVocabulary> vocabulary;
        std::shared_ptr<const std::set<int>> punctuationTokenIds;
    };
    Installed installed() const;
    WindowInferenceResult runWindow(const Installed& m, const WindowInferenceArguments& arguments,
                                    TdtDecoderState& decoderState, std::stop_token stop,
                                    std::shared_ptr<platform::ml::MLMultiArray>& audioSignal);
    WindowInferenceResult recover(const Installed& m, const WindowInferenceArguments& arguments,
                                  TdtDecoderState& decoderState, std::stop_token stop);
    ASRResult transcribeChunked(std::shared_ptr<const AudioSampleSource> source, std::int64_t sampleCount,
                                std::chrono::steady_clock::time_point startTime, std::optional<Language> language,
                                std::stop_token stop);
    // Runs `body` inside a progress session when `longAudio`: opened before, ended with 1.0 or the error after.
    template <typename F>
    ASRResult withProgressSession(bool longAudio, F&& body);

    AppLogger logger_;
    const ASRConfig config_;
    mutable std::mutex mutex_;
    Installed installed_;
    platform::ml::MLPredictionOptions predictionOptions_;  // no output backings
    ProgressEmitter progressEmitter_;
    AudioConverter audioConverter_;
};

}  // namespace vocalith
