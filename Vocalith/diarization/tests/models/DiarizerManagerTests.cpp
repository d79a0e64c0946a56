// The chunked diarizer on the echo stand-ins: the audio names each frame's powerset class and
// voice, and every embedding codes the mask and waveform that reached the model, so chunking,
// padding, masking, labelling and timing are checked exactly.

#include <gtest/gtest.h>

#include "Vocalith/diarization/chunked/DiarizerManager.h"
#include "Vocalith/foundation/DiarizerError.h"
#include "Vocalith/testkit/diarization/ChunkedDiarizerStandIns.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using EchoStandIns = testkit::ChunkedDiarizerStandIns;

namespace {

// Seconds per frame in the reported times, equal to 270 samples at 16 kHz. A window of 589 frames
// thus ends at 589 x 0.016875 = 9.939 s, a little short of 10 s.
constexpr double kChunkFrame = 0.016875;
constexpr int kF = 589;

// 16 kHz audio in which `voice` speaks as powerset class `cls` over [from, to) seconds.
struct EchoScript {
    // Starts as zeros, so whatever no call to say covers is silence.
    std::vector<float> audio;
    explicit EchoScript(double seconds, int rate = 16000) : audio(static_cast<std::size_t>(seconds * rate), 0.0f), rate(rate) {}
    EchoScript& say(int voice, int cls, double from, double to) {
        // The end is exclusive and clamped to the audio, so a range may run past the last sample.
        // A later call overwrites an earlier one where they overlap.
        for (auto i = static_cast<std::size_t>(from * rate); i < static_cast<std::size_t>(to * rate) && i < audio.size(); ++i)
            audio[i] = EchoStandIns::echoSample(voice, cls);
        return *this;
    }
    // Frames [from, to) of the first window.
    EchoScript& frames(int voice, int cls, int from, int to) {
        // Spreads the 589 frames evenly over 10 s, about 0.01698 s each, which is not the
        // kChunkFrame step of the reported times. Use this to place speech and kChunkFrame to work
        // out expected times.
        return say(voice, cls, from * 10.0 / kF, to * 10.0 / kF);
    }
    // Initialised after audio because it is declared after it; the constructor sizes audio from
    // its parameter of the same name, so the order does no harm.
    int rate;
};

class Chunked : public ::testing::Test {
protected:
    void SetUp() override {
        standIns.prefix = "manager-echo";
        standIns.behaviour = EchoStandIns::Behaviour::echo;
        standIns.registerAll();
        models = standIns.load(dir / "models");
    }
    // Each manager starts with no speakers of its own, but they all run the same models and so add
    // to the same call counter.
    DiarizerManager make(DiarizerConfig config = {}) {
        DiarizerManager m(config);
        m.initialize(models);
        return m;
    }
    // Returns a fixed text when nothing is thrown, so a comparison with the expected message fails
    // readably.
    std::string failure(const std::function<void()>& f) {
        const auto e = testsupport::catchError<DiarizerError>(f);
        return e ? e->errorDescription() : "no error";
    }
    // A running total over the test and its managers; take a difference to count a single run.
    int segmentations() const { return standIns.calls->segmentation.load(); }

    testsupport::TempDir dir{"chunked"};
    EchoStandIns standIns;
    DiarizerModels models;
};

}  // namespace

TEST_F(Chunked, ChunksProgressAndPadding) {
    auto m = make();
    std::vector<double> progress;
    const auto audio = EchoScript(25).say(1, 1, 0, 25).audio;
    const auto result = m.performCompleteDiarization(audio, 16000, 0, [&](double p) { progress.push_back(p); });
    // The chunks hold 10, 10 and 5 s of 25 s: 10 / 25, 20 / 25, then the third is capped at 1. The
    // last 1.0 is the closing report after the loop.
    EXPECT_EQ(progress, (std::vector<double>{0.4, 0.8, 1.0, 1.0}));
    EXPECT_EQ(segmentations(), 3);
    const auto& s = result.segments();
    ASSERT_EQ(s.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s[i].speakerId(), "1");
        EXPECT_FLOAT_EQ(s[i].startTimeSeconds(), 10.0f * i);
    }
    EXPECT_FLOAT_EQ(s[0].endTimeSeconds(), static_cast<float>(kF * kChunkFrame));
    // The last chunk holds 80,000 samples: 294 frames have their centre in them, the rest is zeros.
    EXPECT_FLOAT_EQ(s[2].endTimeSeconds(), static_cast<float>(20 + 294 * kChunkFrame));
    EXPECT_EQ(s[2].embedding()[3], EchoStandIns::echoSample(1, 1));
    EXPECT_EQ(s[2].embedding()[8], 0.0f) << "zero-padded, not repeated";
    // Slot 0 carries the number of frames set in the mask, here the same 294 that give the end
    // time.
    EXPECT_EQ(s[2].embedding()[0], 294.0f);
    // These three are filled only on request, and the default configuration does not ask for them.
    EXPECT_FALSE(result.speakerDatabase());
    EXPECT_FALSE(result.timings());
    EXPECT_FALSE(result.chunkEmbeddings());
    // The quality score: activity over the segment's frames times |embedding| / 10 capped at 1.
    EXPECT_FLOAT_EQ(s[0].qualityScore(), 1.0f);
}

