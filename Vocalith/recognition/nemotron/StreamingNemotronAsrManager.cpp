/*
 * Runs streaming speech recognition: samples collect in a buffer, are cut into fixed chunks and
 * are decoded greedily into tokens, text and timings. loadModels installs a model set that has
 * passed a trial run; process or processBufferedAudio then decodes the complete chunks through
 * drainChunks, and finish pads and decodes the rest. State carried between chunks sits in
 * StreamState and is replaced only when a chunk has decoded whole. One mutex guards the mutable
 * members; functions ending in Locked expect it held, and notifyPartial releases it while the
 * callback runs.
 */
#include "Vocalith/recognition/nemotron/StreamingNemotronAsrManager.h"

#include <algorithm>
#include <map>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/recognition/nemotron/NemotronChunkTensors.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/recognition/streaming/EncoderCacheManager.h"
#include "Vocalith/recognition/streaming/StreamingAsrUtils.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

namespace fs = std::filesystem;
namespace names = ModelNames::NemotronStreaming;
using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Array = std::shared_ptr<MLMultiArray>;

// One loaded set, replaced as a whole. decoderJoint is null when the folder has no fused model;
// decoder and joint are loaded in either case.
struct StreamingNemotronAsrManager::Models {
    NemotronMelExtractor melExtractor;
    std::shared_ptr<MLModel> encoder, decoder, joint, decoderJoint;
    Tokenizer tokenizer;
};

// What one chunk leaves for the next. melCache stays null until a first chunk has decoded, which
// makes that chunk's front columns zero.
struct StreamingNemotronAsrManager::StreamState {
    Array cacheChannel, cacheTime, cacheLen, melCache, hState, cState;
    std::int64_t lastToken = 1024;
};

namespace {

// Length of one encoder frame in a token timing: frame 25 starts at 2.0 s.
constexpr double secondsPerFrame = 0.08;
// Bounds the inner loop for a frame whose best logit never becomes the blank.
constexpr std::int64_t maxSymbolsPerFrame = 10;

// Writes element 0 only, so the shape must hold exactly one element, as {1} and {1, 1} do.
Array int32Scalar(std::vector<std::int64_t> shape, std::int64_t value) {
    auto array = MLMultiArray::make(std::move(shape), MLMultiArrayDataType::int32);
    array->data<std::int32_t>()[0] = static_cast<std::int32_t>(value);
    return array;
}

MLModelConfiguration defaultConfiguration() {
    MLModelConfiguration configuration;
    configuration.allowLowPrecisionAccumulationOnGPU = true;
    configuration.computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;
    return configuration;
}

}  // namespace

const std::string& StreamingNemotronAsrManager::zeroProbeMessage() {
    static const std::string message =
        "Nemotron int8 encoder returned all-zero output on a load-time probe \u2014 the ANE program did not "
        "instantiate (see CoreML ANEProgramProcessRequestDirect status=0x12). This is the known iPadOS cold-start "
        "failure; re-download or update the encoder model.";
    return message;
}

StreamingNemotronAsrManager::StreamingNemotronAsrManager(std::optional<MLModelConfiguration> configuration,
                                                         std::optional<NemotronChunkSize> requestedChunkSize)
    : requestedChunkSize_(requestedChunkSize),
      mlConfiguration_(configuration ? std::move(*configuration) : defaultConfiguration()) {}

StreamingNemotronAsrManager::~StreamingNemotronAsrManager() = default;

std::string StreamingNemotronAsrManager::displayName() const {
    std::lock_guard lock(mutex_);
    return "Nemotron 0.6B (" + std::to_string(config_.chunkMs) + "ms)";
}

// ---- loading ----

void StreamingNemotronAsrManager::loadModels(std::stop_token stop) { loadModels(std::nullopt, std::nullopt, {}, stop); }

void StreamingNemotronAsrManager::loadModels(const std::optional<fs::path>& to,
                                             const std::optional<MLModelConfiguration>& configuration,
                                             const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    platform::checkCancellation(stop);
    // Stored under a short lock of its own: the mutex is not recursive and loadModelsFrom takes it
    // again from the callback below. The new configuration stays even if the load then fails.
    if (configuration) {
        std::lock_guard lock(mutex_);
        mlConfiguration_ = *configuration;
    }
    const Repo source = requestedChunkSize_.value_or(NemotronChunkSize::ms2240).repo();
    const fs::path base = to.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
    const fs::path folder = base / std::string(source.folderName());
    // The files this recognizer cannot do without; the metadata and the fused model are optional.
    const std::set<std::string> required{std::string(names::encoderInt8File), std::string(names::decoderFile),
                                         std::string(names::jointFile), std::string(names::tokenizer)};
    ModelHub::loadWithRecovery(source, base, required, std::nullopt, DownloadConfig::defaultConfig(), progressHandler,
                               [&] {
                                   platform::checkCancellation(stop);
                                   loadModelsFrom(folder);
                               });
}

