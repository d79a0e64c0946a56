/*
 * Turns streamed audio into text: samples queue up in a buffer, are cut into chunks of a fixed
 * size, and each chunk goes through a voice gate, mel extraction, the encoder and a token loop
 * over the encoder's frames. What one chunk leaves for the next sits in the stream state, which is
 * replaced only when the whole chunk succeeded. Loading builds models, buffers and a fresh state
 * aside and swaps them in under the mutex. That mutex stays locked while a chunk decodes and is
 * released only around the partial callback, so code after a callback must check again that the
 * models are still there.
 */
#include "Vocalith/nemotron/multilingual/StreamingNemotronMultilingualAsrManager.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>

#include "Vocalith/asr/ASRError.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MultiArrays.h"
#include "Vocalith/nemotron/NemotronStreamingConfig.h"
#include "Vocalith/nemotron/multilingual/NemotronComputeUnits.h"
#include "Vocalith/nemotron/multilingual/NemotronFrameAccess.h"
#include "Vocalith/nemotron/multilingual/NemotronTerminalPunctuation.h"
#include "Vocalith/nemotron/multilingual/NemotronVocabularyBias.h"
#include "Vocalith/nemotron/multilingual/NemotronWarmUp.h"
#include "Vocalith/streaming/EncoderCacheManager.h"
#include "Vocalith/streaming/StreamingAsrUtils.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

namespace fs = std::filesystem;
namespace frames = NemotronFrames;
namespace shared = NemotronMultilingualModels;
using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLPredictionOptions;
using Array = std::shared_ptr<MLMultiArray>;
using Inputs = std::map<std::string, Array>;

// What one load provides; never changed once installed, so a chunk can hold it across a call.
struct StreamingNemotronMultilingualAsrManager::Models {
    SharedNemotronMultilingualModels set;
    // Second dimension of the batched joint's "encoder_proj" input where the model declares one.
    // The decode loop here does not read it; it goes to the warm-up and the log.
    std::int64_t batchedK = 8;
};

// Per-recognizer buffers that predictions write into: never shared between recognizers.
struct StreamingNemotronMultilingualAsrManager::Scratch {
    NemotronMelExtractor melExtractor;
    // One per model. An empty one is normal, for a model that is absent or has no suitable output,
    // and optionsOr then supplies default options.
    std::optional<MLPredictionOptions> encoder, decoder, joint, decoderJoint, decoderJointArgmax,
        decoderJointNoEncProj, jointNoEncProjBatched;
    // Inputs for a single frame or step, overwritten in place by the decode loop. Each may be null
    // when it could not be made, and the loop then makes a new array instead.
    Array encoderStepBuf, encoderProjStepBuf, tokenInputBuf, tokenLenBuf;
    std::unique_ptr<NemotronVocabularyBias> vocabularyBias;
    std::vector<float> logitsScratch;
};

// What one chunk leaves for the next. The cache arrays and decoder values are replaced by new ones
// at commit, but encoderState is the same object from chunk to chunk and is written in place,
// which is why it alone needs a byte snapshot to be undone. It is null for an encoder without
// state, and melCache is null until a first chunk has committed.
struct StreamingNemotronMultilingualAsrManager::StreamState {
    Array cacheChannel, cacheTime, cacheLen, melCache;
    std::shared_ptr<platform::ml::MLState> encoderState;
    NemotronDecoderState decoder;
};

