// Overlapping creations for one source: one load, one recognizer, registered and handed to every
// caller; a waiting caller can give up; other sources do not wait.

#include <future>

#include "SessionFixture.h"

using namespace vocalith;
using namespace vocalith::testing;

namespace {

// Installs a sink that holds the writers of `message`, and restores the capture afterwards.
struct Hold {
    explicit Hold(std::string message) : sink(std::make_shared<HoldingSink>(std::move(message))) {
        previous = platform::log::setSink(sink);
    }
    ~Hold() {
        sink->release();
        platform::log::setSink(previous);
    }
    // Messages of `category` containing `part`.
    std::size_t count(const std::string& category, const std::string& part) const {
        std::size_t n = 0;
        for (const auto& e : sink->entries()) n += e.category == category && e.message.find(part) != std::string::npos;
        return n;
    }
    std::shared_ptr<HoldingSink> sink;
    std::shared_ptr<platform::log::Sink> previous;
};

}  // namespace

using SessionConcurrency = SessionTest;

TEST_F(SessionConcurrency, OverlappingCreateStreamsLoadOnceAndShareTheRegisteredRecognizer) {
    publishParakeet();
    SlidingWindowAsrSession session;
    Hold hold("Loading ASR models for session...");
    auto first = std::async(std::launch::async, [&] { return session.createStream(AudioSource::microphone, frameAligned()); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return hold.sink->held() == 1; }));
    auto second = std::async(std::launch::async, [&] { return session.createStream(AudioSource::microphone, frameAligned()); });
    // The second caller either waits for the first or (unserialised) starts a load of its own.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return hold.count("SlidingWindowSession", "Waiting for the stream being created for source: microphone") == 1 ||
               hold.sink->held() == 2;
    }));
    hold.sink->release();
    const auto a = first.get(), b = second.get();
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(session.activeStreams(), (SlidingWindowAsrSession::Streams{{AudioSource::microphone, a}}));
    EXPECT_EQ(hold.count("SlidingWindowSession", "Loading ASR models"), 1u);
    EXPECT_EQ(hold.count("SlidingWindowSession", "Creating new stream"), 1u);
    EXPECT_EQ(hold.count("SlidingWindowSession", "Stream already exists for source: microphone"), 1u);
    EXPECT_EQ(hold.count("SlidingWindowASR", "Starting sliding-window ASR engine"), 1u);
    // Clean-up reaches the only recognizer there is.
    session.cleanup();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !a->isStreaming(); }));
}

TEST_F(SessionConcurrency, OverlappingFirstStreamsOfTwoSourcesLoadOnce) {
    publishParakeet();
    SlidingWindowAsrSession session;
    Hold hold("Loading ASR models for session...");
    auto mic = std::async(std::launch::async, [&] { return session.createStream(AudioSource::microphone, frameAligned()); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return hold.sink->held() == 1; }));
    auto sys = std::async(std::launch::async, [&] { return session.createStream(AudioSource::system, frameAligned()); });
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return hold.count("SlidingWindowSession", "Waiting for the models being loaded") == 1 || hold.sink->held() == 2;
    }));
    hold.sink->release();
    const auto a = mic.get(), b = sys.get();
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(session.activeStreams().size(), 2u);
    EXPECT_EQ(hold.count("SlidingWindowSession", "Loading ASR models"), 1u);
    EXPECT_EQ(hold.count("SlidingWindowSession", "Models already loaded, skipping initialization"), 1u);
    const auto r = speech(100, 3);
    EXPECT_EQ(transcribe(*b, r), words(r));
}

TEST_F(SessionConcurrency, OverlappingCreateEnginesShareTheRegisteredEngine) {
    publishEou(StreamingChunkSize::ms160);
    publishEou(StreamingChunkSize::ms1280);
    SlidingWindowAsrSession session;
    Hold hold("Creating Parakeet EOU 120M (160ms) engine for source: microphone");
    auto first = std::async(std::launch::async,
                            [&] { return session.createEngine(StreamingModelVariant::parakeetEou160ms, AudioSource::microphone); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return hold.sink->held() == 1; }));
    auto second = std::async(std::launch::async,
                             [&] { return session.createEngine(StreamingModelVariant::parakeetEou160ms, AudioSource::microphone); });
    // A caller that gives up waiting leaves with a cancellation and changes nothing.
    std::stop_source giveUp;
    auto third = std::async(std::launch::async, [&] {
        return session.createEngine(StreamingModelVariant::parakeetEou160ms, AudioSource::microphone, giveUp.get_token());
    });
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return hold.count("SlidingWindowSession", "Waiting for the engine being created for source: microphone") == 2 ||
               hold.sink->held() > 1;
    }));
    // Unserialised, the others are held too: let them go rather than hang.
    if (hold.sink->held() > 1) hold.sink->release();
    giveUp.request_stop();
    EXPECT_THROW(third.get(), platform::CancellationError);
    // Another source does not wait for the held one.
    const auto system = session.createEngine(StreamingModelVariant::parakeetEou1280ms, AudioSource::system);
    EXPECT_EQ(hold.sink->held(), 1);
    hold.sink->release();
    const auto a = first.get(), b = second.get();
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), system.get());
    EXPECT_EQ(session.getEngine(AudioSource::microphone), a);
    EXPECT_EQ(hold.count("SlidingWindowSession", "Creating Parakeet EOU 120M (160ms)"), 1u);
    // The shared engine decodes; clean-up resets it.
    const auto r = eouSpeech();
    testkit::feed(*a, r.samples);
    EXPECT_EQ(a->getPartialTranscript(), r.text);
    session.cleanup();
    EXPECT_EQ(a->getPartialTranscript(), "");
}
