/*
 * Turns text and a voice into audio, either as a stream of frames or joined into one WAV result.
 * The overloads that take a voice name or a plain reference first obtain shared voice data, and
 * all of them end in the streaming function that takes a shared pointer. That function picks a
 * state session or a StreamingGenerator by the store's placement. The whole-result path drains the
 * same stream, then filters and encodes it. The store comes from a thread-local binding, so a
 * ModelStoreContextGuard must be alive on the calling thread.
 */
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesis.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "Vocalith/audio/AudioWAV.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstants.h"
#include "Vocalith/synthesis/pockettts/PocketTtsGeneration.h"
#include "Vocalith/synthesis/pockettts/PocketTtsModelStore.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSession.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizerSupport.h"
#include "Vocalith/synthesis/frontend/AudioPostProcessor.h"
#include "platform/core/Error.h"

namespace vocalith::PocketTtsSynthesizer {

namespace {

// Each thread has its own binding, so one made on the caller's thread is not visible to a worker
// thread; work that moves there has to carry what it needs from the store.
thread_local PocketTtsModelStore* boundStore = nullptr;

std::string fixed2(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

PocketTtsModelStore* modelStoreContext() noexcept { return boundStore; }

// Saving the old binding lets guards nest: with A bound, a guard for B restores A when it ends.
// Guards must end on the thread that made them and in reverse order, which scoped variables
// ensure.
ModelStoreContextGuard::ModelStoreContextGuard(PocketTtsModelStore* store) noexcept : previous_(boundStore) {
    boundStore = store;
}

ModelStoreContextGuard::~ModelStoreContextGuard() { boundStore = previous_; }

PocketTtsModelStore& requireModelStoreContext() {
    if (!boundStore) throw PocketTTSError::processingFailed("PocketTtsSynthesizer requires a model store context.");
    return *boundStore;
}

std::uint64_t randomSeed() {
    unsigned char bytes[8];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal. Partial reads add
    // up, so 3 bytes and then 5 complete the seed; EINTR retries and any other error throws.
    while (got < sizeof bytes) {
        const ssize_t r = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (r < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "getrandom");
        if (r > 0) got += static_cast<std::size_t>(r);
    }
    std::uint64_t seed;
    std::memcpy(&seed, bytes, sizeof seed);
    return seed;
}

IoModels readIoModels(const PocketTtsModelStore& store) {
    IoModels io;
    io.condModel = store.condStep();
    const auto prefill = store.condPrefillModel();
    io.stepModel = store.flowlmStep();
    io.flowModel = store.flowDecoder();
    io.mimiModel = store.mimiDecoder();
    io.condLayerKeys = store.condStepLayerKeys();
    io.condPrefillLayerKeys = store.condPrefillLayerKeys();
    // The prefill model is used only when the store has both the model and its layer keys.
    // Otherwise condPrefillModel below is set to the step conditioner, so check useCondPrefill,
    // not the pointer, to tell the two cases apart.
    io.useCondPrefill = prefill && io.condPrefillLayerKeys;
    io.condPrefillModel = io.useCondPrefill ? store.condPrefill() : io.condModel;
    io.flowlmLayerKeys = store.flowlmStepLayerKeys();
    io.mimiKeys = store.mimiDecoderKeys();
    io.languageRoot = store.repoDir();
    return io;
}

PocketTtsFrameStream synthesizeStreaming(std::string_view text, const PocketTtsVoiceData& voiceData, float temperature,
                                         std::optional<std::uint64_t> seed, std::int64_t maxTokensPerChunk,
                                         PocketTtsLanguage language) {
    // Copies the voice, so the stream can go on using it after the caller's object is gone.
    return synthesizeStreaming(text, std::make_shared<const PocketTtsVoiceData>(voiceData), temperature, seed,
                               maxTokensPerChunk, language);
}

PocketTtsFrameStream synthesizeStreaming(std::string_view text, std::shared_ptr<const PocketTtsVoiceData> voiceData,
                                         float temperature, std::optional<std::uint64_t> seed,
                                         std::int64_t maxTokensPerChunk, PocketTtsLanguage language) {
    auto& store = requireModelStoreContext();
    synthesizerLogger().info("PocketTTS streaming synthesis with custom voice: '" + std::string(text) + "'");
    // Worked out while voiceData is still held, since both branches below move it away. The
    // voice's own cache rows count against the token budget of each chunk.
    const auto position = estimatedVoiceCachePosition(*voiceData);
    const auto budget = tokenBudget(maxTokensPerChunk, position);
    // The state placement has its own session, which gets this one text as its entire input.
    // Returning here skips the chunking and model reads below, which serve only the other
    // placements.
    if (store.placement() == PocketTtsModelPlacement::aneState) {
        auto session = buildStateSession(std::move(voiceData), temperature, seed, language, budget);
        session->enqueue(std::string(text));
        session->finish();
        return session->frames();
    }
    auto g = std::make_shared<StreamingGenerator>();
    // First visit: the constants.
    g->constants = store.constantsBundle();
    // The preferred chunk size is capped by the budget, so a small budget wins over the
    // preference.
    g->chunks = chunkText(text, g->constants->tokenizer, budget,
                          std::min<std::int64_t>(budget, PocketTtsConstants::preferredTokensPerChunk), position, language);
    // Must come before the lines that read g->mimiKeys and g->condLayerKeys, because this call
    // fills them in. The language root is handed back as it has no member in the generator.
    const auto root = takeIoModels(*g, readIoModels(store));
    g->mimiState.tensors = makeInitialMimiState(root, g->mimiKeys.stateShapes);
    g->bosEmb = makeBosEmbeddingArray(g->constants->bosEmbedding);
    // Tests whether a seed is present, not its value, so a seed of 0 is honoured and repeats like
    // any other.
    g->rng = SeededRNG(seed ? *seed : randomSeed());
    g->voiceKVCache = store.voiceKVCache(voiceData, static_cast<std::int64_t>(g->condLayerKeys.cacheKeys.size()),
                                         g->condLayerKeys.vCacheKeys.has_value());
    g->voiceData = std::move(voiceData);
    g->chunkCount = static_cast<std::int64_t>(g->chunks.size());
    g->temperature = temperature;
    g->language = language;
    return makeFrameStream(std::move(g));
}

PocketTtsFrameStream synthesizeStreaming(std::string_view text, const std::string& voice, float temperature,
                                         std::optional<std::uint64_t> seed, std::int64_t maxTokensPerChunk,
                                         PocketTtsLanguage language, std::stop_token stop) {
    auto& store = requireModelStoreContext();
    // `stop` covers only the loading of the voice here; it is not passed on to the stream, whose
    // reader cancels through the stream itself.
    return synthesizeStreaming(text, store.sharedVoiceData(voice, stop), temperature, seed, maxTokensPerChunk,
                               language);
}

namespace {

// Pulls frames until the stream yields none, appending the samples of each, then filters and
// encodes the joined signal. It needs the store binding on this thread, because
// synthesizeStreaming looks it up again.
SynthesisResult synthesizeShared(std::string_view text, std::shared_ptr<const PocketTtsVoiceData> voiceData,
                                 float temperature, std::optional<std::uint64_t> seed, bool deEss,
                                 std::int64_t maxTokensPerChunk, PocketTtsLanguage language, std::stop_token stop) {
    synthesizerLogger().info("PocketTTS synthesizing with custom voice: '" + std::string(text) + "'");
    const auto start = std::chrono::system_clock::now();
    const auto stream = synthesizeStreaming(text, std::move(voiceData), temperature, seed, maxTokensPerChunk, language);
    SynthesisResult result;
    while (true) {
        // A stop gives the stream up and returns none of the audio, even when all of it is here.
        if (stop.stop_requested()) {
            stream.cancel();
            throw platform::CancellationError();
        }
        auto frame = stream.next(stop);
        if (!frame) break;
        result.samples.insert(result.samples.end(), frame->samples.begin(), frame->samples.end());
        ++result.frameCount;
    }
    const std::chrono::duration<double> elapsed = std::chrono::system_clock::now() - start;
    synthesizerLogger().info("Generated " + std::to_string(result.frameCount) + " frames in " +
                             fixed2(elapsed.count()) + "s");
    const auto rate = static_cast<float>(PocketTtsConstants::audioSampleRate);
    // The filters change result.samples in place and run on the joined signal, not per frame, so
    // the WAV data and the returned samples both carry them. The elapsed time logged above leaves
    // this work out.
    if (deEss) {
        AudioPostProcessor::removeRumble(result.samples, rate, 80.0f);
        AudioPostProcessor::deEss(result.samples, rate, 6000.0f, -3.0f);
    }
    result.audio = AudioWAV::data(result.samples, PocketTtsConstants::audioSampleRate, true);
    synthesizerLogger().info("Audio duration: " +
                             fixed2(static_cast<double>(result.samples.size()) / PocketTtsConstants::audioSampleRate) +
                             "s");
    return result;
}

}  // namespace

SynthesisResult synthesize(std::string_view text, const PocketTtsVoiceData& voiceData, float temperature,
                           std::optional<std::uint64_t> seed, bool deEss, std::int64_t maxTokensPerChunk,
                           PocketTtsLanguage language, std::stop_token stop) {
    return synthesizeShared(text, std::make_shared<const PocketTtsVoiceData>(voiceData), temperature, seed, deEss,
                            maxTokensPerChunk, language, std::move(stop));
}

SynthesisResult synthesize(std::string_view text, const std::string& voice, float temperature,
                           std::optional<std::uint64_t> seed, bool deEss, std::int64_t maxTokensPerChunk,
                           PocketTtsLanguage language, std::stop_token stop) {
    auto& store = requireModelStoreContext();
    // The token is copied for the voice lookup and moved only in the outer call's last argument,
    // so one stop request reaches both the loading and the frame loop.
    return synthesizeShared(text, store.sharedVoiceData(voice, stop), temperature, seed, deEss, maxTokensPerChunk,
                            language, std::move(stop));
}

}  // namespace vocalith::PocketTtsSynthesizer
