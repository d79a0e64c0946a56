#pragma once
// The offline recognizer of the Parakeet Unified 0.6B model set: audio is cut into 15 s windows
// overlapping by 2 s, each window is encoded whole and decoded from a fresh decoder state, and
// neighbouring windows' tokens are merged at their seams with the batch recognizer's merges.
// Through the streaming interface it collects the appended audio and transcribes it in finish().
//
// Public calls are serialised by one lock, held for a whole transcription; the callback runs
// after finish() has committed its result, with the lock released.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/recognition/asr/ASRResult.h"
#include "Vocalith/recognition/asr/chunking/ChunkProcessor.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/recognition/ctc/CtcModels.h"
#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"
#include "Vocalith/recognition/streaming/StreamingAsrManager.h"
#include "Vocalith/recognition/streaming/Tokenizer.h"
#include "Vocalith/recognition/streaming/unified/UnifiedConfig.h"
#include "Vocalith/recognition/streaming/unified/UnifiedMelExtractor.h"
#include "Vocalith/recognition/streaming/unified/UnifiedRnntDecoder.h"
#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct VocabularyBoostingSession;
namespace unified {
struct ModelSet;
}

class UnifiedAsrManager final : public StreamingAsrManager {
public:
    struct TranscriptionWithTimings {
        std::string text;
        std::vector<TokenTiming> tokenTimings;
        bool operator==(const TranscriptionWithTimings&) const = default;
    };

    // Without a configuration the encoder gets cpuAndNeuralEngine with low-precision
    // accumulation allowed. Only the sample rate, frame size, mel bins, decoder sizes, blank and
    // symbol limit of `config` matter. Nothing is loaded.
    explicit UnifiedAsrManager(std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt,
                               UnifiedConfig config = UnifiedConfig::defaultConfig(),
                               UnifiedEncoderPrecision encoderPrecision = UnifiedEncoderPrecision::int8);
    ~UnifiedAsrManager() override;

    // StreamingAsrManager
    std::string displayName() const override;  // "Parakeet Unified 0.6B (offline 15s batch)"
    void loadModels(std::stop_token stop = {}) override;
    void appendAudio(const platform::media::PCMBuffer& buffer) override;
    void processBufferedAudio(std::stop_token stop = {}) override;  // returns at once
    std::string finish(std::stop_token stop = {}) override;
    void reset(std::stop_token stop = {}) override;
    void cleanup(std::stop_token stop = {}) noexcept override;
    void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;
    std::string getPartialTranscript() override;

    // As the streaming recognizer's: fetch through the model cache, then load the folder; a given
    // configuration replaces the recognizer's once the load has succeeded.
    void loadModels(const std::optional<std::filesystem::path>& to,
                    const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
                    const DownloadProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // Installs the whole set only when all of it loaded: a failure leaves the recognizer as it was.
    void loadModelsFrom(const std::filesystem::path& folder);

    void configureVocabularyBoosting(const CustomVocabularyContext& vocabulary, const CtcModels& ctcModels,
                                     const std::optional<VocabularyRescorer::Config>& config = std::nullopt);

    // 16 kHz mono samples.
    std::string transcribe(std::span<const float> samples, std::stop_token stop = {});
    std::string transcribe(const platform::media::PCMBuffer& buffer, std::stop_token stop = {});
    TranscriptionWithTimings transcribeWithTimings(std::span<const float> samples, std::stop_token stop = {});

    const UnifiedConfig& config() const noexcept { return config_; }
    UnifiedEncoderPrecision encoderPrecision() const noexcept { return encoderPrecision_; }
    const UnifiedBatchLayout& layout() const noexcept { return layout_; }
    platform::ml::MLModelConfiguration mlConfiguration() const;
    bool isLoaded() const;
    std::int64_t bufferedSampleCount() const;

    // Timings of decoded tokens at secondsPerFrame each: a token's end is pulled back to the next
    // token's start, and the last one's to the end of the audio. Ids the vocabulary lacks are
    // skipped.
    static std::vector<TokenTiming> buildTokenTimings(const std::vector<DecodedToken>& tokens,
                                                      const Tokenizer& tokenizer, double audioDuration,
                                                      double secondsPerFrame);

private:
    // The vocabulary as the seam merges take it, with what they derive from it.
    struct MergeTables {
        AsrVocabulary vocabulary;
        std::optional<TokenIdSet> punctuation;
        std::optional<CaseFoldMap> caseFold;
    };

    void loadFolder(const std::filesystem::path& folder, const platform::ml::MLModelConfiguration& configuration);
    std::vector<DecodedToken> decodeWindowsLocked(std::span<const float> samples, std::stop_token stop);
    std::vector<DecodedToken> decodeWindowLocked(std::span<const float> samples, std::int64_t start, std::int64_t end);
    TranscriptionWithTimings transcribeLocked(std::span<const float> samples, bool withTimings, std::stop_token stop);

    const AppLogger logger_{"UnifiedOffline"};
    const UnifiedConfig config_;
    const UnifiedEncoderPrecision encoderPrecision_;
    const UnifiedBatchLayout layout_;
    const AudioConverter audioConverter_;

    mutable std::mutex mutex_;
    platform::ml::MLModelConfiguration mlConfiguration_;
    std::shared_ptr<const unified::ModelSet> models_;
    std::shared_ptr<const MergeTables> mergeTables_;
    std::unique_ptr<UnifiedRnntDecoder> rnntDecoder_;
    std::vector<float> bufferedSamples_;
    std::string lastTranscript_;
    PartialTranscriptCallback partialCallback_;
    std::shared_ptr<const VocabularyBoostingSession> vocabularyBoosting_;
};

}  // namespace vocalith