namespace {

// A steady clock, so that a change of the system time cannot make a measured span negative.
std::uint64_t nowNanos() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Writes element 0 only, so it suits shapes with one element, such as {1} or {1, 1}.
Array int32Array(std::vector<std::int64_t> shape, std::int64_t value) {
    auto array = makeMultiArray(std::move(shape), MLMultiArrayDataType::int32);
    array->setValue(0, static_cast<double>(value));
    return array;
}

Array output(const platform::ml::MLFeatureProvider& from, const std::string& name) {
    return multiArrayOutput(from, name);
}

// Returns a reference, so the optional passed in must outlive its use; the default is static for
// the same reason.
const MLPredictionOptions& optionsOr(const std::optional<MLPredictionOptions>& options) {
    static const MLPredictionOptions none;
    return options ? *options : none;
}

// The state buffers of a stateful encoder, copied so that a failed chunk can put them back.
using StateSnapshot = std::vector<std::pair<std::string, std::vector<std::byte>>>;

// Copies the bytes rather than the array handles, since the handles would show whatever the next
// prediction writes.
StateSnapshot snapshot(platform::ml::MLState& state) {
    StateSnapshot out;
    for (const auto& name : state.names())
        state.withMultiArray(name, [&](MLMultiArray& a) {
            const auto* bytes = static_cast<const std::byte*>(a.dataPointer());
            out.emplace_back(name, std::vector<std::byte>(bytes, bytes + a.byteLength()));
        });
    return out;
}

// Has to be given the state the snapshot was taken from: names and byte counts come from the
// snapshot and are not compared with the buffers.
void restore(platform::ml::MLState& state, const StateSnapshot& saved) {
    for (const auto& entry : saved)
        state.withMultiArray(entry.first, [&entry](MLMultiArray& a) {
            std::memcpy(a.dataPointer(), entry.second.data(), entry.second.size());
        });
}

// Needs both a platform that supports model state and an encoder that declares at least one state;
// otherwise the caches travel as ordinary inputs and outputs.
bool encoderIsStateful(const SharedNemotronMultilingualModels& set) {
    return set.encoder && shared::modelStateSupported() &&
           !set.encoder->modelDescription().stateDescriptionsByName.empty();
}

// "0", "false" or "no" in any letter case; nothing else, the empty value included.
bool smartSpeculativeExplicitlyDisabled(const char* value) {
    if (!value) return false;
    std::string lower(value);
    // The cast to unsigned char matters: tolower is undefined for a negative char value.
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower == "0" || lower == "false" || lower == "no";
}

// A folder's models, loaded with the per-model compute-unit switches; a package is compiled once
// and its compiled bundle kept beside it for the next load.
SharedNemotronMultilingualModels loadFolder(const fs::path& folder, const MLModelConfiguration& base,
                                            const AppLogger& logger, std::int64_t& batchedK, std::stop_token stop) {
    SharedNemotronMultilingualModels set;
    set.mlConfiguration = base;
    const fs::path metadata = folder / "metadata.json";
    std::error_code ec;
    // With an error code, a folder that cannot be read counts as one without metadata and ends in
    // the error below, not in a filesystem exception.
    if (!fs::exists(metadata, ec))
        throw ASRError::processingFailed("metadata.json not found at " + metadata.string() +
                                         ". The multilingual variant requires it for prompt_dictionary and "
                                         "lang_tag_token_ids.");
    set.config = NemotronMultilingualStreamingConfig::fromFile(metadata);
    logger.info("Loaded multilingual config: " + std::to_string(set.config.chunkMs) +
                "ms chunks, vocab=" + std::to_string(set.config.vocabSize) + ", " +
                std::to_string(set.config.numPrompts) + " prompts, default=" +
                std::to_string(set.config.defaultPromptId));

    // Cancellation is checked before each model, so a stop takes effect between two loads, not
    // inside one. A null variable means that the model has no compute-unit switch and takes the
    // base configuration.
    const auto load = [&](const std::string& name, const char* variable) {
        platform::checkCancellation(stop);
        const fs::path url = shared::resolveModelURL(folder, name + ".mlmodelc", name + ".mlpackage", logger);
        return MLModel::load(url, variable ? computeUnitsOverride(variable, base, logger) : base);
    };
    const auto present = [&](const std::string& name) {
        return fs::exists(folder / (name + ".mlmodelc"), ec) || fs::exists(folder / (name + ".mlpackage"), ec);
    };
    // Only absence gives null. A model that is present but fails to load still ends the whole load
    // with its exception.
    const auto optional = [&](const std::string& name, const char* variable) -> std::shared_ptr<MLModel> {
        return present(name) ? load(name, variable) : nullptr;
    };
    // The encoder is the one model loaded without asking whether it is there, so a folder without
    // it cannot load.
    set.encoder = load("encoder", "VOCALITH_ENCODER_CU");
    set.encoderIsStateful = encoderIsStateful(set);
    if (set.encoderIsStateful)
        logger.info("Loaded stateful encoder (MLState cache) \u2014 using ANE-resident cache path");
    set.decoder = optional("decoder", "VOCALITH_DECODER_CU");
    set.joint = optional("joint", "VOCALITH_JOINT_CU");
    // The fused models are tried in order of preference, and one that is found keeps the later
    // ones from being loaded. With decoder_joint_argmax present, for example, decoderJoint stays
    // null even if its file is in the folder; rebuildVocabularyBiasLocked relies on this when it
    // loads that model later.
    if ((set.decoderJointArgmax = optional("decoder_joint_argmax", "VOCALITH_DECODERJOINT_CU")))
        logger.info("Loaded decoder_joint_argmax \u2014 using triple-fusion inner-loop path");
    if (!set.decoderJointArgmax && (set.decoderJointNoEncProj = optional("decoder_joint_noencproj", nullptr)))
        logger.info("Loaded decoder_joint_noencproj \u2014 using B3+B1 inner-loop path");
    if (!set.decoderJointArgmax && !set.decoderJointNoEncProj && (set.decoderJoint = optional("decoder_joint", nullptr)))
        logger.info("Loaded decoder_joint \u2014 using merged inner-loop path");
    if ((set.jointNoEncProjBatched = optional("joint_noencproj_batched", "VOCALITH_JOINT_BATCHED_CU")))
        logger.info("Loaded joint_noencproj_batched \u2014 smart speculative-blank path available");
    // A decoder without a joint, or a joint without a decoder, is no decode path, and the batched
    // joint does not count as one either.
    if (!set.decoderJointArgmax && !set.decoderJointNoEncProj && !set.decoderJoint && !(set.decoder && set.joint))
        throw ASRError::processingFailed("No decode path in " + folder.string() +
                                         ": provide a fused decoder_joint (B1/B3) or both bare decoder.mlmodelc + "
                                         "joint.mlmodelc.");

    if (set.jointNoEncProjBatched) {
        const auto& inputs = set.jointNoEncProjBatched->modelDescription().inputDescriptionsByName;
        const auto it = inputs.find("encoder_proj");
        // A missing input yields an empty optional, so one test below covers both a missing input
        // and a missing constraint.
        const auto& constraint = it == inputs.end() ? std::nullopt : it->second.multiArrayConstraint;
        if (constraint && constraint->shape.size() >= 2 && constraint->shape[1] >= 1) {
            // For a declared shape of {1, 4, 640} K becomes 4. A shape with fewer than two
            // dimensions, or a second one below 1, leaves the value the caller passed in.
            batchedK = constraint->shape[1];
            logger.info("Smart-spec K = " + std::to_string(batchedK) +
                        " (from joint_noencproj_batched encoder_proj input shape)");
        }
    }
    // Whether the speculative path could run: it changes nothing here, it only tells.
    if (const char* value = std::getenv("VOCALITH_ENABLE_SMART_SPECULATIVE"); smartSpeculativeExplicitlyDisabled(value)) {
        logger.info(std::string("Smart-spec: explicitly disabled via VOCALITH_ENABLE_SMART_SPECULATIVE=") + value);
    } else if (!set.jointNoEncProjBatched) {
        const std::string line =
            "Smart-spec: assets missing (joint_noencproj_batched.mlpackage); falling back to legacy inner loop";
        // A warning only when the variable was set, because then the missing model may surprise
        // someone; otherwise it is an ordinary state of the folder.
        if (value) logger.warning(line);
        else logger.info(line);
    } else {
        logger.info("Smart-spec: enabled (default-on; assets present; K=" + std::to_string(batchedK) + ")");
    }
    // Comes after the metadata because the tokenizer needs the language-tag ids read from it.
    set.tokenizer =
        std::make_shared<const NemotronMultilingualTokenizer>(folder / "tokenizer.json", set.config.langTagTokenIds);
    return set;
}

}  // namespace

// currentPromptId_ is read from config_, and members are initialised in the order of their
// declaration, so config_ has to stay declared ahead of it.
StreamingNemotronMultilingualAsrManager::StreamingNemotronMultilingualAsrManager(
    std::optional<MLModelConfiguration> configuration)
    : mlConfiguration_(configuration ? std::move(*configuration) : shared::defaultConfiguration()),
      currentPromptId_(static_cast<std::int32_t>(config_.defaultPromptId)) {}

// Defined here because Models, Scratch and StreamState are complete types only in this file, and
// the owning pointers need complete types to destroy them.
StreamingNemotronMultilingualAsrManager::~StreamingNemotronMultilingualAsrManager() = default;

// ---- loading ----

void StreamingNemotronMultilingualAsrManager::loadModels(const fs::path& folder, std::stop_token stop) {
    MLModelConfiguration base;
    std::int64_t batchedK = 8;
    {
        // The lock covers only the copying. Loading can take long, and holding the mutex for it
        // would block audio intake and every getter.
        std::lock_guard lock(mutex_);
        base = mlConfiguration_;
        batchedK = models_ ? models_->batchedK : 8;
    }
    logger_.info("Loading Nemotron multilingual CoreML models from " + folder.string() + "...");
    // Built aside: the recognizer keeps decoding with what it has until the whole set stands.
    auto models = std::make_shared<Models>();
    models->set = loadFolder(folder, base, logger_, batchedK, stop);
    models->batchedK = batchedK;
    install(std::move(models), folder);
}

