/*
 * Turns a stream of audio samples into tokens and text: samples queue in one buffer, are cut into
 * fixed-size chunks, pass a voice gate and an encoder, and are decoded token by token into a list
 * that the tokenizer turns into text. Models, scratch buffers and stream state are built aside and
 * swapped in under the one mutex that guards the stream. Each chunk works on copies and either
 * commits whole or is rolled back, while the next chunk may be encoded on another thread. The
 * partial callback runs with the mutex released, so readiness is tested again after it. Models
 * must be loaded before process or finish.
 */
#include "Vocalith/recognition/nemotron/multilingual/StreamingNemotronMultilingualAsrManager.h"
#include "Vocalith/recognition/nemotron/multilingual/StreamingNemotronMultilingualAsrManagerParts.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <exception>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MultiArrays.h"
#include "Vocalith/recognition/nemotron/NemotronStreamingConfig.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronComputeUnits.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronFrameAccess.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronNextChunk.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronWindowArrays.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronTerminalPunctuation.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronVocabularyBias.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronWarmUp.h"
#include "Vocalith/recognition/streaming/EncoderCacheManager.h"
#include "Vocalith/recognition/streaming/StreamingAsrUtils.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/concurrency/TaskGroup.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/concurrency/UsableCores.h"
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

// The most tokens one encoder frame may give. Without a cap, a model that keeps answering with
// something other than blank would hold the decoding on one frame forever.
constexpr std::int64_t kSymbolsPerFrame = 10;