TEST_F(Chunked, ChunkGeometry) {
    const auto audio = EchoScript(25).say(1, 1, 0, 25).audio;
    DiarizerConfig near;
    near.chunkDuration = 10.4f;
    make(near).performCompleteDiarization(audio);
    EXPECT_EQ(segmentations(), 3) << "10.4 s rounds to 10 s chunks";

    DiarizerConfig overlap;
    // With 10 s chunks the step becomes 8 s, so chunks start at 0, 8, 16 and 24 s.
    overlap.chunkOverlap = 2.0f;
    std::vector<double> progress;
    const auto r = make(overlap).performCompleteDiarization(audio, 16000, 0, [&](double p) { progress.push_back(p); });
    // Progress follows the step, not the chunk length. The fourth value would be 32 / 25 and is
    // capped at 1, followed by the closing 1.0.
    EXPECT_EQ(progress, (std::vector<double>{8.0 / 25, 16.0 / 25, 24.0 / 25, 1.0, 1.0}));
    // The counter still holds the 3 chunks of the manager above; this run adds 4.
    EXPECT_EQ(segmentations(), 3 + 4);
    // The fourth chunk holds 1 s: 58 frames, below minSpeechDuration.
    ASSERT_EQ(r.segments().size(), 3u);
    EXPECT_FLOAT_EQ(r.segments()[1].startTimeSeconds(), 8.0f);
    // The first segment ends at 9.939 s and the second starts at 8 s: speech in the overlap is
    // reported by both chunks and not merged.
    EXPECT_GT(r.segments()[0].endTimeSeconds(), r.segments()[1].startTimeSeconds()) << "overlapping chunks overlap";

    DiarizerConfig shorter;
    shorter.chunkDuration = 5.0f;
    // Two runs have already counted, so only the difference tells how many 5 s chunks were made of
    // the 25 s.
    const auto before = segmentations();
    const auto s = make(shorter).performCompleteDiarization(audio);
    EXPECT_EQ(segmentations() - before, 5);
    EXPECT_FLOAT_EQ(s.segments()[1].startTimeSeconds(), 5.0f);
}

TEST_F(Chunked, EmptyAudioReportsDoneOnce) {
    auto m = make();
    std::vector<double> progress;
    const auto r = m.performCompleteDiarization(std::vector<float>{}, 16000, 0, [&](double p) { progress.push_back(p); });
    // No chunk is processed, so only the closing report arrives.
    EXPECT_EQ(progress, std::vector<double>{1.0});
    EXPECT_TRUE(r.segments().empty());
    EXPECT_EQ(segmentations(), 0);
}

TEST_F(Chunked, VoicesKeepTheirIdsAcrossCalls) {
    auto m = make();
    // The last argument, 30, is where this audio lies in the recording and is added to the segment
    // times. Frame 300 thus starts at 30 + 300 x 0.016875 = 35.0625 s.
    const auto first = m.performCompleteDiarization(EchoScript(10).frames(1, 1, 0, 300).frames(2, 2, 300, kF).audio, 16000, 30);
    ASSERT_EQ(first.segments().size(), 2u);
    EXPECT_EQ(first.segments()[0].speakerId(), "1");
    EXPECT_FLOAT_EQ(first.segments()[0].startTimeSeconds(), 30.0f);
    EXPECT_FLOAT_EQ(first.segments()[1].startTimeSeconds(), static_cast<float>(30 + 300 * kChunkFrame));
    EXPECT_EQ(first.segments()[1].speakerId(), "2");
    // The voices come back in other local slots and the other order.
    const auto second = m.performCompleteDiarization(EchoScript(10).frames(2, 1, 0, 200).frames(1, 3, 250, kF).audio, 16000, 40);
    ASSERT_EQ(second.segments().size(), 2u);
    // Voice 2 now sits in the slot voice 1 had before, so an id taken from the slot would be
    // wrong; it has to come from the voice print.
    EXPECT_EQ(second.segments()[0].speakerId(), "2");
    EXPECT_EQ(second.segments()[1].speakerId(), "1");
    EXPECT_FLOAT_EQ(second.segments()[0].startTimeSeconds(), 40.0f);
    // Both voices were matched to known speakers, so the second call added nobody.
    EXPECT_EQ(m.speakerManager.speakerCount(), 2u);
}

