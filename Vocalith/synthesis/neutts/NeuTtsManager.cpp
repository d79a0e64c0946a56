/*
 * Loads the model set on first need, runs each request through a new synthesizer and logs one
 * timing line for it. The held set is the only state that requests share: synthesize asks for it,
 * calls initialize when there is none, and then asks again.
 */
#include "Vocalith/synthesis/neutts/NeuTtsManager.h"

#include <algorithm>

#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

namespace {

const AppLogger& managerLogger() {
    static const AppLogger log("NeuTtsManager");
    return log;
}

}  // namespace

void NeuTtsManager::initialize(const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    if (models_.ensure([&] { return NeuTtsModels::load(std::nullopt, progressHandler, std::move(stop)); }))
        managerLogger().info("NeuTTS-2E models ready");
}

NeuTtsManager::Audio NeuTtsManager::synthesize(const std::string& text, const std::string& speaker,
                                               const std::string& emotion, float temperature, int topK,
                                               std::uint64_t seed, std::stop_token stop) {
    auto models = models_.get();
    if (!models) {
        // A load started here has an empty progress handler; a caller that wants progress calls
        // initialize beforehand.
        initialize({}, stop);
        models = models_.get();
    }
    auto output = NeuTtsSynthesizer(std::move(*models)).synthesize(text, speaker, emotion, temperature, topK, seed, stop);
    managerLogger().info(summaryLine(output));
    return Audio{std::move(output.samples), 24000};
}

std::string NeuTtsManager::summaryLine(const NeuTtsSynthesisOutput& output) {
    // 84480 samples / 24000 give "3.52s".
    const double duration = static_cast<double>(output.samples.size()) / 24000.0;
    // The divisor is at least 1, so an output without tokens still gives a finite figure; 3.74 s
    // over 200 tokens give 18.7.
    const double perToken = output.decodeSeconds * 1000 / std::max(output.generatedTokenCount, 1);
    return "Synthesized " + fixedDecimals(duration, 2) + "s (" + std::to_string(output.codeCount) + " codes): prefill " +
           wholeMilliseconds(output.prefillSeconds) + "ms, decode " + fixedDecimals(perToken, 1) + "ms/token, codec " +
           wholeMilliseconds(output.codecSeconds) + "ms";
}

}  // namespace vocalith