namespace {

// Null means the steady clock. Swap it only between chunks: a time taken across the change would
// subtract one clock's reading from the other's.
std::atomic<NemotronTimerClock> timerClock{nullptr};

std::uint64_t nowNanos() {
    // Relaxed order is enough because nothing but the pointer itself is read through this atomic.
    if (const auto clock = timerClock.load(std::memory_order_relaxed)) return clock();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Writes element 0 only, so it suits the one-element shapes used here, {1} and {1, 1}. The value
// passes through a double, which holds every 32-bit integer exactly.
Array int32Array(std::vector<std::int64_t> shape, std::int64_t value) {
    auto array = makeMultiArray(std::move(shape), MLMultiArrayDataType::int32);
    array->setValue(0, static_cast<double>(value));
    return array;
}

// Callers take a null result to mean that the model gave no such output, and decide themselves
// whether that is an error.
Array output(const platform::ml::MLFeatureProvider& from, const std::string& name) {
    return multiArrayOutput(from, name);
}

// Returns a reference into the caller's optional, which must therefore outlive the prediction it
// is passed to. The static stands in for an empty optional and lives as long as the program.
const MLPredictionOptions& optionsOr(const std::optional<MLPredictionOptions>& options) {
    static const MLPredictionOptions none;
    return options ? *options : none;
}

// The state buffers of a stateful encoder, copied so that a failed chunk can put them back.
using StateSnapshot = std::vector<std::pair<std::string, std::vector<std::byte>>>;

// Copies raw bytes over the full byte length, so neither the element type nor the strides matter
// as long as the bytes go back into the same state object.
StateSnapshot snapshot(platform::ml::MLState& state) {
    StateSnapshot out;
    for (const auto& name : state.names())
        state.withMultiArray(name, [&](MLMultiArray& a) {
            const auto* bytes = static_cast<const std::byte*>(a.dataPointer());
            out.emplace_back(name, std::vector<std::byte>(bytes, bytes + a.byteLength()));
        });
    return out;
}

void restore(platform::ml::MLState& state, const StateSnapshot& saved) {
    for (const auto& entry : saved)
        state.withMultiArray(entry.first, [&entry](MLMultiArray& a) {
            // The copy length is the saved one, so the named buffer must be at least as long as
            // when it was saved. That holds when both calls get the same state.
            std::memcpy(a.dataPointer(), entry.second.data(), entry.second.size());
        });
}

// The "token" and "token_length" inputs: the reusable pair unless "VOCALITH_DISABLE_TOKEN_PREALLOC"
// is set or a buffer is missing.
std::pair<Array, Array> tokenInputs(const Array& tokenBuf, const Array& lengthBuf, std::int32_t lastToken) {
    // Read on each step, so the switch takes effect without loading the models again.
    const bool reuse = std::getenv("VOCALITH_DISABLE_TOKEN_PREALLOC") == nullptr;
    Array token;
    if (reuse && tokenBuf) {
        // Overwrites the one shared buffer in place. This works because each prediction has
        // returned before the next step writes its token here.
        tokenBuf->setValue(0, lastToken);
        token = tokenBuf;
    } else {
        token = int32Array({1, 1}, lastToken);
    }
    // The length is the constant 1, written into the reusable buffer once by install, so it is not
    // written again here.
    return {std::move(token), reuse && lengthBuf ? lengthBuf : int32Array({1}, 1)};
}

// Judged from the encoder itself, not from the flag stored in the set, so makeFreshState gives the
// right kind of state to folder models and shared models alike. The null test must come first.
bool encoderIsStateful(const SharedNemotronMultilingualModels& set) {
    return set.encoder && shared::modelStateSupported() &&
           !set.encoder->modelDescription().stateDescriptionsByName.empty();
}

// "0", "false" or "no" in any letter case; nothing else, the empty value included.
bool smartSpeculativeExplicitlyDisabled(const char* value) {
    // An unset variable does not count as disabling: the speculative path is on by default.
    if (!value) return false;
    std::string lower(value);
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // a plain char can hold.
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower == "0" || lower == "false" || lower == "no";
}

// K of the speculative windows: the batched joint's "encoder_proj" rows when it declares them, else
// `current`.
std::int64_t batchedWindowFrames(const SharedNemotronMultilingualModels& set, std::int64_t current,
                                 const AppLogger& logger) {
    if (!set.jointNoEncProjBatched) return current;
    const auto& inputs = set.jointNoEncProjBatched->modelDescription().inputDescriptionsByName;
    const auto it = inputs.find("encoder_proj");
    // Both branches yield a temporary optional, whose life the const reference extends to the end
    // of the function.
    const auto& constraint = it == inputs.end() ? std::nullopt : it->second.multiArrayConstraint;
    // K is the second dimension, so a declared shape of {1, 8, 640} gives 8. A shape with fewer
    // than two dimensions, or a second one below 1, leaves the current value in force.
    if (!constraint || constraint->shape.size() < 2 || constraint->shape[1] < 1) return current;
    logger.info("Smart-spec K = " + std::to_string(constraint->shape[1]) +
                " (from joint_noencproj_batched encoder_proj input shape)");
    return constraint->shape[1];
}

// A folder's models, loaded with the per-model compute-unit switches; a package is compiled once
// and its compiled bundle kept beside it for the next load.
SharedNemotronMultilingualModels loadFolder(const fs::path& folder, const MLModelConfiguration& base,
                                            const AppLogger& logger, std::int64_t& batchedK, std::stop_token stop) {
    SharedNemotronMultilingualModels set;
    // Kept in the set so that whoever shares it can see the configuration its models were loaded
    // with, before the per-model overrides.
    set.mlConfiguration = base;
    const fs::path metadata = folder / "metadata.json";
    // The error_code forms of exists report a filesystem error as "not there" instead of throwing
    // their own exception, so an unreadable folder ends in the message below.
    std::error_code ec;
    if (!fs::exists(metadata, ec))
        throw ASRError::processingFailed("metadata.json not found at " + metadata.string() +
                                         ". The multilingual variant requires it for prompt_dictionary and "
                                         "lang_tag_token_ids.");
    set.config = NemotronMultilingualStreamingConfig::fromFile(metadata);
    logger.info("Loaded multilingual config: " + std::to_string(set.config.chunkMs) +
                "ms chunks, vocab=" + std::to_string(set.config.vocabSize) + ", " +
                std::to_string(set.config.numPrompts) + " prompts, default=" +
                std::to_string(set.config.defaultPromptId));

    // Cancellation is looked at before each model, so a stop request waits at most for the load
    // under way. A null variable name means that the model has no compute-unit switch and takes
    // the base configuration.
    const auto load = [&](const std::string& name, const char* variable) {
        platform::checkCancellation(stop);
        const fs::path url = shared::resolveModelURL(folder, name + ".mlmodelc", name + ".mlpackage", logger);
        return MLModel::load(url, variable ? computeUnitsOverride(variable, base, logger) : base);
    };
    const auto present = [&](const std::string& name) {
        return fs::exists(folder / (name + ".mlmodelc"), ec) || fs::exists(folder / (name + ".mlpackage"), ec);
    };
    // Absence gives null, but a model that is there and fails to load still throws: a damaged file
    // does not quietly select another decode path.
    const auto optional = [&](const std::string& name, const char* variable) -> std::shared_ptr<MLModel> {
        return present(name) ? load(name, variable) : nullptr;
    };
    set.encoder = load("encoder", "VOCALITH_ENCODER_CU");
    set.encoderIsStateful = encoderIsStateful(set);
    if (set.encoderIsStateful)
        logger.info("Loaded stateful encoder (MLState cache) \u2014 using ANE-resident cache path");
    set.decoder = optional("decoder", "VOCALITH_DECODER_CU");
    set.joint = optional("joint", "VOCALITH_JOINT_CU");
    // The fused models are tried in a fixed order and the first one found keeps the later ones
    // from being loaded. A folder with both decoder_joint_argmax and decoder_joint loads only the
    // former here; loadDecoderJointForVocabularyLocked fetches the other when a custom vocabulary
    // needs logits.
    if ((set.decoderJointArgmax = optional("decoder_joint_argmax", "VOCALITH_DECODERJOINT_CU")))
        logger.info("Loaded decoder_joint_argmax \u2014 using triple-fusion inner-loop path");
    if (!set.decoderJointArgmax && (set.decoderJointNoEncProj = optional("decoder_joint_noencproj", nullptr)))
        logger.info("Loaded decoder_joint_noencproj \u2014 using B3+B1 inner-loop path");
    if (!set.decoderJointArgmax && !set.decoderJointNoEncProj && (set.decoderJoint = optional("decoder_joint", nullptr)))
        logger.info("Loaded decoder_joint \u2014 using merged inner-loop path");
    // Loaded whatever the choice above. It does not count as a decode path in the next test,
    // because the speculative decoder still needs a per-step model to finish a frame once a token
    // is found.
    if ((set.jointNoEncProjBatched = optional("joint_noencproj_batched", "VOCALITH_JOINT_BATCHED_CU")))
        logger.info("Loaded joint_noencproj_batched \u2014 smart speculative-blank path available");
    if (!set.decoderJointArgmax && !set.decoderJointNoEncProj && !set.decoderJoint && !(set.decoder && set.joint))
        throw ASRError::processingFailed("No decode path in " + folder.string() +
                                         ": provide a fused decoder_joint (B1/B3) or both bare decoder.mlmodelc + "
                                         "joint.mlmodelc.");

    // In and out: the caller passes the K it would use by default and gets back the one the
    // batched joint declares.
    batchedK = batchedWindowFrames(set, batchedK, logger);
    // Whether the speculative path could run: it changes nothing here, it only tells.
    if (const char* value = std::getenv("VOCALITH_ENABLE_SMART_SPECULATIVE"); smartSpeculativeExplicitlyDisabled(value)) {
        logger.info(std::string("Smart-spec: explicitly disabled via VOCALITH_ENABLE_SMART_SPECULATIVE=") + value);
    } else if (!set.jointNoEncProjBatched) {
        const std::string line =
            "Smart-spec: assets missing (joint_noencproj_batched.mlpackage); falling back to legacy inner loop";
        // A warning only when the variable is set, since then somebody chose a value for it;
        // otherwise the missing model is a plain configuration.
        if (value) logger.warning(line);
        else logger.info(line);
    } else {
        logger.info("Smart-spec: enabled (default-on; assets present; K=" + std::to_string(batchedK) + ")");
    }
    set.tokenizer =
        std::make_shared<const NemotronMultilingualTokenizer>(folder / "tokenizer.json", set.config.langTagTokenIds);
    return set;
}

}  // namespace

// Null brings the steady clock back.
void setNemotronTimerClockForTesting(NemotronTimerClock clock) { timerClock.store(clock); }

// The prompt id is read from config_ during construction, so config_ must be declared before
// currentPromptId_ in the class. Both are replaced when models are installed.
StreamingNemotronMultilingualAsrManager::StreamingNemotronMultilingualAsrManager(
    std::optional<MLModelConfiguration> configuration)
    : mlConfiguration_(configuration ? std::move(*configuration) : shared::defaultConfiguration()),
      currentPromptId_(static_cast<std::int32_t>(config_.defaultPromptId)) {}

StreamingNemotronMultilingualAsrManager::~StreamingNemotronMultilingualAsrManager() = default;

// ---- loading ----

void StreamingNemotronMultilingualAsrManager::loadModels(const fs::path& folder, std::stop_token stop) {
    MLModelConfiguration base;
    std::int64_t batchedK = 8;
    {
        // Held only to copy the settings. Loading can take long, and the mutex must stay free for
        // the stream that is still running.
        std::lock_guard lock(mutex_);
        base = mlConfiguration_;
        batchedK = models_ ? models_->batchedK : 8;
    }
    logger_.info("Loading Nemotron multilingual CoreML models from " + folder.string() + "...");
    // Built aside: the recognizer keeps decoding with what it has until the whole set stands.
    auto models = std::make_shared<Models>();
    models->set = loadFolder(folder, base, logger_, batchedK, stop);
    models->batchedK = batchedK;
    models->folder = folder;
    install(std::move(models), folder);
}

// Adopts a set loaded elsewhere. The encoder and tokenizer are checked here; a set without a
// usable step model is installed, and process then refuses to run through readyLocked.
void StreamingNemotronMultilingualAsrManager::loadFromShared(const SharedNemotronMultilingualModels& set) {
    auto models = std::make_shared<Models>();
    models->set = set;
    if (!set.encoder || !set.tokenizer) throw ASRError::notInitialized();
    {
        std::lock_guard lock(mutex_);
        models->batchedK = models_ ? models_->batchedK : 8;
    }
    // A set's batched joint takes only its own K: any other window is refused by the model.
    models->batchedK = batchedWindowFrames(set, models->batchedK, logger_);
    // Without a folder, decoder_joint cannot be fetched later, so a custom vocabulary can then use
    // only the step models already in the set.
    install(std::move(models), std::nullopt);
}

// Allocates scratch, makes a trial state and warms the models up without the mutex, then takes it
// for the swap. A failure before that point leaves the running stream as it was.
void StreamingNemotronMultilingualAsrManager::install(std::shared_ptr<const Models> models,
                                                      const std::optional<fs::path>& folder) {
    const auto& set = models->set;
    auto scratch = std::make_unique<Scratch>();
    scratch->melExtractor = NemotronMelExtractor::make(set.config.melFeatures);
    // The preparation task has an extractor of its own, held by a shared pointer because the
    // task's inputs keep a handle to it.
    scratch->prefetchMelExtractor =
        std::make_shared<NemotronMelExtractor>(NemotronMelExtractor::make(set.config.melFeatures));
    scratch->encoder = prepareOutputBackings(set.encoder.get());
    scratch->decoder = prepareOutputBackings(set.decoder.get());
    scratch->joint = prepareOutputBackings(set.joint.get());
    scratch->decoderJoint = prepareOutputBackings(set.decoderJoint.get());
    scratch->decoderJointArgmax = prepareOutputBackings(set.decoderJointArgmax.get());
    scratch->decoderJointNoEncProj = prepareOutputBackings(set.decoderJointNoEncProj.get());
    scratch->jointNoEncProjBatched = prepareOutputBackings(set.jointNoEncProjBatched.get());
    // These buffers only save allocations. A null one makes the step code build a new array for
    // each frame or token instead, so a failed allocation here is no reason to refuse the models.
    const auto tryMake = [](std::vector<std::int64_t> shape, MLMultiArrayDataType type) -> Array {
        try {
            return makeMultiArray(std::move(shape), type);
        } catch (const std::exception&) {
            return nullptr;
        }
    };
    scratch->encoderStepBuf = tryMake({1, set.config.encoderDim, 1}, MLMultiArrayDataType::float32);
    // The width is fixed here, and stepFramesLocked compares it with the real encoder_proj width
    // before using the buffer; a model with another width gets a new array per frame.
    scratch->encoderProjStepBuf = tryMake({1, 1, 640}, MLMultiArrayDataType::float32);
    scratch->tokenInputBuf = tryMake({1, 1}, MLMultiArrayDataType::int32);
    if ((scratch->tokenLenBuf = tryMake({1}, MLMultiArrayDataType::int32))) scratch->tokenLenBuf->setValue(0, 1);
    // This first state serves the warm-up and also proves that the new models can make one, before
    // anything of the old set is given up.
    auto state = freshStateLocked(*models);
    if (!state) throw ASRError::processingFailed("Could not make the stream state of the loaded models");

    NemotronWarmUpInputs warm;
    warm.encoder = set.encoder;
    warm.decoder = set.decoder;
    warm.joint = set.joint;
    warm.decoderJoint = set.decoderJoint;
    warm.decoderJointArgmax = set.decoderJointArgmax;
    warm.jointNoEncProjBatched = set.jointNoEncProjBatched;
    // A plain pointer into the trial state, which therefore may not be replaced until the warm-up
    // has returned.
    warm.encoderState = state->encoderState.get();
    warm.config = set.config;
    warm.batchedK = models->batchedK;
    warm.promptId = static_cast<std::int32_t>(set.config.defaultPromptId);
    warm.cacheChannel = state->cacheChannel;
    warm.cacheTime = state->cacheTime;
    warm.cacheLen = state->cacheLen;
    warm.hState = state->decoder.h;
    warm.cState = state->decoder.c;
    // Points into the scratch object itself. Moving the unique_ptr later does not move that
    // object.
    if (scratch->jointNoEncProjBatched) warm.batchedOptions = &*scratch->jointNoEncProjBatched;
    warmUpModels(warm, logger_);
    // Warm-up may have written the stateful encoder's buffers: the stream starts from fresh ones.
    state = freshStateLocked(*models);
    if (!state) throw ASRError::processingFailed("Could not make the stream state of the loaded models");

    std::lock_guard lock(mutex_);
    // Tells observeChunkLocked, whose callback may have led to this very call, that the chunk it
    // was following belongs to another stream.
    ++generation_;
    // Another tokenizer may take the old one's address.
    partialText_.reset();
    config_ = set.config;
    if (folder) modelDirectory_ = folder;
    // The prompt goes back to the new configuration's default, so choose the language after
    // loading, not before.
    currentPromptId_ = static_cast<std::int32_t>(config_.defaultPromptId);
    models_ = std::move(models);
    scratch_ = std::move(scratch);
    state_ = std::make_unique<StreamState>(std::move(*state));
    if (!folder) {
        // No bias until a vocabulary is given after this set-up.
        logger_.info("Nemotron multilingual manager initialized from shared models (" +
                     std::to_string(config_.chunkMs) + "ms chunks).");
        return;
    }
    // Comes last because it reads the models and writes the bias into the scratch that were just
    // put in place. Terms given before loading take effect here.
    rebuildVocabularyBiasLocked();
    logger_.info("Nemotron multilingual models loaded successfully (" + std::to_string(config_.chunkMs) +
                 "ms chunks).");
}

// Builds the state of a stream that has heard nothing: initial encoder caches, zeroed decoder
// state and no prepared encoding. The cache arrays are made even for a stateful encoder that does
// not take them as inputs, because decodeChunkLocked refuses to run without them.
StreamingNemotronMultilingualAsrManager::StreamState StreamingNemotronMultilingualAsrManager::makeFreshState(
    const Models& models) const {
    const auto& config = models.set.config;
    StreamState state;
    auto caches = EncoderCacheManager::createInitialCaches({config.cacheChannelShape, config.cacheTimeShape, {1}});
    state.cacheChannel = std::move(caches.channel);
    state.cacheTime = std::move(caches.time);
    state.cacheLen = std::move(caches.len);
    state.cacheLen->setValue(0, 1.0);
    if (encoderIsStateful(models.set)) state.encoderState = models.set.encoder->makeState();
    state.decoder.h = EncoderCacheManager::createZeroArray({config.decoderLayers, 1, config.decoderHidden},
                                                           MLMultiArrayDataType::float32);
    state.decoder.c = EncoderCacheManager::createZeroArray({config.decoderLayers, 1, config.decoderHidden},
                                                           MLMultiArrayDataType::float32);
    // Before a first token there is no previous one, and the blank id takes its place as the
    // decoder's input.
    state.decoder.lastToken = static_cast<std::int32_t>(config.blankIdx);
    return state;
}

// Turns an exception into an empty result so that each caller can choose: install gives up the new
// models, resetLocked leaves the stream without a state. It touches only its argument and the
// logger, which lets install call it before taking the mutex.
std::optional<StreamingNemotronMultilingualAsrManager::StreamState> StreamingNemotronMultilingualAsrManager::
    freshStateLocked(const Models& models) const {
    try {
        return makeFreshState(models);
    } catch (const std::exception& e) {
        logger_.error(std::string("Failed to reset states: ") + e.what());
        return std::nullopt;
    }
}

// ---- audio intake ----

bool StreamingNemotronMultilingualAsrManager::readyLocked() const {
    // Ready means an encoder and at least one way to make a decoder step; a bare decoder counts
    // only together with its joint. The stream state is not tested here but at the start of each
    // chunk.
    if (!models_ || !scratch_) return false;
    const auto& s = models_->set;
    return s.encoder && (s.decoderJoint || s.decoderJointNoEncProj || s.decoderJointArgmax || (s.decoder && s.joint));
}

// Queues without decoding and does not ask for models, so audio may arrive before they are loaded.
// The next process or finish call decodes it.
void StreamingNemotronMultilingualAsrManager::appendAudio(const platform::media::PCMBuffer& buffer) {
    std::lock_guard lock(mutex_);
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, audioBuffer_);
}

