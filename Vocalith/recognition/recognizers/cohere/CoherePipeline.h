#pragma once
// The Cohere recognizer: its own front end, an encoder over one 35 s window, and an
// autoregressive decoder whose key/value caches live here and are threaded through every call.
// Long audio runs in 35 s windows 30 s apart, joined on their common tokens. Calls on one
// pipeline are serialised; it holds no state of its own beyond the front end.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Vocalith/recognition/recognizers/cohere/CohereAsrConfig.h"
#include "Vocalith/recognition/recognizers/cohere/CohereFrontEnd.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

class CoherePipeline {
public:
    enum class DecoderVariant { v2, v1 };
    static std::string_view compiledFileName(DecoderVariant variant);
    static bool usesStaticSelfMask(DecoderVariant variant);
    static std::string_view variantName(DecoderVariant variant);  // "v2", "v1"

    using Vocabulary = std::unordered_map<std::int64_t, std::string>;

    struct LoadedModels {
        std::shared_ptr<platform::ml::MLModel> encoder;
        std::shared_ptr<platform::ml::MLModel> decoder;
        Vocabulary vocabulary;
        DecoderVariant decoderVariant = DecoderVariant::v2;
    };

    struct TranscriptionResult {
        std::string text;
        std::vector<std::int64_t> tokenIds;
        double encoderSeconds = 0;
        double decoderSeconds = 0;
        double totalSeconds = 0;
    };

    static constexpr std::int64_t windowSamples = CohereAsrConfig::maxSamples;
    static constexpr std::int64_t hopSamples = 480000;
    static constexpr std::int64_t melFrames = 3500;
    static constexpr std::int64_t encoderFrames = 438;

    // Throws CohereAsrError.invalidInput when the front end makes fewer bands than the encoder reads.
    explicit CoherePipeline(std::shared_ptr<const CohereMelSpectrogram> mel);

    const CohereMelSpectrogram& melExtractor() const noexcept { return *mel_; }

    static LoadedModels loadModels(const std::filesystem::path& encoderDir, const std::filesystem::path& decoderDir,
                                   const std::filesystem::path& vocabDir, DecoderVariant decoderVariant,
                                   platform::ml::MLComputeUnits computeUnits);

    // One window: audio past its first 35 s is not recognised (a warning says how much).
    TranscriptionResult transcribe(std::span<const float> audio, const LoadedModels& models,
                                   CohereAsrConfig::Language language, std::int64_t maxNewTokens,
                                   float repetitionPenalty, std::int64_t noRepeatNgram) const;
    TranscriptionResult transcribeLong(std::span<const float> audio, const LoadedModels& models,
                                       CohereAsrConfig::Language language, std::int64_t maxNewTokens,
                                       float repetitionPenalty, std::int64_t noRepeatNgram) const;

    // Generated ids of one window, without the prompt and the end token. Throws
    // CohereAsrError.invalidInput for a negative budget or a penalty that is not above 0.
    std::vector<std::int64_t> generate(const std::shared_ptr<platform::ml::MLMultiArray>& encoderHidden,
                                       std::int64_t encoderLength, CohereAsrConfig::Language language,
                                       std::int64_t maxNewTokens, std::int64_t noRepeatNgram,
                                       const platform::ml::MLModel& decoder, bool staticSelfMask,
                                       float repetitionPenalty) const;

    static std::int64_t encoderValidFrames(std::int64_t featureLength, std::int64_t encoderSeqLen,
                                           std::int64_t melFrames, std::int64_t encoderFrames);
    // [start, end) of each window of long audio (one window up to 35 s).
    static std::vector<std::pair<std::int64_t, std::int64_t>> windows(std::int64_t samples);
    static std::string decodeTokens(const std::vector<std::int64_t>& tokens, const Vocabulary& vocabulary);
    // "vocab.json": an object of strings keyed by decimal ids (other keys skipped). Throws
    // platform::Error (Cocoa 3840) for text that is not JSON, CohereAsrError.modelNotFound for
    // anything but an object of strings.
    static Vocabulary parseVocabulary(std::string_view json);

private:
    struct Window {
        std::vector<std::int64_t> tokens;
        double encoderSeconds = 0;
        double decoderSeconds = 0;
    };
    Window runWindow(std::span<const float> audio, const LoadedModels& models, CohereAsrConfig::Language language,
                     std::int64_t maxNewTokens, float repetitionPenalty, std::int64_t noRepeatNgram) const;

    std::shared_ptr<const CohereMelSpectrogram> mel_;
    mutable std::mutex mutex_;
};

// The steps of one greedy choice, over the scores of one position and the ids fed before it.
namespace CohereGreedy {
// Steps the decoder runs for a budget: min(maxNewTokens + 10, 108).
std::int64_t stepBudget(std::int64_t maxNewTokens);
// Each distinct id of the history that indexes a score, once: >= 0 divided by the penalty,
// negative multiplied by it. Nothing for a penalty of 1 or an empty history.
void applyRepetitionPenalty(std::span<float> scores, std::span<const std::int64_t> history, float penalty);
// Bans (-1e9) every id that would repeat an n-gram of the history; nothing for n < 1.
void banRepeatedNgrams(std::span<float> scores, std::span<const std::int64_t> history, std::int64_t n);
// The index of the highest score, the lowest among equals.
std::int64_t choose(std::span<const float> scores);
}  // namespace CohereGreedy

}  // namespace vocalith