// Takes models that are already loaded, so several recognizers can use the same set; install still
// gives this one its own buffers and stream state. Encoder and tokenizer are required here, while
// a missing decode path shows up later as not ready.
void StreamingNemotronMultilingualAsrManager::loadFromShared(const SharedNemotronMultilingualModels& set) {
    auto models = std::make_shared<Models>();
    models->set = set;
    if (!set.encoder || !set.tokenizer) throw ASRError::notInitialized();
    install(std::move(models), std::nullopt);
}

// Does everything that can take long or fail on local objects and takes the lock only for the swap
// at the end. An exception before that leaves the recognizer with its former models, buffers and
// stream. The caller must not hold the mutex.
void StreamingNemotronMultilingualAsrManager::install(std::shared_ptr<const Models> models,
                                                      const std::optional<fs::path>& folder) {
    const auto& set = models->set;
    auto scratch = std::make_unique<Scratch>();
    scratch->melExtractor = NemotronMelExtractor::make(set.config.melFeatures);
    scratch->encoder = prepareOutputBackings(set.encoder.get());
    scratch->decoder = prepareOutputBackings(set.decoder.get());
    scratch->joint = prepareOutputBackings(set.joint.get());
    scratch->decoderJoint = prepareOutputBackings(set.decoderJoint.get());
    scratch->decoderJointArgmax = prepareOutputBackings(set.decoderJointArgmax.get());
    scratch->decoderJointNoEncProj = prepareOutputBackings(set.decoderJointNoEncProj.get());
    scratch->jointNoEncProjBatched = prepareOutputBackings(set.jointNoEncProjBatched.get());
    // Turns a failed allocation into null: the buffer only saves work, so the load goes on without
    // it.
    const auto tryMake = [](std::vector<std::int64_t> shape, MLMultiArrayDataType type) -> Array {
        try {
            return makeMultiArray(std::move(shape), type);
        } catch (const std::exception&) {
            return nullptr;
        }
    };
    scratch->encoderStepBuf = tryMake({1, set.config.encoderDim, 1}, MLMultiArrayDataType::float32);
    // Used only when the third dimension of "encoder_proj" is 640 as well; for any other width the
    // decode loop makes an array for each frame.
    scratch->encoderProjStepBuf = tryMake({1, 1, 640}, MLMultiArrayDataType::float32);
    scratch->tokenInputBuf = tryMake({1, 1}, MLMultiArrayDataType::int32);
    // The token length is 1 at every step, so it is written once here and the decode loop passes
    // the buffer on without touching it.
    if ((scratch->tokenLenBuf = tryMake({1}, MLMultiArrayDataType::int32))) scratch->tokenLenBuf->setValue(0, 1);
    // Needed before the warm-up, which takes its arrays as inputs. Despite the name no lock is
    // held here: the function works on the models passed in, not on the recognizer's own.
    auto state = freshStateLocked(*models);
    if (!state) throw ASRError::processingFailed("Could not make the stream state of the loaded models");

    NemotronWarmUpInputs warm;
    warm.encoder = set.encoder;
    warm.decoder = set.decoder;
    warm.joint = set.joint;
    warm.decoderJoint = set.decoderJoint;
    warm.decoderJointArgmax = set.decoderJointArgmax;
    warm.jointNoEncProjBatched = set.jointNoEncProjBatched;
    // A plain pointer into the local state, as batchedOptions is into scratch, so both owners have
    // to live until warmUpModels returns.
    warm.encoderState = state->encoderState.get();
    warm.config = set.config;
    warm.batchedK = models->batchedK;
    warm.promptId = static_cast<std::int32_t>(set.config.defaultPromptId);
    warm.cacheChannel = state->cacheChannel;
    warm.cacheTime = state->cacheTime;
    warm.cacheLen = state->cacheLen;
    warm.hState = state->decoder.h;
    warm.cState = state->decoder.c;
    if (scratch->jointNoEncProjBatched) warm.batchedOptions = &*scratch->jointNoEncProjBatched;
    warmUpModels(warm, logger_);
    // Warm-up may have written the stateful encoder's buffers: the stream starts from fresh ones.
    state = freshStateLocked(*models);
    if (!state) throw ASRError::processingFailed("Could not make the stream state of the loaded models");

    // The recognizer's own members are not touched before this point. The lock keeps a chunk from
    // seeing new models beside old buffers or an old state.
    std::lock_guard lock(mutex_);
    config_ = set.config;
    if (folder) modelDirectory_ = folder;
    currentPromptId_ = static_cast<std::int32_t>(config_.defaultPromptId);
    models_ = std::move(models);
    scratch_ = std::move(scratch);
    state_ = std::make_unique<StreamState>(std::move(*state));
    // The new scratch carries no bias, so vocabulary terms set earlier, even before any load, are
    // built again for the new tokenizer.
    rebuildVocabularyBiasLocked();
    logger_.info("Nemotron multilingual models loaded successfully (" + std::to_string(config_.chunkMs) +
                 "ms chunks).");
}

// Makes the state of a stream that has heard nothing. A failure is logged and returned as none
// instead of thrown, because the callers differ: install gives up the load, while resetLocked
// drops the state.
std::optional<StreamingNemotronMultilingualAsrManager::StreamState> StreamingNemotronMultilingualAsrManager::
    freshStateLocked(const Models& models) const {
    const auto& config = models.set.config;
    try {
        StreamState state;
        auto caches = EncoderCacheManager::createInitialCaches({config.cacheChannelShape, config.cacheTimeShape, {1}});
        state.cacheChannel = std::move(caches.channel);
        state.cacheTime = std::move(caches.time);
        state.cacheLen = std::move(caches.len);
        // The first chunk therefore gets a "cache_len" of 1, not 0.
        state.cacheLen->setValue(0, 1.0);
        if (encoderIsStateful(models.set)) state.encoderState = models.set.encoder->makeState();
        state.decoder.h = EncoderCacheManager::createZeroArray({config.decoderLayers, 1, config.decoderHidden},
                                                               MLMultiArrayDataType::float32);
        state.decoder.c = EncoderCacheManager::createZeroArray({config.decoderLayers, 1, config.decoderHidden},
                                                               MLMultiArrayDataType::float32);
        // The first decoder step has no earlier token, so it is fed the blank id together with the
        // zeroed h and c arrays.
        state.decoder.lastToken = static_cast<std::int32_t>(config.blankIdx);
        return state;
    } catch (const std::exception& e) {
        logger_.error(std::string("Failed to reset states: ") + e.what());
        return std::nullopt;
    }
}

