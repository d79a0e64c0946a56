/*
 * Drives the Nano synthesizer with scripted models whose token sequence is fixed by the speech
 * table, and checks what reaches each model as well as what comes back. NanoEngine builds the
 * models and a synthesizer from a map of token to next token; a test speaks through it and reads
 * the models' log for prompt rows, positions, flow input and call counts. Further tests cover the
 * length limits, wrongly sized outputs, two threads on one synthesizer, and the sampler on its
 * own, called directly on small lists of logits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoSynthesizer.h"
#include "Vocalith/synthesis/chatterbox/tests/GenerationFixture.h"

using namespace vocalith;
using namespace vocalith::generation_testing;
using Variant = testkit::ChatterboxOutputVariant;

namespace nano_generation_tests {

constexpr int stop = 6562;
constexpr float inf = std::numeric_limits<float>::infinity();

// Every byte its own id, no merges.
std::shared_ptr<const ChatterboxNanoTokenizer> bytes() {
    // Built on first use and then shared by the tests. With each of the 256 bytes in the
    // vocabulary and no merges, a text has as many ids as bytes: "Hi" encodes to 72 and 105.
    static const auto tokenizer = [] {
        nlohmann::json vocab = nlohmann::json::object();
        const auto chars = bytesToUnicode();
        for (int b = 0; b < 256; ++b) vocab[chars[static_cast<std::size_t>(b)]] = b;
        return std::make_shared<const ChatterboxNanoTokenizer>(ChatterboxNanoTokenizer::Files{
            "vocab.json", vocab.dump(), "merges.txt", "", "added_tokens.json", "{}"});
    }();
    return tokenizer;
}

// Counts after punctuation is normalised, as the synthesizer does before encoding. The normaliser
// can change the length, so the tests derive the expected prompt lengths from this and not from
// the raw text.
std::int64_t textIds(const std::string& text) {
    return static_cast<std::int64_t>(bytes()->encode(ChatterboxNanoTokenizer::normalizePunctuation(text)).size());
}

struct NanoEngine {
    // Has to be declared before synthesizer, which is initialised from these models.
    StandInSet set;
    ChatterboxNanoSynthesizer synthesizer;
    // The scripts are switched to nano inside the initialiser, before they are moved into the set.
    // With the default arguments 34 rows precede the text in the prompt, and 10 prompt tokens
    // precede the spoken ones in the flow input.
    NanoEngine(const std::map<int, int>& next, testkit::ChatterboxStandInScripts s = {},
               ChatterboxNanoOutputCapacity capacity = ChatterboxNanoOutputCapacity::standard, std::int64_t c = 34,
               std::int64_t p = 10)
        : set((s.nano = true, std::move(s)), capacity.flowTokenBucket(), capacity.melFrameBucket()),
          synthesizer({set.prefill, set.decode, set.flow, set.vocoder, capacity, bytes(),
                       std::make_shared<const ChatterboxTables::Table>(table(256, 768)), chain(6563, 768, next),
                       voice(c, 768, p)}) {}
    ChatterboxNanoSynthesisOutput speak(const std::string& text, std::uint64_t seed = 5) const {
        return synthesizer.synthesize(text, 0.8f, 1000, 0.95f, 1.2f, seed);
    }
};

// From the start token 6561 the run gives 5, then 6, then the stop token.
const std::map<int, int> twoTokens{{6561, 5}, {5, 6}, {6, stop}};
// Goes 1, 2, 1, 2 and never reaches the stop token, so only the budget ends it.
const std::map<int, int> alternating{{6561, 1}, {1, 2}, {2, 1}};

TEST(ChatterboxNanoSynthesizer, SpeaksTheTokensThenThreeSilences) {
    const NanoEngine engine(twoTokens);
    const auto out = engine.speak("Hi there");
    // 34 conditioning rows, the text, and one row for the start token.
    const std::int64_t l = 34 + textIds("Hi there") + 1;
    const auto& log = engine.set.log();
    EXPECT_EQ(out.speechTokenCount, 5);
    // Three tokens are sampled, 5, 6 and the stop token. The first comes from the prefill's
    // logits, so the model itself is called just twice, at positions l and l + 1.
    EXPECT_EQ(out.decodeSteps, 3);
    // Five tokens give two frames each, and each frame 480 samples.
    EXPECT_EQ(out.samples.size(), 10u * 480);
    EXPECT_EQ(log.prefillLengths, std::vector<std::int64_t>{l});
    EXPECT_EQ(log.curLens, (std::vector<std::int64_t>{l, l + 1}));
    // Skips the 10 prompt tokens and takes one value past the speech, to show the zero padding.
    // The lengths 15 and 10 below are prompt plus speech, and prompt alone.
    const std::vector<float> spoken(log.flowTokens.begin() + 10, log.flowTokens.begin() + 16);
    EXPECT_EQ(spoken, (std::vector<float>{5, 6, 4299, 4299, 4299, 0}));
    EXPECT_EQ(log.flowLengths, (std::vector<std::int64_t>{15, 10}));

    // The same log records this second run, so the exact comparisons of its lists come before it.
    EXPECT_EQ(engine.speak("Hi there").samples, out.samples);
    // The sampler and the flow noise share one generator: after three uniform draws for the three
    // sampled tokens, the next normal draw is the first noise value.
    Draws d{5};
    for (int i = 0; i < 3; ++i) d.uniform();
    EXPECT_EQ(log.flowZ[0], d.normal());
}

// The prompt: conditioning rows, the text embedding rows unchanged, the speech start row, zeros
// after; each step's embedding is the token's speech row alone.
TEST(ChatterboxNanoSynthesizer, PromptAndStepEmbeddings) {
    testkit::ChatterboxStandInScripts s;
    s.nano = true;
    const StandInSet set(s, 500, 1000);
    auto text = std::make_shared<ChatterboxTables::Table>(table(256, 768));
    // Column 1 carries the row number, so the prompt shows which row was copied where. Speech rows
    // add 0.5 to tell them from text rows, and column 0 is left to the token chain.
    for (std::int64_t r = 0; r < 256; ++r) text->values[static_cast<std::size_t>(r * 768 + 1)] = float(r);
    auto speech = chain(6563, 768, twoTokens);
    for (std::int64_t r = 0; r < 6563; ++r) speech->values[static_cast<std::size_t>(r * 768 + 1)] = float(r) + 0.5f;
    const ChatterboxNanoSynthesizer synthesizer({set.prefill, set.decode, set.flow, set.vocoder,
                                                 ChatterboxNanoOutputCapacity::standard, bytes(), text, speech,
                                                 voice(34, 768, 10)});
    EXPECT_EQ(synthesizer.synthesize("Hi", 0.8f, 1000, 0.95f, 1.2f, 1).speechTokenCount, 5);

    const auto ids = bytes()->encode(ChatterboxNanoTokenizer::normalizePunctuation("Hi"));
    const auto n = static_cast<std::int64_t>(ids.size());
    const auto& e = set.log().prefillEmbeds;
    ASSERT_EQ(e.size(), 512u * 768);
    const auto at = [&](std::int64_t r, std::int64_t k) { return e[static_cast<std::size_t>(r * 768 + k)]; };
    for (std::int64_t r = 0; r < 34; ++r) ASSERT_EQ(at(r, 7), 0.25f) << r;
    for (std::int64_t j = 0; j < n; ++j) EXPECT_EQ(at(34 + j, 1), float(ids[static_cast<std::size_t>(j)])) << j;
    // The start token's row: column 0 names the next token, 5, and column 1 is 6561 + 0.5.
    EXPECT_EQ(at(34 + n, 0), 5.0f);
    EXPECT_EQ(at(34 + n, 1), 6561.5f);
    for (std::int64_t r = 34 + n + 1; r < 512; ++r) ASSERT_EQ(at(r, 1), 0.0f) << r;
    // One value per decode call, for tokens 5 and 6. Anything added to the row, such as a
    // position, would show up here.
    EXPECT_EQ(set.log().decodeSecond, (std::vector<float>{5.5f, 6.5f}));
}

// A prompt of 512 rows is the longest; an empty text is spoken as the normaliser's stand-in
// sentence, one of white space only gives no ids at all.
TEST(ChatterboxNanoSynthesizer, PromptLengths) {
    std::string text = "x";
    while (34 + textIds(text) + 1 < 512) text += "x";
    // 34 + 477 + 1 = 512, so the text fills the prompt exactly.
    ASSERT_EQ(textIds(text), 511 - 34);
    const NanoEngine engine(twoTokens);
    EXPECT_EQ(engine.speak(text).speechTokenCount, 5);
    EXPECT_EQ(failure([&] { engine.speak(text + "x"); }),
              ChatterboxError::textTooLong(static_cast<int>(textIds(text + "x")), 511 - 34).errorDescription());
    engine.speak("");
    engine.speak(" \t\n ");
    // Three lengths for four calls: the text that was too long is refused before the prefill runs.
    // White space alone leaves 34 + 0 + 1 = 35 rows.
    EXPECT_EQ(engine.set.log().prefillLengths,
              (std::vector<std::int64_t>{512, 34 + textIds("You need to add some text for me to talk.") + 1, 35}));
}

// The flow bucket less the prompt and the three silences: the first token past it fails at once.
TEST(ChatterboxNanoSynthesizer, GenerationBudgetFollowsTheCapacity) {
    const struct {
        ChatterboxNanoOutputCapacity capacity;
        int budget;
    } cases[]{{ChatterboxNanoOutputCapacity::standard, 422}, {ChatterboxNanoOutputCapacity::extended, 922}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        // With 75 prompt tokens the budgets are 500 - 75 - 3 = 422 and 1000 - 75 - 3 = 922.
        const NanoEngine engine(alternating, {}, c.capacity, 34, 75);
        EXPECT_EQ(failure([&] { engine.speak("Hi"); }),
                  ChatterboxError::generationTooLong(c.budget + 1, c.budget).errorDescription());
        // The prefill supplies the first token and each decode call one more, so call 422 brings
        // token 423, the one that exceeds the budget.
        EXPECT_EQ(engine.set.log().decodeCalls, c.budget);
    }
}

TEST(ChatterboxNanoSynthesizer, RunsWithoutSpeechTokensFail) {
    // The start token leads back to itself and is not a speech token, so nothing counts towards
    // the budget and the run ends after 1000 decode calls.
    const NanoEngine onlyStart(std::map<int, int>{{6561, 6561}});
    EXPECT_EQ(processingFailed([&] { onlyStart.speak("Hi"); }), "no speech tokens generated");
    EXPECT_EQ(onlyStart.set.log().decodeCalls, 1000);

    // The prefill's logits already give the stop token, so decoding never begins.
    const NanoEngine stopFirst(std::map<int, int>{{6561, stop}});
    EXPECT_EQ(processingFailed([&] { stopFirst.speak("Hi"); }), "no speech tokens generated");
    EXPECT_EQ(stopFirst.set.log().decodeCalls, 0);
}

// Logits of any other length than 6563 would let the sampler pick a row past the speech table.
TEST(ChatterboxNanoSynthesizer, OutputSizesAreCheckedBeforeUse) {
    using S = testkit::ChatterboxStandInScripts;
    // Starts from default scripts and changes what the setter touches, so a case differs from a
    // good run in one respect.
    const auto variant = [](auto setter) {
        S s;
        setter(s);
        return s;
    };
    // Logits have to match their length exactly, while caches and states only have to be large
    // enough, hence "at least" in their messages. The last case changes just the number type of
    // the logits and still has to speak.
    const std::vector<std::pair<S, std::string>> cases{
        {variant([](S& s) { s.prefillLogits = Variant::oneShort; }), "prefill output \"logits\" has 6562 values, expected 6563"},
        {variant([](S& s) { s.decodeLogits = Variant::oneLong; }), "decode output \"logits\" has 6564 values, expected 6563"},
        {variant([](S& s) { s.prefillCache = Variant::oneShort; }), "prefill output \"kv_k\" has 14155775 values, expected at least 14155776"},
        {variant([](S& s) { s.stateOneShort = true; }), "state \"kv_k_0\" holds 1179647 values, expected at least 1179648"},
        {variant([](S& s) { s.prefillCache = Variant::missing; }), "prefill outputs missing"},
        {variant([](S& s) { s.decodeLogits = Variant::missing; }), "decode outputs missing"},
        {variant([](S& s) { s.prefillLogits = s.decodeLogits = Variant::float16; }), ""},
    };
    for (const auto& [scripts, message] : cases) {
        SCOPED_TRACE(message);
        const NanoEngine engine(twoTokens, scripts);
        EXPECT_EQ(processingFailed([&] { EXPECT_EQ(engine.speak("Hi").speechTokenCount, 5); }), message);
    }
}

// Two syntheses at once on one synthesizer: each has its own state, inputs and generator.
TEST(ChatterboxNanoSynthesizerConcurrency, TwoSynthesesAtOnce) {
    const NanoEngine engine(twoTokens);
    // Taken before the threads start. Each thread then writes its own vector, which is read only
    // after the joins.
    const auto reference = engine.speak("Hi", 11).samples;
    std::vector<float> a, b;
    std::thread first([&] { a = engine.speak("Hi", 11).samples; });
    std::thread second([&] { b = engine.speak("Hi", 11).samples; });
    first.join();
    second.join();
    EXPECT_EQ(a, reference);
    EXPECT_EQ(b, reference);
}

// One call of the sampler: expected holds the logits as the call leaves them, with filtered
// entries at minus infinity.
struct SamplingCase {
    const char* name;
    std::vector<float> logits;
    std::vector<int> previous;
    int topK;
    float temperature, topP, penalty;
    std::vector<float> expected;
};

TEST(ChatterboxNanoSampling, FiltersRewriteTheLogitsInOrder) {
    // Logs of probabilities, so the softmax gives back 0.5, 0.3 and 0.2. With top-p 0.6 the sum
    // goes 0.5, then 0.8, which reaches the limit, and the third entry is dropped.
    const float l5 = std::log(0.5f), l3 = std::log(0.3f), l2 = std::log(0.2f);
    // In the penalty case top-k 3 first removes -3. Then 2 is divided by the penalty to 1, and -2
    // is multiplied to -4, so both become less likely; token 0 is listed twice but penalised once.
    // With temperature 0.5 the logits double to 4, -4 and 2 before top-k 2 removes the -4.
    const std::vector<SamplingCase> cases{
        {"top-k keeps ties at the threshold", {2, 1, 1, 0.5f}, {}, 2, 1, 1, 1, {2, 1, 1, -inf}},
        {"top-k of the list's size or more is off", {2, 1, 1, 0.5f}, {}, 4, 1, 1, 1, {2, 1, 1, 0.5f}},
        {"top-p stops where the sum reaches it", {l5, l3, l2}, {}, 0, 1, 0.6f, 1, {l5, l3, -inf}},
        {"penalty after the filters, filtered tokens stay out", {2, -2, 5, -3}, {0, 1, 3, 0}, 3, 1, 1, 2, {1, -4, 5, -inf}},
        {"temperature zero leaves the logits", {2, -2}, {}, 0, 0, 1, 1, {2, -2}},
        {"temperature before the filters", {2, -2, 1}, {}, 2, 0.5f, 1, 1, {4, -inf, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because sampleToken rewrites the list in place.
        auto logits = c.logits;
        std::uint64_t rng = 3;
        ChatterboxNanoSynthesizer::sampleToken(logits, c.previous, c.topK, rng, c.temperature, c.topP, c.penalty);
        ASSERT_EQ(logits.size(), c.expected.size());
        for (std::size_t i = 0; i < logits.size(); ++i) EXPECT_FLOAT_EQ(logits[i], c.expected[i]) << i;
        // The state moves by one fixed increment, so each call uses a single random draw whatever
        // the settings.
        EXPECT_EQ(rng, 3 + 0x9E3779B97F4A7C15ull);
    }

    // The first step's list holds only the start token, so only it is penalised.
    std::vector<float> first(6563, 1.0f);
    std::uint64_t rng = 1;
    ChatterboxNanoSynthesizer::sampleToken(first, {6561}, 0, rng, 1, 1, 2);
    EXPECT_EQ(first[6561], 0.5f);
    EXPECT_EQ(std::count(first.begin(), first.end(), 1.0f), 6562);

    // Neutral settings: plain multinomial sampling over the weights.
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        std::vector<float> logits{l2, l3, l5};
        std::uint64_t r = seed;
        const int token = ChatterboxNanoSynthesizer::sampleToken(logits, {}, 0, r, 1, 1, 1);
        // Repeats the sampler's draw from the same seed. The running sums of 0.2, 0.3 and 0.5 are
        // 0.2, 0.5 and 1, taken in index order, so a draw of 0.4 picks token 1.
        Draws d{seed};
        const double u = d.uniform();
        EXPECT_EQ(token, u <= 0.2 ? 0 : u <= 0.5 ? 1 : 2) << seed;
    }
}

}  // namespace nano_generation_tests
