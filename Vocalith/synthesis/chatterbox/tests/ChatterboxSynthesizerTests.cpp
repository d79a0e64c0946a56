#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/ChatterboxSynthesizer.h"
#include "Vocalith/synthesis/chatterbox/tests/GenerationFixture.h"

using namespace vocalith;
using namespace vocalith::generation_testing;
using Variant = testkit::ChatterboxOutputVariant;

namespace multilingual_generation_tests {

constexpr int stop = 6562;

std::shared_ptr<const ChatterboxTokenizer> graphemes() {
    static const auto tokenizer = [] {
        nlohmann::json vocab = {{"[UNK]", 2}, {".", 40}, {"[SPACE]", 41}};
        for (char c = 'a'; c <= 'z'; ++c) vocab[std::string(1, c)] = 10 + (c - 'a');
        nlohmann::json file = {{"model", {{"vocab", vocab}}},
                               {"added_tokens", nlohmann::json::array({{{"content", "[en]"}, {"id", 50}},
                                                                       {{"content", "[fr]"}, {"id", 51}}})}};
        return std::make_shared<const ChatterboxTokenizer>(ChatterboxTokenizer::fromJson(file.dump()));
    }();
    return tokenizer;
}

// n: the text ids with the start and stop text tokens.
std::int64_t textIds(const std::string& text) {
    return static_cast<std::int64_t>(graphemes()->encode(ChatterboxTokenizer::normalizePunctuation(text), "en").size()) + 2;
}

// Speech position row 0 adds -2 to element 0, so the prompt's speech start vector names
// chain(6561) - 2 while a sampled 6561 leads to chain(6561) itself.
std::shared_ptr<const ChatterboxTables> tables(const std::map<int, int>& next) {
    auto t = std::make_shared<ChatterboxTables>();
    t->textEmb = table(2454, 1024);
    t->textPos = table(256, 1024);
    t->speechPos = table(1024, 1024);
    t->speechPos.values[0] = -2.0f;
    t->speechEmb = *chain(8194, 1024, next);
    return t;
}

struct Engine {
    StandInSet set;
    ChatterboxSynthesizer synthesizer;
    Engine(const std::map<int, int>& next, testkit::ChatterboxStandInScripts s = {}, std::int64_t c = 34, std::int64_t p = 10)
        : set(std::move(s), 500, 1000),
          synthesizer({set.prefill, set.decode, set.flow, set.vocoder, graphemes(), tables(next), voice(c, 1024, p)}) {}
    ChatterboxSynthesisOutput speak(const std::string& text, const std::string& language = "en", float cfg = 0.5f,
                                    std::uint64_t seed = 9) const {
        return synthesizer.synthesize(text, language, cfg, 0.8f, 2.0f, 0.05f, 1.0f, seed);
    }
};

// The prompt: conditioning rows, text rows (text embedding plus position, the unconditional half
// positions alone), the speech start vector twice, zeros after; each step's embedding is the
// token's row plus speech position s + 1. Element 1 of text row r is r, element 2 of text
// position row j is j + 0.5, element 1 of speech position row j is j.
TEST(ChatterboxSynthesizer, PromptAndStepEmbeddings) {
    auto marked = std::make_shared<ChatterboxTables>(*tables({{6561, 7}, {5, 6}, {6, stop}}));
    for (std::int64_t r = 0; r < 2454; ++r) marked->textEmb.values[static_cast<std::size_t>(r * 1024 + 1)] = float(r);
    for (std::int64_t j = 0; j < 256; ++j) marked->textPos.values[static_cast<std::size_t>(j * 1024 + 2)] = float(j) + 0.5f;
    for (std::int64_t j = 0; j < 1024; ++j) marked->speechPos.values[static_cast<std::size_t>(j * 1024 + 1)] = float(j);
    const StandInSet set({}, 500, 1000);
    const ChatterboxSynthesizer synthesizer({set.prefill, set.decode, set.flow, set.vocoder, graphemes(), marked, voice(34, 1024, 10)});
    const auto out = synthesizer.synthesize("a", "en", 0.5f, 0.8f, 2.0f, 0.05f, 1.0f, 1);
    EXPECT_EQ(out.speechTokenCount, 2);

    std::vector<std::int64_t> ids{255};
    for (auto id : graphemes()->encode(ChatterboxTokenizer::normalizePunctuation("a"), "en")) ids.push_back(id);
    ids.push_back(0);
    const auto n = static_cast<std::int64_t>(ids.size());
    const auto& e = set.log().prefillEmbeds;
    ASSERT_EQ(e.size(), 2u * 256 * 1024);
    const auto at = [&](std::int64_t b, std::int64_t r, std::int64_t k) { return e[static_cast<std::size_t>((b * 256 + r) * 1024 + k)]; };
    for (std::int64_t b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        for (std::int64_t r = 0; r < 34; ++r) ASSERT_EQ(at(b, r, 7), 0.25f) << r;
        for (std::int64_t j = 0; j < n; ++j) {
            EXPECT_EQ(at(b, 34 + j, 1), b == 0 ? float(ids[static_cast<std::size_t>(j)]) : 0.0f) << j;
            EXPECT_EQ(at(b, 34 + j, 2), float(j) + 0.5f) << j;
        }
        for (std::int64_t r : {34 + n, 34 + n + 1}) {
            EXPECT_EQ(at(b, r, 0), 5.0f);
            EXPECT_EQ(at(b, r, 1), 0.0f);
        }
        for (std::int64_t r = 34 + n + 2; r < 256; ++r)
            for (std::int64_t k : {0, 1, 2, 7}) ASSERT_EQ(at(b, r, k), 0.0f) << r;
    }
    EXPECT_EQ(set.log().decodeSecond, (std::vector<float>{1, 2}));
}

// Start -> 5 -> 6561 -> 7 -> 6563 -> 8 -> stop: the start token and tokens past it are fed back
// but never spoken.
const std::map<int, int> mixedChain{{6561, 7}, {5, 6561}, {7, 6563}, {6563, 8}, {8, stop}};
// Texts of up to five ids leave the stop token to the sampler.
const std::map<int, int> endless{{6561, 7}, {5, 6563}, {6563, 6564}, {6564, 6563}};

TEST(ChatterboxSynthesizer, SpeaksTheSampledSpeechTokensOnly) {
    const Engine engine(mixedChain);
    const auto out = engine.speak("a", "EN", 1.5f);
    const std::int64_t l = 34 + textIds("a") + 2;
    const auto& log = engine.set.log();
    EXPECT_EQ(out.speechTokenCount, 3);
    EXPECT_EQ(out.decodeSteps, 6);
    EXPECT_EQ(out.samples.size(), 3u * 960);
    EXPECT_EQ(log.prefillLengths, std::vector<std::int64_t>{l});
    EXPECT_EQ(log.curLens, (std::vector<std::int64_t>{l, l + 1, l + 2, l + 3, l + 4}));
    EXPECT_EQ(log.decodeBatchGap, std::vector<float>(5, 0.0f));
    const std::vector<float> spoken(log.flowTokens.begin() + 10, log.flowTokens.begin() + 14);
    EXPECT_EQ(spoken, (std::vector<float>{5, 7, 8, 0}));

    EXPECT_EQ(failure([&] { engine.speak("a", "ZH"); }), ChatterboxError::unsupportedLanguage("zh").errorDescription());
}

// The context bounds the loop at 1023 - L steps; the output that arrives at the limit is dropped.
// A prompt of 256 rows is the longest (the texts of more than five ids keep the stop token
// suppressed while the attention stays at the text's start, so these runs end at the limit).
TEST(ChatterboxSynthesizer, StepLimitFollowsThePromptLength) {
    std::string longText = "b";
    while (34 + textIds(longText) + 2 < 256) longText += "b";
    ASSERT_EQ(34 + textIds(longText) + 2, 256);
    const struct {
        std::int64_t c;
        std::string text;
        int limit;
    } cases[]{{38 - 2 - textIds("a"), "a", 985}, {34, longText, 767}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const Engine engine(endless, {}, c.c);
        const auto out = engine.speak(c.text);
        EXPECT_EQ(out.decodeSteps, c.limit);
        EXPECT_EQ(engine.set.log().decodeCalls, c.limit);
        EXPECT_EQ(out.speechTokenCount, 1);
        EXPECT_EQ(engine.set.log().prefillLengths, std::vector<std::int64_t>{c.c + textIds(c.text) + 2});
        if (c.limit == 767) {
            EXPECT_EQ(failure([&] { engine.speak(longText + "b"); }),
                      ChatterboxError::textTooLong(static_cast<int>(textIds(longText + "b")), 220).errorDescription());
        }
    }
}

TEST(ChatterboxSynthesizer, StopAsFirstTokenMakesNoDecodeCall) {
    const Engine engine(std::map<int, int>{{6561, stop + 2}});
    EXPECT_EQ(processingFailed([&] { engine.speak("a"); }), "no speech tokens generated");
    EXPECT_EQ(engine.set.log().decodeCalls, 0);
}

// Heads 0.5, 1.0 and 1.5 on the last text position average to 1.0 per row; five such rows after
// the text is complete make the analyzer force the stop: at step n + 5 (summed heads would stop
// it at n + 2, one head at n + 10).
TEST(ChatterboxSynthesizer, AnalyzerSeesTheAveragedHeads) {
    const std::int64_t n = textIds("a");
    ASSERT_LE(n, 7);
    testkit::ChatterboxStandInScripts s;
    s.attentionKey = 34 + n - 1;
    const Engine engine({{6561, 3}, {1, 2}, {2, 1}}, s);
    const auto out = engine.speak("a");
    EXPECT_EQ(out.decodeSteps, n + 5);
}

TEST(ChatterboxSynthesizer, OutputSizesAreCheckedBeforeUse) {
    const std::int64_t l = 34 + textIds("a") + 2;
    const auto variant = [](auto setter) {
        testkit::ChatterboxStandInScripts s;
        setter(s);
        return s;
    };
    using S = testkit::ChatterboxStandInScripts;
    const std::vector<std::pair<S, std::string>> cases{
        {variant([](S& s) { s.prefillLogits = Variant::oneShort; }), "prefill output \"logits\" has 16387 values, expected at least 16388"},
        {variant([](S& s) { s.prefillAttention = Variant::oneShort; }), "prefill output \"align_attn\" has 6143 values, expected at least 6144"},
        {variant([](S& s) { s.prefillCache = Variant::oneShort; }), "prefill output \"kv_k\" has 62914559 values, expected at least 62914560"},
        {variant([](S& s) { s.stateOneShort = true; }), "state \"kv_k_0\" holds 2097151 values, expected at least 2097152"},
        {variant([](S& s) { s.decodeLogits = Variant::oneShort; }), "decode output \"logits\" has 16387 values, expected at least 16388"},
        {variant([](S& s) { s.decodeAttention = Variant::oneShort; }),
         "decode output \"align_attn\" has 2049 values, expected at least " + std::to_string(2048 + l + 1)},
        {variant([](S& s) { s.prefillAttention = Variant::missing; }), "prefill outputs missing"},
        {variant([](S& s) { s.decodeLogits = Variant::missing; }), "decode outputs missing"},
        {variant([](S& s) { s.prefillLogits = s.decodeLogits = s.decodeAttention = Variant::float16; }), ""},
    };
    for (const auto& [scripts, message] : cases) {
        SCOPED_TRACE(message);
        const Engine engine(mixedChain, scripts);
        EXPECT_EQ(processingFailed([&] { EXPECT_EQ(engine.speak("a").speechTokenCount, 3); }), message);
    }
}

// One generator for the whole synthesis: one uniform draw per sampled token, then the flow's z.
TEST(ChatterboxSynthesizer, SameSeedSameSamples) {
    const Engine engine(mixedChain);
    const auto first = engine.speak("a", "en", 0.5f, 77);
    const float z0 = engine.set.log().flowZ[0];
    EXPECT_EQ(engine.speak("a", "en", 0.5f, 77).samples, first.samples);
    Draws d{77};
    for (int i = 0; i < first.decodeSteps; ++i) d.uniform();
    EXPECT_EQ(z0, d.normal());
    EXPECT_NE(engine.speak("a", "en", 0.5f, 78).samples, first.samples);
}

TEST(ChatterboxSynthesizerSampling, FiltersInOrder) {
    const std::vector<float> probabilities{0.2f, 0.3f, 0.5f};
    const auto logits = [&] {
        std::vector<float> l;
        for (float p : probabilities) l.push_back(std::log(p));
        return l;
    };
    // Neutral settings: plain multinomial sampling, one generator step per token.
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        auto l = logits();
        std::uint64_t rng = seed;
        const int token = ChatterboxSynthesizer::sampleToken(l, {}, 1.0f, 1.0f, 0.0f, 1.0f, rng);
        Draws d{seed};
        const double u = d.uniform();
        EXPECT_EQ(token, u <= 0.2 ? 0 : u <= 0.5 ? 1 : 2) << seed;
        EXPECT_EQ(rng, d.state);
    }
    std::set<int> floor, nucleus, first;
    for (std::uint64_t seed = 0; seed < 60; ++seed) {
        auto a = logits(), b = logits(), c = logits();
        std::uint64_t r1 = seed, r2 = seed, r3 = seed;
        floor.insert(ChatterboxSynthesizer::sampleToken(a, {}, 1.0f, 1.0f, 0.5f, 1.0f, r1));   // below 0.25 dropped
        nucleus.insert(ChatterboxSynthesizer::sampleToken(b, {}, 1.0f, 1.0f, 0.0f, 0.6f, r2)); // 0.5 + 0.3 reach 0.6
        first.insert(ChatterboxSynthesizer::sampleToken(c, {}, 1.0f, 1.0f, 0.0f, 0.0f, r3));
    }
    EXPECT_EQ(floor, (std::set<int>{1, 2}));
    EXPECT_EQ(nucleus, (std::set<int>{1, 2}));
    EXPECT_EQ(first, std::set<int>{2});

    // The penalty touches every distinct generated token once, before the temperature.
    std::vector<float> l{2.0f, -2.0f, 1.0f};
    std::uint64_t rng = 1;
    ChatterboxSynthesizer::sampleToken(l, {0, 1, 1, 0}, 0.5f, 2.0f, 0.0f, 1.0f, rng);
    EXPECT_EQ(l, (std::vector<float>{2.0f, -8.0f, 2.0f}));
}

}  // namespace multilingual_generation_tests
