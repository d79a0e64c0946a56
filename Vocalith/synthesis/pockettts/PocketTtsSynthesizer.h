#pragma once
// The synthesizer's text side: token budget and voice position, the chunker that fits voice, text
// and frames into the 512-position cache, chunk preparation, token embedding, frame estimates and
// the flow-LM step's small inputs, static operations without state; and the model calls of every
// frame, which a generation keeps.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Vocalith/synthesis/pockettts/PocketTtsConstantsBundle.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLanguage.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLayerKeys.h"
#include "Vocalith/synthesis/pockettts/PocketTtsMimiKeys.h"
#include "Vocalith/synthesis/pockettts/SeededRNG.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::PocketTtsSynthesizer {

struct TextChunk {
    std::string text;  // as cut from the normalised input, not yet prepared
    bool isMidSentence = false;

    // Texts compare by canonical equivalence.
    bool operator==(const TextChunk& other) const;
};

struct PreparedText {
    std::string text;
    std::int64_t framesAfterEos = 0;
    bool operator==(const PreparedText&) const = default;
};

// Throws PocketTTSError::processingFailed.
std::int64_t tokenBudget(std::int64_t maxTokensPerChunk, std::int64_t voiceCachePosition);
std::int64_t estimatedVoiceCachePosition(const PocketTtsVoiceData& voice);

// Never empty. Every fit test encodes the whole prepared candidate.
std::vector<TextChunk> chunkText(std::string_view text, const SentencePieceTokenizer& tokenizer,
                                 std::int64_t maxTokens, std::int64_t preferredTokens,
                                 std::int64_t voiceCachePosition, PocketTtsLanguage language);
PreparedText prepareText(std::string_view text, bool isMidSentence, PocketTtsLanguage language);

// One row of 1024 floats per id; ids outside the table are clamped after a warning.
std::vector<std::vector<float>> embedTokens(std::span<const int> tokenIds, const PocketTtsConstantsBundle& constants);

std::int64_t estimatedFrames(std::string_view preparedText);
std::int64_t maxGenerationFrames(std::string_view chunkText);

// [1, 1, 32] and [32] float32 arrays of the first 32 values; a shorter source is refused with
// PocketTTSError::processingFailed.
std::shared_ptr<platform::ml::MLMultiArray> makeLatentInput(std::span<const float> values);
// [1, 1, 32], every value the quiet NaN 0x7FC00000.
std::shared_ptr<platform::ml::MLMultiArray> makeStartLatentInput();
std::shared_ptr<platform::ml::MLMultiArray> makeBosEmbeddingArray(std::span<const float> bosEmbedding);

// Steps of the chunker, open to tests.
std::string normalizeText(std::string_view text, PocketTtsLanguage language);
std::vector<std::string> splitIntoSentences(std::string_view text, PocketTtsLanguage language);
std::vector<std::string> splitIntoClauses(std::string_view sentence);

// The transformer's key-value cache between predictions: per layer the combined [2, 1, 512, 16, 64]
// tensor (or the key tensor, with value tensors in `vCaches`, each [1, 512, 16, 64]) and a [1]
// position counter. Copies share tensors; deepCopyKVCache duplicates them.
struct KVCacheState {
    using Array = std::shared_ptr<platform::ml::MLMultiArray>;
    std::vector<Array> caches;
    std::optional<std::vector<Array>> vCaches;
    std::vector<Array> positions;
};

// A voice's cache as conditioned once, which every chunk in that voice starts from. A chunk's state
// shares its tensors and replaces them by the models' outputs; models never write the arrays they
// are given, so the cache stays as it was made. Made by the first caller that needs it (later
// callers wait for it); when the making fails, the next caller tries again.
class SharedVoiceKVCache {
public:
    // The cache, made by `make` when there is none yet; the copy shares the tensors.
    KVCacheState get(const std::function<KVCacheState()>& make);
    // The cache when it has been made.
    std::optional<KVCacheState> made() const;

private:
    mutable std::mutex mutex_;
    std::optional<KVCacheState> state_;
};

