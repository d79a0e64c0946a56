#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"
#include "Vocalith/synthesis/neutts/NeuTtsConstants.h"
#include "Vocalith/synthesis/neutts/NeuTtsPrompt.h"
#include "Vocalith/synthesis/neutts/NeuTtsSynthesizer.h"
#include "Vocalith/synthesis/frontend/SplitMix64.h"
#include "Vocalith/testkit/synthesis/chatterbox/NeuTtsTwins.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using json = nlohmann::json;
using Synth = NeuTtsSynthesizer;
using test::NeuTtsFault;

namespace synthesizer_tests {

constexpr std::int64_t endToken = 259, speech0 = 300;
constexpr float inf = std::numeric_limits<float>::infinity();

// Bytes are their own ids; the prompt's special tokens, the end token and "<|speech_0|>" added.
std::shared_ptr<const NeuTtsBpeTokenizer> tokenizerWithEnd() {
    json vocab = json::object();
    const auto chars = bytesToUnicode();
    for (int b = 0; b < 256; ++b) vocab[chars[static_cast<std::size_t>(b)]] = b;
    const json added = json::array({{{"content", "<|TEXT_PROMPT_START|>"}, {"id", 256}},
                                    {{"content", "<|TEXT_PROMPT_END|>"}, {"id", 257}},
                                    {{"content", "<|SPEECH_GENERATION_START|>"}, {"id", 258}},
                                    {{"content", "<|SPEECH_GENERATION_END|>"}, {"id", endToken}},
                                    {{"content", "<|speech_0|>"}, {"id", speech0}}});
    return std::make_shared<const NeuTtsBpeTokenizer>(NeuTtsBpeTokenizer::fromJson(
        json{{"model", {{"vocab", vocab}, {"merges", json::array()}}}, {"added_tokens", added}}.dump()));
}

struct Rig {
    testsupport::TempDir dir{"neutts"};
    std::shared_ptr<test::NeuTtsTwinCalls> calls;
    NeuTtsModels models;

    // `codes` reference codes for every speaker (the prompt is 8 ids for "Hi" and "yo" plus them).
    explicit Rig(test::NeuTtsTwinSpec spec = {}, std::size_t codes = 0) {
        calls = test::writeNeuTtsTwins(dir.path(), spec);
        models.prefill = platform::ml::MLModel::load(dir / "LM-Prefill-T768-M2048-fp16.mlmodelc");
        models.decode = platform::ml::MLModel::load(dir / "LM-Decode-M2048-fp16-stateful.mlmodelc");
        models.codec = platform::ml::MLModel::load(dir / "NeuCodec-Decoder-fp16.mlmodelc");
        models.tokenizer = tokenizerWithEnd();
        models.repoDir = dir.path();
        const NeuTtsPrompt::SpeakerReference reference{std::vector<std::int64_t>(codes, 7), "Hi"};
        for (const auto& speaker : NeuTtsConstants::speakers)
            testsupport::writeFile(dir / ("samples/" + speaker + ".json"), reference.encode());
    }
    NeuTtsSynthesisOutput run(int topK = 1, std::uint64_t seed = 1) const {
        return Synth(models).synthesize("yo", "paul", "neutral", 1.0f, topK, seed);
    }
};

}  // namespace synthesizer_tests

using namespace synthesizer_tests;

