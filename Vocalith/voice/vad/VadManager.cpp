/*
 * Loads the detector model and runs it over audio chunk by chunk. Every process overload ends in
 * processAudioSamples, which takes the lock once and lets chunkLoop hand each chunk's output state
 * to the next; processChunk takes the same lock for a single chunk and leaves the state to its
 * caller. Both go through chunkLocked, which brings the audio to the exact chunk length and calls
 * runModel to fill the pooled inputs and read the outputs. The private helpers expect the lock to
 * be held already, since the mutex is not recursive.
 */
#include "Vocalith/voice/vad/VadManager.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNamesRecognition.h"

namespace fs = std::filesystem;

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

constexpr std::int64_t contextLength = static_cast<std::int64_t>(VadState::contextLength);
constexpr std::int64_t stateLength = static_cast<std::int64_t>(VadState::stateLength);

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Writes at most `limit` values and leaves the rest of the target as it was when `from` is
// shorter, which is why runModel clears its arrays first.
void copyIn(MLMultiArray& to, std::int64_t offset, std::span<const float> from, std::int64_t limit) {
    const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(from.size()), limit);
    std::copy_n(from.data(), n, to.data<float>() + offset);
}

// Returns fewer than `count` values when the array is smaller. Such a short state can still be fed
// back, because copyIn accepts it and the remainder stays zero.
std::vector<float> readFloats(const MLMultiArray& array, std::int64_t count) {
    std::vector<float> out(static_cast<std::size_t>(std::min(count, array.count())));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(array[static_cast<std::int64_t>(i)]);
    return out;
}

}  // namespace

// The model is loaded inside the constructor, so a failed load throws and no manager comes into
// being.
VadManager::VadManager(const VadConfig& config, const DownloadProgressHandler& progressHandler) : config_(config) {
    const auto start = std::chrono::steady_clock::now();
    loadModel(std::nullopt, progressHandler);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    logger_.info(std::string("VAD system initialized in ") + seconds + "s");
}

VadManager::VadManager(const VadConfig& config, const fs::path& modelDirectory,
                       const DownloadProgressHandler& progressHandler)
    : config_(config) {
    const auto start = std::chrono::steady_clock::now();
    loadModel(modelDirectory, progressHandler);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    logger_.info(std::string("VAD system initialized in ") + seconds + "s");
}

// A null model is accepted here: isAvailable then returns false and processing a chunk throws
// notInitialized.
VadManager::VadManager(const VadConfig& config, std::shared_ptr<platform::ml::MLModel> vadModel)
    : config_(config), vadModel_(std::move(vadModel)) {
    logger_.info("VAD initialized with provided model");
}

void VadManager::loadModel(const std::optional<fs::path>& modelDirectory, const DownloadProgressHandler& progressHandler) {
    // The cache logs the host report once and applies its recovery policy inside the load.
    const fs::path models =
        modelDirectory ? *modelDirectory / "Models" : MLModelConfigurationUtils::defaultModelsDirectory();
    const std::string name(ModelNames::VAD::sileroVadFile);
    auto loaded = ModelHub::loadModels(Repo::vad, {name}, models, config_.computeUnits, std::nullopt, DownloadConfig{},
                                       progressHandler);
    const auto it = loaded.find(name);
    // Covers both a missing entry and a null model, so vadModel_ is set only to a usable pointer.
    if (it == loaded.end() || !it->second) {
        logger_.error("Failed to load VAD model from downloaded models");
        throw VadError::modelLoadingFailed();
    }
    vadModel_ = it->second;
    logger_.info("VAD model loaded successfully");
}

bool VadManager::isAvailable() const {
    std::lock_guard lock(mutex_);
    return vadModel_ != nullptr;
}

std::vector<VadResult> VadManager::process(std::span<const float> samples) { return processAudioSamples(samples); }

std::vector<VadResult> VadManager::process(const fs::path& audioFile) {
    // Resampling happens before the lock is taken, so a long conversion does not hold up other
    // callers.
    const auto samples = audioConverter_.resampleAudioFile(audioFile);
    return processAudioSamples(samples);
}

std::vector<VadResult> VadManager::process(const platform::media::PCMBuffer& buffer) {
    const auto samples = audioConverter_.resampleBuffer(buffer);
    return processAudioSamples(samples);
}

std::vector<VadResult> VadManager::processAudioSamples(std::span<const float> samples) {
    // One lock spans all chunks, so another thread's chunks wait until the whole recording is
    // done.
    std::lock_guard lock(mutex_);
    return chunkLoop(samples);
}

std::vector<VadResult> VadManager::chunkLoop(std::span<const float> samples) {
    std::vector<VadResult> results;
    // Rounds up to count the partial last chunk: 10000 samples give 3 chunks of 4096, 4096 and
    // 1808. Empty input gives no results and never touches the model.
    results.reserve((samples.size() + chunkSize - 1) / chunkSize);
    // Each recording begins from the initial state, so nothing carries over from an earlier call.
    VadState state = VadState::initial();
    for (std::size_t at = 0; at < samples.size(); at += chunkSize) {
        const auto n = std::min<std::size_t>(chunkSize, samples.size() - at);
        results.push_back(chunkLocked(samples.subspan(at, n), state));
        // The model is recurrent, so chunks must run in order, each with the state its predecessor
        // left.
        state = results.back().outputState;
    }
    return results;
}

VadResult VadManager::processChunk(std::span<const float> chunk, const std::optional<VadState>& inputState) {
    std::lock_guard lock(mutex_);
    return chunkLocked(chunk, inputState);
}

