#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Vocalith/synthesis/luxtts/LuxTtsContinuation.h"
#include "Vocalith/synthesis/luxtts/LuxTtsManager.h"
#include "Vocalith/synthesis/luxtts/LuxTtsSolver.h"
#include "Vocalith/synthesis/luxtts/tests/LuxTtsHubFixture.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Wait.h"

using luxtts_test::LuxTtsError;
using platform::ml::MLMultiArray;
using vocalith::LuxTtsManager;
using vocalith::LuxTtsSynthesisResult;
using Ids = std::vector<std::int64_t>;
using Gaps = std::vector<std::pair<std::int64_t, std::int64_t>>;

namespace {

// Letters only (ids 20 ... 59 of the test vocabulary): no pause or break token.
Ids letters(std::int64_t n) {
    Ids out;
    for (std::int64_t i = 0; i < n; ++i) out.push_back(20 + i % 40);
    return out;
}

// `count` silent stretches of 100 ms (a pause each at 48 kHz) between stretches of 62.5 ms of
// speech, within the first 41,000 samples of a pass's output.
Gaps pauses(std::int64_t count) {
    Gaps gaps;
    for (std::int64_t j = 0; j < count; ++j) gaps.emplace_back(3000 + 7800 * j, 7800 + 7800 * j);
    return gaps;
}

// One pass as the decoder's first step saw it: the first noise value and the frame count.
struct PassSeen {
    float firstNoise = 0;
    std::int64_t featuresLength = 0;
    bool operator==(const PassSeen&) const = default;
};

class LuxTtsSpanSynthesisTest : public luxtts_test::LuxTtsHubTest {
protected:
    void SetUp() override {
        LuxTtsHubTest::SetUp();
        cached();
        manager.initialize();
        log.sink().clear();
        scripts.control->setObserver([this](const std::string& model, const platform::ml::ScriptedCall& call,
                                            const MLMultiArray*) {
            if (model != "FmDecoder" || call.input("t").value(0) != 0) return;
            const auto& mask = call.input("padding_mask");
            std::int64_t frames = 0;
            while (frames < mask.count() && mask.value(frames) == 0) ++frames;
            std::lock_guard lock(seenMutex);
            seen.push_back({static_cast<float>(call.input("x").value(0)), frames});
        });
    }
    // A tone of `seconds` at 24 kHz: seconds x 24000 samples at 0.5.
    fs::path tone(double seconds) {
        return testsupport::makeTone(dir / ("tone-" + std::to_string(seconds) + ".wav"), 330, seconds, 24000);
    }
    void gapsPerCall(std::vector<Gaps> script) {
        scripts.control->setGapScript([script = std::move(script)](std::int64_t call) {
            return call < std::ssize(script) ? script[static_cast<std::size_t>(call)] : Gaps{};
        });
    }
    std::vector<std::string> managerLines() const { return log.messages("LuxTtsManager"); }
    std::vector<PassSeen> passes() {
        std::lock_guard lock(seenMutex);
        return seen;
    }
    static PassSeen pass(std::uint64_t seed, std::int64_t featuresLength) {
        return {vocalith::LuxTtsSynthesizer::noise(seed, 1)[0], featuresLength};
    }

    LuxTtsManager manager{models, "gpu"};
    std::mutex seenMutex;
    std::vector<PassSeen> seen;
};

}  // namespace

TEST_F(LuxTtsSpanSynthesisTest, ATextThatFitsIsOnePass) {
    // 102 text and 100 prompt tokens, a 4 s prompt (375 frames, 3.75 per token): 383 frames more.
    const auto r = manager.synthesizeTokenIds(letters(102), tone(4), letters(100), 1.0f, 42, 3, 0);
    EXPECT_EQ(r.promptFrames, 375);
    EXPECT_EQ(r.generatedFrames, 383);
    EXPECT_EQ(r.featuresLength, 758);
    EXPECT_EQ(r.sampleRate, 48000);
    EXPECT_EQ(std::ssize(r.samples), 382 * 512);
    EXPECT_EQ(passes(), std::vector<PassSeen>{pass(42, 758)});
    EXPECT_TRUE(managerLines().empty());
}

