#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronBlankRescue.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronVoiceGate.h"
#include "Vocalith/recognition/nemotron/tests/multilingual/ToneCodedSet.h"
#include "Vocalith/testkit/HubFixture.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

namespace blank_rescue_tests {

using namespace vocalith;
using namespace tone_set;

constexpr std::int64_t kWindow = NemotronRescueTracker::window;

// Windows of 1,280 samples: 's' a 440 Hz tone of amplitude 0.1 (RMS 0.0707), '.' silence.
std::vector<float> windows(std::string_view pattern) {
    std::vector<float> out;
    for (const char w : pattern)
        for (std::int64_t i = 0; i < kWindow; ++i) {
            const double t = double(out.size()) / 16000.0;
            out.push_back(w == 's' ? float(0.1 * std::sin(2 * std::numbers::pi * 440 * t)) : 0.0f);
        }
    return out;
}

// Token id and start frame, "id@frame", and whether every timing lasts one frame.
std::vector<std::string> frameline(const std::vector<TokenTiming>& timings) {
    std::vector<std::string> out;
    for (const auto& t : timings) {
        out.push_back(std::to_string(t.tokenId) + "@" + std::to_string(std::llround(t.startTime / 0.08)));
        EXPECT_NEAR(t.endTime - t.startTime, 0.08, 1e-9);
    }
    return out;
}

TEST(BlankRescueSettings, TheSwitchAndTheThresholdAreReadFromTheEnvironment) {
    struct Case {
        std::optional<std::string> disable, threshold;
        bool enabled;
        float rms;
        bool active;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, true, 0.0025f, true},
        {"1", std::nullopt, false, 0.0025f, false},
        {"true", std::nullopt, false, 0.0025f, false},
        {"yes", std::nullopt, false, 0.0025f, false},
        {"", std::nullopt, false, 0.0025f, false},
        {"0", std::nullopt, true, 0.0025f, true},
        {"FALSE", std::nullopt, true, 0.0025f, true},
        {"No", std::nullopt, true, 0.0025f, true},
        {std::nullopt, "0", true, 0.0f, false},
        {std::nullopt, "-1", true, -1.0f, false},
        {std::nullopt, "abc", true, 0.0025f, true},
        {std::nullopt, "2", true, 2.0f, true},
        {std::nullopt, " 0.5", true, 0.0025f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disable.value_or("-") + " / " + c.threshold.value_or("-"));
        vocalith::test::ScopedEnv env;
        env.set("VOCALITH_DISABLE_BLANK_RESCUE", c.disable);
        env.set("VOCALITH_RESCUE_RMS_THRESHOLD", c.threshold);
        const auto settings = NemotronBlankRescueSettings::fromEnvironment();
        EXPECT_EQ(settings.enabled, c.enabled);
        EXPECT_EQ(settings.rmsThreshold, c.rms);
        EXPECT_EQ(settings.active(), c.active);
    }
    // At 2 nothing within [-1, 1] is speech.
    EXPECT_FALSE(NemotronRescueTracker(2.0f).isSpeech(std::vector<float>(kWindow, 1.0f)));
}