// The k slots over a long vocabulary, with ties, minus infinity, NaN and the suppressed id in
// every position of a run, fill exactly as a plain scan over every id fills them.
TEST(NeuTtsSynthesizer, TopKOverALongVocabularyKeepsTheSlotsOfAPlainScan) {
    const auto plain = [](const std::vector<float>& logits, int k, std::optional<std::int64_t> suppressed,
                          std::uint64_t& rng) {
        std::vector<float> values(static_cast<std::size_t>(k), -inf);
        std::vector<std::int64_t> ids(static_cast<std::size_t>(k), -1);
        std::size_t m = 0;
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(logits.size()); ++i) {
            if (suppressed && i == *suppressed) continue;
            const float v = logits[static_cast<std::size_t>(i)];
            if (!(v > values[m])) continue;
            values[m] = v;
            ids[m] = i;
            m = static_cast<std::size_t>(std::min_element(values.begin(), values.end()) - values.begin());
        }
        const float maximum = *std::max_element(values.begin(), values.end());
        std::vector<float> weights;
        float sum = 0;
        for (const float v : values) sum += weights.emplace_back(std::exp(v - maximum));
        float r = static_cast<float>(static_cast<double>(splitMix64Next(rng) >> 11) * 0x1.0p-53);
        for (std::size_t s = 0; s < weights.size(); ++s) {
            r -= weights[s] / sum;
            if (!(r > 0)) return ids[s];
        }
        return ids.back();
    };
    std::uint64_t fill = 99;
    std::vector<float> logits(1003);
    for (auto& v : logits) v = static_cast<float>(splitMix64Next(fill) % 7) - 3.0f;  // many ties
    logits[40] = 9.0f;
    logits[41] = -inf;
    logits[500] = std::numeric_limits<float>::quiet_NaN();
    logits[1002] = 8.5f;  // in the short tail
    logits[0] = -inf;     // the first run starts with no candidate value
    for (const int k : {1, 3, 50}) {
        for (const std::optional<std::int64_t> suppressed :
             {std::optional<std::int64_t>{}, std::optional<std::int64_t>{40}, std::optional<std::int64_t>{47},
              std::optional<std::int64_t>{1002}}) {
            for (std::uint64_t seed = 1; seed <= 20; ++seed) {
                std::uint64_t a = seed, b = seed;
                ASSERT_EQ(Synth::sampleTopK(logits, k, suppressed, a, 1.0f), plain(logits, k, suppressed, b))
                    << "k " << k << " suppressed " << suppressed.value_or(-1) << " seed " << seed;
                EXPECT_EQ(a, b);
            }
        }
    }
    // Nothing beats minus infinity: the first candidate, though every later run is passed over.
    std::uint64_t state = 5;
    EXPECT_EQ(Synth::sampleTopK(std::vector<float>(100, -inf), 3, 0, state, 1.0f), 1);
}