// All failures are PocketTTSError::processingFailed unless the multi-array constructor fails.
KVCacheState makeEmptyKVCache(std::int64_t layerCount, bool separateValueCaches);
KVCacheState makeKVCache(const PocketTtsVoiceCacheSnapshot& snapshot, std::int64_t layerCount,
                         bool separateValueCaches);
KVCacheState deepCopyKVCache(const KVCacheState& state);
void ensureKVCapacity(std::int64_t position, std::int64_t additional);
// Every counter must hold the same finite whole number in 0...512.
std::int64_t currentKVPosition(const std::vector<KVCacheState::Array>& positions);
// Refuses arrays holding fewer than `layerCount` tensors.
void addKVCacheInputs(std::map<std::string, platform::ml::MLFeatureValue>& inputs,
                      const std::vector<KVCacheState::Array>& caches,
                      const std::optional<std::vector<KVCacheState::Array>>& vCaches,
                      const std::vector<KVCacheState::Array>& positions, std::int64_t layerCount);
void updateKVCache(KVCacheState& state, const platform::ml::MLFeatureProvider& outputs,
                   const PocketTtsLayerKeys& layerKeys, const std::string& modelName);
// [1, 1, count] of source[offset ..< offset + count]; a range outside the source is refused.
std::shared_ptr<platform::ml::MLMultiArray> makeConditioningArray(std::span<const float> source, std::int64_t offset,
                                                                  std::int64_t count);
std::shared_ptr<platform::ml::MLMultiArray> makeZeroedFloat32Array(std::vector<std::int64_t> shape);
// Blocks of up to 256 rows through the block model; rows past the end of `embeddings` are 0.
void runCondPrefill(std::span<const float> embeddings, std::int64_t tokenCount, KVCacheState& state,
                    const platform::ml::MLModel& model, const PocketTtsLayerKeys& layerKeys);
// One frame of `source` from `offset` through the single-step conditioner ("cond_step").
void conditioningStep(std::span<const float> source, std::int64_t offset, KVCacheState& state,
                      const platform::ml::MLModel& model, const PocketTtsLayerKeys& keys);
// The voice phase of the prefill alone (a fresh cache), and the text phase on a given cache.
KVCacheState prefillVoice(const PocketTtsVoiceData& voiceData, const std::optional<std::vector<float>>& bosBeforeVoice,
                          const platform::ml::MLModel& condModel, const PocketTtsLayerKeys& condLayerKeys,
                          const platform::ml::MLModel* condPrefillModel,
                          const std::optional<PocketTtsLayerKeys>& condPrefillLayerKeys, bool useCondPrefill);
void conditionText(KVCacheState& state, const std::vector<std::vector<float>>& textEmbeddings,
                   const platform::ml::MLModel& condModel, const PocketTtsLayerKeys& condLayerKeys,
                   const platform::ml::MLModel* condPrefillModel,
                   const std::optional<PocketTtsLayerKeys>& condPrefillLayerKeys, bool useCondPrefill);
KVCacheState prefillKVCache(const PocketTtsVoiceData& voiceData, const std::vector<std::vector<float>>& textEmbeddings,
                            const std::optional<std::vector<float>>& bosBeforeVoice,
                            const platform::ml::MLModel& condModel, const PocketTtsLayerKeys& condLayerKeys,
                            const platform::ml::MLModel* condPrefillModel,
                            const std::optional<PocketTtsLayerKeys>& condPrefillLayerKeys, bool useCondPrefill);
// The text phase on a cache the voice phase gave.
KVCacheState prefillKVCache(KVCacheState voiceState, const std::vector<std::vector<float>>& textEmbeddings,
                            const platform::ml::MLModel& condModel, const PocketTtsLayerKeys& condLayerKeys,
                            const platform::ml::MLModel* condPrefillModel,
                            const std::optional<PocketTtsLayerKeys>& condPrefillLayerKeys, bool useCondPrefill);