VadResult VadManager::chunkLocked(std::span<const float> chunk, const std::optional<VadState>& inputState) {
    if (!vadModel_) throw VadError::notInitialized();
    const auto start = std::chrono::steady_clock::now();
    // A caller that passes no state starts a new stream.
    const VadState state = inputState.value_or(VadState::initial());

    // Exactly one chunk: the first 4096 samples, or the last sample repeated.
    std::span<const float> audio = chunk.first(std::min<std::size_t>(chunk.size(), chunkSize));
    // Declared outside the branch because `audio` may point into it until the end of the method.
    std::vector<float> extended;
    if (audio.size() < static_cast<std::size_t>(chunkSize)) {
        extended.assign(audio.begin(), audio.end());
        // An empty chunk has no last sample to repeat and becomes all zeros.
        extended.resize(chunkSize, audio.empty() ? 0.0f : audio.back());
        audio = extended;
    }
    auto output = runModel(audio, state);

    VadResult result;
    result.probability = output.probability;
    result.isVoiceActive = output.probability >= config_.defaultThreshold;
    result.outputState.hiddenState = std::move(output.hidden);
    result.outputState.cellState = std::move(output.cell);
    // The context is taken after padding. A last chunk of 1808 samples therefore passes on copies
    // of its final sample, and the full chunk length guarantees there are enough samples to step
    // back over.
    result.outputState.context.assign(audio.end() - contextLength, audio.end());
    result.processingTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// Needs a chunk of exactly chunkSize samples and the lock held, as the named pool buffers are
// shared by all calls on this manager.
VadManager::ModelOutput VadManager::runModel(std::span<const float> chunk, const VadState& state) {
    try {
        const auto f32 = MLMultiArrayDataType::float32;
        // The model sees the context and the chunk as one row: 64 samples from before, then the
        // 4096 new ones.
        auto audio = memoryOptimizer_.getPooledBuffer("vad_audio_input", {1, chunkSize + contextLength}, f32);
        auto hidden = memoryOptimizer_.getPooledBuffer("vad_hidden_state", {1, stateLength}, f32);
        auto cell = memoryOptimizer_.getPooledBuffer("vad_cell_state", {1, stateLength}, f32);
        // Pooled arrays may still hold values of an earlier call. Clearing them makes a short or
        // empty context or state read as zeros rather than stale data.
        std::fill_n(audio->data<float>(), chunkSize + contextLength, 0.0f);
        std::fill_n(hidden->data<float>(), stateLength, 0.0f);
        std::fill_n(cell->data<float>(), stateLength, 0.0f);
        copyIn(*audio, 0, state.context, contextLength);
        copyIn(*audio, contextLength, chunk, chunkSize);
        copyIn(*hidden, 0, state.hiddenState, stateLength);
        copyIn(*cell, 0, state.cellState, stateLength);

        const platform::ml::MLDictionaryFeatureProvider inputs(
            std::map<std::string, std::shared_ptr<MLMultiArray>>{
                {"audio_input", audio}, {"hidden_state", hidden}, {"cell_state", cell}});
        const auto outputs = vadModel_->prediction(inputs);

        // Looks up a required output; a missing one is logged and thrown, then passes through the
        // catch below like any other failure.
        const auto find = [&](const char* name, const char* what, const char* thrown) {
            auto array = multiArrayOutput(*outputs, {name});
            if (!array) {
                logger_.error(std::string("No ") + what + " found");
                throw VadError::modelProcessingFailed(thrown);
            }
            return array;
        };
        const auto probability = find("vad_output", "vad output", "No VAD output");
        const auto newHidden = find("new_hidden_state", "new hidden state output", "No new hidden state output");
        const auto newCell = find("new_cell_state", "new cell state output", "No new cell state output");
        // Checked before element 0 is read.
        if (probability->count() < 1) throw VadError::modelProcessingFailed("Empty VAD output");
        return {static_cast<float>((*probability)[0]), readFloats(*newHidden, stateLength), readFloats(*newCell, stateLength)};
    } catch (const std::exception& e) {
        logger_.error(std::string("Model processing failed: ") + e.what());
        // Whatever standard exception was raised, callers see modelProcessingFailed. An error
        // already of that case is rebuilt from its own message rather than from what().
        if (const auto* vad = dynamic_cast<const VadError*>(&e);
            vad && vad->errorCase() == VadError::Case::modelProcessingFailed)
            throw VadError::modelProcessingFailed(vad->message());
        throw VadError::modelProcessingFailed(e.what());
    }
}

std::shared_ptr<MLMultiArray> VadManager::multiArrayOutput(const platform::ml::MLFeatureProvider& from,
                                                           const std::vector<std::string>& names) {
    // All names are tried exactly before any loose match, so a similarly named output cannot win
    // over an exact one. An output that is not a multi-array is passed over.
    for (const auto& name : names)
        if (const auto value = from.featureValue(name); value && value->multiArrayValue()) return value->multiArrayValue();
    const auto available = from.featureNames();
    for (const auto& name : names) {
        const auto wanted = lower(name);
        for (const auto& candidate : available) {
            // Ignores case and accepts extra text around the name: "vad_output" also finds
            // "Model_VAD_Output_1".
            if (lower(candidate).find(wanted) == std::string::npos) continue;
            if (const auto value = from.featureValue(candidate); value && value->multiArrayValue())
                return value->multiArrayValue();
        }
    }
    // Null means no name matched; runModel turns it into an exception.
    return nullptr;
}

}  // namespace vocalith