void StreamingNemotronAsrManager::loadModelsFrom(const fs::path& folder) {
    // Held for the whole load, so audio calls and getters wait until the set is installed or
    // refused.
    std::lock_guard lock(mutex_);
    logger_.info("Loading Nemotron CoreML models from " + folder.string() + "...");
    // Everything is made and checked first and installed together: a failure leaves the old set.
    NemotronStreamingConfig config = config_;
    const fs::path metadata = folder / std::string(names::metadata);
    // Without metadata the sizes already in config_ stay, including those of a set loaded earlier.
    if (existsAt(metadata)) {
        config = NemotronStreamingConfig::fromFile(metadata);
        logger_.info("Loaded config: " + std::to_string(config.chunkMs) + "ms chunks, " +
                     std::to_string(config.chunkMelFrames) + " mel frames");
    }
    // Positional initialisation: the order must follow the members of Models, and the nullptr is
    // decoderJoint, filled below if its file exists.
    auto models = std::make_shared<Models>(Models{
        NemotronMelExtractor::make(config.melFeatures),
        loadMLModel(folder / std::string(names::encoderInt8File), mlConfiguration_),
        loadMLModel(folder / std::string(names::decoderFile), mlConfiguration_),
        loadMLModel(folder / std::string(names::jointFile), mlConfiguration_),
        nullptr,
        Tokenizer(folder / std::string(names::tokenizer)),
    });
    if (const fs::path fused = folder / std::string(names::decoderJointFile); existsAt(fused)) {
        models->decoderJoint = loadMLModel(fused, mlConfiguration_);
        logger_.info("Loaded fused decoder_joint (B1) \u2014 merged inner-loop path enabled");
    }
    // Serves the trial run and, if that passes, becomes the stream state, so a successful load
    // also starts the caches and decoder afresh.
    auto state = std::make_unique<StreamState>(freshStateLocked(config));

    // One synthetic run: an int8 encoder whose program did not instantiate answers only zeros.
    auto mel = MLMultiArray::make({1, config.melFeatures, config.totalMelFrames}, MLMultiArrayDataType::float32);
    float* values = mel->data<float>();
    // Varied input from 0.1 to 0.26, never zero: i = 20 gives 3 * 0.01 + 0.1 = 0.13. Zeros in the
    // answer then cannot be put down to a zero input.
    for (std::int64_t i = 0; i < mel->count(); ++i) values[i] = static_cast<float>(i % 17) * 0.01f + 0.1f;
    const MLDictionaryFeatureProvider probe(std::map<std::string, MLFeatureValue>{
        {"mel", mel},
        {"mel_length", int32Scalar({1}, config.totalMelFrames)},
        {"cache_channel", state->cacheChannel},
        {"cache_time", state->cacheTime},
        {"cache_len", state->cacheLen},
    });
    const auto output = compatPrediction(*models->encoder, probe);
    const auto encoded = multiArrayOutput(*output, "encoded");
    if (!encoded) throw ASRError::processingFailed("Encoder probe produced no `encoded` output");
    bool computes = false;
    for (std::int64_t i = 0; i < encoded->count() && !computes; ++i) computes = (*encoded)[i] != 0.0;
    if (!computes) throw ASRError::encoderInstantiationFailed(zeroProbeMessage());

    // From here on only members change. models_ has to be set before the loop below, which
    // respells the kept token ids with the new tokenizer; pending audio, timings and the frame
    // base are kept too.
    config_ = std::move(config);
    models_ = std::move(models);
    state_ = std::move(state);
    spacedText_.clear();
    for (const auto id : accumulatedTokenIds_) models_->tokenizer.appendSpaced(id, spacedText_);
    logger_.info("Nemotron models loaded successfully (" + std::to_string(config_.chunkMs) + "ms chunks).");
}

