// The session's registry on the whole road: models and recognizers fetched from the local hub,
// streams fed and finished, engines loaded and fed, errors, removal and clean-up.

#include "SessionFixture.h"
#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrError.h"

using namespace vocalith;
using namespace vocalith::testing;
using platform::log::Type;
using testsupport::catchError;

// Log text is the evidence in this test: the session announces each load and each new stream, so
// comparing the messages shows what ran and in which order, which the returned pointer alone
// can't.
TEST_F(SessionTest, ASecondCreateStreamReturnsTheRegisteredRecognizer) {
    publishParakeet();
    SlidingWindowAsrSession session;
    EXPECT_EQ(sessionLines(), (std::vector<std::string>{"Created new SlidingWindowAsrSession"}));
    const auto stream = session.createStream(AudioSource::microphone, frameAligned());
    // The whole list is compared, not just searched, so it also proves that construction loads
    // nothing: the models are loaded inside the first createStream(), before the stream itself is
    // announced.
    EXPECT_EQ(sessionLines(), (std::vector<std::string>{
                                  "Created new SlidingWindowAsrSession", "Loading ASR models for session...",
                                  "ASR models loaded successfully", "Creating new stream for source: microphone"}));
    // Another configuration changes nothing: the running recognizer comes back.
    const auto again = session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::streaming());
    EXPECT_EQ(again, stream);
    EXPECT_EQ(sessionLines("already exists"),
              (std::vector<std::string>{"Stream already exists for source: microphone. Returning existing stream."}));
    EXPECT_EQ(again->config(), frameAligned());
    EXPECT_EQ(session.getStream(AudioSource::microphone), stream);
    EXPECT_EQ(session.getStream(AudioSource::system), nullptr);
    EXPECT_EQ(session.activeStreams(), (SlidingWindowAsrSession::Streams{{AudioSource::microphone, stream}}));
    EXPECT_EQ(stream->source(), AudioSource::microphone);

    // The expected text is built from the recording's own tokens: tokens 3 and 7 would read "w3
    // w7". The refused second configuration must not have disturbed decoding.
    const auto r = speech(200);
    EXPECT_EQ(transcribe(*stream, r), words(r));
}

TEST_F(SessionTest, MicrophoneAndSystemShareOneLoadAndDecodeApart) {
    publishParakeet();
    SlidingWindowAsrSession session;
    const auto mic = session.createStream(AudioSource::microphone, frameAligned());
    // Counted after the first stream has fetched the models, so an equal count further down means
    // that the second stream asked the hub for nothing.
    const auto fetches = hub.requests().size();
    const auto sys = session.createStream(AudioSource::system, frameAligned());
    // Fatal on purpose: if both names meant one recognizer, the two threads below would feed their
    // recordings into the same stream.
    ASSERT_NE(mic, sys);
    EXPECT_EQ(sessionLines("Loading ASR models").size(), 1u);
    EXPECT_TRUE(sessionLines("already loaded").empty());  // the second call found the models
    EXPECT_EQ(hub.requests().size(), fetches);
    EXPECT_EQ(sys->source(), AudioSource::system);
    EXPECT_EQ(session.activeStreams().size(), 2u);

    // Each has its own batch recognizer and time line: two different recordings at once.
    const auto a = speech(150, 1), b = speech(150, 9);
    std::string micText;
    // The thread writes micText while this thread runs its own transcription; micText may be read
    // only after join(), which orders that write before the comparisons.
    std::thread other([&] { micText = transcribe(*mic, a); });
    const auto sysText = transcribe(*sys, b);
    other.join();
    EXPECT_EQ(micText, words(a));
    EXPECT_EQ(sysText, words(b));
    // Guards the two checks above: if both recordings held the same words, a mix-up between the
    // sources would go unnoticed.
    EXPECT_NE(micText, sysText);
}

