/*
 * Turns texts that arrive over time into one stream of audio frames, made on a detached worker
 * thread. A builder fills the shared internals, startSession joins them to a frame stream and
 * starts the worker, and the worker pops each text, splits it into chunks and runs a chunk through
 * either the separate cond, step and flow models or the state engine. Each chunk starts again from
 * the voice's cache snapshot, while the random generator and the Mimi decoder state run on from
 * chunk to chunk. Internals must be filled before the worker starts, since it reads most fields
 * without a lock.
 */
#include "Vocalith/synthesis/pockettts/PocketTtsSession.h"

#include <algorithm>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstants.h"
#include "Vocalith/synthesis/pockettts/PocketTtsGeneration.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesis.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizerSupport.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"
#include "platform/core/Error.h"
#include "platform/system/OperatingSystemVersion.h"

namespace vocalith {

using namespace PocketTtsSynthesizer;

namespace {

const AppLogger& sessionLogger() {
    static const AppLogger instance("PocketTtsSession");
    return instance;
}

// Empty text gives no ids and does not reach the tokenizer.
std::vector<int> tokenIds(const PocketTtsConstantsBundle& constants, const std::string& prepared) {
    return prepared.empty() ? std::vector<int>{} : constants.tokenizer.encode(prepared);
}

// Lays the rows end to end, because the engine's prefill takes one flat buffer and a row count.
// Rows are expected to hold 1024 floats: a longer one is cut, a shorter one is not padded and
// would shift those after it.
std::vector<float> joined(const std::vector<std::vector<float>>& rows) {
    std::vector<float> out;
    out.reserve(rows.size() * 1024);
    for (const auto& row : rows) out.insert(out.end(), row.begin(), row.begin() + std::min<std::size_t>(row.size(), 1024));
    return out;
}

void requireStateSystem(const std::string& message) {
    if (!platform::system::isOperatingSystemAtLeast(15)) throw PocketTTSError::processingFailed(message);
}

}  // namespace

PocketTtsSession::PocketTtsSession(std::shared_ptr<Internals> internals, PocketTtsFrameStream frames)
    : internals_(std::move(internals)), frames_(std::move(frames)) {}

// A session nobody can feed any more speaks what it has and ends its frames.
PocketTtsSession::~PocketTtsSession() { internals_->text.close(); }

void PocketTtsSession::enqueue(std::string text) { internals_->text.push(std::move(text)); }

void PocketTtsSession::finish() { internals_->text.close(); }

void PocketTtsSession::cancel() { internals_->cancel(); }

void PocketTtsSession::Internals::cancel() {
    // The stop comes before the close, so a worker woken by the close already sees it and leaves
    // the loop instead of taking up a queued text.
    stop.request_stop();
    text.close();
    std::unique_lock lock(mutex);
    if (std::this_thread::get_id() == worker) return;  // the worker never waits for itself
    // `running` is false before a start and after the worker's end, so the wait returns at once in
    // both cases. The predicate also covers spurious wake-ups.
    ended.wait(lock, [&] { return !running; });
}

void PocketTtsSession::Internals::startGeneration(const std::shared_ptr<Internals>& internals) {
    {
        // Set before the thread exists: a cancel that arrives ahead of the worker's first step
        // then still waits for it.
        std::lock_guard lock(internals->mutex);
        internals->running = true;
    }
    // A strong pointer in the handler could keep the internals alive through their own
    // continuation.
    std::weak_ptr<Internals> weak = internals;
    // The handler may run on the worker (when it ends the frames) or the reader's thread; the
    // cancellation it starts waits for the worker, so it runs on a thread of its own.
    internals->frameContinuation.setOnTermination([weak] {
        if (auto strong = weak.lock()) std::thread([strong] { strong->cancel(); }).detach();
    });
    // The lambda's shared pointer keeps the internals alive after the session handle is gone, so
    // queued text can still be spoken. Nothing joins the detached thread; `running` and `ended` do
    // that work for cancel().
    std::thread([internals] {
        {
            // Recorded before any generation, so that a cancel() called on this thread can
            // recognise it and return instead of waiting for itself.
            std::lock_guard lock(internals->mutex);
            internals->worker = std::this_thread::get_id();
        }
        internals->runGeneration();
        {
            std::lock_guard lock(internals->mutex);
            internals->running = false;
        }
        // Notified after the lock is released, so a woken waiter can take the mutex at once.
        internals->ended.notify_all();
    }).detach();
}

// Ends the frames in one of two ways: normally when the text runs out or the wait for it is
// cancelled, or with the exception that a chunk threw. An exception ends the whole session, not
// just its chunk, and later texts are not spoken.
void PocketTtsSession::Internals::runGeneration() {
    const auto token = stop.get_token();
    std::int64_t utterance = 0;
    try {
        while (true) {
            std::optional<std::string> next;
            try {
                next = text.pop(token);
            } catch (const platform::CancellationError&) {
                break;
            }
            // An empty result means that no more text will come. The second test drops a text that
            // was popped just as a stop was requested.
            if (!next || token.stop_requested()) break;
            // Every white space and line separator, so a text of them alone takes no utterance.
            const std::string clean(synthesis::trimWhiteSpace(*next));
            if (clean.empty()) continue;
            // The preferred size is capped by this session's budget: with a budget of 20 and a
            // preferred size of 40, 20 is passed for both.
            const auto chunks = chunkText(clean, constants->tokenizer, maxTokensPerChunk,
                                          std::min<std::int64_t>(maxTokensPerChunk, PocketTtsConstants::preferredTokensPerChunk),
                                          voiceCachePosition, language);
            sessionLogger().info("Session enqueued '" + clean + "', " + std::to_string(chunks.size()) + " chunk(s)");
            const auto count = static_cast<std::int64_t>(chunks.size());
            for (std::int64_t i = 0; i < count; ++i) {
                if (token.stop_requested()) break;
                generateChunk(chunks[static_cast<std::size_t>(i)].text, chunks[static_cast<std::size_t>(i)].isMidSentence,
                              i, count, utterance);
            }
            // Reached only by texts with something in them: for "Hello", a blank text and "Bye",
            // the frames carry utterance indexes 0 and 1.
            ++utterance;
        }
        frameContinuation.finish();
    } catch (...) {
        frameContinuation.finish(std::current_exception());
    }
}

void PocketTtsSession::Internals::generateChunk(const std::string& chunkText, bool isMidSentence,
                                                std::int64_t chunkIndex, std::int64_t chunkCount,
                                                std::int64_t utteranceIndex) {
    // The presence of state models picks the path. It must be tested first, since a state session
    // has no cond, step or flow model and would fail the check below.
    if (stateModels) {
        requireStateSystem("PocketTTS `.aneState` placement requires macOS 15+/iOS 18+");
        generateStateChunk(chunkText, isMidSentence, chunkIndex, chunkCount, utteranceIndex);
        return;
    }
    // The code below dereferences these pointers and optionals without testing them again.
    if (!condModel || !stepModel || !flowModel || !condLayerKeys || !flowlmLayerKeys || !voiceKVSnapshot)
        throw PocketTTSError::processingFailed("PocketTTS session misconfigured: IO models missing");
    const auto prepared = prepareText(chunkText, isMidSentence, language);
    sessionLogger().info("Session chunk " + std::to_string(chunkIndex) + ": '" + prepared.text + "'");
    const auto rows = embedTokens(tokenIds(*constants, prepared.text), *constants);
    // The chunk starts from the voice's cache itself: its tensors are replaced by the models'
    // outputs, never written, so no copy of them is needed.
    auto working = *voiceKVSnapshot;
    // The single-step model stands in when there is no prefill model, and the last argument asks
    // for batched prefill only when both the flag and the prefill layer keys are there.
    const auto* prefillModel = condPrefillModel ? condPrefillModel.get() : condModel.get();
    conditionText(working, rows, *condModel, *condLayerKeys, prefillModel, condPrefillLayerKeys,
                  useCondPrefill && condPrefillLayerKeys);
    // Taken after conditioning, when the position already counts the voice and this chunk's text,
    // so the limits start from where the first frame will be written.
    const auto limits = chunkLimits(currentKVPosition(working.positions), chunkText, prepared.framesAfterEos);
    // The step model's keys decide the start input: with vCacheKeys it is built from the BOS
    // embedding, otherwise by makeStartLatentInput. Later steps replace its content with the
    // previous frame's latent.
    auto sequence = flowlmLayerKeys->vCacheKeys ? makeLatentInput(constants->bosEmbedding) : makeStartLatentInput();
    std::shared_ptr<platform::ml::MLMultiArray> out;
    // The first callback runs the step model and returns the end-of-speech logit, the second
    // reports the end, and the third turns a step into audio. `out` carries the transformer output
    // from the first to the third, so a frame can be made only after its step has run.
    runChunkSteps(
        limits, stop.get_token(),
        [&] {
            if (!frameCalls) frameCalls.emplace(*stepModel, *flowlmLayerKeys, *flowModel);
            auto [logit, transformer] = frameCalls->step.run(sequence, bosEmb, working);
            out = std::move(transformer);
            return logit;
        },
        [&](std::int64_t s) {
            sessionLogger().info("Session chunk " + std::to_string(chunkIndex) + " EOS at step " + std::to_string(s));
        },
        [&](std::int64_t s) {
            // The flow call draws from a copy that is written back after it succeeds, so a call
            // that throws leaves `rng` where it was.
            SeededRNG draws = rng;
            const auto latent = frameCalls->flow.run(*out, draws, temperature);
            rng = draws;
            frameContinuation.yield({decodeMimi(latent), s, chunkIndex, chunkCount, utteranceIndex});
            // The latent just decoded becomes the next step's input; without this each step would
            // see the start input again.
            frameCalls->setLatentInput(sequence, latent);
        });
}

// The decoder call is made from mimiState once and then kept, since making it anew for a chunk
// would lose the state that joins the sound across chunk borders. Each latent gives exactly 1920
// samples, so 25 frames give 48000.
std::vector<float> PocketTtsSession::Internals::decodeMimi(std::span<const float> latent) {
    if (!mimiCall) mimiCall.emplace(*mimiModel, mimiKeys, mimiState);
    std::vector<float> samples(1920);
    mimiCall->run(latent, std::span<float, 1920>(samples.data(), 1920));
    return samples;
}

// Builds the engine on first use and hands back the same one afterwards, so its cache carries over
// between chunks and has to be restored by the caller.
PocketTtsStateEngine& PocketTtsSession::Internals::ensureStateEngine() {
    if (stateEngine) return *stateEngine;
    if (!stateModels) throw PocketTTSError::processingFailed("PocketTTS state session missing multifunction models");
    stateEngine = std::make_shared<PocketTtsStateEngine>(*stateModels, language.transformerLayers());
    return *stateEngine;
}

// Gets the voice's cache from one of three sources: a ready snapshot converted to the engine's
// format, an empty engine when there is no prompt, or a prefill of the prompt. The result is kept,
// so the voice is processed once per session. The last two overwrite the engine's current cache.
const PocketTtsStateEngine::Fp16Snapshot& PocketTtsSession::Internals::stateVoiceSnapshotFor(PocketTtsStateEngine& engine) {
    if (stateVoiceSnapshot) return *stateVoiceSnapshot;
    if (!stateVoiceData) throw PocketTTSError::processingFailed("PocketTTS state session missing voice data");
    const auto& voice = *stateVoiceData;
    PocketTtsStateEngine::Fp16Snapshot snapshot;
    if (voice.cacheSnapshot) {
        snapshot = PocketTtsStateEngine::makeFp16Snapshot(*voice.cacheSnapshot, voice.cacheSnapshot->cacheSeqLen,
                                                          engine.layers());
    } else if (voice.promptLength < 1) {
        // With neither a snapshot nor prompt frames, the chunks start from a freshly reset engine,
        // with no voice in the cache.
        engine.reset();
        snapshot = engine.snapshot();
    } else {
        const auto& bos = constants->bosBeforeVoice;
        if (!bos)
            throw PocketTTSError::processingFailed(
                "PocketTTS cloned-voice prefill requires bos_before_voice constant. Re-download the language pack "
                "(added in a later pack release).");
        // The same checks as the conditioned voice of the other placements: no read past either buffer.
        if (bos->size() != 1024)
            throw PocketTTSError::processingFailed("bos_before_voice has " + std::to_string(bos->size()) +
                                                   " floats, expected 1024");
        const auto frames = voice.promptLength;
        // A promptLength of 125 needs 125 x 1024 = 128000 floats. A longer buffer passes, and what
        // lies beyond that is ignored.
        if (static_cast<std::int64_t>(voice.audioPrompt.size()) < frames * 1024)
            throw PocketTTSError::processingFailed("audioPrompt has " + std::to_string(voice.audioPrompt.size()) +
                                                   " floats, fewer than promptLength " + std::to_string(frames) +
                                                   " x 1024");
        // The bos_before_voice row goes ahead of the voice, hence frames + 1: 125 prompt frames
        // make 126 rows, or 129024 floats.
        std::vector<float> prompt;
        prompt.reserve(static_cast<std::size_t>((frames + 1) * 1024));
        prompt.insert(prompt.end(), bos->begin(), bos->end());
        prompt.insert(prompt.end(), voice.audioPrompt.begin(), voice.audioPrompt.begin() + frames * 1024);
        // Without the reset, the snapshot would also hold whatever the engine's cache had before
        // the voice.
        engine.reset();
        engine.prefill(prompt, frames + 1);
        snapshot = engine.snapshot();
    }
    stateVoiceSnapshot = std::move(snapshot);
    sessionLogger().info("Session state voice snapshot ready at position " +
                         std::to_string(static_cast<std::int64_t>(stateVoiceSnapshot->position)));
    return *stateVoiceSnapshot;
}

void PocketTtsSession::Internals::generateStateChunk(const std::string& chunkText, bool isMidSentence,
                                                     std::int64_t chunkIndex, std::int64_t chunkCount,
                                                     std::int64_t utteranceIndex) {
    auto& engine = ensureStateEngine();
    // Must come before the restore below, because making the snapshot may itself reset and prefill
    // the engine.
    const auto& snapshot = stateVoiceSnapshotFor(engine);
    const auto prepared = prepareText(chunkText, isMidSentence, language);
    sessionLogger().info("Session chunk " + std::to_string(chunkIndex) + " (state): '" + prepared.text + "'");
    const auto rows = embedTokens(tokenIds(*constants, prepared.text), *constants);
    const auto buffer = joined(rows);
    // The previous chunk left its text and frames in the engine's cache; this takes it back to the
    // end of the voice before the new text goes in.
    engine.restore(snapshot);
    engine.prefill(buffer, static_cast<std::int64_t>(rows.size()));
    const auto p = static_cast<std::int64_t>(engine.position());
    sessionLogger().info("State KV prefilled to position " + std::to_string(p));
    const auto limits = chunkLimits(p, chunkText, prepared.framesAfterEos);
    // The first step is fed at most 32 values of the BOS embedding; after that `sequence` holds
    // the last latent.
    std::vector<float> sequence(constants->bosEmbedding.begin(),
                                constants->bosEmbedding.begin() + std::min<std::size_t>(32, constants->bosEmbedding.size()));
    std::vector<float> latent;
    runChunkSteps(
        limits, stop.get_token(),
        [&] {
            // The engine takes the noise together with the latent, so it is drawn before the step,
            // unlike the other path, where the flow call draws it after the step.
            SeededRNG draws = rng;
            const auto noise = flowNoise(draws, temperature);
            rng = draws;
            auto [eos, values] = engine.generate(sequence, noise);
            latent = std::move(values);
            return eos;
        },
        [&](std::int64_t s) {
            sessionLogger().info("Session chunk " + std::to_string(chunkIndex) + " (state) EOS at step " +
                                 std::to_string(s));
        },
        [&](std::int64_t s) {
            frameContinuation.yield({decodeMimi(latent), s, chunkIndex, chunkCount, utteranceIndex});
            sequence = latent;
        });
}

namespace PocketTtsSynthesizer {

namespace {

// The continuation has to be in place before the start, which sets the termination handler on it
// and lets the worker yield to it. The session is made first too, so a failure there leaves no
// worker behind.
std::shared_ptr<PocketTtsSession> startSession(std::shared_ptr<PocketTtsSession::Internals> internals) {
    auto [frames, continuation] = PocketTtsFrameStream::make();
    internals->frameContinuation = continuation;
    auto session = std::make_shared<PocketTtsSession>(internals, std::move(frames));
    PocketTtsSession::Internals::startGeneration(internals);
    return session;
}

}  // namespace

// The state path copies the voice into shared ownership, because its worker reads it at the first
// chunk, when the caller's reference may be gone. The other path uses the voice only while
// building.
std::shared_ptr<PocketTtsSession> buildSession(const PocketTtsVoiceData& voiceData, float temperature,
                                               std::optional<std::uint64_t> seed, PocketTtsLanguage language) {
    auto& store = requireModelStoreContext();
    if (store.placement() == PocketTtsModelPlacement::aneState)
        return buildStateSession(std::make_shared<const PocketTtsVoiceData>(voiceData), temperature, seed, language,
                                 PocketTtsConstants::maxTokensPerChunk);
    auto constants = store.constantsBundle();
    return buildIoSession(std::move(constants), readIoModels(store), voiceData, temperature, seed, language);
}

std::shared_ptr<PocketTtsSession> buildSharedVoiceSession(std::shared_ptr<const PocketTtsVoiceData> voiceData,
                                                          float temperature, std::optional<std::uint64_t> seed,
                                                          PocketTtsLanguage language) {
    auto& store = requireModelStoreContext();
    if (store.placement() == PocketTtsModelPlacement::aneState)
        return buildStateSession(std::move(voiceData), temperature, seed, language,
                                 PocketTtsConstants::maxTokensPerChunk);
    auto constants = store.constantsBundle();
    auto models = readIoModels(store);
    // The cache is requested for the layer count and key layout of these models. This has to
    // happen before `models` is moved into the call below.
    auto voiceCache = store.voiceKVCache(voiceData, static_cast<std::int64_t>(models.condLayerKeys.cacheKeys.size()),
                                         models.condLayerKeys.vCacheKeys.has_value());
    return buildIoSession(std::move(constants), std::move(models), *voiceData, temperature, seed, language,
                          std::move(voiceCache));
}

std::shared_ptr<PocketTtsSession> buildIoSession(std::shared_ptr<const PocketTtsConstantsBundle> constants,
                                                 IoModels models, const PocketTtsVoiceData& voiceData,
                                                 float temperature, std::optional<std::uint64_t> seed,
                                                 PocketTtsLanguage language,
                                                 std::shared_ptr<SharedVoiceKVCache> voiceCache) {
    auto s = std::make_shared<PocketTtsSession::Internals>();
    s->constants = std::move(constants);
    // Fills in the models and keys that the following lines read, so it must come before the Mimi
    // state and the voice prefill.
    const auto root = takeIoModels(*s, std::move(models));
    s->mimiState.tensors = makeInitialMimiState(root, s->mimiKeys.stateShapes);
    s->bosEmb = makeBosEmbeddingArray(s->constants->bosEmbedding);
    // The test is for presence, so a given seed of 0 is used as it is and not replaced by a random
    // one.
    const std::uint64_t fixedSeed = seed ? *seed : randomSeed();
    // Wrapped in a lambda so that the models run only if no kept cache can be used. It captures
    // locals by reference and must not outlive this call.
    const auto prefill = [&] {
        return prefillVoice(voiceData, s->constants->bosBeforeVoice, *s->condModel, *s->condLayerKeys,
                            s->condPrefillModel.get(), s->condPrefillLayerKeys, s->useCondPrefill);
    };
    // A voice with a cache snapshot shares the cache the store keeps for it; no model runs for it.
    s->voiceKVSnapshot = voiceCache && voiceData.cacheSnapshot ? voiceCache->get(prefill) : prefill();
    // The budget below depends on this position, so the voice has to be conditioned first.
    s->voiceCachePosition = currentKVPosition(s->voiceKVSnapshot->positions);
    synthesizerLogger().info("Session voice prefill at position " + std::to_string(s->voiceCachePosition));
    s->temperature = temperature;
    s->language = language;
    s->maxTokensPerChunk = tokenBudget(PocketTtsConstants::maxTokensPerChunk, s->voiceCachePosition);
    s->rng = SeededRNG(fixedSeed);
    // Last on purpose: from here on the worker reads these fields without a lock.
    return startSession(std::move(s));
}

std::shared_ptr<PocketTtsSession> buildStateSession(std::shared_ptr<const PocketTtsVoiceData> voiceData,
                                                    float temperature, std::optional<std::uint64_t> seed,
                                                    PocketTtsLanguage language,
                                                    std::int64_t maxTokensPerChunk) {
    auto& store = requireModelStoreContext();
    // Checked before the state models are requested, so an older system fails here, in the
    // caller's hands, and not later through the frame stream.
    requireStateSystem(
        "PocketTTS `.aneState` placement requires macOS 15+/iOS 18+ (MLState and multifunction CoreML models).");
    auto s = std::make_shared<PocketTtsSession::Internals>();
    s->constants = store.constantsBundle();
    s->stateModels = store.stateModels();
    s->mimiModel = store.mimiDecoder();
    s->mimiKeys = store.mimiDecoderKeys();
    const auto root = store.repoDir();
    s->mimiState.tensors = makeInitialMimiState(root, s->mimiKeys.stateShapes);
    s->bosEmb = makeBosEmbeddingArray(s->constants->bosEmbedding);
    const std::uint64_t fixedSeed = seed ? *seed : randomSeed();
    s->temperature = temperature;
    s->language = language;
    // An estimate, because the engine does not process the voice until the first chunk. It is read
    // from the voice data before the pointer is moved away below.
    s->voiceCachePosition = estimatedVoiceCachePosition(*voiceData);
    s->maxTokensPerChunk = tokenBudget(maxTokensPerChunk, s->voiceCachePosition);
    s->rng = SeededRNG(fixedSeed);
    s->stateVoiceData = std::move(voiceData);
    return startSession(std::move(s));
}

}  // namespace PocketTtsSynthesizer

}  // namespace vocalith