// Takes the sizes as a parameter because the loader calls it before config_ is replaced. With 2
// layers and width 640, hState and cState are zeros of shape [2, 1, 640].
StreamingNemotronAsrManager::StreamState StreamingNemotronAsrManager::freshStateLocked(
    const NemotronStreamingConfig& config) const {
    StreamState state;
    auto caches = EncoderCacheManager::createInitialCaches({config.cacheChannelShape, config.cacheTimeShape, {1}});
    state.cacheChannel = std::move(caches.channel);
    state.cacheTime = std::move(caches.time);
    state.cacheLen = std::move(caches.len);
    // The encoder counts its cache from 1.
    state.cacheLen->setValue(0, 1.0);
    state.hState = EncoderCacheManager::createZeroArray({config.decoderLayers, 1, config.decoderHidden},
                                                        MLMultiArrayDataType::float32);
    state.cState = EncoderCacheManager::createZeroArray({config.decoderLayers, 1, config.decoderHidden},
                                                        MLMultiArrayDataType::float32);
    state.lastToken = config.blankIdx;
    return state;
}

// ---- audio intake ----

void StreamingNemotronAsrManager::appendAudio(const platform::media::PCMBuffer& buffer) {
    // Needs no models: samples collect until a later call drains them.
    std::lock_guard lock(mutex_);
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, audioBuffer_);
}

void StreamingNemotronAsrManager::processBufferedAudio(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!models_) throw ASRError::notInitialized();
    drainChunks(lock, stop);
}

std::string StreamingNemotronAsrManager::process(const platform::media::PCMBuffer& audioBuffer, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!models_) throw ASRError::notInitialized();
    // Samples are stored before decoding, so if a chunk throws they are still pending for the next
    // call. The text is not returned here but reaches the caller through the callback or
    // getPartialTranscript.
    StreamingAsrUtils::appendAudio(audioBuffer, audioConverter_, audioBuffer_);
    drainChunks(lock, stop);
    return {};
}

void StreamingNemotronAsrManager::drainChunks(std::unique_lock<std::mutex>& lock, std::stop_token stop) {
    // Re-read after every chunk: the callback may have changed the configuration by a reload.
    while (models_ && static_cast<std::int64_t>(audioBuffer_.size()) >= config_.chunkSamples()) {
        // Stopping between chunks leaves the undecoded samples in the buffer. With 17920 samples
        // per chunk, 40000 buffered samples give two chunks and leave 4160.
        platform::checkCancellation(stop);
        const auto samples = static_cast<std::size_t>(config_.chunkSamples());
        const bool emitted = decodeChunkLocked(std::span(audioBuffer_.data(), samples));
        // After decoding, so a throw keeps the chunk; before notifying, so a call made while the
        // lock is open cannot decode the same samples again.
        audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + std::ptrdiff_t(samples));
        if (emitted) notifyPartial(lock);
    }
}

void StreamingNemotronAsrManager::notifyPartial(std::unique_lock<std::mutex>& lock) {
    if (!partialCallback_ || !models_) return;
    // Callback and text are copied under the lock, since either member may change once it is open.
    // Unlocking lets the callback call this object without a deadlock; callers must read the
    // members anew afterwards.
    const auto callback = partialCallback_;
    const auto text = transcriptLocked();
    lock.unlock();
    callback(text);
    lock.lock();
}

// ---- one chunk ----

