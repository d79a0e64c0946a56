/*
 * Turns text chunks into audio frames on a detached worker thread. For each chunk the generator
 * encodes the text, conditions a cache, works out the frame limits and lets runChunkSteps drive
 * the model calls through callbacks. Each latent is decoded to audio and also becomes the input of
 * the next step, so the steps must run in order. Giving up the stream requests a stop, which is
 * checked before each step.
 */
#include "Vocalith/synthesis/pockettts/PocketTtsGeneration.h"

#include <algorithm>
#include <thread>

#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstants.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizerSupport.h"

namespace vocalith::PocketTtsSynthesizer {

ChunkLimits chunkLimits(std::int64_t position, std::string_view chunkText, std::int64_t framesAfterEos) {
    ChunkLimits limits;
    limits.position = position;
    limits.room = PocketTtsConstants::kvCacheMaxLen - position;
    limits.cap = maxGenerationFrames(chunkText);
    // With 512 places, position 200 and a cap of 400, room is 312 and so is the limit. A position
    // past the end makes room negative, and the limit is then 0.
    limits.limit = std::max<std::int64_t>(0, std::min(limits.cap, limits.room));
    limits.tail = framesAfterEos + PocketTtsConstants::extraFramesAfterDetection;
    return limits;
}

void runChunkSteps(const ChunkLimits& limits, const std::stop_token& stop, const std::function<float()>& step,
                   const std::function<void(std::int64_t)>& onEndOfSpeech,
                   const std::function<void(std::int64_t)>& emit) {
    std::optional<std::int64_t> eos;
    for (std::int64_t s = 0; s < limits.limit; ++s) {
        if (stop.stop_requested()) break;
        const float logit = step();
        // A NaN logit never counts.
        if (logit > PocketTtsConstants::eosThreshold && !eos) {
            eos = s;
            onEndOfSpeech(s);
        }
        // With end of speech at step 10 and a tail of 5, frames 0 to 14 are emitted. Step 15 has
        // already run by this check, but its frame is dropped.
        if (eos && s >= *eos + limits.tail) break;
        emit(s);
    }
    // A stopped chunk is incomplete by request, so it must not be reported as exhaustion.
    if (stop.stop_requested()) return;
    // Only a chunk bounded by the cache can fail here; one that uses up a smaller cap ends
    // normally even without end of speech. With room 50, cap 80 and tail 5, end of speech at step
    // 45 just fits, while step 46 would need 51 frames and throws.
    if (limits.room <= limits.cap && (!eos || *eos + limits.tail > limits.limit))
        throw PocketTTSError::processingFailed(
            "PocketTTS generation exhausted the KV cache before completing the text: conditioning ended at position " +
            std::to_string(limits.position) + ", capacity " + std::to_string(PocketTtsConstants::kvCacheMaxLen));
}

void StreamingGenerator::run(const PocketTtsFrameStream::Continuation& continuation, std::stop_token stop) {
    try {
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const auto& chunk = chunks[i];
            const auto prepared = prepareText(chunk.text, chunk.isMidSentence, language);
            synthesizerLogger().info("Stream chunk " + std::to_string(i + 1) + "/" + std::to_string(chunkCount) +
                                     ": '" + prepared.text + "'");
            const std::vector<int> ids =
                prepared.text.empty() ? std::vector<int>{} : constants->tokenizer.encode(prepared.text);
            const auto rows = embedTokens(ids, *constants);
            // A voice with a cache snapshot gives every chunk the same cache and no model runs for
            // it, so every chunk starts from the one shared cache. A prompt voice is conditioned anew.
            KVCacheState state;
            if (voiceData->cacheSnapshot) {
                if (!voiceKVCache) voiceKVCache = std::make_shared<SharedVoiceKVCache>();
                state = prefillKVCache(voiceKVCache->get([&] {
                    return prefillVoice(*voiceData, constants->bosBeforeVoice, *condModel, condLayerKeys,
                                        condPrefillModel.get(), condPrefillLayerKeys, useCondPrefill);
                }),
                                       rows, *condModel, condLayerKeys, condPrefillModel.get(), condPrefillLayerKeys,
                                       useCondPrefill);
            } else {
                state = prefillKVCache(*voiceData, rows, constants->bosBeforeVoice, *condModel, condLayerKeys,
                                       condPrefillModel.get(), condPrefillLayerKeys, useCondPrefill);
            }
            // The position is read after the prefill, so the room left already excludes the voice
            // and the text.
            const auto limits = chunkLimits(currentKVPosition(state.positions), chunk.text, prepared.framesAfterEos);
            auto sequence = flowlmLayerKeys.vCacheKeys ? makeLatentInput(constants->bosEmbedding)
                                                       : makeStartLatentInput();
            std::shared_ptr<platform::ml::MLMultiArray> out;
            runChunkSteps(
                limits, stop,
                [&] {
                    if (!frameCalls) frameCalls.emplace(*stepModel, flowlmLayerKeys, *flowModel);
                    auto [logit, transformer] = frameCalls->step.run(sequence, bosEmb, state);
                    // Carries the transformer output over to the emit callback, which runs after
                    // the step of the same frame.
                    out = std::move(transformer);
                    return logit;
                },
                [&](std::int64_t s) {
                    synthesizerLogger().info("Stream chunk " + std::to_string(i + 1) + " EOS at step " +
                                             std::to_string(s));
                },
                [&](std::int64_t s) {
                    const auto latent = frameCalls->flow.run(*out, rng, temperature);
                    // mimiState is read only when the call is made; from then on the call holds
                    // the state, so later chunks carry on from it.
                    if (!mimiCall) mimiCall.emplace(*mimiModel, mimiKeys, mimiState);
                    std::vector<float> samples(1920);
                    mimiCall->run(latent, std::span<float, 1920>(samples.data(), 1920));
                    continuation.yield(AudioFrame{std::move(samples), s, static_cast<std::int64_t>(i), chunkCount,
                                                  std::nullopt});
                    // Feeds this frame's latent to the next step. The span views the flow call's
                    // buffer, so it must be copied before the next frame is decoded.
                    frameCalls->setLatentInput(sequence, latent);
                });
            if (stop.stop_requested()) break;
        }
        continuation.finish();
    } catch (...) {
        continuation.finish(std::current_exception());
    }
}

PocketTtsFrameStream makeFrameStream(std::shared_ptr<StreamingGenerator> generator) {
    auto made = PocketTtsFrameStream::make();
    PocketTtsFrameStream stream = std::move(made.first);
    const PocketTtsFrameStream::Continuation continuation = made.second;
    auto stop = std::make_shared<std::stop_source>();
    // Set before the thread starts, so an early cancel is not missed. The handler captures just
    // the stop source, as holding the continuation would make the shared state own itself.
    continuation.setOnTermination([stop] { stop->request_stop(); });
    // The worker owns the generator; it is never joined, so it cannot join itself.
    std::thread([generator = std::move(generator), continuation, stop] {
        generator->run(continuation, stop->get_token());
    }).detach();
    return stream;
}

}  // namespace vocalith::PocketTtsSynthesizer