std::string StreamingNemotronMultilingualAsrManager::process(const platform::media::PCMBuffer& buffer,
                                                             std::stop_token stop) {
    std::vector<float> converted;
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, converted);
    return process(std::span<const float>(converted), stop);
}

// The returned text is empty by design; the transcript comes from the partial callback,
// getPartialTranscript or finish. If a chunk throws, the samples given here stay queued, so a
// retry must not hand them in again.
std::string StreamingNemotronMultilingualAsrManager::process(std::span<const float> samples, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!readyLocked()) throw ASRError::notInitialized();
    audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
    drainLocked(lock, stop);
    return {};
}

// Decodes whole chunks and leaves the remainder. With 8960 samples to a chunk and 20000 queued,
// two chunks run, the first with the second passed along as the following one, and 2080 samples
// wait for more audio or for finish.
void StreamingNemotronMultilingualAsrManager::drainLocked(std::unique_lock<std::mutex>& lock, std::stop_token stop) {
    // Re-read after every chunk: the callback runs unlocked and may reset or reload.
    while (readyLocked() && audioBuffer_.size() - audioBufferOffset_ >= static_cast<std::size_t>(config_.chunkSamples())) {
        platform::checkCancellation(stop);
        // Taken anew for each chunk, because a reload from the callback can bring a configuration
        // with another chunk size.
        const auto c = static_cast<std::size_t>(config_.chunkSamples());
        // Both spans point into the queue and hold only while it is unchanged. That is why the
        // tracked samples are copied below, before the queue is compacted and the callback runs.
        const std::span<const float> chunk(audioBuffer_.data() + audioBufferOffset_, c);
        std::optional<std::span<const float>> following;
        if (audioBuffer_.size() - audioBufferOffset_ >= 2 * c) following.emplace(chunk.data() + c, c);
        // Decided before decoding, together with the frame position, so that the chunk is reported
        // with the settings and cursor it started under.
        const bool observe = rescueSettings_.active() && !inBlankRescue_;
        const std::int64_t firstFrame = rescueFrameCursor_;
        const bool emitted = decodeChunkLocked(chunk, following, stop);
        // Committed: past it before the rescue looks, so a failed rescue never has it decoded again.
        audioBufferOffset_ += c;
        std::vector<float> observed;
        if (observe) {
            observed.assign(chunk.begin(), chunk.end());
            // Counts in whole tracker windows; a remainder smaller than one window is dropped by
            // the integer division.
            rescueFrameCursor_ += static_cast<std::int64_t>(c) / NemotronRescueTracker::window;
        }
        // Erasing from the front moves all later samples, so it is put off until more than 16
        // chunks are used up. At 8960 samples a chunk that is after the 17th, when the offset of
        // 152320 first exceeds 143360. The offset must go back to zero in the same step.
        if (audioBufferOffset_ > 16 * c) {
            audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + std::ptrdiff_t(audioBufferOffset_));
            audioBufferOffset_ = 0;
        }
        observeChunkLocked(lock, observe ? &observed : nullptr, firstFrame, emitted, stop);
    }
}