TEST_F(SessionTest, ExplicitLoadIsDoneOnceAndAFailedLoadLeavesNothing) {
    SlidingWindowAsrSession session;
    // Nothing published: the fetch fails, no models and no stream are kept.
    EXPECT_THROW(session.createStream(AudioSource::microphone, frameAligned()), platform::Error);
    EXPECT_TRUE(session.activeStreams().empty());
    // The fetch comes before the stream is made, so a failed load ends createStream() before it
    // announces one, and the session can be used again once the models are published.
    EXPECT_TRUE(sessionLines("Creating new stream").empty());
    EXPECT_TRUE(sessionLines("ASR models loaded successfully").empty());

    publishParakeet();
    session.loadModels();
    session.loadModels();
    // The first loadModels() does the work and the second only logs the skip, so one skip and one
    // success are expected. The failed attempt earlier logged neither.
    EXPECT_EQ(sessionLines("Models already loaded, skipping initialization").size(), 1u);
    EXPECT_EQ(sessionLines("ASR models loaded successfully").size(), 1u);
    const auto stream = session.createStream(AudioSource::microphone, frameAligned());
    // The second loadModels() returned before announcing a load, and createStream() found the
    // models in place, so neither adds to the two.
    EXPECT_EQ(sessionLines("Loading ASR models").size(), 2u);  // the failed try and the explicit load
    const auto r = speech(100);
    EXPECT_EQ(transcribe(*stream, r), words(r));
}

TEST_F(SessionTest, AnInvalidConfigurationLeavesActiveStreamsAlone) {
    publishParakeet();
    SlidingWindowAsrSession session;
    const auto mic = session.createStream(AudioSource::microphone, frameAligned());
    // 14 + 2 + 2 s: longer than the model's 15 s input.
    const SlidingWindowAsrConfig tooLong(14.0, 1.0, 2.0, 2.0, 10.0, 0.85);
    // The microphone's stream has already loaded the models, so no fetch stands between this call
    // and the check of the configuration: 14 + 2 + 2 = 18 s against 15 s.
    const auto error = catchError<SlidingWindowAsrError>(
        [&] { session.createStream(AudioSource::system, tooLong); });
    // Must be fatal, since the next line dereferences the result.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), SlidingWindowAsrError::Case::invalidConfiguration);
    // Comparing the whole map shows both that the failed source got no entry and that the
    // microphone still has the same recognizer, not a rebuilt one.
    EXPECT_EQ(session.activeStreams(), (SlidingWindowAsrSession::Streams{{AudioSource::microphone, mic}}));
    EXPECT_EQ(session.getStream(AudioSource::system), nullptr);
    // The source is free for a valid one.
    EXPECT_NE(session.createStream(AudioSource::system, frameAligned()), nullptr);
}

TEST_F(SessionTest, RemovalForgetsWithoutStoppingAndIsSilentForUnknownSources) {
    publishParakeet();
    publishEou(StreamingChunkSize::ms160);
    SlidingWindowAsrSession session;
    // Construction has already logged a line, so silence is measured as an unchanged count rather
    // than as an empty log.
    const auto before = sessionLines().size();
    session.removeStream(AudioSource::system);
    session.removeEngine(AudioSource::system);
    EXPECT_EQ(sessionLines().size(), before);

    const auto stream = session.createStream(AudioSource::microphone, frameAligned());
    // Streams and engines are registered apart: the microphone already has a stream, yet it can
    // take an engine too, and each is removed by its own call.
    const auto engine = session.createEngine(StreamingModelVariant::parakeetEou160ms, AudioSource::microphone);
    session.removeStream(AudioSource::microphone);
    session.removeEngine(AudioSource::microphone);
    EXPECT_EQ(sessionLines("Removed"), (std::vector<std::string>{"Removed stream for source: microphone",
                                                                  "Removed engine for source: microphone"}));
    EXPECT_TRUE(session.activeStreams().empty());
    EXPECT_EQ(session.getEngine(AudioSource::microphone), nullptr);
    // Neither was stopped: the stream still decodes, the engine still has its models and stream.
    EXPECT_TRUE(stream->isStreaming());
    // The session has dropped both entries by now; the pointers held by this test keep the
    // recognizers alive, so they can still be fed and finished.
    const auto r = speech(100);
    EXPECT_EQ(transcribe(*stream, r), words(r));
    const auto speechTones = eouSpeech();
    testkit::feed(*engine, speechTones.samples);
    EXPECT_EQ(engine->finish(), speechTones.text);
    // A new one can take the source.
    EXPECT_NE(session.createStream(AudioSource::microphone, frameAligned()), stream);
}