TEST(BlankRescueSettings, OnlyLettersMarksAndDigitsAreLexical) {
    struct Case {
        const char* text;
        bool lexical;
    };
    for (const auto& c : std::vector<Case>{{"\u2581abc", true}, {"7", true}, {"\u0301", true}, {"\u6f22", true},
                                           {"\u0663", true}, {"", false}, {"\u2581", false}, {",.", false},
                                           {" ", false}, {"\uff01", false}, {"\xff", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(containsAlphanumeric(c.text), c.lexical);
    }
}

struct Tracked {
    std::vector<NemotronRescueSpan> closed;
    NemotronRescueTracker tracker{0.0025f};
    void track(const std::vector<float>& samples, std::int64_t firstFrame) {
        tracker.track(samples, firstFrame, [this](NemotronRescueSpan s) { closed.push_back(std::move(s)); });
    }
};

TEST(BlankRescueTracking, SpansOpenOnSpeechAndCloseAfterTwoSilentWindows) {
    // Five silent windows (three kept as pre-roll), two speech, one silent, one speech, two silent.
    Tracked t;
    t.track(windows(".....ss.s.."), 100);
    ASSERT_EQ(t.closed.size(), 1u);
    const auto& span = t.closed[0];
    EXPECT_EQ(span.startFrame, 105);
    EXPECT_EQ(span.lastSpeechFrame, 108);
    EXPECT_EQ(span.speechWindows, 3);
    EXPECT_EQ(span.preRollFrames, 3);
    EXPECT_FALSE(span.overflowed);
    const auto audio = windows(".....ss.s..");
    EXPECT_EQ(span.audio, std::vector<float>(audio.begin() + 2 * kWindow, audio.end()));
    EXPECT_FALSE(t.tracker.spanOpen());

    // Fewer than 1,280 samples change nothing; of 9,000 samples 7 windows count, the last 40 not.
    Tracked short_;
    short_.track(std::vector<float>(kWindow - 1, 0.5f), 0);
    EXPECT_FALSE(short_.tracker.spanOpen());
    auto nine = std::vector<float>(9000, 0.5f);
    std::fill(nine.begin() + 7 * kWindow, nine.end(), std::numeric_limits<float>::quiet_NaN());
    short_.track(nine, 0);
    const auto open = short_.tracker.closeOpen();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->speechWindows, 7);
    EXPECT_EQ(open->audio.size(), 7u * kWindow);

    // A NaN window is speech; a span that closes across two chunks keeps its frames.
    Tracked nan;
    nan.track(std::vector<float>(kWindow, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_TRUE(nan.tracker.spanOpen());
    nan.track(windows("s."), 1);
    EXPECT_TRUE(nan.closed.empty());
    nan.track(windows("."), 3);
    ASSERT_EQ(nan.closed.size(), 1u);
    EXPECT_EQ(nan.closed[0].lastSpeechFrame, 1);
    EXPECT_EQ(nan.closed[0].preRollFrames, 0);
}

TEST(BlankRescueTracking, ASpanPastFifteenSecondsDropsItsAudio) {
    Tracked t;
    const auto speech = windows(std::string(188, 's'));  // 240,640 samples
    t.track(speech, 0);
    t.track(windows(".."), 188);
    ASSERT_EQ(t.closed.size(), 1u);
    EXPECT_TRUE(t.closed[0].overflowed);
    EXPECT_TRUE(t.closed[0].audio.empty());
    // The next span starts clean.
    t.track(windows("ss.."), 190);
    ASSERT_EQ(t.closed.size(), 2u);
    EXPECT_FALSE(t.closed[1].overflowed);
    EXPECT_EQ(t.closed[1].preRollFrames, 0);
}

TEST(BlankRescueTracking, TheSpliceGoesInAtItsTime) {
    const auto timing = [](std::int64_t id, double start) { return TokenTiming{"x", id, start, start + 0.08, 1.0f}; };
    const std::set<std::int64_t> tags{7};
    struct Case {
        const char* name;
        std::vector<std::int64_t> ids;
        std::vector<double> starts;  // of the non-tag ids, in order
        double at;                   // the new tokens' first start (< 0: none)
        std::vector<std::int64_t> expectedIds;
        std::vector<std::int64_t> expectedTimingIds;
    };
    const std::vector<Case> cases{
        {"before later timings", {1, 2, 3}, {0.08, 0.8, 1.6}, 1.0, {1, 2, 9, 3}, {1, 2, 9, 3}},
        {"after leading tags", {7, 7, 1}, {2.0}, 1.0, {7, 7, 9, 1}, {9, 1}},
        {"after an equal start", {1, 2}, {0.08, 1.0}, 1.0, {1, 2, 9}, {1, 2, 9}},
        {"after a tag in the middle", {1, 7, 2}, {0.08, 1.6}, 1.0, {1, 7, 9, 2}, {1, 9, 2}},
        {"into an empty stream", {}, {}, 1.0, {9}, {9}},
        {"without timings, at the fallback", {1, 2}, {0.08, 1.6}, -1, {1, 9, 2}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ids = c.ids;
        std::vector<TokenTiming> timings;
        std::size_t k = 0;
        for (const auto id : c.ids)
            if (!tags.contains(id)) timings.push_back(timing(id, c.starts[k++]));
        std::vector<TokenTiming> fresh;
        if (c.at >= 0) fresh.push_back(timing(9, c.at));
        const std::vector<std::int64_t> newIds{9};
        spliceRescuedTokens(ids, timings, newIds, fresh, tags, 1.0);
        EXPECT_EQ(ids, c.expectedIds);
        std::vector<std::int64_t> timingIds;
        for (const auto& t : timings) timingIds.push_back(t.tokenId);
        EXPECT_EQ(timingIds, c.expectedTimingIds);
    }
}

// The stream: chunk 0 silent, chunk 1 with speech in windows 2 to 5 (frames 16 to 19), chunk 2
// silent. The running stream hears only the "<en>" tag at frame 0 and a word ("▁e") at frame 27,
// after the span; decoded again from a fresh state, the span's audio gives the tag, "▁a" to "▁e"
// at its frames 3 to 7 and "▁f" at frame 12, past the span's end.
class BlankRescue : public ::testing::Test {
protected:
    BlankRescue() : set("blank-rescue-" + std::to_string(++sets)) {}
    void SetUp() override {
        std::lock_guard lock(set.control->mutex);
        set.control->code = [](std::int64_t n, std::int64_t t, bool loud) -> std::int64_t {
            if (n == 0 && !loud) return t == 0 ? 7 : 0;
            if (n == 0) return t == 0 ? 7 : t >= 3 && t <= 7 ? t - 2 : t == 12 ? 6 : 0;
            if (n == 1 && loud) return t == 13 ? 5 : 0;
            if (n == 2 && !loud) return t == 1 ? 3 : 0;
            return 0;
        };
    }
    std::unique_ptr<StreamingNemotronMultilingualAsrManager> loaded(const Options& o = withModels({"b1"})) {
        auto r = std::make_unique<StreamingNemotronMultilingualAsrManager>();
        r->loadModels(set.folder(dir / ("set" + std::to_string(++folders)), o));
        return r;
    }
    static std::vector<float> chunk(int n) {
        return n == 1 ? windows("..ssss........") : std::vector<float>(toneChunk, 0.0f);
    }
    void setCode(std::function<std::int64_t(std::int64_t, std::int64_t, bool)> code) {
        std::lock_guard lock(set.control->mutex);
        set.control->code = std::move(code);
    }

    static inline std::atomic<int> sets{0};
    ToneCodedSet set;
    testsupport::TempDir dir{"blank-rescue"};
    int folders = 0;
};

TEST_F(BlankRescue, ASpanTheStreamMissedIsDecodedAgainAndSplicedAtItsTime) {
    for (const auto& models : std::vector<std::vector<std::string>>{{"b1"}, {"b2", "decoder", "batched"}}) {
        SCOPED_TRACE(models.front());
        auto r = loaded(withModels(models));
        std::vector<std::string> partials;
        r->setPartialCallback([&](const std::string& text) { partials.push_back(text); });
        platform::log::ScopedCapture log;
        for (int n = 0; n < 3; ++n) r->process(chunk(n));
        EXPECT_EQ(r->detectedBlankSpanCount(), 1);
        EXPECT_EQ(r->blankRescueCount(), 1);
        // Spliced after the leading tag and before the later word; the token in the flushing
        // zeros sits at the span's end (frame 20).
        EXPECT_EQ(r->accumulatedTokenIds(), (std::vector<std::int64_t>{7, 1, 2, 3, 4, 5, 6, 5, 3}));
        EXPECT_EQ(frameline(r->getTokenTimings()),
                  (std::vector<std::string>{"1@16", "2@17", "3@18", "4@19", "5@20", "6@20", "5@27", "3@29"}));
        // The running state came back: chunk 2 decoded as the stream's third chunk, at its time.
        EXPECT_EQ(r->processedChunks(), 3);
        EXPECT_EQ(r->chunkCount(), 3);
        EXPECT_EQ(r->absoluteFrameBase(), 42);
        // One callback for the splice, with the whole text, right after chunk 1's own.
        ASSERT_EQ(partials.size(), 4u);
        EXPECT_EQ(partials[1], "e");
        EXPECT_EQ(partials[2], "a b c d e f e");
        // The text after the splice goes on from the spliced list, not the one read before it.
        EXPECT_EQ(partials[3], "a b c d e f e c");
        const auto entries = log.entries();
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) {
            return e.message == "Blank-span rescue recovered 6 token(s) from a 0.72s span at frame 13";
        }));
        EXPECT_EQ(r->finish(), "a b c d e f e c");
    }
}

// A spoken word between silences, over a faint noise floor: the running stream hears nothing in
// it; decoded again from a fresh state, its voiced frames give words, which land inside the span
// that an RMS of the same windows, computed here, finds. The gate skips exactly the quiet chunks
// past its hangover.
TEST_F(BlankRescue, ASpokenWordTheStreamMissedIsRescuedInsideItsSpan) {
    vocalith::test::ScopedEnv env;
    // Takes effect where this process has not read the gate's settings yet; the expectations
    // follow whatever it read.
    env.set("VOCALITH_VAD_RMS_THRESHOLD", "0.005").set("VOCALITH_VAD_HANGOVER_CHUNKS", std::nullopt);
    const auto gate = NemotronVoiceGateSettings::process();
    const float speechThreshold = NemotronBlankRescueSettings::process().rmsThreshold;

    // 2.5 s of silence, the word, 2.5 s of silence, white noise at 0.0003 RMS under it all.
    const auto word = testsupport::makeSpeech(dir / "word.espeak.wav", "seventeen");
    const auto quiet = testsupport::makeTone(dir / "quiet.wav", 0, 2.5);
    const auto joined = dir / "joined.wav", noise = dir / "noise.wav", mixed = dir / "mixed.wav";
    testsupport::sox({quiet.string(), word.string(), quiet.string(), joined.string()});
    const double seconds = double(testsupport::readWav(joined).samples.size()) / 16000.0;
    testsupport::sox({"-n", "-b", "16", "-r", "16000", "-c", "1", noise.string(), "synth", std::to_string(seconds),
                      "whitenoise", "vol", "0.0005"});
    testsupport::sox({"-m", joined.string(), noise.string(), mixed.string()});
    auto audio = testsupport::readWav(mixed).samples;
    audio.resize((audio.size() / toneChunk + 1) * toneChunk, 0.0f);

    // The spans of speech windows, closed by two silent ones, and the gate's skips, from the RMS.
    struct Span {
        std::int64_t first, last, speech;
    };
    std::vector<Span> spans;
    std::int64_t silentRun = 2;
    for (std::int64_t w = 0; w < std::int64_t(audio.size()) / kWindow; ++w) {
        double sum = 0;
        for (std::int64_t i = w * kWindow; i < (w + 1) * kWindow; ++i) sum += double(audio[i]) * audio[i];
        if (std::sqrt(sum / kWindow) >= speechThreshold) {
            if (silentRun >= 2) spans.push_back({w, w, 0});
            spans.back().last = w;
            ++spans.back().speech;
            silentRun = 0;
        } else {
            ++silentRun;
        }
    }
    ASSERT_EQ(spans.size(), 1u) << "the word should be one span of speech";
    ASSERT_GE(spans[0].speech, 2);
    std::int64_t skips = 0, low = 0;
    for (std::size_t at = 0; at < audio.size(); at += toneChunk) {
        double sum = 0;
        for (std::size_t i = at; i < at + toneChunk; ++i) sum += double(audio[i]) * audio[i];
        if (gate.rmsThreshold > 0 && std::sqrt(sum / double(toneChunk)) < gate.rmsThreshold)
            skips += ++low >= gate.hangoverChunks;
        else
            low = 0;
    }

    // Only a fresh state's first chunk hears speech: the running stream's is the leading silence.
    {
        std::lock_guard lock(set.control->mutex);
        set.control->levelCode = [](std::int64_t n, std::int64_t t, double level) -> std::int64_t {
            return n == 0 && level > -12.5 ? t % 6 + 1 : 0;
        };
    }
    auto r = loaded();
    for (std::size_t at = 0; at < audio.size(); at += toneChunk)
        r->process(std::span<const float>(audio).subspan(at, toneChunk));
    EXPECT_EQ(r->vadSkipCount(), skips);
    EXPECT_EQ(r->detectedBlankSpanCount(), 1);
    EXPECT_EQ(r->blankRescueCount(), 1);
    const auto timings = r->getTokenTimings();
    ASSERT_FALSE(timings.empty());
    EXPECT_EQ(r->accumulatedTokenIds().size(), timings.size());
    const auto from = std::max<std::int64_t>(spans[0].first - 3, 0);
    for (const auto& t : timings) {
        EXPECT_GE(t.startTime, double(from) * 0.08 - 1e-9) << t.tokenId;
        EXPECT_LE(t.startTime, double(spans[0].last + 1) * 0.08 + 1e-9) << t.tokenId;
    }
    EXPECT_TRUE(std::is_sorted(timings.begin(), timings.end(),
                               [](const TokenTiming& a, const TokenTiming& b) { return a.startTime < b.startTime; }));
    // Skipped chunks count toward the clock as decoded ones do.
    EXPECT_EQ(r->absoluteFrameBase(), std::int64_t(audio.size()) / kWindow);
}

TEST_F(BlankRescue, OnlyAnUnwordedSpanOfTwoSpeechWindowsIsDecodedAgain) {
    struct Case {
        const char* name;
        std::vector<float> chunk1;
        std::int64_t wordAt;  // frame of chunk 1 where the running stream hears "▁b" (-1: none)
        bool comma;           // id 6 is punctuation
        std::int64_t detected;
    };
    const std::vector<Case> cases{
        {"one speech window", windows("..s...........") , -1, false, 0},
        {"a word one frame before the span", windows("..ssss........"), 1, false, 0},
        {"a word five frames after the span", windows("..ssss........"), 10, false, 0},
        {"a word six frames after the span", windows("..ssss........"), 11, false, 1},
        {"only punctuation in the span", windows("..ssss........"), -1, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setCode([&c](std::int64_t n, std::int64_t t, bool loud) -> std::int64_t {
            if (n == 1 && loud) return t == c.wordAt ? 2 : t == 3 && c.comma ? 6 : 0;
            if (n == 0 && loud) return t == 4 ? 1 : 0;
            return 0;
        });
        Options o = withModels({"b1"});
        o.commaForF = c.comma;
        auto r = loaded(o);
        r->process(std::vector<float>(toneChunk, 0.0f));
        r->process(c.chunk1);
        EXPECT_EQ(r->detectedBlankSpanCount(), c.detected);
        EXPECT_EQ(r->blankRescueCount(), c.detected);
    }
}

// A second decoding without lexical content leaves the transcript, the language and the bias
// history exactly as they were.
TEST_F(BlankRescue, ASecondDecodingOfTagsAndPunctuationChangesNothing) {
    setCode([](std::int64_t n, std::int64_t t, bool loud) -> std::int64_t {
        if (n == 0 && loud) return t == 0 ? 7 : t == 4 ? 6 : 0;
        if (n == 1 && loud) return t == 13 ? 5 : 0;
        return 0;
    });
    Options o = withModels({"b1"});
    o.commaForF = true;
    auto r = loaded(o);
    std::vector<std::string> partials;
    r->setPartialCallback([&](const std::string& text) { partials.push_back(text); });
    platform::log::ScopedCapture log;
    r->process(chunk(0));
    r->process(chunk(1));
    EXPECT_EQ(r->detectedBlankSpanCount(), 1);
    EXPECT_EQ(r->blankRescueCount(), 0);
    EXPECT_EQ(r->accumulatedTokenIds(), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(frameline(r->getTokenTimings()), (std::vector<std::string>{"5@27"}));
    EXPECT_FALSE(r->detectedLanguage());
    EXPECT_EQ(partials, (std::vector<std::string>{"e"}));
    const auto entries = log.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) {
        return e.message == "Blank-span rescue found no lexical content in a 0.72s span at frame 13";
    }));
}