void StreamingNemotronMultilingualAsrManager::observeChunkLocked(std::unique_lock<std::mutex>& lock,
                                                                 const std::vector<float>* samples,
                                                                 std::int64_t firstFrame, bool emitted,
                                                                 std::stop_token stop) {
    // Taken before the callback can run, so that a change made by it shows up in the comparison
    // below.
    const std::uint64_t generation = generation_;
    if (emitted) notifyPartial(lock);
    // A reset or reload from the callback started another stream: the chunk is not part of it.
    if (!samples || generation != generation_) return;
    trackRescueSpanLocked(*samples, firstFrame, stop);
    // Cleared before the callback runs, so a nested call into this object does not send the same
    // notification again.
    if (std::exchange(rescueNotifyPending_, false)) notifyPartial(lock);
}

// Expects the mutex held and returns with it held, but releases it for the callback, which may
// therefore call back into this object. Whatever a caller read before this call can be out of date
// after it.
void StreamingNemotronMultilingualAsrManager::notifyPartial(std::unique_lock<std::mutex>& lock) {
    if (!partialCallback_ || !models_) return;
    // Copied, because once the mutex is released setPartialCallback may replace the member while
    // the call is still running.
    const auto callback = partialCallback_;
    const std::string text = partialText_.decode(tokens_.accumulatedTokenIds, *models_->set.tokenizer).text;
    lock.unlock();
    callback(text);
    lock.lock();
}

// ---- one chunk ----

bool StreamingNemotronMultilingualAsrManager::decodeChunkLocked(std::span<const float> samples,
                                                                std::optional<std::span<const float>> nextSamples,
                                                                std::stop_token stop) {
    // Checked before anything is changed, so a refusal leaves nothing to roll back. A reset that
    // could not make a new state ends up here.
    if (!models_ || !scratch_ || !state_ || !state_->cacheChannel || !state_->cacheTime || !state_->cacheLen ||
        !state_->decoder.h || !state_->decoder.c || !models_->set.tokenizer)
        throw ASRError::notInitialized();
    // The shared pointer keeps the models alive through references such as set, even if models_ is
    // replaced.
    const auto models = models_;  // held for the call
    const auto& set = models->set;
    const auto& config = config_;
    Scratch& scratch = *scratch_;
    // Counts attempts, including gated and failed chunks, whereas processedChunks_ counts only
    // those that were decoded and committed.
    ++chunkCount_;

    // Everything below but the counter and the timers is put back unless the chunk commits.
    const NemotronVoiceGate gateBefore = gate_;
    const std::int64_t frameBaseBefore = tokens_.absoluteFrameBase;
    // A length is enough to restore the two token lists, because a chunk only appends to them. The
    // bias history has no such rule and is copied whole.
    const std::size_t idsBefore = tokens_.accumulatedTokenIds.size();
    const std::size_t timingsBefore = tokens_.accumulatedTokenTimings.size();
    const auto languageBefore = tokens_.firstDetectedLanguage;
    const std::u32string biasBefore = scratch.vocabularyBias ? scratch.vocabularyBias->history() : std::u32string();
    StateSnapshot encoderBefore;
    bool committed = false;
    // Undoes the chunk from its destructor, so every exception and early return is covered. The
    // flag is held by reference so that the destructor sees its final value, not the one at
    // construction.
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
                   partialText_.reset();
                   tokens_.accumulatedTokenTimings.resize(timingsBefore);
                   tokens_.firstDetectedLanguage = languageBefore;
                   if (scratch.vocabularyBias) scratch.vocabularyBias->restoreHistory(biasBefore);
                   // The saved bytes are there only if the stateful encoder was about to run. A
                   // failure earlier in the chunk leaves them empty, and the state is then
                   // untouched.
                   if (state_ && state_->encoderState && !encoderBefore.empty()) {
                       // An exception that leaves a destructor ends the program, so a failed
                       // restore is logged and goes no further.
                       try {
                           restore(*state_->encoderState, encoderBefore);
                       } catch (const std::exception& e) {
                           logger_.error(std::string("Could not restore the encoder state: ") + e.what());
                       }
                   }
               },
               committed};

    // The gate may change itself and the frame base even when it refuses a chunk. Those changes
    // are kept by committing at once, and the result is false because no token came out.
    if (!gate_.admit(samples, tokens_.absoluteFrameBase)) {
        committed = true;
        return false;
    }

    // The encoding: the one the previous call prepared, or the encoder's own step, into values of
    // the chunk's own.
    std::uint64_t start = nowNanos();
    Array encoded, encoderProj;
    // Starts from the present caches, with the decoder state to be filled in at the commit. The
    // two prepared-encoding fields are null, so an encoding is used for one committed chunk only,
    // while a failed chunk still finds it in state_.
    StreamState next{state_->cacheChannel, state_->cacheTime, state_->cacheLen, state_->melCache,
                     state_->encoderState, {}, nullptr, nullptr};
    if (state_->prefetchedEncoded) {
        // Taking the prepared encoding is preparation: the encoder ran on the previous call's time.
        encoded = state_->prefetchedEncoded;
        encoderProj = state_->prefetchedEncoderProj;
        prepNanos_ += nowNanos() - start;
    } else {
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
        // A copy, so that the cache arrays count as free again once the stream lets go of them.
        auto encoderOptions = scratch.encoder;
        scratch.encoderCacheBackings.assign(*set.encoder, encoderOptions);
        if (state_->encoderState) {
            // A stateful encoder writes its caches in place, so this copy taken before the run is
            // the only way back. The stateless one returns new arrays, and not adopting them is
            // enough.
            encoderBefore = snapshot(*state_->encoderState);
            encoderOut = set.encoder->prediction(MLDictionaryFeatureProvider(encoderInputs), *state_->encoderState,
                                                 optionsOr(encoderOptions));
        } else {
            encoderInputs.emplace("cache_channel", state_->cacheChannel);
            encoderInputs.emplace("cache_time", state_->cacheTime);
            encoderOut =
                set.encoder->prediction(MLDictionaryFeatureProvider(encoderInputs), optionsOr(encoderOptions));
        }
        // An output the model does not give leaves the previous array in place, and the stream
        // goes on with that.
        if (!next.encoderState) {
            if (auto a = output(*encoderOut, "cache_channel_out")) next.cacheChannel = std::move(a);
            if (auto a = output(*encoderOut, "cache_time_out")) next.cacheTime = std::move(a);
        }
        if (auto a = output(*encoderOut, "cache_len_out")) next.cacheLen = std::move(a);
        encoded = output(*encoderOut, "encoded");
        // The encoding is required, but encoder_proj is not: without it the speculative path and
        // the decoder_joint_noencproj model are passed over.
        if (!encoded) throw ASRError::processingFailed("Encoder failed to produce output");
        encoderProj = output(*encoderOut, "encoder_proj");
        encNanos_ += nowNanos() - start;
        // The end of this chunk's mel becomes the leading context of the next one.
        next.melCache = frames::melTail(*mel, config.melFeatures, config.preEncodeCache);
    }

    // The next chunk's mel and encoder run beside this chunk's decoding, on the caches after it.
    // Leaving this call by any way cancels and awaits it.
    std::optional<platform::TaskGroup> preparation;
    // Shared with the task because this variable is declared after the task group and so is
    // destroyed first. On an early exit the group may still be waiting for a task that writes
    // here.
    auto prepared = std::make_shared<std::optional<NemotronPreparedChunk>>();
    // A stateful encoder is left out because running it ahead would change its state in place
    // before this chunk has committed. The prepared encoding goes to whichever chunk is decoded
    // next, so worthPreparing must refuse a chunk that admit would skip.
    if (nextSamples && std::getenv("VOCALITH_DISABLE_TRIPLE_STAGE") == nullptr && !next.encoderState &&
        next.cacheChannel && next.cacheTime && next.cacheLen && scratch.prefetchMelExtractor &&
        gate_.worthPreparing(*nextSamples)) {
        std::optional<MLPredictionOptions> options;
        scratch.encoderCacheBackings.assign(*set.encoder, options);
        // The prompt id is fixed at this moment, so a prompt change made before the prepared chunk
        // is decoded does not reach its encoding.
        NemotronPreparationInputs inputs{std::vector<float>(nextSamples->begin(), nextSamples->end()),
                                         set.encoder,
                                         options.value_or(MLPredictionOptions()),
                                         next.cacheChannel,
                                         next.cacheTime,
                                         next.cacheLen,
                                         next.melCache,
                                         scratch.prefetchMelExtractor,
                                         currentPromptId_,
                                         config.totalMelFrames,
                                         config.melFeatures,
                                         config.preEncodeCache};
        // The caller's stop token is passed on, so cancelling this call also cancels the
        // preparation.
        preparation.emplace(platform::ThreadPool::shared(), stop, 1);
        // Woken from here, a worker often starts on this very core and the two stages take turns
        // on it: the preparation keeps off it. Run by this thread (not started by the end of the
        // decoding), it stays where it is.
        const auto caller = std::this_thread::get_id();
        const int callerCore = platform::currentCore();
        preparation->add([inputs = std::move(inputs), prepared, caller, callerCore](std::stop_token token) mutable {
            std::optional<platform::KeepOffCore> apart;
            if (std::this_thread::get_id() != caller) apart.emplace(callerCore);
            // Let go of the inputs before the wait returns: the backings are free again by then.
            const auto own = std::move(inputs);
            *prepared = prepareNextChunk(own, token);
        });
    }

    // Decoding on working values; the stream's lists grow as tokens come and are cut back by the
    // rollback.
    start = nowNanos();
    const std::int64_t frameCount = frames::frameCount(*encoded, "encoded");
    // Advanced token by token while state_->decoder keeps the values from before the chunk.
    NemotronDecoderState working = state_->decoder;
    // Reused between chunks to save its allocation, hence the clear. Whether it is still empty at
    // the end is the method's result.
    auto& chunkTokens = scratch.chunkTokens;
    chunkTokens.clear();
    const NemotronTokenContext context{*set.tokenizer, config.langTagTokenIds, scratch.vocabularyBias.get()};
    // The speculative path needs the batched joint, a bare decoder to feed it and the projected
    // encoder output. If one of them is missing, the per-step loop below does the same work frame
    // by frame.
    if (!smartSpeculativeExplicitlyDisabled(std::getenv("VOCALITH_ENABLE_SMART_SPECULATIVE")) &&
        set.jointNoEncProjBatched && set.decoder && encoderProj) {
        decodeSpeculativeWindowsLocked(*models, *encoded, *encoderProj, frameCount, working, chunkTokens, context,
                                       stop);
    } else {
        static const StepTexts labelLoopTexts{"B3+B1 fused decoder_joint_noencproj failed",
                                              "Triple-fused decoder_joint_argmax failed", "Fused decoder_joint failed",
                                              "Decoder failed", "Joint failed", true};
        for (std::int64_t t = 0; t < frameCount; ++t) {
            platform::checkCancellation(stop);
            const auto [frame, projFrame] = stepFramesLocked(*models, *encoded, encoderProj.get(), t);
            // A step's decoder state is adopted only with a token. If a frame gives two tokens and
            // then blank, three steps run, two states are taken over and the third is dropped, so
            // the next frame starts from the state after the second token.
            for (std::int64_t s = 0; s < kSymbolsPerFrame; ++s) {
                auto step = decodeStepLocked(*models, working, frame, projFrame, labelLoopTexts);
                if (step.token == config.blankIdx) break;
                acceptEmittedToken(tokens_, chunkTokens, working, step.token, t, std::move(step.h), std::move(step.c),
                                   context);
            }
        }
    }
    // Read before the wait below, so time spent waiting for the preparation is in none of the
    // three timers.
    decNanos_ += nowNanos() - start;

    // A failed preparation costs only the head start: the next chunk encodes itself.
    if (preparation) {
        try {
            preparation->wait();
            if (*prepared) {
                // From here the caches in next are one chunk ahead of the decoder state. They
                // belong with the prepared encoding and must be stored together with it, or the
                // next chunk would be encoded on the wrong history.
                next.prefetchedEncoded = std::move((*prepared)->encoded);
                next.prefetchedEncoderProj = std::move((*prepared)->encoderProj);
                next.cacheChannel = std::move((*prepared)->cacheChannel);
                next.cacheTime = std::move((*prepared)->cacheTime);
                next.cacheLen = std::move((*prepared)->cacheLen);
                next.melCache = std::move((*prepared)->melCache);
            }
        } catch (const platform::CancellationError&) {
            // A cancelled preparation means that the whole call was cancelled, so this chunk is
            // rolled back too, although its own decoding is done.
            throw;
        } catch (const std::exception& e) {
            logger_.warning(std::string("Next-chunk preparation failed; the next chunk runs its own encoder: ") +
                            e.what());
        }
    }

    // The chunk decoded whole: commit.
    next.decoder = std::move(working);
    *state_ = std::move(next);
    // Moved only after all tokens are accepted: the frame index given to acceptEmittedToken counts
    // from the start of this chunk and needs the base as it was there.
    tokens_.absoluteFrameBase += frameCount;
    ++processedChunks_;
    committed = true;
    return !chunkTokens.empty();
}

