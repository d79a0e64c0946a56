/*
 * Drives PocketTtsManager against a pack of twins in a temporary folder, from the refusals before
 * loading through synthesis to clean-up under load. A test writes the pack first and then calls
 * initialize, because the synthesis and session calls throw a model-not-found error until that is
 * done. The twins read eosPosition while they run, so setting it just before a synthesis makes the
 * number of frames predictable. Log lines and hub requests show what the return values cannot.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Caught.h"
#include "PocketTtsPackRig.h"
#include "Vocalith/synthesis/pockettts/PocketTtsManager.h"
#include "platform/testsupport/Process.h"

namespace vocalith {
namespace {

using namespace testrig;

class PocketTtsManagerTest : public PackTest {
protected:
    // The voice given here is the default, used wherever a test passes std::nullopt. Nothing is
    // loaded yet; a test that needs models calls initialize itself.
    std::unique_ptr<PocketTtsManager> manager(std::string voice = "alba") {
        return std::make_unique<PocketTtsManager>(std::move(voice), english, models, PocketTtsPrecision::fp16,
                                                  PocketTtsModelPlacement::gpu);
    }
    std::vector<std::string> managerLines() const { return log.messages("PocketTtsManager"); }
    static void expectNotInitialized(const std::function<void()>& body) {
        const auto e = caught<PocketTTSError>(body);
        EXPECT_EQ(e.errorCase(), PocketTTSError::Case::modelNotFound);
        // The repeated "not" comes from wrapping: the payload "PocketTTS model not initialized"
        // stands between "Model " and " not found".
        EXPECT_EQ(e.errorDescription(), "Model PocketTTS model not initialized not found");
    }
};

TEST_F(PocketTtsManagerTest, AFreshManager) {
    writePack();
    // Encoder files on disk are not seen before the first load.
    testsupport::writeFile(models / "Models" / "pocket-tts" / "mimi_encoder.mlmodelc" / "coremldata.bin", "x");
    const auto m = manager();
    EXPECT_FALSE(m->isAvailable());
    EXPECT_EQ(m->language(), english);
    EXPECT_FALSE(m->isVoiceCloningAvailable());
    expectNotInitialized([&] { m->synthesize("Hi.", std::nullopt, 0, false); });
    expectNotInitialized([&] { m->synthesizeStreaming("Hi.", std::nullopt, 0); });
    expectNotInitialized([&] { m->makeSession(std::nullopt, 0, 1); });
    expectNotInitialized([&] { m->makeSession(PocketTtsVoiceData{}, 0, 1); });
}

TEST_F(PocketTtsManagerTest, InitializeCleanupAndInitializeAgain) {
    writePack();
    const auto m = manager();
    m->initialize();
    // Cleared so that the check below sees the second initialize alone.
    hub.clearRequests();
    m->initialize();
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(managerLines(), (std::vector<std::string>{"PocketTtsManager initialized", "PocketTtsManager initialized"}));
    m->cleanup();
    expectNotInitialized([&] { m->synthesize(shortText, std::nullopt, 0, false); });
    // Clean-up leaves the pack on disk, so loading again needs no request.
    m->initialize();
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(m->isAvailable());
    EXPECT_FALSE(m->synthesize(shortText, std::nullopt, 0, false).empty());
}

TEST_F(PocketTtsManagerTest, AnUnknownDefaultVoiceFailsInTheStore) {
    writePack();
    const auto m = manager();
    m->initialize();
    // An unknown name is accepted here; the failure shows when a synthesis asks for the voice.
    m->setDefaultVoice("nobody");
    EXPECT_ANY_THROW(m->synthesize(shortText, std::nullopt, 0, false));
    EXPECT_NO_THROW(m->synthesize(shortText, std::string("alba"), 0, false));
    // Not the manager's error: the manager is initialised.
    try {
        m->synthesize(shortText, std::nullopt, 0, false);
    } catch (const PocketTTSError& e) {
        EXPECT_NE(e.payload(), "PocketTTS model not initialized");
    } catch (...) {
    }
}

TEST_F(PocketTtsManagerTest, DetailedAgainstPlain) {
    writePack();
    const auto m = manager();
    m->initialize();
    // Speech ends at a cache position: 4 for the stock voice, then the tokens of the text, then
    // one more. A ten-token text would give 4 + 10 + 1 = 15.
    eosPosition = albaPosition + tokens(shortText) + 1;
    // Temperature 0: no noise, so unseeded calls agree.
    const auto detailed = m->synthesizeDetailed(shortText, std::nullopt, 0, false);
    EXPECT_EQ(detailed.frameCount, 6);
    EXPECT_EQ(detailed.samples.size(), 6u * 1920);
    EXPECT_FALSE(detailed.eosStep);
    EXPECT_EQ(m->synthesize(shortText, std::nullopt, 0, false), detailed.audio);
    EXPECT_EQ(m->synthesize(shortText, m->modelStore().voiceData("alba"), 0, false), detailed.audio);
    EXPECT_EQ(drain(m->synthesizeStreaming(shortText, std::nullopt, 0)).frames.size(), 6u);
    const auto session = m->makeSession(std::nullopt, 0, 3);
    session->enqueue(shortText);
    session->finish();
    EXPECT_EQ(drain(session->frames()).frames.size(), 6u);
}

TEST_F(PocketTtsManagerTest, SynthesizeToFile) {
    writePack();
    const auto m = manager();
    const auto folder = dir / "out";
    std::filesystem::create_directories(folder);
    const auto file = folder / "out.wav";
    // An existing file shows whether a failed call touches its target.
    testsupport::writeFile(file, "the user's file");
    // Not initialised: the file stays as it was.
    expectNotInitialized([&] { m->synthesizeToFile(shortText, file, std::nullopt, 0, false); });
    EXPECT_EQ(testsupport::readFile(file), "the user's file");
    m->initialize();
    // A synthesis that fails leaves it too.
    EXPECT_ANY_THROW(m->synthesizeToFile(shortText, file, std::string("nobody"), 0, false));
    EXPECT_EQ(testsupport::readFile(file), "the user's file");

    eosPosition = albaPosition + tokens(shortText) + 1;
    m->synthesizeToFile(shortText, file, std::nullopt, 0, false);
    const auto wav = testsupport::readFile(file);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // A 44-byte header and 6 * 1920 samples of two bytes: 44 + 23040 = 23084.
    EXPECT_EQ(wav.size(), 44u + 6 * 1920 * 2);
    EXPECT_EQ(managerLines().back(), "Saved synthesized audio to: out.wav");
    // One entry in the folder means that no temporary file stays beside the result.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(PocketTtsManagerTest, ConcurrentCallsDuringCleanupAndDefaultVoice) {
    writePack();
    const auto m = manager();
    m->initialize();
    eosPosition = albaPosition + tokens(shortText) + 1;
    // Both syntheses and the session have passed the manager's checks; what follows runs beside
    // the clean-up and the change of voice.
    const std::vector<PocketTtsFrameStream> streams{m->synthesizeStreaming(shortText, std::nullopt, 0),
                                                    m->synthesizeStreaming(shortText, std::nullopt, 0)};
    const auto session = m->makeSession(std::nullopt, 0, 1);
    std::vector<std::thread> threads;
    // Counts the two stream readers, not the session thread. It is atomic because both add to it.
    std::atomic<int> done{0};
    // stream refers to an element of streams, not to a copy made by the loop, so the captured
    // reference holds until the threads are joined.
    for (const auto& stream : streams)
        threads.emplace_back([&] {
            const auto out = drain(stream);
            EXPECT_FALSE(out.error);
            EXPECT_EQ(out.frames.size(), 6u);
            ++done;
        });
    threads.emplace_back([&] {
        session->enqueue(shortText);
        session->finish();
        EXPECT_EQ(drain(session->frames()).frames.size(), 6u);
    });
    // The voice changes before the clean-up, so a job that looked up the default voice late would
    // fail on "nobody".
    threads.emplace_back([&] {
        m->setDefaultVoice("nobody");
        m->cleanup();
    });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(m->isAvailable());
    EXPECT_EQ(done.load(), 2);
}

}  // namespace
}  // namespace vocalith
