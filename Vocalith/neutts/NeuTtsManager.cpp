/*
 * Loads the NeuTTS models once, on request or at the first synthesis, and runs each synthesis on
 * its own copy of the set. Two locks divide the work: mutex_ guards the stored set for brief reads
 * and writes, and loadMutex_ lets one load run at a time. loadMutex_ is taken first and mutex_
 * inside it, an order that changes here must keep.
 */
#include "Vocalith/neutts/NeuTtsManager.h"

#include <algorithm>
#include <cstdio>

#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

namespace {

const AppLogger& managerLogger() {
    static const AppLogger log("NeuTtsManager");
    return log;
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// The cast drops the fraction: 0.0129 s is reported as 12.
std::string wholeMilliseconds(double seconds) { return std::to_string(static_cast<long long>(seconds * 1000)); }

}  // namespace

// Returns a copy, so the lock is not held while the models are in use.
std::optional<NeuTtsModels> NeuTtsManager::heldModels() {
    std::lock_guard lock(mutex_);
    return models_;
}

void NeuTtsManager::initialize(const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    if (heldModels()) return;
    std::lock_guard loading(loadMutex_);
    if (heldModels()) return;  // loaded by the call this one waited for
    // mutex_ is free during this slow call, so other threads can still ask for the held set. If
    // loading throws, models_ stays empty and a later call tries again.
    auto models = NeuTtsModels::load(std::nullopt, progressHandler, std::move(stop));
    {
        std::lock_guard lock(mutex_);
        models_ = std::move(models);
    }
    managerLogger().info("NeuTTS-2E models ready");
}

NeuTtsManager::Audio NeuTtsManager::synthesize(const std::string& text, const std::string& speaker,
                                               const std::string& emotion, float temperature, int topK,
                                               std::uint64_t seed, std::stop_token stop) {
    auto models = heldModels();
    if (!models) {
        // The stop token is copied, since the synthesis below needs it too.
        initialize({}, stop);
        models = heldModels();
    }
    auto output = NeuTtsSynthesizer(std::move(*models)).synthesize(text, speaker, emotion, temperature, topK, seed, stop);
    // The summary reads the sample count, so it must come before the samples are moved out.
    managerLogger().info(summaryLine(output));
    return Audio{std::move(output.samples), 24000};
}

std::string NeuTtsManager::summaryLine(const NeuTtsSynthesisOutput& output) {
    const double duration = static_cast<double>(output.samples.size()) / 24000.0;
    // At least one token is assumed, which avoids a division by zero. For example, 2 s over 100
    // tokens gives 20.0 ms/token.
    const double perToken = output.decodeSeconds * 1000 / std::max(output.generatedTokenCount, 1);
    return "Synthesized " + fixed(duration, 2) + "s (" + std::to_string(output.codeCount) + " codes): prefill " +
           wholeMilliseconds(output.prefillSeconds) + "ms, decode " + fixed(perToken, 1) + "ms/token, codec " +
           wholeMilliseconds(output.codecSeconds) + "ms";
}

}  // namespace vocalith