// ---- one decoder-side step, shared by the label loops and the drains ----


std::int64_t StreamingNemotronMultilingualAsrManager::chooseTokenLocked(const Models& models,
                                                                        const MLMultiArray& logits) {
    Scratch& scratch = *scratch_;
    const auto values = frames::floats(logits, "logits", scratch.logitsScratch);
    // Without a vocabulary the plain highest score decides, and nothing is logged.
    if (!scratch.vocabularyBias) return frames::argmax(values);
    const auto choice = scratch.vocabularyBias->choose(values);
    // The raw and the chosen token differ only when the bias changed the outcome; that is written
    // to the error stream with the unbiased scores of both.
    if (choice.chosen != choice.raw)
        logBiasFlip(std::cerr, models.set.tokenizer.get(), config_.blankIdx, choice.raw, choice.chosen,
                    values[static_cast<std::size_t>(choice.raw)], values[static_cast<std::size_t>(choice.chosen)]);
    return choice.chosen;
}

std::pair<Array, Array> StreamingNemotronMultilingualAsrManager::stepFramesLocked(const Models& models,
                                                                                  const MLMultiArray& encoded,
                                                                                  const MLMultiArray* encoderProj,
                                                                                  std::int64_t t) {
    // Prepares the inputs that stay the same for all steps on one frame. Both results may be the
    // shared scratch buffers, which the next call overwrites, so only one frame can be in use at a
    // time.
    Scratch& scratch = *scratch_;
    Array frame;
    // The buffer was sized from the configuration, while the second dimension of the encoding is
    // what the model really gave; a buffer that is too small is passed over.
    if (scratch.encoderStepBuf && scratch.encoderStepBuf->count() >= encoded.shape()[1]) {
        frames::copyFrame(*scratch.encoderStepBuf, encoded, t, "encoded");
        frame = scratch.encoderStepBuf;
    } else {
        frame = frames::frame(encoded, t, "encoded");
    }
    Array projFrame;
    // A null projected frame is meaningful: it makes decodeStepLocked skip the
    // decoder_joint_noencproj model and go on to the next choice.
    if (models.set.decoderJointNoEncProj && encoderProj) {
        if (scratch.encoderProjStepBuf && encoderProj->shape().size() == 3 &&
            scratch.encoderProjStepBuf->count() == encoderProj->shape()[2]) {
            frames::copyTimeMajorFrame(*scratch.encoderProjStepBuf, *encoderProj, t, "encoder_proj");
            projFrame = scratch.encoderProjStepBuf;
        } else {
            projFrame = frames::timeMajorFrame(*encoderProj, t, "encoder_proj");
        }
    }
    return {std::move(frame), std::move(projFrame)};
}

// Fills the shared input set with the previous token and decoder state. The reference points into
// scratch and its content is cleared by the next call, so a caller adds its own inputs and runs
// the model before asking again.
ReusableFeatureProvider& StreamingNemotronMultilingualAsrManager::decoderInputsLocked(
    const NemotronDecoderState& working) {
    Scratch& scratch = *scratch_;
    const auto [token, tokenLength] = tokenInputs(scratch.tokenInputBuf, scratch.tokenLenBuf, working.lastToken);
    auto& in = scratch.stepInputs;
    in.clear();
    in.set("token", token);
    in.set("token_length", tokenLength);
    in.set("h_in", working.h);
    in.set("c_in", working.c);
    return in;
}