// A failed second decoding: its error is the call's, the chunk that closed the span is not decoded
// again, its partial output leaves the stream, and the running state is back (chunk 2 still
// decodes as the stream's third chunk).
TEST_F(BlankRescue, AFailedSecondDecodingLeavesTheStreamAsItWas) {
    auto r = loaded();
    r->process(chunk(0));
    {
        // Armed at the running chunk 1's last frame: the rescue's flushing chunk (its second) fails.
        std::lock_guard lock(set.control->mutex);
        set.control->onStep = [c = set.control.get()](std::int64_t n, std::int64_t t) {
            if (n == 1 && t == 13) {
                c->failChunk = 1;
                c->failFrame = 5;
            }
        };
    }
    EXPECT_THROW(r->process(chunk(1)), std::exception);
    {
        std::lock_guard lock(set.control->mutex);
        set.control->onStep = nullptr;
    }
    EXPECT_EQ(set.control->failChunk, -1);
    EXPECT_EQ(r->pendingSampleCount(), 0);
    EXPECT_EQ(r->processedChunks(), 2);
    EXPECT_EQ(r->detectedBlankSpanCount(), 1);
    EXPECT_EQ(r->blankRescueCount(), 0);
    EXPECT_EQ(r->accumulatedTokenIds(), (std::vector<std::int64_t>{7, 5}));
    EXPECT_EQ(r->detectedLanguage(), "en");
    r->process(chunk(2));
    EXPECT_EQ(r->accumulatedTokenIds(), (std::vector<std::int64_t>{7, 5, 3}));
    EXPECT_EQ(frameline(r->getTokenTimings()), (std::vector<std::string>{"5@27", "3@29"}));
    EXPECT_EQ(r->absoluteFrameBase(), 42);
}

