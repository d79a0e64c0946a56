/*
 * Keeps one Nano model set in a load-once holder and runs each synthesis on it. initialize fills
 * the holder; synthesize takes the set, loading it first when there is none, builds a synthesizer
 * from its shared pointers and returns the samples.
 */
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoManager.h"

#include "Vocalith/synthesis/chatterbox/ChatterboxArrays.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxManager.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

namespace {

const AppLogger& nanoManagerLogger() {
    static const AppLogger log("ChatterboxNanoManager");
    return log;
}

}  // namespace

void ChatterboxNanoManager::initialize(const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    const bool loaded = models_.ensure([&] {
        auto models = ChatterboxNanoModels::load(std::nullopt, outputCapacity_, progressHandler, std::move(stop));
        // Runs inside the ensure callback, so an error here counts as a failed load and no set is
        // kept.
        chatterboxPrepareDecodeState(*models.decode);
        return models;
    });
    if (loaded)
        nanoManagerLogger().info("Chatterbox Nano models ready (" + std::string(outputCapacity_.rawValue()) + " capacity)");
}

ChatterboxNanoManager::Audio ChatterboxNanoManager::synthesize(const std::string& text, float temperature, int topK,
                                                               float topP, float repetitionPenalty, std::uint64_t seed,
                                                               std::stop_token stop) {
    auto models = models_.get();
    if (!models) {
        // A load started from here has an empty progress handler; callers who want progress call
        // initialize first.
        initialize({}, stop);
        models = models_.get();
    }
    if (!models) throw ChatterboxError::processingFailed("models unavailable");
    // The synthesizer reads the two tables of the shared set in place.
    const std::shared_ptr<const ChatterboxTables::Nano>& tables = models->tables;
    // The aliasing shared_ptr constructor points at one table while sharing ownership of the whole
    // Nano struct, so no table is copied and neither can outlive its owner.
    const ChatterboxNanoSynthesizer synthesizer(
        {models->prefill, models->decode, models->flow, models->vocoder, models->capacity, models->tokenizer,
         std::shared_ptr<const ChatterboxTables::Table>(tables, &tables->textEmb),
         std::shared_ptr<const ChatterboxTables::Table>(tables, &tables->speechEmb), models->voice});
    auto output = synthesizer.synthesize(text, temperature, topK, topP, repetitionPenalty, seed, stop);
    // Logged while output still holds its samples; the return moves them out.
    nanoManagerLogger().info(ChatterboxManager::summaryLine(output));
    return Audio{std::move(output.samples), 24000};
}

}  // namespace vocalith