// The named inputs of the flow-LM step, which a caller of runFlowLMStep() reuses for every frame: the
// names are made once for a layer count and layout and the map keeps its nodes, so a frame only
// sets the values, where a map built per frame made and freed a name and a node per input (73 at
// 24 layers with value caches). The values are let go after each prediction, so the inputs never
// keep a replaced cache alive.
class FlowLMStepInputs final : public platform::ml::MLFeatureProvider {
public:
    // Every input of one step; the names are made again only when the layout differs from the last
    // step's. Refuses a state holding fewer than `layerCount` tensors, as addKVCacheInputs does.
    void set(const std::shared_ptr<platform::ml::MLMultiArray>& sequence,
             const std::shared_ptr<platform::ml::MLMultiArray>* bosEmbedding, const KVCacheState& state,
             std::int64_t layerCount);
    void clear() noexcept;

    std::set<std::string> featureNames() const override;
    std::optional<platform::ml::MLFeatureValue> featureValue(const std::string& featureName) const override;

private:
    std::map<std::string, platform::ml::MLFeatureValue> values_;
    platform::ml::MLFeatureValue* sequence_ = nullptr;
    platform::ml::MLFeatureValue* bos_ = nullptr;
    std::vector<platform::ml::MLFeatureValue*> caches_, vCaches_, positions_;
    std::int64_t layers_ = -1;
    bool separate_ = false;
};

// One flow-LM step: the end-of-speech logit and the transformer output (at least 1024 values); the
// state advances one position. "bos_emb" goes in only in the combined layout.
std::pair<float, std::shared_ptr<platform::ml::MLMultiArray>> runFlowLMStep(
    const std::shared_ptr<platform::ml::MLMultiArray>& sequence,
    const std::shared_ptr<platform::ml::MLMultiArray>& bosEmbedding, KVCacheState& state,
    const platform::ml::MLModel& model, const PocketTtsLayerKeys& layerKeys);
// The same step on inputs kept from the previous frame.
std::pair<float, std::shared_ptr<platform::ml::MLMultiArray>> runFlowLMStep(
    const std::shared_ptr<platform::ml::MLMultiArray>& sequence,
    const std::shared_ptr<platform::ml::MLMultiArray>& bosEmbedding, KVCacheState& state,
    const platform::ml::MLModel& model, const PocketTtsLayerKeys& layerKeys, FlowLMStepInputs& inputs);

// runFlowLMStep() bound to one model and its keys for every frame of a generation: the inputs go
// in by position, and the transformer output, the end-of-speech logit and the position counters
// land in arrays kept across frames, so a frame looks no name up and, once warm, allocates nothing
// of its own. The counters of a state it steps are its arrays (two a layer, taken in turn, so that
// no step writes the array it reads): a copy of the state kept across steps sees them change. The
// model and the keys outlive it.
class FlowLMStepCall {
public:
    FlowLMStepCall(const platform::ml::MLModel& model, const PocketTtsLayerKeys& layerKeys);
    // As runFlowLMStep(), with its errors; the transformer output is rewritten by the next step.
    std::pair<float, std::shared_ptr<platform::ml::MLMultiArray>> run(
        const std::shared_ptr<platform::ml::MLMultiArray>& sequence,
        const std::shared_ptr<platform::ml::MLMultiArray>& bosEmbedding, KVCacheState& state);

private:
    // Where each model input comes from, for one layer count and layout.
    enum class Source : std::uint8_t { none, sequence, bos, cache, value, position };
    struct Feed {
        Source source = Source::none;
        std::size_t layer = 0;
    };
    void plan(std::size_t layers, bool separate, bool bos);
    // Backs each counter with the kept array that the state does not read from.
    void swapCounters(const KVCacheState& state);
    void releaseReplaced(const KVCacheState& state) noexcept;

    const platform::ml::MLModel& model_;
    const PocketTtsLayerKeys& keys_;
    platform::ml::MLPredictionSlots slots_;
    std::vector<Feed> feeds_;  // by model input
    std::int64_t plannedLayers_ = -1;
    bool plannedSeparate_ = false, plannedBos_ = false;
    std::optional<std::size_t> transformer_, eos_;
    std::vector<std::optional<std::size_t>> caches_, positions_, values_;  // by layer key
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>> spareCounters_;  // by position key
};

// The Mimi decoder's streaming state, one tensor per state input, by input name.
struct MimiState {
    std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>> tensors;
};