// ---- audio intake ----

bool StreamingNemotronMultilingualAsrManager::readyLocked() const {
    // Asks only for an encoder and one complete decode path. Whether a stream state exists is
    // checked apart from this, by isReady and decodeChunkLocked.
    if (!models_ || !scratch_) return false;
    const auto& s = models_->set;
    return s.encoder && (s.decoderJoint || s.decoderJointNoEncProj || s.decoderJointArgmax || (s.decoder && s.joint));
}

// Only queues the converted audio; nothing is decoded until process or finish is called. It works
// before any models are loaded.
void StreamingNemotronMultilingualAsrManager::appendAudio(const platform::media::PCMBuffer& buffer) {
    std::lock_guard lock(mutex_);
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, audioBuffer_);
}

// The span overload locks the mutex itself, so this one must not hold it when it calls.
std::string StreamingNemotronMultilingualAsrManager::process(const platform::media::PCMBuffer& buffer,
                                                             std::stop_token stop) {
    std::vector<float> converted;
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, converted);
    return process(std::span<const float>(converted), stop);
}

// The returned string is always empty; text comes through the partial callback,
// getPartialTranscript or finish. When no models are ready it throws before taking the samples, so
// the caller still owns them and can pass them again.
std::string StreamingNemotronMultilingualAsrManager::process(std::span<const float> samples, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!readyLocked()) throw ASRError::notInitialized();
    audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
    drainLocked(lock, stop);
    return {};
}

// Decodes as many full chunks as the buffer holds and leaves the rest pending: with chunks of 1000
// samples, 2500 pending ones give two chunks and leave 500. The lock must be held on entry and is
// held again on return, but it is open during each callback.
void StreamingNemotronMultilingualAsrManager::drainLocked(std::unique_lock<std::mutex>& lock, std::stop_token stop) {
    // Re-read after every chunk: the callback runs unlocked and may reset or reload.
    while (readyLocked() && audioBuffer_.size() - audioBufferOffset_ >= static_cast<std::size_t>(config_.chunkSamples())) {
        platform::checkCancellation(stop);
        const auto c = static_cast<std::size_t>(config_.chunkSamples());
        const bool emitted = decodeChunkLocked(std::span(audioBuffer_.data() + audioBufferOffset_, c), stop);
        // Moves on only after the chunk decoded, so a chunk that threw stays at the front and is
        // tried again by the next call.
        audioBufferOffset_ += c;
        // Erasing from the front shifts all that remains, so consumed samples are dropped in bulk:
        // at an offset of 16 chunks nothing happens yet, at 17 they all go.
        if (audioBufferOffset_ > 16 * c) {
            audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + std::ptrdiff_t(audioBufferOffset_));
            audioBufferOffset_ = 0;
        }
        // Has to come last in the round. The callback may call reset or process, which must find
        // the offset already past this chunk.
        if (emitted) notifyPartial(lock);
    }
}

void StreamingNemotronMultilingualAsrManager::notifyPartial(std::unique_lock<std::mutex>& lock) {
    if (!partialCallback_ || !models_) return;
    // Copied along with the text while the lock is held, because setPartialCallback may replace
    // the member during the call.
    const auto callback = partialCallback_;
    const std::string text = models_->set.tokenizer->decode(tokens_.accumulatedTokenIds).text;
    // The callback may call back into this object, which would deadlock with the mutex held. If it
    // throws, the unique_lock knows that it is open and does not unlock a second time.
    lock.unlock();
    callback(text);
    lock.lock();
}

// ---- one chunk ----