TEST_F(Chunked, MaskingLabelsAndShortSegments) {
    auto m = make();
    // Frames 200-299 hold slots 0 and 1 together: masked out of both voice prints, still covered.
    const auto both = m.performCompleteDiarization(
        EchoScript(10).frames(1, 1, 0, 200).frames(2, 4, 200, 300).frames(3, 2, 300, kF).audio);
    ASSERT_EQ(both.segments().size(), 2u);
    // Slot 0 is active in frames 0-299 but its print uses only the 200 it has to itself. Slot 1
    // likewise keeps 289 of its frames 200-588.
    EXPECT_EQ(both.segments()[0].embedding()[0], 200.0f);
    // The times do include the shared frames: slot 0 runs to frame 300 and slot 1 starts at frame
    // 200, so the segments overlap.
    EXPECT_FLOAT_EQ(both.segments()[0].endTimeSeconds(), static_cast<float>(300 * kChunkFrame));
    EXPECT_EQ(both.segments()[1].embedding()[0], 289.0f);
    EXPECT_FLOAT_EQ(both.segments()[1].startTimeSeconds(), static_cast<float>(200 * kChunkFrame));

    // Exactly minActiveFramesCount frames: no id, no segment, no speaker.
    auto fresh = make();
    EXPECT_TRUE(fresh.performCompleteDiarization(EchoScript(10).frames(5, 1, 0, 10).audio).segments().empty());
    // Speech too short for a voice print must not leave an entry behind, or the count of 1 at the
    // end of the test would be 2.
    EXPECT_EQ(fresh.speakerManager.speakerCount(), 0u);
    // A 50-frame run (0.84 s) is below minSpeechDuration: dropped although its speaker has an id.
    const auto r = fresh.performCompleteDiarization(EchoScript(10).frames(5, 1, 0, 100).frames(5, 1, 200, 250).audio);
    ASSERT_EQ(r.segments().size(), 1u);
    // The surviving segment ends with the first run; the dropped run neither extends it nor gets
    // joined to it across the pause.
    EXPECT_FLOAT_EQ(r.segments()[0].endTimeSeconds(), static_cast<float>(100 * kChunkFrame));
    EXPECT_EQ(fresh.speakerManager.speakerCount(), 1u);
}

TEST_F(Chunked, DebugModeCarriesTheDatabaseAndTimings) {
    DiarizerConfig debug;
    debug.debugMode = true;
    auto m = make(debug);
    // 12 s make two chunks, both with voice 1, so the database below must hold a single speaker.
    const auto r = m.performCompleteDiarization(EchoScript(12).say(1, 1, 0, 12).audio);
    ASSERT_TRUE(r.speakerDatabase());
    EXPECT_EQ(r.speakerDatabase()->size(), 1u);
    EXPECT_EQ(r.speakerDatabase()->at("1"), m.speakerManager.getSpeaker("1")->currentEmbedding);
    ASSERT_TRUE(r.timings());
    const auto& t = *r.timings();
    // The caller hands over samples, so there is no loading to time.
    EXPECT_EQ(t.audioLoadingSeconds(), 0);
    // Taken over from the loaded models; the manager does not measure it.
    EXPECT_EQ(t.modelCompilationSeconds(), models.compilationDuration);
    EXPECT_DOUBLE_EQ(t.totalInferenceSeconds(),
                     t.segmentationSeconds() + t.embeddingExtractionSeconds() + t.speakerClusteringSeconds());
    EXPECT_GT(t.segmentationSeconds(), 0);
}

TEST_F(Chunked, OneEmbeddingForAnExcerpt) {
    auto m = make();
    std::vector<float> audio(48000);
    // A ramp without repeated values, so a sample seen in the embedding tells which place of the
    // excerpt it came from.
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<float>(i + 1);
    const auto e = m.extractSpeakerEmbedding(audio);
    ASSERT_EQ(e.size(), 256u);
    EXPECT_EQ(e[0], 589.0f) << "an all-ones mask";
    // 1.0 is the very first sample of the ramp, met again where the 3 s excerpt starts over.
    EXPECT_EQ(e[6], 1.0f) << "3 s repeated to 10 s";
    // Extracting a print neither looks up nor registers a speaker.
    EXPECT_EQ(m.speakerManager.speakerCount(), 0u);

    // After cleanup both entry points must refuse with the same message until initialize is called
    // again.
    m.cleanup();
    EXPECT_FALSE(m.isAvailable());
    EXPECT_EQ(failure([&] { m.performCompleteDiarization(audio); }),
              "Diarization system not initialized. Call initialize() first.");
    EXPECT_EQ(failure([&] { m.extractSpeakerEmbedding(audio); }),
              "Diarization system not initialized. Call initialize() first.");
}

