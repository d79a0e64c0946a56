/*
 * Loads the multilingual models on demand and runs text through a synthesizer made for each call.
 * Both entry points go through models_, so synthesize works with or without an earlier initialize.
 * The stop token reaches loading as well as synthesis.
 */
#include "Vocalith/synthesis/chatterbox/ChatterboxManager.h"

#include <algorithm>

#include "Vocalith/synthesis/chatterbox/ChatterboxArrays.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

namespace {

// A function-local static is built on first use, and C++ makes that thread-safe.
const AppLogger& managerLogger() {
    static const AppLogger log("ChatterboxManager");
    return log;
}

}  // namespace

void ChatterboxManager::initialize(const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    const bool loaded = models_.ensure([&] {
        auto models = ChatterboxModels::load(std::nullopt, progressHandler, std::move(stop));
        // Done before the models are handed to models_, so the state memory is requested as part
        // of loading. The call is noexcept and cannot make the load fail.
        chatterboxPrepareDecodeState(*models.decode);
        return models;
    });
    if (loaded)
        managerLogger().info("Chatterbox Multilingual models ready");
}

ChatterboxManager::Audio ChatterboxManager::synthesize(const std::string& text, const std::string& language,
                                                       float cfgWeight, float temperature, float repetitionPenalty,
                                                       float minP, float topP, std::uint64_t seed,
                                                       std::stop_token stop) {
    auto models = models_.get();
    if (!models) {
        // Loads without progress reports; initialize returns nothing, so the models are fetched
        // again afterwards.
        initialize({}, stop);
        models = models_.get();
    }
    if (!models) throw ChatterboxError::processingFailed("models unavailable");
    const ChatterboxSynthesizer synthesizer({models->prefill, models->decode, models->flow, models->vocoder,
                                             models->tokenizer, models->tables, models->voice});
    auto output = synthesizer.synthesize(text, language, cfgWeight, temperature, repetitionPenalty, minP, topP, seed, stop);
    // Must precede the return, which moves the samples out: the summary takes the duration from
    // their count.
    managerLogger().info(summaryLine(output));
    return Audio{std::move(output.samples), 24000};
}

std::string ChatterboxManager::summaryLine(const ChatterboxSynthesisOutput& output) {
    const double duration = static_cast<double>(output.samples.size()) / 24000.0;
    // At least one step is assumed, so a run without decode steps does not divide by zero. 3.2 s
    // over 160 steps gives 20.0 ms/token.
    const double perToken = output.decodeSeconds * 1000 / std::max(output.decodeSteps, 1);
    return "Synthesized " + fixedDecimals(duration, 2) + "s (" + std::to_string(output.speechTokenCount) +
           " tokens): prefill " + wholeMilliseconds(output.prefillSeconds) + "ms, decode " + fixedDecimals(perToken, 1) +
           "ms/token, flow " + wholeMilliseconds(output.flowSeconds) + "ms, vocoder " +
           wholeMilliseconds(output.vocoderSeconds) + "ms";
}

}  // namespace vocalith