bool StreamingNemotronMultilingualAsrManager::decodeChunkLocked(std::span<const float> samples, std::stop_token stop) {
    // The state is missing after a reset that could not make a new one; decoding then refuses
    // instead of running with partial caches.
    if (!models_ || !scratch_ || !state_ || !state_->cacheChannel || !state_->cacheTime || !state_->cacheLen ||
        !state_->decoder.h || !state_->decoder.c || !models_->set.tokenizer)
        throw ASRError::notInitialized();
    const auto models = models_;  // held for the call
    const auto& set = models->set;
    const auto& config = config_;
    // A plain reference is enough, since the mutex stays locked for the whole chunk and nobody can
    // replace scratch_ meanwhile.
    Scratch& scratch = *scratch_;
    // Counts attempts, where processedChunks_ counts commits: of five chunks with one held back by
    // the gate and one failing, chunkCount_ gains 5 and processedChunks_ gains 3.
    ++chunkCount_;

    // Everything below but the counter and the timers is put back unless the chunk commits.
    const NemotronVoiceGate gateBefore = gate_;
    const std::int64_t frameBaseBefore = tokens_.absoluteFrameBase;
    // Lengths are enough to undo the lists because a chunk only appends: with 12 ids before and 15
    // at the failure, cutting back to 12 restores them.
    const std::size_t idsBefore = tokens_.accumulatedTokenIds.size();
    const std::size_t timingsBefore = tokens_.accumulatedTokenTimings.size();
    const auto languageBefore = tokens_.firstDetectedLanguage;
    const std::u32string biasBefore = scratch.vocabularyBias ? scratch.vocabularyBias->history() : std::u32string();
    StateSnapshot encoderBefore;
    bool committed = false;
    // Runs the undo from its destructor, so each exception below, cancellation included, is
    // covered without a catch at every step. It is declared after the values it restores, which
    // makes it run while they still exist, and it holds the flag by reference to see the final
    // value.
    struct Rollback {
        std::function<void()> undo;
        const bool& committed;
        ~Rollback() {
            if (!committed) undo();
        }
    } rollback{[&] {
                   gate_ = gateBefore;
                   tokens_.absoluteFrameBase = frameBaseBefore;
                   tokens_.accumulatedTokenIds.resize(idsBefore);
                   tokens_.accumulatedTokenTimings.resize(timingsBefore);
                   tokens_.firstDetectedLanguage = languageBefore;
                   if (scratch.vocabularyBias) scratch.vocabularyBias->restoreHistory(biasBefore);
                   // An empty snapshot means that the encoder has not run with its state yet, so
                   // there is nothing to put back.
                   if (state_ && state_->encoderState && !encoderBefore.empty()) {
                       // The undo runs inside a destructor, where an escaping exception would end
                       // the program, so a failed restore is only logged.
                       try {
                           restore(*state_->encoderState, encoderBefore);
                       } catch (const std::exception& e) {
                           logger_.error(std::string("Could not restore the encoder state: ") + e.what());
                       }
                   }
               },
               committed};

    // A chunk the gate turns away is a normal result: committing keeps what the gate recorded, and
    // false means no new tokens and no callback. Encoder caches and decoder stay as they were, and
    // the caller still consumes the samples.
    if (!gate_.admit(samples, tokens_.absoluteFrameBase)) {
        committed = true;
        return false;
    }

    // Encoder step, into values of the chunk's own.
    std::uint64_t start = nowNanos();
    const auto mel = scratch.melExtractor.makeMelInputArray(samples);
    prepNanos_ += nowNanos() - start;
    start = nowNanos();
    Inputs encoderInputs{
        {"mel", frames::buildEncoderInput(state_->melCache.get(), *mel, config.totalMelFrames, config.melFeatures,
                                          config.preEncodeCache)},
        {"mel_length", int32Array({1}, config.totalMelFrames)},
        {"cache_len", state_->cacheLen},
        {"prompt_id", int32Array({1}, currentPromptId_)},
    };
    std::shared_ptr<platform::ml::MLFeatureProvider> encoderOut;
    if (state_->encoderState) {
        // Must be taken before the prediction, which updates this state in place and may fail
        // after it has begun.
        encoderBefore = snapshot(*state_->encoderState);
        encoderOut = set.encoder->prediction(MLDictionaryFeatureProvider(encoderInputs), *state_->encoderState,
                                             optionsOr(scratch.encoder));
    } else {
        // Only an encoder without state of its own takes these two as inputs; "cache_len" goes to
        // both kinds.
        encoderInputs.emplace("cache_channel", state_->cacheChannel);
        encoderInputs.emplace("cache_time", state_->cacheTime);
        encoderOut = set.encoder->prediction(MLDictionaryFeatureProvider(encoderInputs), optionsOr(scratch.encoder));
    }
    // Starts from the current caches, so an output the encoder does not return keeps its former
    // value. The mel tail and the decoder values are filled in further down, and the values here
    // follow the field order of StreamState.
    StreamState next{state_->cacheChannel, state_->cacheTime, state_->cacheLen, nullptr, state_->encoderState, {}};
    if (!next.encoderState) {
        if (auto a = output(*encoderOut, "cache_channel_out")) next.cacheChannel = std::move(a);
        if (auto a = output(*encoderOut, "cache_time_out")) next.cacheTime = std::move(a);
    }
    if (auto a = output(*encoderOut, "cache_len_out")) next.cacheLen = std::move(a);
    const auto encoded = output(*encoderOut, "encoded");
    if (!encoded) throw ASRError::processingFailed("Encoder failed to produce output");
    // May be missing. Only decoder_joint_noencproj needs it, and without it the step loop falls
    // through to another decode path.
    const auto encoderProj = output(*encoderOut, "encoder_proj");
    encNanos_ += nowNanos() - start;
    // The end of this chunk's mel goes into the next chunk's encoder input through
    // buildEncoderInput.
    next.melCache = frames::melTail(*mel, config.melFeatures, config.preEncodeCache);

    // Per-frame decoding on working values; the stream's lists grow as tokens come and are cut back
    // by the rollback.
    start = nowNanos();
    const std::int64_t frameCount = frames::frameCount(*encoded, "encoded");
    // A working copy: state_ keeps the values of the last committed chunk. The copy shares the h
    // and c arrays, so steps must replace them and never write into them, which is also why the
    // output backings leave recurrent state out.
    NemotronDecoderState working = state_->decoder;
    std::vector<std::int64_t> chunkTokens;
    const NemotronTokenContext context{*set.tokenizer, config.langTagTokenIds, scratch.vocabularyBias.get()};
    // Picks the token from one step's logits: the plain maximum without a vocabulary bias,
    // otherwise the choice of the bias, which is logged with both scores whenever it differs from
    // the maximum.
    const auto chooseToken = [&](const MLMultiArray& logits) {
        const auto values = frames::floats(logits, "logits", scratch.logitsScratch);
        if (!scratch.vocabularyBias) return frames::argmax(values);
        const auto choice = scratch.vocabularyBias->choose(values);
        if (choice.chosen != choice.raw)
            logBiasFlip(std::cerr, set.tokenizer.get(), config.blankIdx, choice.raw, choice.chosen,
                        values[static_cast<std::size_t>(choice.raw)], values[static_cast<std::size_t>(choice.chosen)]);
        return choice.chosen;
    };
    for (std::int64_t t = 0; t < frameCount; ++t) {
        // Checked at every frame so that a stop need not wait for the chunk to end. The exception
        // undoes the chunk, and its audio stays pending.
        platform::checkCancellation(stop);
        Array frame;
        // One buffer serves all frames, as a frame is not needed once the loop moves on. If it is
        // missing or smaller than the encoder's second dimension, the frame gets an array of its
        // own.
        if (scratch.encoderStepBuf && scratch.encoderStepBuf->count() >= encoded->shape()[1]) {
            frames::copyFrame(*scratch.encoderStepBuf, *encoded, t, "encoded");
            frame = scratch.encoderStepBuf;
        } else {
            frame = frames::frame(*encoded, t, "encoded");
        }
        Array projFrame;
        // Stays null unless both the model that takes it and the encoder output are there; the
        // choice of path below tests for this.
        if (set.decoderJointNoEncProj && encoderProj) {
            if (scratch.encoderProjStepBuf && encoderProj->shape().size() == 3 &&
                scratch.encoderProjStepBuf->count() == encoderProj->shape()[2]) {
                frames::copyTimeMajorFrame(*scratch.encoderProjStepBuf, *encoderProj, t, "encoder_proj");
                projFrame = scratch.encoderProjStepBuf;
            } else {
                projFrame = frames::timeMajorFrame(*encoderProj, t, "encoder_proj");
            }
        }
        // Presence alone counts: even an empty value or "0" turns the reuse off.
        const bool reuseTokens = std::getenv("VOCALITH_DISABLE_TOKEN_PREALLOC") == nullptr;
        // A frame may yield several tokens, and the blank ends it: token, token, blank takes three
        // steps and gives two tokens. The limit of ten keeps a model that never returns the blank
        // from looping forever on one frame.
        for (std::int64_t s = 0; s < 10; ++s) {
            Array token, tokenLength;
            if (reuseTokens && scratch.tokenInputBuf) {
                // The buffer is rewritten at each step with the last emitted token, which is safe
                // to do because the previous prediction has already returned.
                scratch.tokenInputBuf->setValue(0, working.lastToken);
                token = scratch.tokenInputBuf;
            } else {
                token = int32Array({1, 1}, working.lastToken);
            }
            tokenLength = reuseTokens && scratch.tokenLenBuf ? scratch.tokenLenBuf : int32Array({1}, 1);
            Inputs in{{"token", token}, {"token_length", tokenLength}, {"h_in", working.h}, {"c_in", working.c}};
            const bool biased = static_cast<bool>(scratch.vocabularyBias);
            const bool bare = set.decoder && set.joint;
            std::int64_t y = 0;
            Array hOut, cOut;
            // The order of these branches is the order of preference. This path yields logits, so
            // it serves plain and biased decoding alike.
            if (set.decoderJointNoEncProj && projFrame) {
                in.emplace("encoder_proj", projFrame);
                const auto out = set.decoderJointNoEncProj->prediction(MLDictionaryFeatureProvider(in),
                                                                       optionsOr(scratch.decoderJointNoEncProj));
                const auto logits = output(*out, "logits");
                hOut = output(*out, "h_out");
                cOut = output(*out, "c_out");
                if (!logits || !hOut || !cOut)
                    throw ASRError::processingFailed("B3+B1 fused decoder_joint_noencproj failed");
                y = chooseToken(*logits);
            } else if (set.decoderJointArgmax && (!biased || (!set.decoderJoint && !bare))) {
                // Returns a finished token id and no logits, so a bias cannot act here. With a
                // bias set this branch is taken only if neither decoder_joint nor the bare pair is
                // available.
                in.emplace("encoder", frame);
                const auto out = set.decoderJointArgmax->prediction(MLDictionaryFeatureProvider(in),
                                                                    optionsOr(scratch.decoderJointArgmax));
                const auto id = output(*out, "token_id");
                hOut = output(*out, "h_out");
                cOut = output(*out, "c_out");
                if (!id || !hOut || !cOut || id->count() < 1)
                    throw ASRError::processingFailed("Triple-fused decoder_joint_argmax failed");
                y = static_cast<std::int32_t>((*id)[0]);
            } else if (set.decoderJoint) {
                // Gives logits as well; with a bias set it takes over from the argmax model.
                in.emplace("encoder", frame);
                const auto out =
                    set.decoderJoint->prediction(MLDictionaryFeatureProvider(in), optionsOr(scratch.decoderJoint));
                const auto logits = output(*out, "logits");
                hOut = output(*out, "h_out");
                cOut = output(*out, "c_out");
                if (!logits || !hOut || !cOut) throw ASRError::processingFailed("Fused decoder_joint failed");
                y = chooseToken(*logits);
            } else if (bare) {
                // Two predictions per step: the decoder turns the last token into "decoder_out",
                // then the joint combines its frame 0 with the encoder frame.
                const auto out = set.decoder->prediction(MLDictionaryFeatureProvider(in), optionsOr(scratch.decoder));
                const auto decoderOut = output(*out, "decoder_out");
                hOut = output(*out, "h_out");
                cOut = output(*out, "c_out");
                if (!decoderOut || !hOut || !cOut) throw ASRError::processingFailed("Decoder failed");
                const auto joined = set.joint->prediction(
                    MLDictionaryFeatureProvider(Inputs{{"encoder", frame},
                                                       {"decoder", frames::frame(*decoderOut, 0, "decoder_out")}}),
                    optionsOr(scratch.joint));
                const auto logits = output(*joined, "logits");
                if (!logits) throw ASRError::processingFailed("Joint failed");
                y = chooseToken(*logits);
            } else {
                throw ASRError::processingFailed(
                    "No decode path: need a fused decoder_joint (B1/B3/B2) or bare decoder+joint");
            }
            // On a blank the new h and c are dropped with the step, so the decoder stays where the
            // last real token left it and the next frame starts from there.
            if (y == config.blankIdx) break;
            // A real token is passed on with the h and c of its own step, and the loop stays on
            // the same frame t.
            acceptEmittedToken(tokens_, chunkTokens, working, y, t, std::move(hOut), std::move(cOut), context);
        }
    }
    decNanos_ += nowNanos() - start;

    // The chunk decoded whole: commit.
    next.decoder = std::move(working);
    *state_ = std::move(next);
    // Advanced only now, so every token of this chunk was accepted against the base at its start.
    // A base of 40 and 14 frames make 54 for the next chunk.
    tokens_.absoluteFrameBase += frameCount;
    ++processedChunks_;
    committed = true;
    return !chunkTokens.empty();
}

