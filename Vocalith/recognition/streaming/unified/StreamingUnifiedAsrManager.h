#pragma once
// The live recognizer of the Parakeet Unified 0.6B model set. Audio is kept as 16 kHz samples;
// each time a chunk plus its look-ahead has arrived, a fixed-size window (left context, chunk,
// look-ahead) is encoded, only the chunk's frames are decoded greedily, and the grown transcript
// is reported. With a custom vocabulary, text waits for about 15 s of audio and is rescored
// segment by segment at word boundaries.
//
// Feeding calls (processing, finishing, loading) are serialised among themselves. A window takes
// its samples under the state lock and encodes without it, so appending, reading, reset() and
// cleanup() do not wait for the encoder. A window changes nothing until it has decoded whole: the
// windower, decoder state, text and timings are committed together, so a failed window stays
// pending and its retry decodes it once; a window that finishes after a reset() or cleanup()
// commits nothing. Callbacks run after the commit with the lock released: they may read, reset
// or clean up the recognizer, but not feed it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/recognition/asr/ASRResult.h"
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
#include "Vocalith/recognition/streaming/unified/UnifiedStreamingWindower.h"
#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct VocabularyBoostingSession;
namespace unified {
struct ModelSet;
}

class StreamingUnifiedAsrManager final : public StreamingAsrManager {
public:
    // Without a configuration the encoder gets cpuAndNeuralEngine with low-precision
    // accumulation allowed. Nothing is loaded.
    explicit StreamingUnifiedAsrManager(std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt,
                                        UnifiedConfig config = UnifiedConfig::defaultConfig(),
                                        UnifiedEncoderPrecision encoderPrecision = UnifiedEncoderPrecision::int8);
    ~StreamingUnifiedAsrManager() override;

    // StreamingAsrManager
    std::string displayName() const override;  // "Parakeet Unified 0.6B (2080ms)"
    void loadModels(std::stop_token stop = {}) override;
    void appendAudio(const platform::media::PCMBuffer& buffer) override;
    void processBufferedAudio(std::stop_token stop = {}) override;
    std::string finish(std::stop_token stop = {}) override;
    void reset(std::stop_token stop = {}) override;
    void cleanup(std::stop_token stop = {}) noexcept override;
    void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;
    std::string getPartialTranscript() override;

    // Fetches the repository into `to` (default: the user's models folder) through the model
    // cache, with its recovery, then loads its folder. A given configuration replaces the
    // recognizer's once the load has succeeded.
    void loadModels(const std::optional<std::filesystem::path>& to,
                    const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
                    const DownloadProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // Loads a folder that holds the models. The set (models, vocabulary, decoder, mel front end)
    // is installed only when all of it loaded: a failure leaves the recognizer as it was.
    void loadModelsFrom(const std::filesystem::path& folder);

    // Rescoring against a custom vocabulary from here on; text committed before stays. A booster
    // that cannot be made changes nothing.
    void configureVocabularyBoosting(const CustomVocabularyContext& vocabulary, const CtcModels& ctcModels,
                                     const std::optional<VocabularyRescorer::Config>& config = std::nullopt);

    std::vector<TokenTiming> consumeTokenTimings();
    std::vector<WordTiming> consumeWordTimings();

    const UnifiedConfig& config() const noexcept { return config_; }
    UnifiedEncoderPrecision encoderPrecision() const noexcept { return encoderPrecision_; }
    platform::ml::MLModelConfiguration mlConfiguration() const;
    bool isLoaded() const;
    // The windower as it stands, for callers that watch the stream.
    UnifiedStreamingWindower windower() const;
    // Samples kept in the buffer, and the global index of the first.
    std::int64_t bufferedSampleCount() const;
    std::int64_t samplesGlobalStart() const;

    // The folder below a models root that the repository is fetched into.
    static std::filesystem::path modelFolder(const std::filesystem::path& modelsRoot);

private:
    void requireLoadedLocked(bool needsTokenizer) const;
    void loadFolder(const std::filesystem::path& folder, const platform::ml::MLModelConfiguration& configuration);
    void processWindows(bool isFinal, std::stop_token stop);
    // Encodes and decodes the next window; false when there is none or the stream was reset or
    // cleaned up meanwhile.
    bool processNextWindow(bool isFinal, std::vector<std::string>& notifications);
    void appendEmissionsLocked(const std::vector<UnifiedRnntDecoder::Emission>& emissions);
    void trimConsumedSamplesLocked();
    void rescoreVocabularySegmentLocked(bool final, std::vector<std::string>& notifications);
    void dropVocabAudioLocked(std::size_t count);
    std::string currentTranscriptLocked() const;
    void resetStreamLocked();
    void notify(const std::vector<std::string>& notifications);

    const AppLogger logger_{"UnifiedStreaming"};
    const UnifiedConfig config_;
    const UnifiedEncoderPrecision encoderPrecision_;
    const AudioConverter audioConverter_;

    std::mutex callMutex_;  // processing, finishing and loading, one at a time
    mutable std::mutex mutex_;  // everything below

    platform::ml::MLModelConfiguration mlConfiguration_;
    std::shared_ptr<const unified::ModelSet> models_;
    std::unique_ptr<UnifiedRnntDecoder> rnntDecoder_;
    std::vector<float> samples_;
    std::int64_t samplesGlobalStart_ = 0;
    UnifiedStreamingWindower windower_;
    std::string transcriptCache_;
    std::vector<TokenTiming> pendingTokenTimings_;
    PartialTranscriptCallback partialCallback_;
    std::shared_ptr<const VocabularyBoostingSession> vocabularyBoosting_;
    std::string rescoredTranscript_;
    std::vector<TokenTiming> vocabTimings_;
    std::vector<float> vocabAudio_;
    std::int64_t vocabAudioGlobalStart_ = 0;
    // Advanced by reset() and cleanup(): a window encoded for an older stream commits nothing.
    std::uint64_t generation_ = 0;
    static constexpr double vocabSegmentSeconds = 15.0;
    static constexpr double vocabPreRollSeconds = 1.0;
};

}  // namespace vocalith
