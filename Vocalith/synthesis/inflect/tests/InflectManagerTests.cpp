/*
 * Drives the manager from text or phonemes to finished audio, with scripted models that record
 * what they were given. At noise scale 0 a chunk's audio depends on its ids alone, so the tests
 * rebuild the expected samples chunk by chunk, put the pauses between them and compare exactly.
 * The recorder shows how many chunks reached the encoder and what latents the synthesizer
 * received. The rest covers the lifecycle: failed and repeated initialization, a missing English
 * front end, and cleanup in the middle of a request.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "InflectHubFixture.h"
#include "Vocalith/synthesis/inflect/InflectManager.h"
#include "Vocalith/synthesis/inflect/InflectNoise.h"

namespace inflect_test {
namespace {

using platform::ml::MLComputeUnits;
using vocalith::InflectManager;
using vocalith::InflectNoise;
using vocalith::testkit::expectedInflectSamples;

// Blanks go before, between and after the symbols, so n symbols become 2n + 1 ids: a full chunk of
// 240 gives 481, within the encoder's limit of 512.
Ids idsOf(const std::string& chunk) { return vocalith::intersperseBlanks(vocalith::encodeInflectSymbols(chunk)); }

// Each pair is a chunk and the samples of silence before it, so the first one normally has 0.
// Fades are applied per chunk, which is why the samples are built separately and then appended.
std::vector<float> joined(const std::vector<std::pair<std::string, std::int64_t>>& chunksAndPauses) {
    std::vector<float> audio;
    for (const auto& [chunk, pauseBefore] : chunksAndPauses) {
        audio.insert(audio.end(), static_cast<std::size_t>(pauseBefore), 0.0f);
        const auto samples = expectedInflectSamples(idsOf(chunk));
        audio.insert(audio.end(), samples.begin(), samples.end());
    }
    return audio;
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class InflectManagerTest : public InflectHubTest {
protected:
    // A manager over the cached bundles; its front end fails (nothing published) unless a test
    // publishes it.
    std::shared_ptr<InflectManager> ready(float noiseScale = 0, float speed = 1) {
        // The bundles must be on disk before initialize(), since nothing is published on the hub
        // and a fetch would fail.
        cached();
        auto manager = std::make_shared<InflectManager>(InflectVariant::micro, models, MLComputeUnits::cpuOnly,
                                                        noiseScale, speed);
        manager->initialize();
        return manager;
    }
    // The first Gaussian each synthesizer call drew: z[channel 0][frame 0] less the first token's id.
    std::vector<float> firstDraws() const {
        // The first token is the blank with id 0 and so mean 0; with noise scale 1 and logsP 0,
        // z[0] is the bare Gaussian.
        std::vector<float> draws;
        for (const auto& call : recorder.synthesizerCalls()) draws.push_back(call.z[0]);
        return draws;
    }
};

// The one test here that takes text through the lexicon. The expected phonemes come from a second
// phonemizer built from the same lexicon, and both entry points must give the same audio.
TEST_F(InflectManagerTest, TextThroughTheEnglishFrontEnd) {
    published();
    publishEnglishFrontEnd();
    InflectManager manager(InflectVariant::micro, models, MLComputeUnits::cpuOnly, 0, 1);
    EXPECT_FALSE(manager.isAvailable());
    manager.initialize();
    ASSERT_TRUE(manager.isAvailable());
    const auto lines = log.messages("InflectManager");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Inflect micro ready \u2014 lexicon ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find(" entries, compute cpuOnly"), std::string::npos) << lines.back();

    const std::string text = "Hello, world. The voice reads this.";
    const std::string ipa = lexiconPhonemizer().phonemize(text);
    ASSERT_FALSE(ipa.empty());
    // The phonemes fit in one chunk, so there is no pause to expect.
    EXPECT_EQ(manager.synthesize(text, 5), joined({{ipa, 0}}));
    EXPECT_EQ(manager.synthesizeIPA(ipa, 5), joined({{ipa, 0}}));
}

// 500 scalars are cut as 240 + 240 + 20. No chunk ends in punctuation, so the pauses are the
// default 1920 samples, 80 ms at 24 kHz.
TEST_F(InflectManagerTest, FiveHundredScalarsAreThreeChunksWithPausesAndSeeds) {
    const std::string ipa(500, 'a');
    const auto manager = ready();
    EXPECT_EQ(manager->synthesizeIPA(ipa, 11),
              joined({{std::string(240, 'a'), 0}, {std::string(240, 'a'), 1920}, {std::string(20, 'a'), 1920}}));
    const auto calls = recorder.encoderCalls();
    ASSERT_EQ(calls.size(), 3u);

    // Seeds s, s + 1, s + 2: the first draw of each chunk (token 0 is the blank, mean 0).
    recorder.logsP = 0;
    // Drops the three calls recorded above, which would otherwise lead the list of draws; logsP
    // keeps its value.
    recorder.clear();
    InflectManager noisy(InflectVariant::micro, models, MLComputeUnits::cpuOnly, 1, 1);
    noisy.initialize();
    noisy.synthesizeIPA(ipa, 11);
    const std::uint64_t maxSeed = ~std::uint64_t{0};
    // 300 scalars make two chunks, with seeds maxSeed and maxSeed + 1 = 0. The generator treats
    // seed 0 as its increment, hence the last expected seed below.
    noisy.synthesizeIPA(std::string(300, 'a'), maxSeed);  // the second chunk's seed wraps to 0
    std::vector<float> expected;
    for (std::uint64_t seed : {std::uint64_t{11}, std::uint64_t{12}, std::uint64_t{13}, maxSeed,
                               InflectNoise::increment}) {
        expected.push_back(InflectNoise(seed).nextGaussian());
    }
    EXPECT_EQ(firstDraws(), expected);
}

// Trailing spaces and tabs are skipped before the last character is looked at, but a newline is
// not: "ab? \t" still pauses like "?", while "ab?\n" gets the default. The ellipsis and the
// no-break space have no pause of their own.
TEST_F(InflectManagerTest, PausesFollowThePreviousChunksLastCharacter) {
    struct Case {
        std::string chunk;
        std::int64_t samples;
    };
    const Case cases[] = {
        {"ab?", 6720}, {"ab!", 5760}, {"ab.", 5280}, {"ab;", 3840}, {"ab:", 3120}, {"ab,", 2160},
        {"ab", 1920},  {"", 1920},    {"ab? \t", 6720}, {"ab?\n", 1920}, {"\u2026", 1920}, {"\u00A0", 1920},
    };
    for (const Case& c : cases) EXPECT_EQ(InflectManager::pauseSamples(c.chunk), c.samples) << c.chunk;

    const auto manager = ready();
    // 201 + 1 + 100 scalars exceed 240, so the text is cut at the space, which belongs to neither
    // chunk. The pause comes from the "?" before it: 6720 samples, or 280 ms.
    const std::string first = std::string(200, 'a') + "?";
    const std::string second(100, 'b');
    EXPECT_EQ(manager->synthesizeIPA(first + " " + second, 1), joined({{first, 0}, {second, 6720}}));
}

// The first 240 scalars encode to nothing, so that chunk never reaches the encoder, yet the pause
// before the second chunk is kept and the audio opens with 1920 zeros.
TEST_F(InflectManagerTest, ASkippedFirstChunkStillGivesItsPause) {
    const auto manager = ready();
    const std::string unknown = repeated("\u20AC", 240);  // no symbol of the table
    EXPECT_EQ(manager->synthesizeIPA(unknown + "aaaa", 1), joined({{"aaaa", 1920}}));
    EXPECT_EQ(recorder.encoderCalls().size(), 1u);
}

TEST_F(InflectManagerTest, ChunksAreCutByScalarsSoMarkedLettersFit) {
    // "n̩" is two scalars, one character: 200 of them by characters would be 801 ids.
    const std::string syllabic = "n\u0329";
    // 400 scalars are cut at 240, which is 120 whole letters, leaving 80 letters for the second
    // chunk. No mark is parted from its letter.
    const auto manager = ready();
    const auto audio = manager->synthesizeIPA(repeated(syllabic, 200), 1);
    const auto calls = recorder.encoderCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(audio, joined({{repeated(syllabic, 120), 0}, {repeated(syllabic, 80), 1920}}));
    // Text without combining marks is cut as before.
    recorder.clear();
    manager->synthesizeIPA(std::string(241, 'a'), 1);
    EXPECT_EQ(recorder.encoderCalls().size(), 2u);
}

// Walks one manager through its states in order: unused, failed to initialize, ready, cleaned up
// and ready again. Each step relies on the state the previous one left.
TEST_F(InflectManagerTest, RefusalsAndTheLifecycle) {
    InflectManager manager(InflectVariant::micro, models, MLComputeUnits::cpuOnly, 0, 1);
    EXPECT_EQ(failure([&] { manager.synthesizeIPA("a", 1); }).errorCase(), InflectError::Case::notInitialized);
    EXPECT_EQ(failure([&] { manager.synthesize("a", 1); }).errorCase(), InflectError::Case::notInitialized);
    // Nothing is cached or published yet. The failure leaves the manager unavailable but reusable,
    // as the next initialize() shows.
    EXPECT_EQ(failure([&] { manager.initialize(); }).errorCase(), InflectError::Case::downloadFailed);
    EXPECT_FALSE(manager.isAvailable());

    cached();
    manager.initialize();
    manager.initialize();  // loads nothing the second time
    std::size_t encoderLoads = 0;
    // Counts log lines, adding 1 for each that reports an encoder load; a second load would make
    // it 2.
    for (const auto& line : log.messages("InflectModelStore")) encoderLoads += line.find("encoder loaded") != std::string::npos;
    EXPECT_EQ(encoderLoads, 1u);
    EXPECT_EQ(failureText([&] { manager.synthesizeIPA("", 1); }),
              "Inflect input processing failed: no speakable phonemes in input");
    EXPECT_EQ(failureText([&] { manager.synthesizeIPA(" \n\t ", 1); }),
              "Inflect input processing failed: no speakable phonemes in input");
    // Unlike the whitespace above, this input does form a chunk; it is skipped for want of known
    // symbols, so the error concerns the missing audio and not the input.
    EXPECT_EQ(failureText([&] { manager.synthesizeIPA("\u20AC\u20AC#\u20AC", 1); }),
              "Inflect input processing failed: synthesis produced no audio");
    recorder.faults.failingModel = "synthesizer";
    EXPECT_EQ(failure([&] { manager.synthesizeIPA("ab", 1); }).errorCase(), InflectError::Case::predictionFailed);
    // Cleared so that the last synthesis of this test can succeed.
    recorder.faults.failingModel.clear();

    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(failure([&] { manager.synthesizeIPA("a", 1); }).errorCase(), InflectError::Case::notInitialized);
    manager.initialize();
    EXPECT_EQ(manager.synthesizeIPA("ab", 1), joined({{"ab", 0}}));
}

// A failed front end does not fail initialize(): it is logged as a warning and only text input is
// refused. Phonemes need no lexicon and still give audio.
TEST_F(InflectManagerTest, PhonemesStillWorkWhenTheFrontEndFails) {
    const auto manager = ready();  // no G2P files or lexicon on the hub
    ASSERT_TRUE(manager->isAvailable());
    const auto warnings = log.messages("InflectManager");
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back().rfind("English frontend load failed (", 0), 0u) << warnings.back();
    EXPECT_NE(warnings.back().find("); text synthesis unavailable, use synthesize(ipa:). Detail: "), std::string::npos);
    EXPECT_EQ(manager->synthesizeIPA("h\u0259lo\u028a", 3), joined({{"h\u0259lo\u028a", 0}}));
    const auto e = failure([&] { manager->synthesize("Hello there", 3); });
    EXPECT_EQ(e.errorCase(), InflectError::Case::phonemizationFailed);
    EXPECT_EQ(e.errorDescription().rfind("Inflect phonemization failed: ", 0), 0u) << e.errorDescription();
}

TEST_F(InflectManagerTest, DownloadAndCreateUsesTheDefaults) {
    published(InflectVariant::nano);
    const auto manager = InflectManager::downloadAndCreate(InflectVariant::nano, models, MLComputeUnits::all);
    EXPECT_TRUE(manager->isAvailable());
    EXPECT_EQ(manager->noiseScale(), 0.667f);
    EXPECT_EQ(manager->speed(), 1.0f);
    EXPECT_EQ(manager->variant(), InflectVariant::nano);
    EXPECT_EQ(InflectManager::sampleRate, 24000);
}

// Two requests interleave on one manager while cleanup() runs: the request that was mid-way keeps
// its synthesizer, finishes the chunk it had started and fails the next one with notInitialized.
TEST_F(InflectManagerTest, ConcurrentRequestsAndCleanup) {
    const auto manager = ready();
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are guarded by the mutex; the encoder hook and the test thread hand over through
    // them.
    bool held = false, released = false;
    // Atomic because the hook runs on both request threads.
    std::atomic<int> encoderCalls{0};
    recorder.onEncoder = [&] {
        // The post-increment yields 0 only for the first call, so the second request passes
        // straight through while the first is parked.
        if (encoderCalls++ != 0) return;  // only the first request's first chunk waits
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    const std::string twoChunks = std::string(240, 'a') + std::string(10, 'b');
    std::optional<InflectError> firstError;
    std::thread first([&] {
        firstError = vocalith::test::catchError<InflectError>([&] { manager->synthesizeIPA(twoChunks, 1); });
    });
    {
        std::unique_lock lock(mutex);
        // Goes on only once the first request is inside its encoder call; otherwise the second
        // could take the waiting slot.
        changed.wait(lock, [&] { return held; });
    }
    std::vector<float> second;
    std::thread secondThread([&] { second = manager->synthesizeIPA("abc", 2); });
    // Joined while the first request is still parked, which proves that one request does not block
    // another.
    secondThread.join();
    EXPECT_EQ(second, joined({{"abc", 0}}));
    // Returns although a request is still running; waiting for it here would deadlock, as it is
    // released only below.
    manager->cleanup();
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    first.join();
    // Checked after both joins: an ASSERT that returned with a joinable thread would end the
    // process.
    ASSERT_TRUE(firstError);
    EXPECT_EQ(firstError->errorCase(), InflectError::Case::notInitialized);
    EXPECT_EQ(recorder.synthesizerCalls().size(), 2u);  // the second request's chunk, then the first one's
    EXPECT_FALSE(manager->isAvailable());
}

}  // namespace
}  // namespace inflect_test