// ---- end of an utterance ----

std::string StreamingNemotronMultilingualAsrManager::finish(std::stop_token stop) {
    return finishWithTokenTimings(stop).text;
}

StreamingNemotronMultilingualAsrManager::FinishResult StreamingNemotronMultilingualAsrManager::finishWithTokenTimings(
    std::stop_token stop) {
    // Held to the end apart from the callbacks, so the text, the timings and the statistics
    // describe the same tokens.
    std::unique_lock lock(mutex_);
    if (!readyLocked() || !models_->set.tokenizer) throw ASRError::notInitialized();
    // Every complete chunk in order, then the rest padded in a copy: a failure leaves it pending
    // as it was given.
    drainLocked(lock, stop);
    // A callback during the drain may have called cleanup, so the models are checked again before
    // use.
    if (!readyLocked()) throw ASRError::notInitialized();
    if (audioBufferOffset_ < audioBuffer_.size()) {
        std::vector<float> last(audioBuffer_.begin() + std::ptrdiff_t(audioBufferOffset_), audioBuffer_.end());
        // After the drain less than a chunk is pending, so this only adds silence: 300 samples
        // with chunks of 1000 get 700 zeros.
        last.resize(static_cast<std::size_t>(config_.chunkSamples()), 0.0f);
        platform::checkCancellation(stop);
        const bool emitted = decodeChunkLocked(last, stop);
        // Cleared only after the decode succeeded, and before the callback, which may already
        // queue audio for the next utterance.
        audioBuffer_.clear();
        audioBufferOffset_ = 0;
        if (emitted) notifyPartial(lock);
        if (!readyLocked()) throw ASRError::notInitialized();
    }
    const auto decoded = models_->set.tokenizer->decode(tokens_.accumulatedTokenIds);
    // A language found earlier, or set by the forced prefix, takes precedence over the one found
    // in the text.
    if (!tokens_.firstDetectedLanguage) tokens_.firstDetectedLanguage = decoded.detectedLanguage;
    const auto language = tokens_.firstDetectedLanguage;
    // Has to be filled in before the lists are cleared below.
    lastFinish_ = {static_cast<std::int64_t>(tokens_.accumulatedTokenIds.size()), language, processedChunks_};
    lastFinishTokenTimings_ = tokens_.accumulatedTokenTimings;
    // Ends the utterance, not the stream: ids, timings and the bias history go, while encoder
    // caches, decoder values, frame base and detected language carry on. Call reset for a fresh
    // stream.
    tokens_.accumulatedTokenIds.clear();
    tokens_.accumulatedTokenTimings.clear();
    if (scratch_ && scratch_->vocabularyBias) scratch_->vocabularyBias->reset();
    // Changes only the returned text; the stored ids and timings know nothing of the added mark.
    std::string text = appendTerminalPunctuation_ ? applyTerminalPunctuation(decoded.text, language) : decoded.text;
    return {std::move(text), lastFinishTokenTimings_};
}