// Gives the joint the first time step of the decoder output. The buffer is made anew when the
// output's second dimension changes; an output that is not three-dimensional, or a failed
// allocation, takes the allocating route at the end.
Array StreamingNemotronMultilingualAsrManager::decoderColumnLocked(const MLMultiArray& decoderOut) {
    Scratch& scratch = *scratch_;
    const auto& shape = decoderOut.shape();
    if (shape.size() == 3) {
        // The column frames::frame makes: [1, D, 1] dense float32.
        if (!scratch.decoderColumnBuf || scratch.decoderColumnBuf->shape()[1] != shape[1]) {
            try {
                scratch.decoderColumnBuf = makeMultiArray({1, shape[1], 1}, MLMultiArrayDataType::float32);
            } catch (const std::exception&) {
                scratch.decoderColumnBuf = nullptr;
            }
        }
        if (scratch.decoderColumnBuf) {
            frames::copyFrame(*scratch.decoderColumnBuf, decoderOut, 0, "decoder_out");
            return scratch.decoderColumnBuf;
        }
    }
    return frames::frame(decoderOut, 0, "decoder_out");
}

StreamingNemotronMultilingualAsrManager::Step StreamingNemotronMultilingualAsrManager::decodeStepLocked(
    const Models& models, const NemotronDecoderState& working, const Array& frame, const Array& projFrame,
    const StepTexts& texts) {
    // Runs one prediction from the given state and returns the token with the state after it. The
    // working state is not changed, so the caller can drop the result on blank. The texts only say
    // which loop failed, apart from ownDecoderOptions.
    const auto& set = models.set;
    Scratch& scratch = *scratch_;
    auto& in = decoderInputsLocked(working);
    // With a bias, the argmax model (no logits) runs only when no logits model can.
    const bool biased = static_cast<bool>(scratch.vocabularyBias);
    // Example: with a bias and both the argmax model and the bare pair loaded, the argmax branch
    // is passed over and the bare pair runs, because only logits can be biased. Without a bias the
    // same set uses the argmax model.
    const bool bare = set.decoder && set.joint;
    Step step;
    if (set.decoderJointNoEncProj && projFrame) {
        in.set("encoder_proj", projFrame);
        scratch.stateBackings.assign(*set.decoderJointNoEncProj, scratch.decoderJointNoEncProj);
        const auto out = set.decoderJointNoEncProj->prediction(in, optionsOr(scratch.decoderJointNoEncProj));
        const auto logits = output(*out, "logits");
        step.h = output(*out, "h_out");
        step.c = output(*out, "c_out");
        if (!logits || !step.h || !step.c) throw ASRError::processingFailed(texts.b3);
        step.token = chooseTokenLocked(models, *logits);
    } else if (set.decoderJointArgmax && (!biased || (!set.decoderJoint && !bare))) {
        in.set("encoder", frame);
        scratch.stateBackings.assign(*set.decoderJointArgmax, scratch.decoderJointArgmax);
        const auto out = set.decoderJointArgmax->prediction(in, optionsOr(scratch.decoderJointArgmax));
        const auto id = output(*out, "token_id");
        step.h = output(*out, "h_out");
        step.c = output(*out, "c_out");
        if (!id || !step.h || !step.c || id->count() < 1) throw ASRError::processingFailed(texts.b2);
        // This model has already picked the token, so its answer is taken as it is and
        // chooseTokenLocked is not involved.
        step.token = static_cast<std::int32_t>((*id)[0]);
    } else if (set.decoderJoint) {
        in.set("encoder", frame);
        scratch.stateBackings.assign(*set.decoderJoint, scratch.decoderJoint);
        const auto out = set.decoderJoint->prediction(in, optionsOr(scratch.decoderJoint));
        const auto logits = output(*out, "logits");
        step.h = output(*out, "h_out");
        step.c = output(*out, "c_out");
        if (!logits || !step.h || !step.c) throw ASRError::processingFailed(texts.b1);
        step.token = chooseTokenLocked(models, *logits);
    } else if (bare) {
        static const std::optional<MLPredictionOptions> none;
        // The speculative drain sets this switch to false, so its bare decoder and joint run with
        // default options instead of the prepared output buffers.
        if (texts.ownDecoderOptions) scratch.stateBackings.assign(*set.decoder, scratch.decoder);
        const auto out = set.decoder->prediction(in, optionsOr(texts.ownDecoderOptions ? scratch.decoder : none));
        const auto decoderOut = output(*out, "decoder_out");
        step.h = output(*out, "h_out");
        step.c = output(*out, "c_out");
        if (!decoderOut || !step.h || !step.c) throw ASRError::processingFailed(texts.decoder);
        // The joint takes two inputs of its own, so the decoder's inputs are removed first. The
        // decoder's outputs were already taken out above.
        in.clear();
        in.set("encoder", frame);
        in.set("decoder", decoderColumnLocked(*decoderOut));
        const auto joined = set.joint->prediction(in, optionsOr(texts.ownDecoderOptions ? scratch.joint : none));
        const auto logits = output(*joined, "logits");
        if (!logits) throw ASRError::processingFailed(texts.joint);
        step.token = chooseTokenLocked(models, *logits);
    } else {
        throw ASRError::processingFailed("No decode path: need a fused decoder_joint (B1/B3/B2) or bare decoder+joint");
    }
    return step;
}

// ---- speculative all-blank windows ----

void StreamingNemotronMultilingualAsrManager::decodeSpeculativeWindowsLocked(
    const Models& models, const MLMultiArray& encoded, const MLMultiArray& encoderProj, std::int64_t frameCount,
    NemotronDecoderState& working, std::vector<std::int64_t>& chunkTokens, const NemotronTokenContext& context,
    std::stop_token stop) {
    // The decoder depends on the last token and its state, not on the frame, so while frames stay
    // blank one decoder step serves a whole window and the joint judges K frames at once. With K =
    // 8 and 14 frames, a token at frame 3 is finished there and the next window covers 4 to 11; if
    // that is all blank, the last one covers 12 and 13.
    const auto& set = models.set;
    Scratch& scratch = *scratch_;
    // At least 1, or the window would have no frames and the loop below would not advance.
    const std::int64_t k = std::max<std::int64_t>(1, models.batchedK);
    const std::int64_t blank = config_.blankIdx;
    // Made once and kept while K stays the same; the batched joint takes windows of exactly its
    // own K.
    if (!scratch.encProjBatchReusable || scratch.encProjBatchReusable->shape()[1] != k)
        scratch.encProjBatchReusable =
            makeMultiArray({1, k, nemotronProjectionChannels}, MLMultiArrayDataType::float32);
    static const StepTexts drainTexts{"Drain B3+B1 failed", "Drain B2 failed", "Drain B1 failed",
                                      "Drain decoder failed", "Drain joint failed", false};
    const NemotronProjectionRows projection(encoderProj, frameCount);
    std::int64_t w = 0;
    while (w < frameCount) {
        platform::checkCancellation(stop);
        const std::int64_t n = std::min(frameCount - w, k);
        // One decoder step serves every frame up to the window's first non-blank one.
        auto& in = decoderInputsLocked(working);
        scratch.stateBackings.assign(*set.decoder, scratch.decoder);
        const auto decoded = set.decoder->prediction(in, optionsOr(scratch.decoder));
        const auto decoderOut = output(*decoded, "decoder_out");
        auto hOut = output(*decoded, "h_out");
        auto cOut = output(*decoded, "c_out");
        if (!decoderOut || !hOut || !cOut) throw ASRError::processingFailed("Speculative decoder failed");
        const auto column = frames::frame(*decoderOut, 0, "decoder_out");
        // The last window may hold fewer than K frames. The model still gets the full-size array,
        // but only the first n rows of its answer are read.
        projection.gather(*scratch.encProjBatchReusable, w, n);
        const auto joined = set.jointNoEncProjBatched->prediction(
            MLDictionaryFeatureProvider(Inputs{{"encoder_proj", scratch.encProjBatchReusable}, {"decoder", column}}),
            optionsOr(scratch.jointNoEncProjBatched));
        const auto logits = output(*joined, "logits");
        if (!logits) throw ASRError::processingFailed("Speculative joint_noencproj_batched failed");
        const NemotronLogitsRows rows(*logits, n);

        std::int64_t hit = -1, y = blank;
        // Stops at the first non-blank frame. The rows after it were computed with the decoder
        // state from before that token and no longer count.
        for (std::int64_t f = 0; f < n && hit < 0; ++f) {
            const std::int64_t best = rows.argmax(f, blank);
            y = best;
            // The bias is applied per row, so it can turn a blank into a token as well as one
            // token into another.
            if (scratch.vocabularyBias) {
                const auto& candidates = scratch.vocabularyBias->candidates();
                y = rows.biased(f, best, candidates);
                if (y != best)
                    logBiasFlip(std::cerr, set.tokenizer.get(), blank, best, y, rows.score(f, best), rows.score(f, y));
            }
            if (y != blank) hit = f;
        }
        // The total equals the all-blank windows plus those with a hit. These counters are not
        // part of the rollback, so windows of a failed chunk stay counted.
        ++specWindowsTotal_;
        if (hit < 0) {
            ++specWindowsAllBlank_;
            // The decoder's new state is dropped here: blank does not advance it, and the next
            // window starts from the same working state.
            w += n;
            continue;
        }
        ++specWindowsHitNonBlank_;
        const std::int64_t t = w + hit;
        // The token was predicted from this window's decoder step, so that step's state becomes
        // the working state along with it.
        acceptEmittedToken(tokens_, chunkTokens, working, y, t, std::move(hOut), std::move(cOut), context);

        // The drain: the rest of frame t on the per-step path, ten symbols in all with the window's.
        const auto [frame, projFrame] = stepFramesLocked(models, encoded, &encoderProj, t);
        // Starts at 1 because the window's own token was the first on this frame, which leaves up
        // to nine more.
        for (std::int64_t s = 1; s < kSymbolsPerFrame; ++s) {
            auto step = decodeStepLocked(models, working, frame, projFrame, drainTexts);
            if (step.token == blank) break;
            acceptEmittedToken(tokens_, chunkTokens, working, step.token, t, std::move(step.h), std::move(step.c),
                               context);
        }
        // Goes on right after the hit, not after the window, so the remaining frames are judged
        // again with the new decoder state.
        w = t + 1;
    }
}

