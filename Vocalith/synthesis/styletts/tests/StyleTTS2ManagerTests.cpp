#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "StyleTTS2HubFixture.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Constants.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Manager.h"
#include "platform/media/AudioFormat.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Wait.h"

namespace styletts_test {
namespace {

using platform::ml::MLComputeUnits;
using vocalith::StyleTTS2Manager;
using vocalith::StyleTTS2MelExtractor;
using vocalith::StyleTTS2Phonemizer;
using Ids = std::vector<std::int32_t>;

// A 16-bit mono WAV file at 24 kHz without samples.
void writeEmptyWav(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    // Integers go out in the host's byte order, and WAV is little-endian, so this relies on a
    // little-endian machine.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size counts the bytes after it: 4 for "WAVE", 24 for the fmt chunk, 8 for the data
    // chunk's header and 0 samples.
    u32(36);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(24000);
    // Bytes per second: 24000 frames of 2 bytes. It must agree with the rate before it and the
    // frame size after it.
    u32(48000);
    u16(2);
    u16(16);
    out << "data";
    u32(0);
}

// Compared with the whole error description, so a change of wording in the error has to be
// repeated here.
const std::string notInitializedText = "StyleTTS2 manager has not been initialized. Call initialize() first.";

class StyleTTS2ManagerTest : public StyleTTS2HubTest {
protected:
    void SetUp() override {
        StyleTTS2HubTest::SetUp();
        // Keeps caches that follow XDG_CACHE_HOME inside the test's folder, and removes CI so that
        // a build server and a desktop run under the same settings.
        env.set("XDG_CACHE_HOME", (dir / "cache").string()).set("CI", std::nullopt);
        published();
        publishEnglishFrontEnd();
        // Deliberately not 24 kHz: a request has to resample this file before its mel can equal
        // referenceMelValues().
        reference = testsupport::makeSpeech(dir / "reference.wav", "A short reference voice.", 22050);
    }
    // Works out the mel without the manager. The tests compare it for exact equality, so the 24
    // kHz mono conversion and the extractor's default settings must stay those the manager uses.
    std::vector<float> referenceMelValues() const {
        const vocalith::AudioConverter converter(platform::media::AudioFormat::standard(24000, 1));
        return StyleTTS2MelExtractor().compute(converter.resampleAudioFile(reference)).mel;
    }
    // The recorder keeps model inputs as floats; small whole ids survive that exactly, so the cast
    // back loses nothing. One entry per call, in recorded order.
    std::vector<Ids> textEncoderCalls() const {
        std::vector<Ids> calls;
        for (const auto& call : recorder.calls("text_encoder_fp16")) {
            Ids ids;
            for (float v : call.at("tokens")) ids.push_back(static_cast<std::int32_t>(v));
            calls.push_back(ids);
        }
        return calls;
    }
    static std::vector<float> expected(const Ids& ids) { return trimmedStandInSamples(ids); }
    // If f throws no StyleTTS2Error, failure() records a test failure and hands back a textTooLong
    // error, so the text comparison fails as well.
    std::string notInitialized(const std::function<void()>& f) const { return failure(f).errorDescription(); }