// ---- custom vocabulary ----

void StreamingNemotronMultilingualAsrManager::setCustomVocabulary(std::vector<CustomVocabularyTerm> terms) {
    // Terms are kept even when no models are loaded, and the next load applies them. The rebuild
    // may load a model while the lock is held, so other calls can wait for it.
    std::lock_guard lock(mutex_);
    vocabularyTerms_ = std::move(terms);
    rebuildVocabularyBiasLocked();
}

bool StreamingNemotronMultilingualAsrManager::hasVocabularyBias() const {
    // False also when terms were given but none was usable, or when no models are loaded yet.
    std::lock_guard lock(mutex_);
    return scratch_ && scratch_->vocabularyBias;
}

void StreamingNemotronMultilingualAsrManager::rebuildVocabularyBiasLocked() {
    if (!scratch_) return;
    // The old bias goes first, so an empty list switches biasing off, and so does a list without
    // usable terms. A decoder_joint loaded for an earlier list stays in the set, but without a
    // bias the argmax model is preferred again.
    scratch_->vocabularyBias.reset();
    if (vocabularyTerms_.empty() || !models_ || !models_->set.tokenizer) return;
    auto bias = NemotronVocabularyBias::make(vocabularyTerms_,
                                             biasVocabulary(*models_->set.tokenizer, models_->set.config.vocabSize));
    if (!bias) {
        logger_.info("Custom vocabulary: no usable terms after length/weight guards");
        return;
    }
    // The fused-argmax model gives no logits: bias through the logits model when the folder has it.
    if (!models_->set.decoderJoint && modelDirectory_) {
        std::error_code ec;
        const bool present = fs::exists(*modelDirectory_ / "decoder_joint.mlmodelc", ec) ||
                             fs::exists(*modelDirectory_ / "decoder_joint.mlpackage", ec);
        if (present) {
            try {
                // Installed models are never changed, so the addition is made in a copy. The copy
                // takes over only after the model has loaded and its output backings are made, and
                // a failure leaves the old set in force.
                auto models = std::make_shared<Models>(*models_);
                models->set.decoderJoint = MLModel::load(
                    shared::resolveModelURL(*modelDirectory_, "decoder_joint.mlmodelc", "decoder_joint.mlpackage",
                                            logger_),
                    mlConfiguration_);
                scratch_->decoderJoint = prepareOutputBackings(models->set.decoderJoint.get());
                models_ = std::move(models);
                logger_.info("Loaded decoder_joint for custom vocabulary \u2014 the fused-argmax (B2) path exposes no "
                             "logits, so biased decoding uses B1");
            } catch (const std::exception& e) {
                // Not fatal: the bias is still installed below and acts wherever another path
                // yields logits.
                logger_.warning(std::string("Could not load decoder_joint for custom vocabulary: ") + e.what());
            }
        }
    }
    scratch_->vocabularyBias = std::move(bias);
}

// ---- language, reset, cleanup ----

void StreamingNemotronMultilingualAsrManager::seedForcedPrefixLocked() {
    // Feeds the language's tag to the decoder as if it had just been emitted, so that decoding
    // goes on from that language. It needs the separate decoder model, because the fused ones also
    // want an encoder frame, and it does nothing when any precondition is missing.
    if (!useForcedPrefix_ || !currentLanguageCode_ || !models_ || !models_->set.tokenizer || !models_->set.decoder ||
        !state_ || !state_->decoder.h || !state_->decoder.c)
        return;
    const auto tag = models_->set.tokenizer->langTagTokenId(*currentLanguageCode_);
    if (!tag) {
        logger_.info("Forced prefix: no lang-tag token for " + *currentLanguageCode_ + "; skipping seed");
        return;
    }
    const auto out = models_->set.decoder->prediction(MLDictionaryFeatureProvider(
        Inputs{{"token", int32Array({1, 1}, *tag)},
               {"token_length", int32Array({1}, 1)},
               {"h_in", state_->decoder.h},
               {"c_in", state_->decoder.c}}));
    auto h = output(*out, "h_out");
    auto c = output(*out, "c_out");
    if (!h || !c) {
        logger_.warning("Forced prefix: decoder did not return h_out/c_out; skipping");
        return;
    }
    // Token, h and c change together, and only after the prediction succeeded. The tag is not
    // added to the accumulated ids.
    state_->decoder = {static_cast<std::int32_t>(*tag), std::move(h), std::move(c)};
    // The seeded tag never reaches the accumulated ids, so the language is recorded here unless
    // one is known already.
    if (!tokens_.firstDetectedLanguage) tokens_.firstDetectedLanguage = currentLanguageCode_;
    logger_.info("Forced prefix: seeded decoder with lang-tag token id " + std::to_string(*tag) + " for " +
                 *currentLanguageCode_);
}

// Seeding is an aid, not a requirement: a failure is logged, and the stream goes on with the
// decoder values it had.
void StreamingNemotronMultilingualAsrManager::trySeedLocked() {
    try {
        seedForcedPrefixLocked();
    } catch (const std::exception& e) {
        logger_.error(std::string("Forced prefix seeding failed: ") + e.what());
    }
}

void StreamingNemotronMultilingualAsrManager::setLanguage(const std::optional<std::string>& languageCode) {
    std::lock_guard lock(mutex_);
    const std::optional<std::string_view> code =
        languageCode ? std::optional<std::string_view>(*languageCode) : std::nullopt;
    const std::int64_t id = config_.promptId(code);
    // Read anew by every chunk, so a change in mid-stream applies from the next chunk on.
    currentPromptId_ = static_cast<std::int32_t>(id);
    currentLanguageCode_ = languageCode;
    logger_.info("Prompt id set to " + std::to_string(id) + " for language " + languageCode.value_or("auto"));
    // Seeds from the current decoder values, so in mid-stream it continues them and does not start
    // over.
    trySeedLocked();
}

void StreamingNemotronMultilingualAsrManager::setForcedPrefix(bool enabled) {
    std::lock_guard lock(mutex_);
    useForcedPrefix_ = enabled;
    logger_.info(enabled ? "Forced prefix enabled" : "Forced prefix disabled");
    // Switching on seeds at once. Switching off does not take an earlier seed back; only the fresh
    // state made by a reset does.
    if (enabled) trySeedLocked();
}

