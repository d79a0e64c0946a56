/*
 * Gets the enhancer's model from the model hub, from a local folder or from the caller, and runs
 * whole signals through it. The file overload of process loads and fits the audio, the overload
 * without a reference supplies silence, and both end in the overload that takes two signals. That
 * one makes a new stream, feeds it everything and flushes it, so no signal state passes from one
 * call to the next.
 */
#include <chrono>
#include <cstdio>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/voice/enhancement/LocalVqe.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNamesRecognition.h"

namespace fs = std::filesystem;

namespace vocalith {

LocalVqeError::LocalVqeError(Case c, std::string message, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c), message_(std::move(message)) {}

LocalVqeError LocalVqeError::modelLoadingFailed(std::string message) {
    // The description is built first because `message` is moved from in the next statement.
    std::string text = "Failed to load LocalVQE model: " + message;
    return LocalVqeError(Case::modelLoadingFailed, std::move(message), std::move(text));
}

LocalVqeError LocalVqeError::lengthMismatch(std::int64_t mic, std::int64_t reference) {
    // The message is left empty, so the two counts appear in the description alone.
    return LocalVqeError(Case::lengthMismatch, {},
                         "LocalVQE mic (" + std::to_string(mic) + ") and reference (" + std::to_string(reference) +
                             ") sample counts differ");
}

LocalVqeError LocalVqeError::modelProcessingFailed(std::string message) {
    std::string text = "LocalVQE processing failed: " + message;
    return LocalVqeError(Case::modelProcessingFailed, std::move(message), std::move(text));
}

LocalVqeError LocalVqeError::notInitialized() { return LocalVqeError(Case::notInitialized, {}, "LocalVQE not initialized"); }

LocalVqeManager::LocalVqeManager(const LocalVqeConfig& config, const DownloadProgressHandler& progressHandler)
    : config_(config) {
    // The time logged below includes any download, not just the load.
    const auto start = std::chrono::steady_clock::now();
    const std::string file = ModelNames::LocalVQE::modelFile(config.variant, config.chunk);
    // The cache logs the host report once and applies its recovery policy inside the load.
    auto loaded = ModelHub::loadModels(Repo::localVqe, {file}, MLModelConfigurationUtils::defaultModelsDirectory(),
                                       config.computeUnits, ModelNames::LocalVQE::variantKey(config.variant, config.chunk),
                                       DownloadConfig{}, progressHandler);
    const auto it = loaded.find(file);
    // An absent entry and a null model count as the same failure, so this constructor never leaves
    // model_ null.
    if (it == loaded.end() || !it->second) throw LocalVqeError::modelLoadingFailed(file + " missing after download");
    model_ = it->second;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    logger_.info("LocalVQE " + std::string(config.variant.rawValue()) + "/" + std::string(config.chunk.rawValue()) +
                 " loaded in " + seconds + "s");
}

LocalVqeManager::LocalVqeManager(const LocalVqeConfig& config, const fs::path& modelDirectory) : config_(config) {
    const fs::path url = modelDirectory / ModelNames::LocalVQE::modelFile(config.variant, config.chunk);
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = config.computeUnits;
    try {
        model_ = loadMLModel(url, configuration);
    } catch (const std::exception& e) {
        // The loader's exception is turned into the enhancer's own error type, with the path added
        // so that the message tells which bundle failed.
        throw LocalVqeError::modelLoadingFailed(url.string() + ": " + e.what());
    }
}

// A null model is accepted here; isAvailable() then answers false and the first makeStream() or
// process() throws notInitialized.
LocalVqeManager::LocalVqeManager(const LocalVqeConfig& config, std::shared_ptr<platform::ml::MLModel> model)
    : config_(config), model_(std::move(model)) {}

std::unique_ptr<LocalVqeStream> LocalVqeManager::makeStream() const {
    if (!model_) throw LocalVqeError::notInitialized();
    // Streams share the model but have their own state, and the block size comes from the
    // configured chunk. A model given by the caller must therefore match that chunk.
    return std::make_unique<LocalVqeStream>(model_, config_.chunk.samplesPerCall());
}

std::vector<float> LocalVqeManager::process(std::span<const float> mic, std::span<const float> reference,
                                            std::stop_token stop) const {
    const auto stream = makeStream();
    auto head = stream->enhance(mic, reference, stop);
    // enhance returns the samples that are ready, and flush must follow it to get the rest.
    // Without the tail the result would be shorter than the input: for 1000 samples fed, head and
    // tail together hold 1000.
    const auto tail = stream->flush(stop);
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

std::vector<float> LocalVqeManager::process(std::span<const float> mic, std::stop_token stop) const {
    // As long as the microphone signal, so the two sample counts agree; it stays alive until the
    // call it is passed to returns.
    const std::vector<float> silence(mic.size(), 0.0f);
    return process(mic, silence, std::move(stop));
}

std::vector<float> LocalVqeManager::process(const fs::path& micFile, const std::optional<fs::path>& referenceFile,
                                            std::stop_token stop) const {
    const auto mic = audioConverter_.resampleAudioFile(micFile);
    auto reference = referenceFile ? audioConverter_.resampleAudioFile(*referenceFile) : std::vector<float>{};
    // Fits the reference to the microphone at its end, so both still start together. For 48000
    // microphone samples, a reference of 40000 gains 8000 zeros and one of 60000 loses its last
    // 12000. With no reference file the empty vector becomes silence.
    reference.resize(mic.size(), 0.0f);
    return process(mic, reference, std::move(stop));
}

}  // namespace vocalith