// ---- end of an utterance ----

std::string StreamingNemotronMultilingualAsrManager::finish(std::stop_token stop) {
    return finishWithTokenTimings(stop).text;
}

// Flushes what is pending, decodes the token list to text and empties it. Encoder caches, decoder
// state and frame base are left to run on, so audio given afterwards continues the same stream;
// call reset to begin a new one.
StreamingNemotronMultilingualAsrManager::FinishResult StreamingNemotronMultilingualAsrManager::finishWithTokenTimings(
    std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!readyLocked() || !models_->set.tokenizer) throw ASRError::notInitialized();
    // Every complete chunk in order, then the rest padded in a copy: a failure leaves it pending
    // as it was given.
    drainLocked(lock, stop);
    // The callback runs unlocked during the drain and may have released the models, so readiness
    // is tested again here and after each later notification.
    if (!readyLocked()) throw ASRError::notInitialized();
    if (audioBufferOffset_ < audioBuffer_.size()) {
        std::vector<float> last(audioBuffer_.begin() + std::ptrdiff_t(audioBufferOffset_), audioBuffer_.end());
        // Fills up with silence to the fixed chunk length: 2080 pending samples in a chunk of 8960
        // get 6880 zeros. With nothing pending no chunk is made.
        last.resize(static_cast<std::size_t>(config_.chunkSamples()), 0.0f);
        platform::checkCancellation(stop);
        const bool observe = rescueSettings_.active() && !inBlankRescue_;
        const std::int64_t firstFrame = rescueFrameCursor_;
        const bool emitted = decodeChunkLocked(last, std::nullopt, stop);
        // Emptied only once the padded chunk has been decoded. If that throws, the real samples
        // are still queued without the padding, and finish can be called again.
        audioBuffer_.clear();
        audioBufferOffset_ = 0;
        if (observe) rescueFrameCursor_ += static_cast<std::int64_t>(last.size()) / NemotronRescueTracker::window;
        observeChunkLocked(lock, observe ? &last : nullptr, firstFrame, emitted, stop);
        if (!readyLocked()) throw ASRError::notInitialized();
    }
    // A span still open at the end is examined all the same.
    if (rescueSettings_.active() && !inBlankRescue_ && rescue_.spanOpen()) {
        // The optional may be dereferenced because spanOpen was tested just before, under the same
        // lock.
        closeRescueSpanLocked(*rescue_.closeOpen(), stop);
        if (std::exchange(rescueNotifyPending_, false)) notifyPartial(lock);
        if (!readyLocked()) throw ASRError::notInitialized();
    }
    const auto decoded = models_->set.tokenizer->decode(tokens_.accumulatedTokenIds);
    // A language found earlier is kept; the one from the full text only fills a gap.
    if (!tokens_.firstDetectedLanguage) tokens_.firstDetectedLanguage = decoded.detectedLanguage;
    const auto language = tokens_.firstDetectedLanguage;
    lastFinish_ = {static_cast<std::int64_t>(tokens_.accumulatedTokenIds.size()), language, processedChunks_};
    // Saved before the lists are cleared, and used for the result as well.
    lastFinishTokenTimings_ = tokens_.accumulatedTokenTimings;
    tokens_.accumulatedTokenIds.clear();
    tokens_.accumulatedTokenTimings.clear();
    partialText_.reset();
    // The history belongs to the tokens just cleared; kept, it would let the end of this utterance
    // influence the bias in the next.
    if (scratch_ && scratch_->vocabularyBias) scratch_->vocabularyBias->reset();
    // Punctuation is added to the returned text only and has no token or timing of its own.
    std::string text = appendTerminalPunctuation_ ? applyTerminalPunctuation(decoded.text, language) : decoded.text;
    return {std::move(text), lastFinishTokenTimings_};
}

// ---- custom vocabulary ----

void StreamingNemotronMultilingualAsrManager::setCustomVocabulary(std::vector<CustomVocabularyTerm> terms) {
    // The terms are remembered even without models; loading from a folder applies them then. With
    // models in place the new bias counts from the next chunk.
    std::lock_guard lock(mutex_);
    vocabularyTerms_ = std::move(terms);
    rebuildVocabularyBiasLocked();
}

bool StreamingNemotronMultilingualAsrManager::hasVocabularyBias() const {
    std::lock_guard lock(mutex_);
    return scratch_ && scratch_->vocabularyBias;
}

void StreamingNemotronMultilingualAsrManager::rebuildVocabularyBiasLocked() {
    if (!scratch_) return;
    // Dropped first, so that each early return below leaves decoding unbiased and not running on
    // an old list.
    scratch_->vocabularyBias.reset();
    if (vocabularyTerms_.empty() || !models_ || !models_->set.tokenizer) return;
    // The fused-argmax model gives no logits: when it is the only step model, bias through
    // "decoder_joint" from the folder, or not at all.
    const auto onlyArgmax = [this] {
        const auto& s = models_->set;
        return !s.decoderJointNoEncProj && !s.decoderJoint && s.decoderJointArgmax && !(s.decoder && s.joint);
    };
    if (onlyArgmax()) {
        // May replace models_ with a set that has the extra model, so models_ is read afresh
        // afterwards and no reference into it is kept across this call.
        loadDecoderJointForVocabularyLocked();
        if (!models_->set.decoderJoint) {
            logger_.error("Custom vocabulary requires a logits-producing step decoder, but only the fused-argmax "
                          "(decoder_joint_argmax) asset is loaded. Vocabulary biasing is DISABLED. Ship the "
                          "decoder_joint_noencproj or decoder_joint asset to enable it.");
            return;
        }
    }
    if (const auto overweight = overweightTermCount(vocabularyTerms_))
        logger_.warning("Custom vocabulary: " + std::to_string(overweight) +
                        " term(s) with weight > 6.0 use the 4.5 default instead (a weight that large is a CTC "
                        "rescoring value, not a per-token logit bonus)");
    auto bias = NemotronVocabularyBias::make(vocabularyTerms_,
                                             biasVocabulary(*models_->set.tokenizer, models_->set.config.vocabSize));
    // All terms can be refused by the guards; decoding then goes on without a bias.
    if (!bias) {
        logger_.warning("Custom vocabulary: no usable terms after length/weight guards");
        return;
    }
    if (!models_->set.decoderJointNoEncProj && models_->set.decoderJointArgmax)
        logger_.info("Custom vocabulary active: preferring the logits-producing step decoder over the fused-argmax "
                     "(decoder_joint_argmax) asset so emissions can be biased");
    scratch_->vocabularyBias = std::move(bias);
}

