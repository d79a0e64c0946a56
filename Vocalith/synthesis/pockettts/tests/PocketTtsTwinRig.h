#pragma once
// A small rig of scripted twins for the generation, session and entry-point tests: one-layer
// conditioner, flow-LM step, flow decoder and Mimi decoder, the test constants, and voices placed
// at any cache position.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstantsLoader.h"
#include "Vocalith/synthesis/pockettts/PocketTtsFrameStream.h"
#include "Vocalith/synthesis/pockettts/PocketTtsGeneration.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::testrig {

namespace kit = testkit::pockettts;
using PocketTtsSynthesizer::AudioFrame;

inline constexpr float neverEos = -10.0f;
inline const PocketTtsLanguage english = PocketTtsLanguage::english;
inline const std::string longText = "The quick brown fox jumps over the lazy dog.";  // 9 words: cap 137, tail 3
inline const std::string shortText = "Hello there.";                                   // 2 words: cap 50, tail 5

struct Drained {
    std::vector<AudioFrame> frames;
    std::exception_ptr error;
    std::vector<std::int64_t> indices() const {
        std::vector<std::int64_t> out;
        for (const auto& f : frames) out.push_back(f.frameIndex);
        return out;
    }
    std::string errorText() const {
        if (!error) return "";
        try {
            std::rethrow_exception(error);
        } catch (const PocketTTSError& e) {
            return e.payload();
        } catch (const std::exception& e) {
            return e.what();
        }
    }
};

inline Drained drain(const PocketTtsFrameStream& stream) {
    Drained out;
    try {
        while (auto frame = stream.next()) out.frames.push_back(std::move(*frame));
    } catch (...) {
        out.error = std::current_exception();
    }
    return out;
}

// Waits for a condition another thread brings about; never a bound on how long that takes.
inline void waitUntil(const std::function<bool()>& condition) {
    while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A voice whose cache ends at `position` in every one of `layers` layers (no prompt at 0).
inline PocketTtsVoiceData voiceAt(std::int64_t position, std::int64_t layers = 1) {
    PocketTtsVoiceData voice;
    if (position == 0) return voice;
    PocketTtsVoiceCacheSnapshot snapshot;
    snapshot.cacheSeqLen = position;
    for (std::int64_t l = 0; l < layers; ++l)
        snapshot.layers.push_back({std::vector<float>(static_cast<std::size_t>(2 * position * 1024), 0.5f), position});
    voice.cacheSnapshot = std::move(snapshot);
    return voice;
}

class TwinRig {
public:
    explicit TwinRig(const std::filesystem::path& root) : root_(root) {
        kit::writeConstantsPack(root_);
        constants = std::make_shared<const PocketTtsConstantsBundle>(PocketTtsConstantsLoader::load(root_));
    }

    // The end-of-speech logit at each step, counted from the chunk's first step; steps run are
    // counted in `steps`.
    using EosSchedule = std::function<float(std::int64_t step)>;

    struct Models {
        std::shared_ptr<platform::ml::MLModel> cond, step, flow, mimi;
        PocketTtsLayerKeys keys;
        PocketTtsMimiKeys mimiKeys{"audio", {{"attn0_offset", "var_1"}}, {{"attn0_offset", {1}}}};
    };

    // `startOf` gives the chunk's first step position from the step's position, so schedules can
    // count steps; by default positions are steps.
    Models models(EosSchedule eos, bool separate = false, bool block = true) {
        const auto folder = root_ / ("twins" + std::to_string(next_++));
        kit::writeConditionerTwin(folder / "cond.mlmodelc", 1, separate, block, &condCalls);
        kit::writeFlowStepTwin(
            folder / "step.mlmodelc", 1, separate,
            [this, eos](std::int64_t position) {
                const std::int64_t s = position - chunkStart.load();
                ++steps;
                if (onStep) onStep(s);
                return eos(s);
            },
            {}, 1024, &sequences);
        kit::writeFlowDecoderTwin(folder / "flow.mlmodelc");
        kit::writeMimiDecoderTwin(folder / "mimi.mlmodelc");
        Models m;
        m.cond = loadMLModel(folder / "cond.mlmodelc", {});
        m.step = loadMLModel(folder / "step.mlmodelc", {});
        m.flow = loadMLModel(folder / "flow.mlmodelc", {});
        m.mimi = loadMLModel(folder / "mimi.mlmodelc", {});
        m.keys = kit::twinLayerKeys(1, separate);
        return m;
    }

    // Tokens of a chunk after preparation: where its conditioning ends past the voice.
    std::int64_t tokens(const std::string& text, bool midSentence = false) const {
        const auto prepared = PocketTtsSynthesizer::prepareText(text, midSentence, PocketTtsLanguage::english);
        return prepared.text.empty() ? 0 : static_cast<std::int64_t>(constants->tokenizer.encode(prepared.text).size());
    }

    std::shared_ptr<PocketTtsSynthesizer::StreamingGenerator> generator(const Models& m,
                                                                        std::vector<PocketTtsSynthesizer::TextChunk> chunks,
                                                                        PocketTtsVoiceData voice = {},
                                                                        std::uint64_t seed = 1, float temperature = 0) {
        auto g = std::make_shared<PocketTtsSynthesizer::StreamingGenerator>();
        g->constants = constants;
        g->voiceData = std::make_shared<const PocketTtsVoiceData>(std::move(voice));
        g->chunkCount = static_cast<std::int64_t>(chunks.size());
        g->chunks = std::move(chunks);
        g->condModel = m.cond;
        g->condPrefillModel = m.cond;
        g->useCondPrefill = true;
        g->stepModel = m.step;
        g->flowModel = m.flow;
        g->mimiModel = m.mimi;
        g->condLayerKeys = m.keys;
        g->condPrefillLayerKeys = m.keys;
        g->flowlmLayerKeys = m.keys;
        g->mimiKeys = m.mimiKeys;
        g->mimiState.tensors = PocketTtsSynthesizer::makeInitialMimiState(root_, m.mimiKeys.stateShapes);
        g->bosEmb = PocketTtsSynthesizer::makeBosEmbeddingArray(constants->bosEmbedding);
        g->rng = SeededRNG(seed);
        g->temperature = temperature;
        return g;
    }

    std::shared_ptr<const PocketTtsConstantsBundle> constants;
    std::atomic<std::int64_t> chunkStart{0};
    std::atomic<std::int64_t> steps{0};
    std::function<void(std::int64_t step)> onStep;
    std::vector<std::int64_t> condCalls;
    std::vector<std::vector<float>> sequences;

private:
    std::filesystem::path root_;
    int next_ = 0;
};

}  // namespace vocalith::testrig