TEST(NeuTtsSynthesizer, UnknownSpeakerIsRefusedBeforeAnyFileIsRead) {
    NeuTtsModels models;  // no models, and a folder that does not exist
    models.tokenizer = tokenizerWithEnd();
    models.repoDir = "/nonexistent/neutts-2e";
    const auto e = testsupport::catchError<NeuTtsPrompt::PromptError>(
        [&] { Synth(models).synthesize("Hello", "Emily", "neutral", 1.0f, 50, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), NeuTtsPrompt::PromptError::Case::unknownSpeaker);
    EXPECT_EQ(e->payload(), "Emily");
}

TEST(NeuTtsSynthesizer, TopKSampling) {
    std::uint64_t rng = 0;
    // Greedy: the first of the tied highest logits, and one generator step all the same.
    EXPECT_EQ(Synth::sampleTopK(std::vector<float>{1, 5, 5, 2}, 1, std::nullopt, rng, 1.0f), 1);
    EXPECT_EQ(rng, splitMix64Increment);
    // The suppressed id is never chosen, even on top.
    rng = 0;
    EXPECT_EQ(Synth::sampleTopK(std::vector<float>{1, 9, 5}, 1, 1, rng, 1.0f), 2);
    // Nothing above minus infinity: the first candidate, and no generator step.
    rng = 0;
    EXPECT_EQ(Synth::sampleTopK(std::vector<float>{-inf, -inf, -inf}, 2, 0, rng, 1.0f), 1);
    EXPECT_EQ(rng, 0u);

    // k beyond the candidates, or below 1: every candidate may come, never the suppressed id and
    // never an empty slot's -1.
    for (int k : {5, 0, -3}) {
        std::set<std::int64_t> seen;
        for (std::uint64_t seed = 0; seed < 200; ++seed) {
            std::uint64_t state = seed;
            seen.insert(Synth::sampleTopK(std::vector<float>{0, 0, 0}, k, 1, state, 1.0f));
        }
        EXPECT_EQ(seen, (std::set<std::int64_t>{0, 2})) << "k " << k;
    }

    // The walk goes in slot order: logits {1, 3, 2, 5} with k = 2 leave the slots (5: id 3),
    // (3: id 1); at a high temperature each has half the weight, so a draw below one half takes
    // id 3 and one above takes id 1.
    int checked = 0;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        std::uint64_t copy = seed;
        const double u = static_cast<double>(splitMix64Next(copy) >> 11) * 0x1.0p-53;
        if (std::abs(u - 0.5) < 0.01) continue;
        std::uint64_t state = seed;
        EXPECT_EQ(Synth::sampleTopK(std::vector<float>{1, 3, 2, 5}, 2, std::nullopt, state, 1e6f), u < 0.5 ? 3 : 1);
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

TEST(NeuTtsSynthesizer, EndTokenOnlyFromTheFiftyFirstToken) {
    // The end token tops the logits from decode step 10 on; greedy sampling still takes speech
    // tokens until 50 are generated.
    const Rig rig;
    const auto out = rig.run();
    EXPECT_EQ(out.generatedTokenCount, 51);
    EXPECT_EQ(out.codeCount, 50);
    EXPECT_EQ(rig.calls->decode, 50);
    ASSERT_EQ(out.samples.size(), 50u * 480);
    // Codes 0, 1, 2, ... prove the caches reached the state and each token was fed back.
    for (std::size_t j = 0; j < out.samples.size(); j += 479)
        ASSERT_EQ(out.samples[j], static_cast<float>(j / 480) / 65536.0f) << j;
    const auto again = rig.run();
    EXPECT_EQ(again.samples, out.samples);
}

TEST(NeuTtsSynthesizer, LoopEndsAtTheCacheLimit) {
    // A prompt of all 768 ids leaves room for 1279 tokens; a short one for more than 2000 codes,
    // of which the codec gets the first 2000.
    const Rig full({.endFromStep = -1}, 768 - 8);
    const auto longPrompt = full.run();
    EXPECT_EQ(longPrompt.generatedTokenCount, 1279);
    EXPECT_EQ(longPrompt.codeCount, 1279);
    EXPECT_EQ(full.calls->decode, 1279);

    const Rig shortPrompt({.endFromStep = -1});
    const auto out = shortPrompt.run();
    EXPECT_EQ(out.generatedTokenCount, 2047 - 8);
    EXPECT_EQ(out.codeCount, 2039);
    EXPECT_EQ(shortPrompt.calls->codecCodes, 2000);
    ASSERT_EQ(out.samples.size(), 2000u * 480);
    EXPECT_EQ(out.samples.back(), static_cast<float>(1999 % 1000) / 65536.0f);
}

TEST(NeuTtsSynthesizer, OutputsAreReadInLogicalOrderAndInEitherFloatType) {
    const auto expected = Rig().run();
    for (auto fault : {NeuTtsFault::stridedOutputs, NeuTtsFault::audioFloat16}) {
        const auto out = Rig({.fault = fault}).run();
        EXPECT_EQ(out.generatedTokenCount, expected.generatedTokenCount) << int(fault);
        EXPECT_EQ(out.samples, expected.samples) << int(fault);
    }
}

TEST(NeuTtsSynthesizer, FaultyOutputsAreRefusedByName) {
    const struct {
        NeuTtsFault fault;
        const char* payload;
    } cases[] = {
        {NeuTtsFault::prefillLacksCaches, "logits_last/kv_k/kv_v"},
        {NeuTtsFault::keyCacheShort, "kv_k"},
        {NeuTtsFault::stateShort, "kv_v_27"},
        {NeuTtsFault::logitsShort, "logits"},
        {NeuTtsFault::decodeLacksLogits, "logits"},
        {NeuTtsFault::audioInt32, "unexpected dataType 131104"},
    };
    for (const auto& c : cases) {
        const Rig rig({.fault = c.fault});
        const auto e = testsupport::catchError<Synth::SynthesisError>([&] { rig.run(); });
        ASSERT_TRUE(e) << c.payload;
        EXPECT_EQ(e->errorDescription(), std::string("Model output '") + c.payload + "' missing or has unexpected type");
    }
}