bool StreamingNemotronAsrManager::decodeChunkLocked(std::span<const float> chunk) {
    // Checked before the references below are bound. They stay valid to the end because the lock
    // is held throughout and the object behind state_ is only assigned into, not replaced.
    if (!models_ || !state_ || !state_->cacheChannel || !state_->cacheTime || !state_->cacheLen || !state_->hState ||
        !state_->cState)
        throw ASRError::notInitialized();
    const Models& models = *models_;
    const NemotronStreamingConfig& config = config_;
    const StreamState& before = *state_;

    // At 1120 ms, 17920 samples give 113 mel frames; 9 cached and 112 new ones fill the 121
    // columns.
    const auto mel = models.melExtractor.makeMelInputArray(chunk);
    const auto melInput = NemotronChunkTensors::buildEncoderMelInput(*mel, before.melCache.get(), config.melFeatures,
                                                                     config.preEncodeCache, config.totalMelFrames);
    const MLDictionaryFeatureProvider encoderInput(std::map<std::string, MLFeatureValue>{
        {"mel", melInput},
        {"mel_length", int32Scalar({1}, config.totalMelFrames)},
        {"cache_channel", before.cacheChannel},
        {"cache_time", before.cacheTime},
        {"cache_len", before.cacheLen},
    });
    const auto output = compatPrediction(*models.encoder, encoderInput);
    // Absent cache outputs keep the stored tensors; nothing is stored before the chunk has decoded.
    StreamState next;
    auto keepOr = [&](const Array& current, const char* name) {
        auto fresh = multiArrayOutput(*output, name);
        return fresh ? fresh : current;
    };
    next.cacheChannel = keepOr(before.cacheChannel, "cache_channel_out");
    next.cacheTime = keepOr(before.cacheTime, "cache_time_out");
    next.cacheLen = keepOr(before.cacheLen, "cache_len_out");
    const auto encoded = multiArrayOutput(*output, "encoded");
    if (!encoded) throw ASRError::processingFailed("Encoder failed to produce output");
    if (encoded->shape().size() != 3) throw ASRError::processingFailed("Encoder output is not [1, D, T]");
    next.melCache = NemotronChunkTensors::makeMelCache(*mel, config.preEncodeCache);

    const std::int64_t frames = encoded->shape()[2];
    std::int64_t token = before.lastToken;
    // Shared pointers to the stored arrays: the loop rebinds them to new outputs, and *state_
    // keeps the old ones until the commit.
    Array h = before.hState, c = before.cState;
    std::vector<std::int64_t> emitted;
    std::vector<TokenTiming> timings;
    // Greedy decoding: a frame may emit several tokens, and each one is fed back before the same
    // frame is asked again. If the best indices are 17, 42 and the blank, two tokens with equal
    // times come out and the third pass moves on to the next frame.
    for (std::int64_t t = 0; t < frames; ++t) {
        const auto frame = NemotronChunkTensors::encoderFrame(*encoded, t);
        for (std::int64_t symbols = 0; symbols < maxSymbolsPerFrame;) {
            const auto tokenInput = int32Scalar({1, 1}, token);
            const auto tokenLength = int32Scalar({1}, 1);
            Array logits, hOut, cOut;
            if (models.decoderJoint) {
                const auto out = compatPrediction(
                    *models.decoderJoint,
                    MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValue>{
                        {"token", tokenInput}, {"token_length", tokenLength}, {"h_in", h}, {"c_in", c}, {"encoder", frame}}));
                logits = multiArrayOutput(*out, "logits");
                hOut = multiArrayOutput(*out, "h_out");
                cOut = multiArrayOutput(*out, "c_out");
                if (!logits || !hOut || !cOut) throw ASRError::processingFailed("Fused decoder_joint failed");
            } else {
                const auto decoded = compatPrediction(
                    *models.decoder, MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValue>{
                                         {"token", tokenInput}, {"token_length", tokenLength}, {"h_in", h}, {"c_in", c}}));
                const auto decoderOut = multiArrayOutput(*decoded, "decoder_out");
                hOut = multiArrayOutput(*decoded, "h_out");
                cOut = multiArrayOutput(*decoded, "c_out");
                if (!decoderOut || !hOut || !cOut) throw ASRError::processingFailed("Decoder failed");
                // The joint needs the decoder's output of this pass, of which only the first time
                // step is used.
                const auto joined = compatPrediction(
                    *models.joint, MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValue>{
                                       {"encoder", frame}, {"decoder", NemotronChunkTensors::decoderStep(*decoderOut)}}));
                logits = multiArrayOutput(*joined, "logits");
                if (!logits) throw ASRError::processingFailed("Joint failed");
            }
            const std::int64_t k = NemotronChunkTensors::argmax(*logits);
            // Leaving before the assignments below drops this pass's h_out and c_out: the decoder
            // state advances only with an emitted token.
            if (k == config.blankIdx) break;
            // Counted from the start of the stream: with 14 earlier frames, t = 3 starts at 17 *
            // 0.08 = 1.36 s.
            const double start = static_cast<double>(absoluteFrameBase_ + t) * secondsPerFrame;
            emitted.push_back(k);
            // An id without a raw token still gets an entry, with empty text, so ids and timings
            // stay paired. The closing 1.0 is a constant, not taken from the logits.
            timings.push_back({models.tokenizer.rawToken(k).value_or(""), k, start, start + secondsPerFrame, 1.0f});
            token = k;
            h = std::move(hOut);
            c = std::move(cOut);
            ++symbols;
        }
    }
    next.lastToken = token;
    next.hState = std::move(h);
    next.cState = std::move(c);

    // The chunk decoded whole: commit everything together.
    *state_ = std::move(next);
    // Advances by the frames the encoder returned, also when no token came out, so a chunk of
    // blanks still moves later token times on.
    absoluteFrameBase_ += frames;
    accumulatedTokenIds_.insert(accumulatedTokenIds_.end(), emitted.begin(), emitted.end());
    accumulatedTokenTimings_.insert(accumulatedTokenTimings_.end(), std::make_move_iterator(timings.begin()),
                                    std::make_move_iterator(timings.end()));
    for (const auto id : emitted) models.tokenizer.appendSpaced(id, spacedText_);
    ++processedChunks_;
    return !emitted.empty();
}

// ---- end of stream ----

std::string StreamingNemotronAsrManager::finish(std::stop_token stop) { return finishWithTokenTimings(stop).text; }