// Zeros, or the pack's constants_bin/mimi_init_state/<name>.bin when it holds exactly the tensor's
// bytes (a file of another size is logged and ignored).
std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>> makeInitialMimiState(
    const std::filesystem::path& languageRootDirectory,
    const std::map<std::string, std::vector<std::int64_t>>& stateShapes);
// 1920 samples; the state's paired tensors become the decoder's outputs.
std::vector<float> runMimiDecoder(std::span<const float> latent, MimiState& state, const platform::ml::MLModel& model,
                                  const PocketTtsMimiKeys& keys);
// runMimiDecoder() bound to one model and its keys, holding the streaming state from `state` on by
// the position of its pairs: the latent input and the audio output are arrays kept across frames,
// and no name is looked up. Refuses a state lacking a paired input's tensor, as runMimiDecoder().
class MimiDecoderCall {
public:
    MimiDecoderCall(const platform::ml::MLModel& model, const PocketTtsMimiKeys& keys, const MimiState& state);
    // One frame into `samples` (1920 of them), with runMimiDecoder()'s errors (the latent's length
    // checked first); on failure the state is as it was.
    void run(std::span<const float> latent, std::span<float, 1920> samples);
    // The streaming state back into `state`, by input name.
    void store(MimiState& state) const;

private:
    const platform::ml::MLModel& model_;
    const PocketTtsMimiKeys& keys_;
    platform::ml::MLPredictionSlots slots_;
    std::optional<std::size_t> latentInput_, audio_;
    std::shared_ptr<platform::ml::MLMultiArray> latent_;
    std::vector<std::string_view> names_;                      // the state's input names, once each
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>> tensors_;  // by name
    std::vector<std::optional<std::size_t>> inputs_;           // model input per name
    struct Pair {
        std::size_t tensor;
        std::optional<std::size_t> output;
    };
    std::vector<Pair> pairs_;  // by state pair
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>> next_;  // a frame's new tensors, before they are taken
};

// 32 Box-Muller draws scaled by √temperature, in the draw order of every frame's noise.
std::vector<float> flowNoise(SeededRNG& rng, float temperature);
// 32 latent values from the transformer output and 32 Box-Muller draws scaled by √temperature.
std::vector<float> runFlowDecoder(const platform::ml::MLMultiArray& transformerOut, const platform::ml::MLModel& model,
                                  SeededRNG& rng, float temperature);

// runFlowDecoder() bound to one model: its two inputs and its latent output are arrays kept across
// frames, and no name is looked up. The model outlives it.
class FlowDecoderCall {
public:
    explicit FlowDecoderCall(const platform::ml::MLModel& model);
    // As runFlowDecoder(), with its errors; the 32 values are this call's, rewritten by the next.
    std::span<const float, 32> run(const platform::ml::MLMultiArray& transformerOut, SeededRNG& rng, float temperature);

private:
    const platform::ml::MLModel& model_;
    platform::ml::MLPredictionSlots slots_;
    std::shared_ptr<platform::ml::MLMultiArray> transformer_, noise_;
    std::optional<std::size_t> transformerInput_, noiseInput_, latentOutput_;
    std::vector<std::size_t> byName_;  // the outputs in name order: the latent when "latent_final" is missing
    std::array<float, 32> latent_{};
};

// The flow-LM step and the flow decoder of every frame of a generation, and the [1, 1, 32] latent
// each frame feeds back into the next step, kept across frames. The models and keys outlive it.
struct FrameCalls {
    FrameCalls(const platform::ml::MLModel& stepModel, const PocketTtsLayerKeys& stepKeys,
               const platform::ml::MLModel& flowModel);
    // Points `sequence` at the kept latent input, holding `latent`, as makeLatentInput() would make it.
    void setLatentInput(std::shared_ptr<platform::ml::MLMultiArray>& sequence, std::span<const float, 32> latent);

    FlowLMStepCall step;
    FlowDecoderCall flow;

private:
    std::shared_ptr<platform::ml::MLMultiArray> latentInput_;
};

}  // namespace vocalith::PocketTtsSynthesizer