void StreamingNemotronMultilingualAsrManager::resetLocked() {
    audioBuffer_.clear();
    audioBufferOffset_ = 0;
    // Also clears the frame base and the detected language, which finish leaves in place. The
    // language choice, the prompt id and the vocabulary terms live elsewhere and survive.
    tokens_ = {};
    processedChunks_ = 0;
    lastFinishTokenTimings_.clear();
    if (scratch_ && scratch_->vocabularyBias) scratch_->vocabularyBias->reset();
    if (!models_) {
        state_.reset();
        return;
    }
    // Whole or not at all: a state that cannot be made leaves none, so decoding refuses to run on
    // a half-old one.
    if (auto fresh = freshStateLocked(*models_)) state_ = std::make_unique<StreamState>(std::move(*fresh));
    else state_.reset();
    // Comes after the new state, which would otherwise overwrite the seed. Without a state the
    // seeding returns at once.
    trySeedLocked();
}

void StreamingNemotronMultilingualAsrManager::reset() {
    std::lock_guard lock(mutex_);
    resetLocked();
}

void StreamingNemotronMultilingualAsrManager::cleanup() {
    std::lock_guard lock(mutex_);
    resetLocked();
    // Without models the object counts as not ready, which also ends a drain loop whose callback
    // called cleanup. The vocabulary terms remain and are applied by the next load.
    models_.reset();
    scratch_.reset();
    state_.reset();
    logger_.info("StreamingNemotronMultilingualAsrManager resources cleaned up");
}

// ---- reading and small setters ----

std::string StreamingNemotronMultilingualAsrManager::getPartialTranscript() {
    std::lock_guard lock(mutex_);
    if (!models_ || !models_->set.tokenizer) return {};
    auto decoded = models_->set.tokenizer->decode(tokens_.accumulatedTokenIds);
    // Reading the text can settle the detected language too, which is why this getter is not
    // const. The tokens themselves are not consumed.
    if (!tokens_.firstDetectedLanguage) tokens_.firstDetectedLanguage = decoded.detectedLanguage;
    return std::move(decoded.text);
}

void StreamingNemotronMultilingualAsrManager::setPartialCallback(PartialCallback callback) {
    std::lock_guard lock(mutex_);
    partialCallback_ = std::move(callback);
}

std::vector<TokenTiming> StreamingNemotronMultilingualAsrManager::getTokenTimings() const {
    // Covers the current utterance only: finish hands the timings over in its result and empties
    // this list.
    std::lock_guard lock(mutex_);
    return tokens_.accumulatedTokenTimings;
}

StreamingNemotronMultilingualAsrManager::DecodeStats StreamingNemotronMultilingualAsrManager::lastDecodeStats() const {
    // Figures of the last finish; neither a reset nor a newly started utterance changes them.
    std::lock_guard lock(mutex_);
    return lastFinish_;
}

bool StreamingNemotronMultilingualAsrManager::forcedPrefixEnabled() const {
    std::lock_guard lock(mutex_);
    return useForcedPrefix_;
}

void StreamingNemotronMultilingualAsrManager::setPromptId(std::int64_t promptId) {
    // Sets the id alone: the language code and any seed already made stay as they are, and the
    // next setLanguage replaces the id.
    std::lock_guard lock(mutex_);
    currentPromptId_ = static_cast<std::int32_t>(promptId);
}

std::int64_t StreamingNemotronMultilingualAsrManager::promptId() const {
    std::lock_guard lock(mutex_);
    return currentPromptId_;
}

std::optional<std::string> StreamingNemotronMultilingualAsrManager::detectedLanguage() const {
    // May come from the forced prefix, from decoded tokens, or from an earlier
    // getPartialTranscript or finish.
    std::lock_guard lock(mutex_);
    return tokens_.firstDetectedLanguage;
}

void StreamingNemotronMultilingualAsrManager::setAppendTerminalPunctuation(bool on) {
    std::lock_guard lock(mutex_);
    appendTerminalPunctuation_ = on;
}

bool StreamingNemotronMultilingualAsrManager::appendTerminalPunctuation() const {
    std::lock_guard lock(mutex_);
    return appendTerminalPunctuation_;
}

NemotronMultilingualStreamingConfig StreamingNemotronMultilingualAsrManager::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

MLModelConfiguration StreamingNemotronMultilingualAsrManager::mlConfiguration() const {
    std::lock_guard lock(mutex_);
    return mlConfiguration_;
}

std::optional<fs::path> StreamingNemotronMultilingualAsrManager::modelDirectory() const {
    std::lock_guard lock(mutex_);
    return modelDirectory_;
}

// Time spent on mel extraction, summed over all chunks and kept across resets. Building the
// encoder input counts as encoder time, and chunks held back by the gate add nothing.
std::uint64_t StreamingNemotronMultilingualAsrManager::prepNanos() const {
    std::lock_guard lock(mutex_);
    return prepNanos_;
}
std::uint64_t StreamingNemotronMultilingualAsrManager::encNanos() const {
    std::lock_guard lock(mutex_);
    return encNanos_;
}
std::uint64_t StreamingNemotronMultilingualAsrManager::decNanos() const {
    std::lock_guard lock(mutex_);
    return decNanos_;
}
std::int64_t StreamingNemotronMultilingualAsrManager::chunkCount() const {
    std::lock_guard lock(mutex_);
    return chunkCount_;
}
std::int64_t StreamingNemotronMultilingualAsrManager::vadSkipCount() const {
    std::lock_guard lock(mutex_);
    return gate_.skipCount();
}

std::vector<std::int64_t> StreamingNemotronMultilingualAsrManager::accumulatedTokenIds() const {
    std::lock_guard lock(mutex_);
    return tokens_.accumulatedTokenIds;
}

std::int64_t StreamingNemotronMultilingualAsrManager::pendingSampleCount() const {
    std::lock_guard lock(mutex_);
    // Samples already decoded can remain in the buffer until they are erased in bulk, so they are
    // subtracted: 5000 stored with an offset of 3000 leaves 2000.
    return static_cast<std::int64_t>(audioBuffer_.size() - audioBufferOffset_);
}

std::int64_t StreamingNemotronMultilingualAsrManager::processedChunks() const {
    std::lock_guard lock(mutex_);
    return processedChunks_;
}

std::int64_t StreamingNemotronMultilingualAsrManager::absoluteFrameBase() const {
    std::lock_guard lock(mutex_);
    return tokens_.absoluteFrameBase;
}

bool StreamingNemotronMultilingualAsrManager::isReady() const {
    std::lock_guard lock(mutex_);
    // Stricter than readyLocked: after a reset that could not make a new state the models are
    // still loaded, yet this returns false.
    return readyLocked() && state_ && state_->decoder.h;
}

}  // namespace vocalith