// finish() examines a span still open; nothing pending is needed for that.
TEST_F(BlankRescue, FinishExaminesAnOpenSpan) {
    setCode([](std::int64_t n, std::int64_t t, bool loud) -> std::int64_t {
        return n == 0 && loud && t >= 3 && t <= 7 ? t - 2 : 0;
    });
    auto r = loaded();
    r->process(chunk(0));
    r->process(windows("..ssssssssssss"));
    EXPECT_EQ(r->detectedBlankSpanCount(), 0);
    const auto done = r->finishWithTokenTimings();
    EXPECT_EQ(r->blankRescueCount(), 1);
    EXPECT_EQ(done.text, "a b c d e");
    EXPECT_EQ(frameline(done.timings).front(), "1@16");
}

class BlankRescueConcurrency : public BlankRescue {};

// Other calls wait for a second decoding: a reset() and a process() from another thread, made
// while it runs, act on the stream after it, as if made later.
TEST_F(BlankRescueConcurrency, OtherCallsWaitForASecondDecoding) {
    auto r = loaded();
    r->process(chunk(0));
    std::atomic<bool> started{false};
    std::atomic<int> encodes{0};
    std::thread other;
    {
        std::lock_guard lock(set.control->mutex);
        // The second encoder run from here on is the second decoding's first chunk.
        set.control->onEncode = [&](std::int64_t) {
            if (++encodes == 2 && !started.exchange(true))
                other = std::thread([&] {
                    r->reset();
                    r->process(chunk(0));
                });
        };
    }
    r->process(chunk(1));
    {
        std::lock_guard lock(set.control->mutex);
        set.control->onEncode = nullptr;
    }
    ASSERT_TRUE(started);
    other.join();
    EXPECT_EQ(r->accumulatedTokenIds(), (std::vector<std::int64_t>{7}));
    EXPECT_EQ(r->processedChunks(), 1);
    EXPECT_EQ(r->absoluteFrameBase(), 14);
    EXPECT_EQ(r->detectedBlankSpanCount(), 0);
    EXPECT_EQ(r->pendingSampleCount(), 0);
}

}  // namespace blank_rescue_tests