// Audio at another rate was cut by that rate while the frame times stayed those of 16 kHz, so
// segments came out at the wrong times; it is brought to 16 kHz first.
TEST_F(Chunked, OtherRatesAreResampledFirst) {
    auto m = make();
    // 25 s at 8 kHz are 200,000 samples, which become 400,000 at 16 kHz and so give the same three
    // chunks as the first test.
    const auto r = m.performCompleteDiarization(EchoScript(25, 8000).say(1, 1, 0, 25).audio, 8000);
    EXPECT_EQ(segmentations(), 3);
    ASSERT_EQ(r.segments().size(), 3u);
    // Resampling alters the sample values, so the end may differ by up to two frames, about 0.034
    // s.
    EXPECT_NEAR(r.segments()[0].endTimeSeconds(), kF * kChunkFrame, 2 * kChunkFrame) << "a whole window of speech";
    EXPECT_FLOAT_EQ(r.segments()[1].startTimeSeconds(), 10.0f);
}

// Each of these left the loop without end, read past the audio, dropped speech or divided by
// zero; they are refused before any work.
TEST_F(Chunked, RefusesWhatCannotProceed) {
    const auto audio = EchoScript(12).say(1, 1, 0, 12).audio;
    auto m = make();
    EXPECT_EQ(failure([&] { m.performCompleteDiarization(audio, 0); }), "Processing failed: Sample rate must be above 0, not 0");
    EXPECT_EQ(failure([&] { m.performCompleteDiarization(audio, -16000); }),
              "Processing failed: Sample rate must be above 0, not -16000");
    // 2.4 s rounds to 2 s, and less the 2 s overlap the step would be 0.
    DiarizerConfig noStep;
    noStep.chunkDuration = 2.4f;
    noStep.chunkOverlap = 2.0f;
    EXPECT_EQ(failure([&] { make(noStep).performCompleteDiarization(audio); }),
              "Processing failed: Chunk duration 2.4 s must round to more whole seconds than the overlap of 2.0 s");
    // 10.5 s rounds up to 11 s, while 10.4 s in the geometry test rounds down to 10 s and is
    // accepted.
    DiarizerConfig tooLong;
    tooLong.chunkDuration = 10.5f;
    EXPECT_EQ(failure([&] { make(tooLong).performCompleteDiarization(audio); }),
              "Processing failed: Chunk duration 10.5 s rounds to 11 s, longer than the 10 s segmentation window");
    DiarizerConfig nan;
    nan.chunkDuration = std::numeric_limits<float>::quiet_NaN();
    // Only the refusal is checked here, not the wording of the message.
    EXPECT_NE(failure([&] { make(nan).performCompleteDiarization(audio); }), "no error");
    EXPECT_EQ(segmentations(), 0) << "nothing ran";

    // A segmentation without frames, and one whose description declares none.
    EchoStandIns empty = standIns;
    // The copy gets its own prefix, so registering it does not replace the scripts of the
    // fixture's models.
    empty.prefix = "manager-no-frames";
    empty.frames = 0;
    empty.declaredFrames = -1;
    empty.registerAll();
    DiarizerManager none;
    none.initialize(empty.load(dir / "none"));
    // Diarization meets the problem in the output the model returns, which has 0 frames.
    EXPECT_EQ(failure([&] { none.performCompleteDiarization(audio); }),
              "Processing failed: Segmentation output `segments` has no frames");
    // Extraction runs no segmentation and sizes its mask from the model's description, so it
    // reports the declared -1 instead.
    EXPECT_EQ(failure([&] { none.extractSpeakerEmbedding(audio); }),
              "Processing failed: Segmentation model output `segments` declares -1 frames");
}

TEST_F(Chunked, KnownSpeakersAreSeededWithoutReplacingAnyone) {
    auto m = make();
    // Gives voice 1 the id "1" before the known speakers arrive, which sets up the clash below.
    m.performCompleteDiarization(EchoScript(10).frames(1, 1, 0, kF).audio);
    std::vector<float> voice(256, 0.0f);
    // A single 1 at 64 + 7 is the print that voice 7 is matched against in the second call.
    voice[64 + 7] = 1;
    m.initializeKnownSpeakers({Speaker("1", "Other", voice), Speaker("ann", "Ann", voice)});
    // The speaker already stored under "1" keeps its name; the newcomer with the same id is passed
    // over.
    EXPECT_EQ(m.speakerManager.getSpeaker("1")->name, "Speaker 1");
    const auto r = m.performCompleteDiarization(EchoScript(10).frames(7, 1, 0, kF).audio);
    ASSERT_EQ(r.segments().size(), 1u);
    // Voice 7 is recognised as the seeded speaker, so the entry after the clashing one was still
    // added.
    EXPECT_EQ(r.segments()[0].speakerId(), "ann");
}