    fs::path reference;
};

TEST_F(StyleTTS2ManagerTest, TheWholeRoadFromTextToSamples) {
    const auto manager = StyleTTS2Manager::downloadAndCreate(models, MLComputeUnits::cpuOnly);
    ASSERT_TRUE(manager->isAvailable());
    EXPECT_EQ(log.messages("StyleTTS2Manager").back(), "StyleTTS2 ready (compute units: cpuOnly)");

    const std::string text = "Hello, world! The voice reads this.";
    const auto samples = manager->synthesize(text, reference, 0.3f, 0.7f, 42);
    // The expected ids come from a separately built phonemizer over the same lexicon; the true
    // argument puts the pad, id 0, in front.
    const Ids ids = vocalith::StyleTTS2TextCleaner::encode(lexiconPhonemizer().phonemize(text), true);
    // Equality with a one-element list also proves that this short text was not split.
    ASSERT_EQ(textEncoderCalls(), std::vector<Ids>{ids});
    EXPECT_EQ(ids.front(), 0);
    EXPECT_EQ(samples, expected(ids));
    EXPECT_EQ(recorder.calls("ref_encoder_fp16").at(0).at("mel"), referenceMelValues());

    // IPA and token ids go straight to the synthesizer: the pad only for IPA.
    recorder.clear();
    // ð and ə are ids 81 and 83. The IPA call gains the leading 0, while the caller's own ids in
    // the next call are passed on unchanged.
    EXPECT_EQ(manager->synthesizeIPA("ðə", reference, 0.3f, 0.7f, 1), expected({0, 81, 83}));
    EXPECT_EQ(manager->synthesize(Ids{81, 83}, reference, 0.3f, 0.7f, 1), expected({81, 83}));
    const auto mel = manager->referenceMel(reference);
    EXPECT_EQ(mel.mel, referenceMelValues());
    EXPECT_EQ(manager->synthesize(Ids{0, 81}, mel.mel, mel.frames, 0.3f, 0.7f, 1), expected({0, 81}));
    // A blank text is the pad alone.
    recorder.clear();
    EXPECT_EQ(manager->synthesize(std::string(" \n "), reference, 0.3f, 0.7f, 1), expected({0}));
    EXPECT_EQ(textEncoderCalls(), std::vector<Ids>{Ids{0}});
}

TEST_F(StyleTTS2ManagerTest, LongTextsArePiecesWithOneMelAndOneSeed) {
    const auto manager = StyleTTS2Manager::downloadAndCreate(models, MLComputeUnits::all);
    std::string text;
    for (int i = 0; i < 9; ++i) text += "The quick brown fox jumps over the lazy dog near the river bank. ";
    const std::string phonemes = lexiconPhonemizer().phonemize(text);
    // size() counts UTF-8 bytes, so a symbol such as ð counts twice; the number of encoder calls
    // below is what proves at least three pieces.
    ASSERT_GT(phonemes.size(), 2u * 255u);
    const auto samples = manager->synthesize(text, reference, 0.3f, 0.7f, 99);
    const auto calls = textEncoderCalls();
    ASSERT_GE(calls.size(), 3u);
    std::vector<float> joined;
    for (const Ids& ids : calls) {
        EXPECT_EQ(ids.front(), 0);
        // At most 255 symbols plus the pad.
        EXPECT_LE(ids.size(), 256u);
        // The 50-sample tail is trimmed from each piece before joining. Trimming the joined audio
        // once would leave 100 samples too many for three pieces.
        const auto piece = expected(ids);
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(samples, joined);
    const auto samplerCalls = recorder.calls("fused_diffusion_sampler_fp16");
    const auto refCalls = recorder.calls("ref_encoder_fp16");
    // Holds whether the reference encoder runs once for the request or once per piece; what
    // matters is that the mel never changes.
    for (std::size_t i = 1; i < refCalls.size(); ++i) EXPECT_EQ(refCalls[i].at("mel"), refCalls[0].at("mel"));
    std::vector<std::vector<float>> noises;
    // A piece may be sampled by one of several bundles, so the calls of all four are gathered.
    // They are grouped by bundle, not in piece order, which is enough because each noise is only
    // compared with the first.
    for (const auto& bundle : {"fused_diffusion_sampler_fp16", "fused_diffusion_sampler_fp16_t64",
                               "fused_diffusion_sampler_fp16_t128", "fused_diffusion_sampler_fp16_t256"})
        for (const auto& call : recorder.calls(bundle)) noises.push_back(call.at("noise_init"));
    ASSERT_EQ(noises.size(), calls.size());
    for (const auto& noise : noises) EXPECT_EQ(noise, noises.front());
}

TEST_F(StyleTTS2ManagerTest, LifecycleAndNotInitialized) {
    StyleTTS2Manager manager(models, MLComputeUnits::cpuOnly);
    // Run before the first initialize() and again after cleanup(), since both states must refuse
    // requests with the same error. The mel passed here has a valid shape, 80 values for 1 frame,
    // so a shape error cannot take the place of the expected one.
    auto everyOperation = [&] {
        const std::vector<std::function<void()>> calls = {
            [&] { manager.synthesize(std::string("hello"), reference, 0.3f, 0.7f, 1); },
            [&] { manager.synthesizeIPA("ðə", reference, 0.3f, 0.7f, 1); },
            [&] { manager.synthesize(Ids{0, 81}, reference, 0.3f, 0.7f, 1); },
            [&] { manager.synthesize(Ids{0, 81}, std::vector<float>(80, 0.0f), 1, 0.3f, 0.7f, 1); },
            [&] { manager.referenceMel(reference); },
        };
        for (const auto& call : calls) EXPECT_EQ(notInitialized(call), notInitializedText);
    };
    EXPECT_FALSE(manager.isAvailable());
    everyOperation();
    manager.initialize();
    EXPECT_TRUE(manager.isAvailable());
    // A second initialize() on a ready manager must do nothing; an unchanged message count is the
    // evidence.
    const auto logged = log.messages("StyleTTS2Manager").size();
    manager.initialize();
    EXPECT_EQ(log.messages("StyleTTS2Manager").size(), logged);
    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    everyOperation();
    manager.initialize();
    EXPECT_EQ(manager.synthesize(Ids{0, 81}, reference, 0.3f, 0.7f, 1), expected({0, 81}));
}

TEST_F(StyleTTS2ManagerTest, ReferenceAudioAndMelChecks) {
    const auto manager = StyleTTS2Manager::downloadAndCreate(std::nullopt, MLComputeUnits::cpuOnly);
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the manager opens it.
    std::ofstream(dir / "broken.wav") << "RIFF not audio";
    const auto broken = failure([&] { manager->synthesize(Ids{0, 81}, dir / "broken.wav", 0.3f, 0.7f, 1); });
    EXPECT_EQ(broken.errorCase(), StyleTTS2Error::Case::unsupportedReferenceAudio);
    // A sample that is not a number never reaches the mel.
    std::vector<float> withNaN(24000, 0.1f);
    withNaN[100] = std::nanf("");
    // Float samples, because 16-bit PCM cannot hold a NaN, and already at 24 kHz, so index 100 in
    // the file is the index the error reports.
    testsupport::writeFloatWav(dir / "nan.wav", 24000, withNaN);
    const auto nan = failure([&] { (void)manager->referenceMel(dir / "nan.wav"); });
    EXPECT_EQ(nan.errorCase(), StyleTTS2Error::Case::unsupportedReferenceAudio);
    EXPECT_NE(nan.errorDescription().find("not a finite number (sample 100)"), std::string::npos) << nan.errorDescription();

    // At most 30 s of a reference are read: a sample that is not a number later on is never reached,
    // and the mel is that of the first 30 s.
    std::vector<float> longer(40 * 24000);
    for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = 0.5f * std::sin(0.0863f * float(i));
    std::vector<float> first(longer.begin(), longer.begin() + 30 * 24000);
    // Sample 840000, past the cut at 30 × 24000 = 720000. Were the whole file read, referenceMel()
    // would throw here as it did for nan.wav.
    longer[35 * 24000] = std::nanf("");
    testsupport::writeFloatWav(dir / "longer.wav", 24000, longer);
    testsupport::writeFloatWav(dir / "first.wav", 24000, first);
    const auto cut = manager->referenceMel(dir / "longer.wav");
    EXPECT_EQ(cut.frames, manager->referenceMel(dir / "first.wav").frames);
    EXPECT_EQ(cut.mel, manager->referenceMel(dir / "first.wav").mel);
    // first.wav was read after longer.wav, yet the warning is still the last message: a reference
    // of exactly 30 s does not trigger it.
    EXPECT_EQ(log.messages("StyleTTS2Manager").back(),
              "StyleTTS2 reference audio longer.wav is longer than 30 s; only its first 30 s are used");

    // A caller's mel that does not hold 80 × frames values fails before any model runs.
    recorder.clear();
    EXPECT_EQ(failure([&] { manager->synthesize(Ids{0, 81}, std::vector<float>(79), 1, 0.3f, 0.7f, 1); }).errorDescription(),
              "StyleTTS2 ref_encoder tensor shape mismatch: expected [1, 1, 80, 1], got count=79");
    EXPECT_EQ(recorder.count("text_encoder_fp16"), 0u);

    // The synthesiser's settings give every file a frame; an extractor whose padding cannot fill a
    // transform shows the no-frame check.
    const fs::path empty = dir / "empty.wav";
    writeEmptyWav(empty);
    EXPECT_EQ(manager->referenceMel(empty).frames, 1);
    // A transform of 3 pads one sample on each side, so an empty file gives 2 samples, one short
    // of a frame.
    const StyleTTS2MelExtractor narrow(3, 3, 1, 80, 16000, -4.0f, 4.0f, 1e-5f);
    const auto none = failure([&] { StyleTTS2Manager::loadReference(narrow, empty); });
    EXPECT_EQ(none.errorDescription(),
              "StyleTTS2 reference audio could not be loaded: reference audio at empty.wav yielded 0 mel frames");
}

TEST_F(StyleTTS2ManagerTest, InitializeFailures) {
    // An unreadable lexicon still initialises, with empty lexicons and a warning.
    hub.writeFile("Quenmar/kokoro-82m-coreml", "us_lexicon_cache.json", "not json");
    StyleTTS2Manager manager(models, MLComputeUnits::cpuOnly);
    manager.initialize();
    EXPECT_TRUE(manager.isAvailable());
    // The reason between the parentheses may vary, so only the text before and after it is
    // checked.
    const auto warnings = log.sink().matching("Lexicon cache load failed (");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].message.find("); falling back to G2P-only path"), std::string::npos);