StreamingNemotronAsrManager::FinishResult StreamingNemotronAsrManager::finishWithTokenTimings(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!models_) throw ASRError::notInitialized();
    // Every complete chunk first, then the rest padded in a copy, so a failure leaves it pending.
    drainChunks(lock, stop);
    // Asked again: the callback ran with the lock open and may have called cleanup.
    if (!models_) throw ASRError::notInitialized();
    bool emitted = false;
    StreamingAsrUtils::processRemainingAudio(
        audioBuffer_, config_.chunkSamples(), [&](std::span<const float> chunk) { emitted = decodeChunkLocked(chunk); },
        stop);
    if (emitted) notifyPartial(lock);
    // The text is built before the members are cleared. Timings are moved out, a copy goes to
    // lastFinishTokenTimings_, and clear() gives the moved-from vector a known state.
    FinishResult result{transcriptLocked(), std::move(accumulatedTokenTimings_)};
    lastFinishTokenTimings_ = result.timings;
    // Only the transcript ends here: caches, decoder state and frame base carry on until reset.
    accumulatedTokenIds_.clear();
    accumulatedTokenTimings_.clear();
    spacedText_.clear();
    return result;
}

// Starts a new stream with the models, sizes and callback kept.
void StreamingNemotronAsrManager::resetLocked() {
    audioBuffer_.clear();
    accumulatedTokenIds_.clear();
    accumulatedTokenTimings_.clear();
    lastFinishTokenTimings_.clear();
    spacedText_.clear();
    processedChunks_ = 0;
    absoluteFrameBase_ = 0;
    // Allocation may throw, and cleanup, which is noexcept, comes through here, so an error is
    // logged instead of passed on.
    try {
        state_ = std::make_unique<StreamState>(freshStateLocked(config_));
    } catch (const std::exception& e) {
        logger_.error(std::string("Failed to reset states: ") + e.what());
    }
}

void StreamingNemotronAsrManager::reset(std::stop_token) {
    std::lock_guard lock(mutex_);
    resetLocked();
}

void StreamingNemotronAsrManager::cleanup(std::stop_token) noexcept {
    std::lock_guard lock(mutex_);
    resetLocked();
    // Without models, decoding calls throw notInitialized and the transcript reads empty until the
    // next load; config_ and the callback remain.
    models_.reset();
    state_.reset();
    logger_.info("StreamingNemotronAsrManager resources cleaned up");
}

// ---- reading ----

std::string StreamingNemotronAsrManager::transcriptLocked() const {
    // Trimmed on reading only, so spacedText_ keeps its spaces for the next append.
    return models_ ? Tokenizer::trimmed(spacedText_) : std::string();
}

std::string StreamingNemotronAsrManager::getPartialTranscript() {
    std::lock_guard lock(mutex_);
    return transcriptLocked();
}

std::vector<TokenTiming> StreamingNemotronAsrManager::getTokenTimings() const {
    std::lock_guard lock(mutex_);
    // Empty again after finish, which moves the timings into its result.
    return accumulatedTokenTimings_;
}

void StreamingNemotronAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
    // Both setters fill the same slot, so the later call wins.
    setPartialCallback(std::move(callback));
}

void StreamingNemotronAsrManager::setPartialCallback(Callback callback) {
    std::lock_guard lock(mutex_);
    partialCallback_ = std::move(callback);
}

NemotronStreamingConfig StreamingNemotronAsrManager::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

MLModelConfiguration StreamingNemotronAsrManager::mlConfiguration() const {
    std::lock_guard lock(mutex_);
    return mlConfiguration_;
}

std::vector<std::int64_t> StreamingNemotronAsrManager::accumulatedTokenIds() const {
    std::lock_guard lock(mutex_);
    return accumulatedTokenIds_;
}

std::int64_t StreamingNemotronAsrManager::pendingSampleCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(audioBuffer_.size());
}

std::int64_t StreamingNemotronAsrManager::processedChunks() const {
    std::lock_guard lock(mutex_);
    // Counts the padded last chunk of finish as well; reset sets it to 0.
    return processedChunks_;
}

std::int64_t StreamingNemotronAsrManager::absoluteFrameBase() const {
    std::lock_guard lock(mutex_);
    return absoluteFrameBase_;
}

bool StreamingNemotronAsrManager::isLoaded() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(models_);
}

bool StreamingNemotronAsrManager::hasFusedDecoderJoint() const {
    std::lock_guard lock(mutex_);
    // Tells which of the two decoding paths decodeChunkLocked takes.
    return models_ && models_->decoderJoint;
}

}  // namespace vocalith