TEST_F(SessionTest, EnginesAreLoadedFromTheHubOncePerSource) {
    publishEou(StreamingChunkSize::ms320);
    SlidingWindowAsrSession session;
    const auto engine = session.createEngine(StreamingModelVariant::parakeetEou320ms, AudioSource::system);
    // The filter is just "Creating", so a "Creating new stream" line would show up here as well;
    // the engine's line must be the only one.
    EXPECT_EQ(sessionLines("Creating"),
              (std::vector<std::string>{"Creating Parakeet EOU 120M (320ms) engine for source: system"}));
    // The variant of a second call is ignored.
    EXPECT_EQ(session.createEngine(StreamingModelVariant::nemotron560ms, AudioSource::system), engine);
    // Only the 320 ms set is published in this test, so the call above would have failed in the
    // fetch had it tried to build the Nemotron engine.
    EXPECT_EQ(sessionLines("already exists"),
              (std::vector<std::string>{"Engine already exists for source: system. Returning existing engine."}));
    EXPECT_EQ(session.getEngine(AudioSource::system), engine);
    // The batch models play no part.
    EXPECT_TRUE(sessionLines("Loading ASR models").empty());

    const auto r = eouSpeech();
    testkit::feed(*engine, r.samples);
    EXPECT_EQ(engine->finish(), r.text);

    // A variant whose repository is missing fails and stores nothing.
    EXPECT_THROW(session.createEngine(StreamingModelVariant::parakeetEou1280ms, AudioSource::microphone),
                 platform::Error);
    // A failed creation must not leave an entry behind, or the next createEngine() for the
    // microphone would return it instead of loading.
    EXPECT_EQ(session.getEngine(AudioSource::microphone), nullptr);
}

TEST_F(SessionTest, CleanupCancelsStreamsResetsEnginesInOrderAndTheSessionLoadsAgain) {
    publishParakeet();
    publishEou(StreamingChunkSize::ms160);
    SlidingWindowAsrSession session;
    const auto stream = session.createStream(AudioSource::microphone, frameAligned());
    const auto engine = session.createEngine(StreamingModelVariant::parakeetEou160ms, AudioSource::system);
    const auto r = eouSpeech();
    testkit::feed(*engine, r.samples);
    // The transcript has to be filled before the clean-up; otherwise the empty one checked
    // afterwards would prove no reset.
    ASSERT_EQ(engine->getPartialTranscript(), r.text);

    // Drops the lines of the set-up, so that the sequence below starts with the clean-up and the
    // load counted at the end can only be the second one.
    log.sink().clear();
    session.cleanup();
    std::vector<std::string> seen;
    // Two categories are gathered in one pass because their relative order matters: lines()
    // filters by a single category and would lose it.
    for (const auto& e : log.entries())
        if (e.category == "SlidingWindowSession" ||
            (e.category == "SlidingWindowASR" && e.message == "SlidingWindowAsrManager cancelled"))
            seen.push_back(e.message);
    // Streams go before engines, and the recognizer's own "cancelled" line precedes the session's,
    // so the session reports a cancellation only after making it.
    EXPECT_EQ(seen, (std::vector<std::string>{"Cleaning up SlidingWindowAsrSession...", "SlidingWindowAsrManager cancelled",
                                              "Cancelled stream for source: microphone",
                                              "Reset engine for source: system",
                                              "SlidingWindowAsrSession cleanup complete"}));
    EXPECT_TRUE(session.activeStreams().empty());
    EXPECT_EQ(session.getEngine(AudioSource::system), nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !stream->isStreaming(); }));  // cancel() does not wait
    // Reset, not cleaned up: the engine keeps its models and starts a fresh stream.
    EXPECT_EQ(engine->getPartialTranscript(), "");
    // The cast to a reference throws std::bad_cast if the engine is of another class, which fails
    // the test instead of reading a wrong object.
    EXPECT_TRUE(dynamic_cast<StreamingEouAsrManager&>(*engine).isLoaded());

    // Clean-up let go of the batch models too, so this call has to load them again. The old stream
    // is still held here, so its address can't be reused and the comparison below is reliable.
    const auto fresh = session.createStream(AudioSource::microphone, frameAligned());
    EXPECT_NE(fresh, stream);
    EXPECT_EQ(sessionLines("Loading ASR models for session..."), (std::vector<std::string>{"Loading ASR models for session..."}));
    const auto s = speech(100);
    EXPECT_EQ(transcribe(*fresh, s), words(s));
}