void StreamingNemotronMultilingualAsrManager::loadDecoderJointForVocabularyLocked() {
    // A set taken from shared models has no folder of its own to load from.
    if (models_->set.decoderJoint || !models_->folder) return;
    const fs::path folder = *models_->folder;  // a copy: models_ is replaced below
    std::error_code ec;
    if (!fs::exists(folder / "decoder_joint.mlmodelc", ec) && !fs::exists(folder / "decoder_joint.mlpackage", ec))
        return;
    try {
        // The present set is const and may be held by others, so a copy is extended and swapped
        // in. The copy shares the loaded models through their pointers. If the load throws,
        // models_ and the scratch keep what they had.
        auto models = std::make_shared<Models>(*models_);
        models->set.decoderJoint = MLModel::load(
            shared::resolveModelURL(folder, "decoder_joint.mlmodelc", "decoder_joint.mlpackage", logger_),
            mlConfiguration_);
        // Its output buffers are prepared before the swap, so a failure here still leaves the old
        // set in use.
        scratch_->decoderJoint = prepareOutputBackings(models->set.decoderJoint.get());
        models_ = std::move(models);
    } catch (const std::exception& e) {
        logger_.warning("Custom vocabulary: failed to load decoder_joint from " + folder.string() + ": " + e.what());
        return;
    }
    logger_.info("Loaded decoder_joint for custom vocabulary \u2014 the fused-argmax (B2) path exposes no logits, so "
                 "biased decoding uses B1");
}

// ---- language, reset, cleanup ----

void StreamingNemotronMultilingualAsrManager::seedForcedPrefixLocked() {
    // Feeds the language tag to the decoder as if it had just been emitted, so the following
    // tokens are predicted after it. This needs the bare decoder, which gives a state without any
    // audio frame; a set with fused models only is left unseeded.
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
    // Token and state are replaced together and only after both outputs are known to exist, since
    // the decoder's next step reads all three.
    state_->decoder = {static_cast<std::int32_t>(*tag), std::move(h), std::move(c)};
    // The chosen language counts as the detected one only if the stream has not shown another
    // before.
    if (!tokens_.firstDetectedLanguage) tokens_.firstDetectedLanguage = currentLanguageCode_;
    logger_.info("Forced prefix: seeded decoder with lang-tag token id " + std::to_string(*tag) + " for " +
                 *currentLanguageCode_);
}

// Seeding is an aid, so its failure is logged and the language change or reset that asked for it
// still stands.
void StreamingNemotronMultilingualAsrManager::trySeedLocked() {
    try {
        seedForcedPrefixLocked();
    } catch (const std::exception& e) {
        logger_.error(std::string("Forced prefix seeding failed: ") + e.what());
    }
}

// An empty optional selects the prompt for no given language, logged as "auto". The encoder uses
// the new prompt from its next run, and with forced prefix on the decoder state is seeded at once,
// even in the middle of a stream.
void StreamingNemotronMultilingualAsrManager::setLanguage(const std::optional<std::string>& languageCode) {
    std::lock_guard lock(mutex_);
    const std::optional<std::string_view> code =
        languageCode ? std::optional<std::string_view>(*languageCode) : std::nullopt;
    const std::int64_t id = config_.promptId(code);
    currentPromptId_ = static_cast<std::int32_t>(id);
    currentLanguageCode_ = languageCode;
    logger_.info("Prompt id set to " + std::to_string(id) + " for language " + languageCode.value_or("auto"));
    trySeedLocked();
}

void StreamingNemotronMultilingualAsrManager::setForcedPrefix(bool enabled) {
    std::lock_guard lock(mutex_);
    useForcedPrefix_ = enabled;
    logger_.info(enabled ? "Forced prefix enabled" : "Forced prefix disabled");
    // Switching it off does not take back a seed already in the decoder state; the next reset
    // starts without one.
    if (enabled) trySeedLocked();
}

// Starts a new stream on the same models. The language, the prompt id and the vocabulary terms are
// not touched here, and samples still queued are dropped.
void StreamingNemotronMultilingualAsrManager::resetLocked() {
    // Lets a chunk whose callback asked for this reset notice that its stream has ended.
    ++generation_;
    resetBlankRescueStateLocked();
    audioBuffer_.clear();
    audioBufferOffset_ = 0;
    tokens_ = {};
    partialText_.reset();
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
    // Must follow the new state, since it runs the decoder on that state and writes its result
    // back there. Without a state it does nothing.
    trySeedLocked();
}

void StreamingNemotronMultilingualAsrManager::reset() {
    std::lock_guard lock(mutex_);
    resetLocked();
}

// Releases models, buffers and state, after which process and finish refuse to run until models
// are loaded again. Called from the partial callback, it also ends the drain, whose loop tests
// readiness before each chunk.
void StreamingNemotronMultilingualAsrManager::cleanup() {
    std::lock_guard lock(mutex_);
    resetLocked();
    models_.reset();
    scratch_.reset();
    state_.reset();
    logger_.info("StreamingNemotronMultilingualAsrManager resources cleaned up");
}

// ---- reading and small setters ----

std::string StreamingNemotronMultilingualAsrManager::getPartialTranscript() {
    std::lock_guard lock(mutex_);
    if (!models_ || !models_->set.tokenizer) return {};
    // A reference into the cached decoding, which is why the text is copied out before the mutex
    // is released.
    const auto& decoded = partialText_.decode(tokens_.accumulatedTokenIds, *models_->set.tokenizer);
    // Reading the transcript can thus settle the detected language, so this method is not a pure
    // getter.
    if (!tokens_.firstDetectedLanguage) tokens_.firstDetectedLanguage = decoded.detectedLanguage;
    return decoded.text;
}

// A callback already running finishes as the old one; the new one serves from the next
// notification.
void StreamingNemotronMultilingualAsrManager::setPartialCallback(PartialCallback callback) {
    std::lock_guard lock(mutex_);
    partialCallback_ = std::move(callback);
}

// Covers the tokens since the last finish, which empties the list after handing out its own copy.
std::vector<TokenTiming> StreamingNemotronMultilingualAsrManager::getTokenTimings() const {
    std::lock_guard lock(mutex_);
    return tokens_.accumulatedTokenTimings;
}

StreamingNemotronMultilingualAsrManager::DecodeStats StreamingNemotronMultilingualAsrManager::lastDecodeStats() const {
    std::lock_guard lock(mutex_);
    return lastFinish_;
}

bool StreamingNemotronMultilingualAsrManager::forcedPrefixEnabled() const {
    std::lock_guard lock(mutex_);
    return useForcedPrefix_;
}

void StreamingNemotronMultilingualAsrManager::setPromptId(std::int64_t promptId) {
    std::lock_guard lock(mutex_);
    // Leaves the language code alone, so a forced prefix still uses the tag of the language set
    // before.
    currentPromptId_ = static_cast<std::int32_t>(promptId);
}

std::int64_t StreamingNemotronMultilingualAsrManager::promptId() const {
    std::lock_guard lock(mutex_);
    return currentPromptId_;
}

std::optional<std::string> StreamingNemotronMultilingualAsrManager::detectedLanguage() const {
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

// The three timers add up over chunks and are not rolled back, so they include work on chunks that
// failed.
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
    // The count lives in the gate, which is restored when a chunk fails, so a skip is counted once
    // even if audio is given again.
    return gate_.skipCount();
}

std::int64_t StreamingNemotronMultilingualAsrManager::specWindowsTotal() const {
    std::lock_guard lock(mutex_);
    return specWindowsTotal_;
}
std::int64_t StreamingNemotronMultilingualAsrManager::specWindowsAllBlank() const {
    std::lock_guard lock(mutex_);
    return specWindowsAllBlank_;
}
std::int64_t StreamingNemotronMultilingualAsrManager::specWindowsHitNonBlank() const {
    std::lock_guard lock(mutex_);
    return specWindowsHitNonBlank_;
}

std::int64_t StreamingNemotronMultilingualAsrManager::detectedBlankSpanCount() const {
    std::lock_guard lock(mutex_);
    return detectedBlankSpanCount_;
}
std::int64_t StreamingNemotronMultilingualAsrManager::blankRescueCount() const {
    std::lock_guard lock(mutex_);
    return blankRescueCount_;
}

std::vector<std::int64_t> StreamingNemotronMultilingualAsrManager::accumulatedTokenIds() const {
    std::lock_guard lock(mutex_);
    return tokens_.accumulatedTokenIds;
}

std::int64_t StreamingNemotronMultilingualAsrManager::pendingSampleCount() const {
    std::lock_guard lock(mutex_);
    // Samples before the offset are already decoded and only wait for the next compaction: 20000
    // in the buffer with an offset of 17920 means 2080 pending.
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
    // Stricter than the test process makes at its start: it also asks for a stream state, which is
    // missing after a reset that could not build one.
    return readyLocked() && state_ && state_->decoder.h;
}

}  // namespace vocalith