    // Models that cannot be fetched: the downloader's error, and no manager.
    vocalith::HubConnection::offlineMode = true;
    // A folder not used before, so there are no local models to fall back on and a fetch is
    // unavoidable.
    const auto offline = failure([&] { StyleTTS2Manager::downloadAndCreate(dir / "elsewhere", MLComputeUnits::cpuOnly); });
    EXPECT_EQ(offline.errorCase(), StyleTTS2Error::Case::downloadFailed);
    // The switch is static and would outlast this test; left on, it would also make the 404 case
    // below fail for the wrong reason.
    vocalith::HubConnection::offlineMode = false;
    hub.inject(".*/resolve/.*text_encoder.*", vocalith::testkit::Fault::withStatus(404, "missing"), 100);
    const auto missing = failure([&] { StyleTTS2Manager::downloadAndCreate(dir / "other", MLComputeUnits::cpuOnly); });
    EXPECT_EQ(missing.errorCase(), StyleTTS2Error::Case::downloadFailed);
}

}  // namespace
}  // namespace styletts_test

namespace styletts_test {
namespace {

// Two requests on one manager while cleanup() runs: each ends with the stand-ins' samples or with
// notInitialized, never with a torn result.
TEST_F(StyleTTS2ManagerTest, ConcurrentRequestsAndCleanup) {
    const auto manager = StyleTTS2Manager::downloadAndCreate(models, MLComputeUnits::cpuOnly);
    // Computed before the threads start, so the only manager call they make is synthesize().
    const auto mel = manager->referenceMel(reference);
    const Ids ids = {0, 81, 83, 100, 16};
    const auto want = expected(ids);
    std::atomic<int> finished{0}, refused{0};
    std::atomic<bool> wrong{false};
    auto request = [&] {
        for (int i = 0; i < 3; ++i) {
            try {
                if (manager->synthesize(ids, mel.mel, mel.frames, 0.3f, 0.7f, 5) != want) wrong = true;
                ++finished;
            } catch (const StyleTTS2Error& e) {
                // Another error case marks the run wrong but is still counted, so the total stays
                // 6. An exception of another type would leave the thread function and end the
                // process.
                if (e.errorCase() != StyleTTS2Error::Case::notInitialized) wrong = true;
                ++refused;
            }
        }
    };
    std::thread first(request), second(request);
    // Waits until a request has reached the text encoder, so cleanup() meets work that has begun.
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.count("text_encoder_fp16") > 0; }));
    manager->cleanup();
    first.join();
    second.join();
    EXPECT_FALSE(wrong);
    // Two threads with three requests each. How they divide between finished and refused depends
    // on timing, so only the sum is fixed.
    EXPECT_EQ(finished + refused, 6);
    EXPECT_FALSE(manager->isAvailable());
}

}  // namespace
}  // namespace styletts_test