// Only the prompt's first 5 s condition the model, and only they are decoded: a sample that is not a
// number later in the file, which a whole read refuses, is never reached.
TEST_F(LuxTtsSpanSynthesisTest, OnlyThePromptsFirstSecondsAreRead) {
    std::vector<float> samples(12 * 24000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(0.0863f * float(i));
    samples[8 * 24000] = std::nanf("");
    testsupport::writeFloatWav(dir / "long.wav", 24000, samples);
    const auto r = manager.synthesizeTokenIds(letters(102), dir / "long.wav", letters(100), 1.0f, 42, 3, 0);
    EXPECT_EQ(r.promptFrames, 469);
    ASSERT_FALSE(managerLines().empty());
    EXPECT_EQ(managerLines().front(),
              "LuxTTS prompt is 12.0 s; only the first 5.0 s condition the model while the whole transcript sets the "
              "duration ratio \u2014 trim the clip and transcript to match");
}

TEST_F(LuxTtsSpanSynthesisTest, LongerTextsAreSpokenInBalancedSpans) {
    // 103 tokens split whatever the prompt.
    (void)manager.synthesizeTokenIds(letters(103), tone(4), letters(100), 1.0f, 42, 3, 0);
    EXPECT_EQ(managerLines(),
              std::vector<std::string>{"LuxTTS continuation synthesis: 103 target tokens in 2 balanced spans (\u2264 102 "
                                       "tokens each)"});
    EXPECT_EQ(passes().size(), 2u);
}

// 120 text tokens, 40 prompt tokens, a 10 s prompt counted as 5 s: 469 frames, 11.725 per token,
// budget 39, four spans of 30; each later span continues the one before at speed 1.0.
TEST_F(LuxTtsSpanSynthesisTest, SpansContinueTheSpanBeforeAndJoinIntoOneClip) {
    const auto r = manager.synthesizeTokenIds(letters(120), tone(10), letters(40), 1.0f, 7, 3, 0);
    EXPECT_EQ(managerLines(),
              (std::vector<std::string>{
                  "LuxTTS prompt is 10.0 s; only the first 5.0 s condition the model while the whole transcript sets "
                  "the duration ratio \u2014 trim the clip and transcript to match",
                  "LuxTTS continuation synthesis: 120 target tokens in 4 balanced spans (\u2264 39 tokens each)"}));
    // Span i's prompt is span i - 1's audio fitted to its generated frames, its tokens span i - 1's.
    std::vector<PassSeen> expected;
    std::int64_t promptFrames = 469, promptTokens = 40, generated = 0;
    for (std::uint64_t i = 0; i < 4; ++i) {
        const auto F = vocalith::LuxTtsSolver::featuresLength(promptFrames, promptTokens, 30, 1.0);
        expected.push_back(pass(7 + 64 * i, F));
        generated += F - promptFrames;
        promptFrames = F - promptFrames;
        promptTokens = 30;
    }
    EXPECT_EQ(passes(), expected);
    EXPECT_EQ(r.sampleRate, 48000);
    EXPECT_EQ(r.promptFrames, 469);
    EXPECT_EQ(r.generatedFrames, generated);
    EXPECT_EQ(r.featuresLength, 469 + generated);
    EXPECT_EQ(r.redraws + r.residualPauses, 0);
}

TEST_F(LuxTtsSpanSynthesisTest, APromptTooSlowForItsTranscriptIsRefused) {
    const auto e = vocalith::test::catchError<LuxTtsError>(
        [&] { (void)manager.synthesizeTokenIds(letters(120), tone(10), letters(30), 1.0f, 7, 3, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorDescription(),
              "LuxTTS input exceeds the fixed CoreML shape bucket: prompt yields 15.6 mel frames per token (plausible "
              "\u2264 12) at speed 1.0, leaving spans of 29 tokens (minimum 8); trim prompt silence or check that the "
              "transcript matches the clip");

    // A vanishing speed: the one-pass estimate is compared in double, never converted.
    const auto v = vocalith::test::catchError<LuxTtsError>(
        [&] { (void)manager.synthesizeTokenIds(letters(50), tone(4), letters(100), 1e-30f, 7, 3, 0); });
    ASSERT_TRUE(v);
    EXPECT_EQ(v->errorDescription(),
              "LuxTTS input exceeds the fixed CoreML shape bucket: prompt yields 3.8 mel frames per token (plausible "
              "\u2264 12) at speed 1e-30, leaving spans of 1 tokens (minimum 8); trim prompt silence or check that the "
              "transcript matches the clip");
    EXPECT_TRUE(passes().empty());
}

// One span of 40 tokens with one pause allowed (a caller's extra pause), its passes scripted.
TEST_F(LuxTtsSpanSynthesisTest, SpuriousPausesAreDrawnAgainAndTheCleanestPassKept) {
    const struct {
        const char* name;
        std::vector<Gaps> script;  // per pass
        std::int64_t maxRedraws;
        std::int64_t passes, kept, redraws, residual;
        std::vector<std::string> lines;
    } cases[] = {
        {"re-draws score 2, 2 and 1",
         {pauses(3), pauses(3), pauses(3), pauses(2)},
         3,
         4,
         3,
         3,
         1,
         {"LuxTTS span 1/1: 2 spurious pause(s) beyond the 1 the text allows; re-drawing (attempt 1)",
          "LuxTTS span 1/1: 2 spurious pause(s) beyond the 1 the text allows; re-drawing (attempt 2)",
          "LuxTTS span 1/1: 2 spurious pause(s) beyond the 1 the text allows; re-drawing (attempt 3)",
          "LuxTTS span 1/1: 1 spurious pause(s) remain after 3 re-draws; keeping the cleanest pass"}},
        {"first re-draw clean",
         {pauses(3), pauses(1)},
         3,
         2,
         1,
         1,
         0,
         {"LuxTTS span 1/1: 2 spurious pause(s) beyond the 1 the text allows; re-drawing (attempt 1)"}},
        {"no re-draws allowed", {pauses(3)}, 0, 1, 0, 0, 2, {}},
    };
    for (const auto& c : cases) {
        const auto callsBefore = scripts.control->vocoderCalls.load();
        auto script = c.script;
        script.insert(script.begin(), static_cast<std::size_t>(callsBefore), Gaps{});
        gapsPerCall(script);
        log.sink().clear();
        seen.clear();
        const auto r = manager.synthesizeTokenIds(letters(40), tone(4), letters(100), 1.0f, 100, c.maxRedraws, 1);
        EXPECT_EQ(managerLines(), c.lines) << c.name;
        EXPECT_EQ(r.redraws, c.redraws) << c.name;
        EXPECT_EQ(r.residualPauses, c.residual) << c.name;
        const auto all = passes();
        ASSERT_EQ(std::ssize(all), c.passes) << c.name;
        for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(all[k], pass(100 + k, 375 + 150)) << c.name << k;
        // The kept pass's audio: its scripted gaps are in the result.
        const auto keptPauses = vocalith::LuxTtsContinuation::speechRuns(r.samples, 48000).pauseCount(48000);
        EXPECT_EQ(keptPauses, std::ssize(c.script[static_cast<std::size_t>(c.kept)])) << c.name;
    }
}

// Span 3 of 3 at the caller's speed 1.25 for the first span only; its second re-draw takes seed
// + 2 x 64 + 2 and speed 1.0.
TEST_F(LuxTtsSpanSynthesisTest, ReDrawsOfALaterSpanTakeTheirOwnSeedAndSpeedOne) {
    gapsPerCall({{}, {}, pauses(2), pauses(2), {}});
    const auto r = manager.synthesizeTokenIds(letters(120), tone(10), letters(40), 1.25f, 1000, 3, 0);
    EXPECT_EQ(r.redraws, 2);
    EXPECT_EQ(r.residualPauses, 0);
    const auto all = passes();
    ASSERT_EQ(all.size(), 5u);
    // Budget floor(1.25 x 468 / 11.725) = 49: three spans of 40.
    const auto F0 = vocalith::LuxTtsSolver::featuresLength(469, 40, 40, 1.25);
    const auto F1 = vocalith::LuxTtsSolver::featuresLength(F0 - 469, 40, 40, 1.0);
    const auto F2 = vocalith::LuxTtsSolver::featuresLength(F1 - (F0 - 469), 40, 40, 1.0);
    EXPECT_EQ(all, (std::vector<PassSeen>{pass(1000, F0), pass(1064, F1), pass(1128, F2), pass(1129, F2),
                                          pass(1130, F2)}));
}

TEST_F(LuxTtsSpanSynthesisTest, TheFirstSpansStartAndTheLastSpansEndAreNeverTrimmed) {
    // Silence at the start of every pass and at the end of the last.
    const Gaps leading{{0, 6000}};
    gapsPerCall({leading, leading, {{0, 6000}, {186000, 1 << 30}}});
    const auto r = manager.synthesizeTokenIds(letters(120), tone(10), letters(40), 1.25f, 3, 0, 0);
    ASSERT_GT(r.samples.size(), 12000u);
    EXPECT_TRUE(std::all_of(r.samples.begin(), r.samples.begin() + 6000, [](float s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(r.samples.end() - 4000, r.samples.end(), [](float s) { return s == 0; }));
    // The second span's leading silence was cut to 30 ms: no stretch of 6000 silent samples inside.
    std::int64_t longest = 0, run = 0;
    for (std::size_t i = 6000; i + 7000 < r.samples.size(); ++i) longest = std::max(longest, run = r.samples[i] == 0 ? run + 1 : 0);
    EXPECT_LT(longest, 6000);
}

TEST_F(LuxTtsSpanSynthesisTest, PauseAllowanceOfThePhonemeForm) {
    // Five scripted pauses against an allowance of 4, 0 and none.
    const struct {
        std::int64_t extra;
        std::string line;
    } cases[] = {
        {4, "LuxTTS span 1/1: 1 spurious pause(s) beyond the 4 the text allows; re-drawing (attempt 1)"},
        {0, "LuxTTS span 1/1: 5 spurious pause(s) beyond the 0 the text allows; re-drawing (attempt 1)"},
        {-1, "LuxTTS span 1/1: 5 spurious pause(s) beyond the 0 the text allows; re-drawing (attempt 1)"},
    };
    scripts.control->setGapScript([](std::int64_t) { return pauses(5); });
    for (const auto& c : cases) {
        log.sink().clear();
        // Letters only, and as many in the prompt: one pass of 40 + 300 frames' worth.
        (void)manager.synthesizePhonemes(std::string(40, 'a'), tone(4), std::string(100, 'a'), 1.0f, 1, 1, c.extra);
        ASSERT_FALSE(managerLines().empty()) << c.extra;
        EXPECT_EQ(managerLines().front(), c.line) << c.extra;
    }
}

// The text form counts the marks of the text as written: "...?" is one ("?" is punctuation).
TEST_F(LuxTtsSpanSynthesisTest, TextFormTakesItsPauseMarksFromTheTextAsWritten) {
    scripts.control->setGapScript([](std::int64_t) { return pauses(5); });
    const std::string text = "So shall we go on...?";
    const auto g2p = manager.englishG2p();
    const auto tokens = manager.store()->tokenizer()->tokenIds(g2p.phonemize(text));
    vocalith::LuxTtsContinuation::TokenIdSet pauseIds{1, 2, 3, 4, 5, 6}, breakIds{1, 2, 3, 4, 5, 6, 18};
    const auto allowance = 1 + vocalith::LuxTtsContinuation::pauseTokenCount(tokens, pauseIds, breakIds);
    // A prompt that gives the text about 100 frames.
    const std::string promptText = "This is a prompt of some length for the voice.";
    const auto promptTokens = manager.store()->tokenizer()->tokenIds(g2p.phonemize(promptText)).size();
    const double frames = 100.0 * double(promptTokens) / double(tokens.size());
    (void)manager.synthesize(text, tone(frames * 256 / 24000), promptText, 1.0f, 1, 1);
    const auto lines = managerLines();
    const auto expected = "LuxTTS span 1/1: " + std::to_string(5 - allowance) + " spurious pause(s) beyond the " +
                          std::to_string(allowance) + " the text allows; re-drawing (attempt 1)";
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
}

TEST_F(LuxTtsSpanSynthesisTest, PromptsThatCannotBeReadOrSayNothing) {
    const auto missing = dir / "missing.wav";
    const auto e = vocalith::test::catchError<LuxTtsError>(
        [&] { (void)manager.synthesizeTokenIds(letters(10), missing, letters(10), 1.0f, 1, 3, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), LuxTtsError::Case::invalidPromptAudio);
    EXPECT_EQ(e->errorDescription().rfind("LuxTTS prompt audio invalid: cannot load " + missing.string() + ": ", 0), 0u)
        << e->errorDescription();

    // All zeros: sox without its dither.
    const auto silent = dir / "silent.wav";
    testsupport::sox({"-D", "-n", "-r", "24000", "-c", "1", "-b", "16", silent.string(), "trim", "0", "2"});
    const auto s = vocalith::test::catchError<LuxTtsError>(
        [&] { (void)manager.synthesizeTokenIds(letters(10), silent, letters(10), 1.0f, 1, 3, 0); });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->errorDescription(), "LuxTTS prompt audio invalid: prompt audio is silent");
}

// Text with nothing to say is an error to the caller, as from the Kokoro engine, and no audio.
TEST_F(LuxTtsSpanSynthesisTest, TextWithNothingToSayIsAnErrorWithNoAudio) {
    const struct {
        const char* text;
        const char* description;
    } cases[] = {
        {"\U0001F600\U0001F389", "LuxTTS tokenizer failure: produced no phonemes for input '\U0001F600\U0001F389'"},
        {" \u200B\u200B ", "LuxTTS tokenizer failure: produced no phonemes for input '\u200B\u200B'"},
        {" \n", "LuxTTS tokenizer failure: (empty input)"},
    };
    for (const auto& c : cases) {
        const auto e = vocalith::test::catchError<LuxTtsError>(
            [&] { (void)manager.synthesize(c.text, tone(1), "This is a prompt.", 1.0f, 1, 3); });
        ASSERT_TRUE(e) << c.text;
        EXPECT_EQ(e->errorCase(), LuxTtsError::Case::tokenizerFailed) << c.text;
        EXPECT_EQ(e->errorDescription(), c.description);
    }
    EXPECT_EQ(scripts.control->encoderCalls.load(), 0);
}

TEST_F(LuxTtsSpanSynthesisTest, EveryFormNeedsAReadyManager) {
    LuxTtsManager created(models, "gpu");
    const auto prompt = tone(1);
    const std::function<void()> forms[] = {
        [&] { (void)created.synthesize("Hello there.", prompt, "Hi.", 1.0f, 1, 3); },
        [&] { (void)created.synthesizePhonemes("a", prompt, "a", 1.0f, 1, 3, 0); },
        [&] { (void)created.synthesizeTokenIds({20}, prompt, {20}, 1.0f, 1, 3, 0); },
    };
    for (const auto& form : forms) EXPECT_EQ(failureOf(form), LuxTtsError::Case::notInitialized);
    manager.cleanup();
    for (const auto& form : {forms[2]}) EXPECT_EQ(failureOf(form), LuxTtsError::Case::notInitialized);
}

TEST_F(LuxTtsSpanSynthesisTest, CancellationStopsBeforeTheNextPass) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(vocalith::test::catchError<platform::CancellationError>([&] {
        (void)manager.synthesizeTokenIds(letters(10), tone(1), letters(10), 1.0f, 1, 3, 0, stop.get_token());
    }).has_value());
    EXPECT_EQ(scripts.control->encoderCalls.load(), 0);

    // Stopped during a pass with pauses to re-draw: the re-draw does not start.
    std::stop_source during;
    scripts.control->setGapScript([](std::int64_t) { return pauses(3); });
    scripts.control->setOnDecoder([&] { during.request_stop(); });
    EXPECT_TRUE(vocalith::test::catchError<platform::CancellationError>([&] {
        (void)manager.synthesizeTokenIds(letters(40), tone(4), letters(100), 1.0f, 1, 3, 0, during.get_token());
    }).has_value());
    EXPECT_EQ(scripts.control->vocoderCalls.load(), 1);
}

TEST_F(LuxTtsSpanSynthesisTest, ConcurrentPassesShareOneStore) {
    const auto prompt = tone(2);
    const auto expected = manager.synthesizeTokenIds(letters(40), prompt, letters(30), 1.0f, 11, 0, 0);
    std::vector<LuxTtsSynthesisResult> results(3);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&] { result = manager.synthesizeTokenIds(letters(40), prompt, letters(30), 1.0f, 11, 0, 0); });
    for (auto& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

// A cleanup while a synthesis runs does not stop it; the next span finds the models gone.
TEST_F(LuxTtsSpanSynthesisTest, ConcurrentCleanupDuringASynthesis) {
    std::atomic<bool> inDecoder{false}, cleaned{false};
    scripts.control->setOnDecoder([&] {
        inDecoder = true;
        testsupport::waitUntil([&] { return cleaned.load(); });
    });
    std::optional<LuxTtsError> failure;
    const auto prompt = tone(4);
    std::thread synthesis([&] {
        failure = vocalith::test::catchError<LuxTtsError>(
            [&] { (void)manager.synthesizeTokenIds(letters(103), prompt, letters(100), 1.0f, 1, 0, 0); });
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return inDecoder.load(); }));
    manager.cleanup();
    cleaned = true;
    synthesis.join();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), LuxTtsError::Case::notInitialized);
    EXPECT_FALSE(manager.isAvailable());
}
