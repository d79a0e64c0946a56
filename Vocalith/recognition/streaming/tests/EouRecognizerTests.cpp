/*
 * Drives the recognizer from samples to text on scripted models that answer tone k with token k,
 * and checks text, times, end of utterance, caches and failures. Tests build audio from tones and
 * silence, load a set through the hub or from a folder, append and process, then compare the
 * recognizer's state with the model calls that control() recorded. Its counters run through a
 * whole test, so later loads need differences. Expected numbers rest on 16 samples a millisecond
 * and frames of 640 samples; at ms160 a chunk of 2560 samples advances by 1280, which is 80 ms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "EouFixture.h"
#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/audio/AudioWAV.h"
#include "Vocalith/cache/CocoaError.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "platform/media/AudioFile.h"
#include "platform/ml/MLModelError.h"
#include "platform/testsupport/Media.h"

using namespace vocalith;
using vocalith::test::catchError;
namespace fs = std::filesystem;

namespace {

class EouRecognizer : public test::EouTest {};

std::vector<float> silence(std::size_t n) { return std::vector<float>(n, 0.0f); }

// `n` samples of tone k, starting in phase at the first.
std::vector<float> tone(std::int64_t k, std::size_t n) {
    std::vector<float> out(n);
    // Tone k has 250 x k Hz, so a frame of 640 samples holds 10 x k whole periods and every frame
    // of a held tone looks the same.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = 0.1f * float(std::sin(2 * M_PI * 250.0 * double(k) * (double(i) + 0.5) / 16000.0));
    return out;
}

std::vector<float> join(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// If decoding throws, the samples have already been appended and stay pending. A retry must
// therefore call processBufferedAudio alone; calling this helper again would add the audio twice.
void appendAndProcess(StreamingEouAsrManager& m, const std::vector<float>& samples) {
    m.appendAudio(testkit::pcmBuffer(samples));
    m.processBufferedAudio();
}

}  // namespace

TEST_F(EouRecognizer, DecodesARecordingAtEveryChunkSizeThroughHubCacheAndLoad) {
    const auto recording = test::twoUtterances();
    // Stops at once if the recording itself is not as expected, since each comparison below takes
    // its text and times from it.
    ASSERT_EQ(recording.text, "w1 w2 w3 w7 w12");
    const struct {
        StreamingChunkSize size;
        const char* name;
    } sizes[] = {{StreamingChunkSize::ms160, "Parakeet EOU 120M (160ms)"},
                 {StreamingChunkSize::ms320, "Parakeet EOU 120M (630ms)"},
                 {StreamingChunkSize::ms1280, "Parakeet EOU 120M (1280ms)"}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.name);
        auto manager = loaded(s.size, 0);
        // The folder name appears twice in the path: base() ends with it, and the cache adds the
        // repository's own folder below.
        EXPECT_TRUE(fs::exists(base() / "parakeet-eou-streaming" / std::string(s.size.modelSubdirectory()) / "vocab.json"));
        // The display name shows the chunk's real length, so the size stored under 320ms is called
        // 630ms.
        EXPECT_EQ(manager->displayName(), s.name);
        std::vector<std::string> partials;
        manager->setPartialTranscriptCallback([&](const std::string& text) { partials.push_back(text); });
        testkit::feed(*manager, recording.samples);

        EXPECT_EQ(manager->getPartialTranscript(), recording.text);
        // The same times are expected at every size: they follow the audio, not the way it is cut
        // into chunks.
        EXPECT_EQ(manager->getTokenTimestampsMs(), recording.tokenTimesMs);
        EXPECT_EQ(manager->getRawTokenStrings(),
                  (std::vector<std::string>{"\u2581w1", "\u2581w2", "\u2581w3", "\u2581w7", "\u2581w12"}));
        ASSERT_FALSE(partials.empty());
        EXPECT_EQ(partials.back(), recording.text);
        // Debounce 0: the first pause confirms at once; no second confirmation before a reset.
        EXPECT_TRUE(manager->eouDetected());
        EXPECT_EQ(manager->getEouTimestampsMs().size(), 1u);
        EXPECT_EQ(manager->finish(), recording.text);
        // The first finish handed the transcript over and emptied it, so there is nothing left to
        // return.
        EXPECT_EQ(manager->finish(), "");
    }
}

// A chunk needs its full length to be pending but removes only the shift. With enough samples the
// count is (pending - chunk) / shift + 1, rounded down, and chunks x shift samples leave the
// queue. For 3840 at ms160 that is (3840 - 2560) / 1280 + 1 = 2 chunks, with 3840 - 2 x 1280 =
// 1280 left for the next one to overlap.
TEST_F(EouRecognizer, CutsPendingSamplesIntoOverlappingChunks) {
    const struct {
        StreamingChunkSize size;
        std::size_t pending;
        std::int64_t chunks;
        std::int64_t left;
    } cases[] = {
        {StreamingChunkSize::ms160, 2559, 0, 2559},
        {StreamingChunkSize::ms160, 2560, 1, 1280},
        {StreamingChunkSize::ms160, 3840, 2, 1280},
        {StreamingChunkSize::ms320, 10080, 1, 4960},
        {StreamingChunkSize::ms1280, 40960, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pending));
        auto manager = loaded(c.size);
        // The counter goes on from the cases before, so only the difference belongs to this one.
        const auto before = control().encoderCalls.load();
        appendAndProcess(*manager, silence(c.pending));
        EXPECT_EQ(manager->processedChunks(), c.chunks);
        EXPECT_EQ(control().encoderCalls - before, c.chunks);
        EXPECT_EQ(manager->pendingSampleCount(), c.left);
        // Counts the advance, not the chunk lengths: two ms160 chunks give 2560 and not 5120, so
        // overlapping samples are counted once.
        EXPECT_EQ(manager->totalSamplesProcessed(), c.chunks * c.size.shiftSamples());
    }
}

TEST_F(EouRecognizer, TimesTokensByChunkAndFrame) {
    auto manager = loaded(StreamingChunkSize::ms160);
    // Frame 1 of the third chunk: (2 x 2 + 1) x 40 ms.
    appendAndProcess(*manager, join({silence(5 * 640), tone(4, 4000)}));
    // The tone starts at sample 5 x 640 = 3200, which is 200 ms. It lasts for more than six frames
    // but gives one token, timed at its first frame.
    EXPECT_EQ(manager->getTokenTimestampsMs(), (std::vector<std::int64_t>{200}));
}

TEST_F(EouRecognizer, WaitsForTheDebounceWithoutWordsBeforeConfirming) {
    auto manager = loaded(StreamingChunkSize::ms160, 1280);
    std::vector<std::string> confirmed;
    manager->setEouCallback([&](const std::string& text) { confirmed.push_back(text); });
    // w5 fills chunks 0 and 1; chunk 2 starts with silence: its frame 0 carries the token.
    appendAndProcess(*manager, join({tone(5, 2560), silence(1280)}));
    // 3840 samples make exactly two chunks; the 1280 left over are the first half of chunk 2.
    ASSERT_EQ(manager->processedChunks(), 2);
    appendAndProcess(*manager, silence(1280));  // the token's chunk
    // Each pass completes one chunk of 80 ms. Fifteen of them make 1200 ms, still short of the
    // debounce of 1280.
    for (int i = 0; i < 15; ++i) appendAndProcess(*manager, silence(1280));
    EXPECT_FALSE(manager->eouDetected());
    EXPECT_TRUE(confirmed.empty());
    // 16 x 80 = 1280 ms: reaching the debounce is enough, it need not be exceeded.
    appendAndProcess(*manager, silence(1280));  // the sixteenth word-free chunk
    EXPECT_TRUE(manager->eouDetected());
    EXPECT_EQ(confirmed, (std::vector<std::string>{"w5"}));
    // The time recorded is that of the confirmation, the end of the chunk that completes the
    // debounce: 19 x 1280 / 16 = 1520 ms. The token itself was seen when 3 x 80 = 240 ms had been
    // processed.
    EXPECT_EQ(manager->getEouTimestampsMs(), (std::vector<std::int64_t>{manager->totalSamplesProcessed() / 16}));
    EXPECT_EQ(manager->getEouTimestampsMs()[0], 19 * 80);
}

TEST_F(EouRecognizer, WordsBeforeTheTokenInOneChunkClearAPendingEndOfUtterance) {
    auto manager = loaded(StreamingChunkSize::ms160, 1280);
    // w5 in chunks 0 and 1; chunk 2 carries the token: pending from 3 hops on. Chunk 17 is the
    // fifteenth word-free chunk after it; chunk 18 would confirm, but it emits w6 (frame 36) and
    // then the token. Chunk 19 reports the pause again and starts a new debounce.
    appendAndProcess(*manager, join({tone(5, 2560), silence(18 * 1280 - 2560), tone(6, 640), silence(40 * 1280)}));
    EXPECT_EQ(manager->getPartialTranscript(), "w5 w6");
    // When chunk 19 reports the pause, 20 hops are done, and 16 more complete the debounce: 36 x
    // 80 = 2880 ms. A debounce that ran on through w6 would have given 19 x 80 = 1520. All the
    // audio comes in one call, so the wait is measured in samples processed and not in calls or
    // clock time.
    EXPECT_EQ(manager->getEouTimestampsMs(), (std::vector<std::int64_t>{(20 + 16) * 80}));
}

TEST_F(EouRecognizer, ADebounceOfZeroConfirmsOnceUntilReset) {
    auto manager = loaded(StreamingChunkSize::ms160, 0);
    int confirmations = 0;
    manager->setEouCallback([&](const std::string&) { ++confirmations; });
    const auto utterance = join({tone(5, 2560), silence(5 * 1280)});
    appendAndProcess(*manager, utterance);
    EXPECT_EQ(confirmations, 1);
    // The token comes in chunk 2, and without a debounce that same chunk confirms it, at the end
    // of its hop: 3 x 80 = 240 ms.
    EXPECT_EQ(manager->getEouTimestampsMs(), (std::vector<std::int64_t>{3 * 80}));
    appendAndProcess(*manager, join({tone(6, 2560), silence(5 * 1280)}));
    // The second pause is decoded like the first but finds the end of utterance already confirmed.
    EXPECT_EQ(confirmations, 1);
    // Clears the confirmation but keeps the callback, which counts again below without being set
    // anew.
    manager->reset();
    appendAndProcess(*manager, utterance);
    EXPECT_EQ(confirmations, 2);
}

TEST_F(EouRecognizer, UnknownIdsShowAsRawPlaceholdersAndAddNoText) {
    auto vocabulary = testkit::eouVocabulary();
    // Only the vocabulary loses id 17; the models still emit it.
    vocabulary.erase(17);
    testkit::EouModelSetOptions options;
    options.vocabularyJson = testkit::eouVocabularyJson(vocabulary);
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms160);
    manager.loadModelsFrom(writeSet(StreamingChunkSize::ms160, options));
    appendAndProcess(manager, join({tone(3, 2560), tone(17, 2560), tone(4, 2560), silence(2560)}));
    // The raw list keeps one entry for each emitted token, three here, so it stays in step with
    // the ids. The text has only two words, because decoding skips an id without a piece.
    EXPECT_EQ(manager.getRawTokenStrings(), (std::vector<std::string>{"\u2581w3", "<id:17>", "\u2581w4"}));
    EXPECT_EQ(manager.getPartialTranscript(), "w3 w4");
}

TEST_F(EouRecognizer, CapturesTheEncodersMelInputWhenAsked) {
    auto manager = loaded(StreamingChunkSize::ms160, 1280, true);
    appendAndProcess(*manager, tone(2, 3840));
    const auto features = manager->debugFeatureBuffer();
    // 3840 samples make two chunks, each with 17 mel frames of 128 values: 2 x 17 x 128 = 4352.
    // Samples shared by both chunks are captured twice.
    EXPECT_EQ(features.size(), 2u * 128 * 17);
    manager->saveDebugFeatures(dir / "features.json");
    std::ifstream in(dir / "features.json");
    const auto json = nlohmann::json::parse(in);
    // The stored count and the array are checked separately, so neither can drift from the buffer
    // unnoticed.
    EXPECT_EQ(json["count"], features.size());
    EXPECT_EQ(json["mel_features"].size(), features.size());
    manager->reset();
    EXPECT_TRUE(manager->debugFeatureBuffer().empty());
}

TEST_F(EouRecognizer, FinishDecodesEveryPendingChunkThenThePaddedRest) {
    const auto recording = testkit::speakTones({{0, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 1}});
    auto manager = loaded(StreamingChunkSize::ms160);
    // Appended without decoding: several complete chunks and an incomplete rest are pending.
    manager->appendAudio(testkit::pcmBuffer(recording.samples));
    // finish works through the complete chunks before it pads the rest, so no word is lost when
    // nothing was processed beforehand.
    EXPECT_EQ(manager->finish(), "w1 w2 w3 w4");
    EXPECT_EQ(manager->pendingSampleCount(), 0);
    EXPECT_EQ(manager->getTokenTimestampsMs(), std::vector<std::int64_t>{});  // finish hands them over

    // 100 samples left after a chunk: one more chunk, 100 real samples and the rest zeros.
    auto large = loaded(StreamingChunkSize::ms1280);
    // At this size the shift equals the chunk, so exactly 100 samples remain.
    appendAndProcess(*large, tone(9, 20480 + 100));
    ASSERT_EQ(large->pendingSampleCount(), 100);
    ASSERT_EQ(large->processedChunks(), 1);
    // The tone goes on into the padded chunk but is not emitted again: decoding continues from the
    // state of the chunk before.
    EXPECT_EQ(large->finish(), "w9");
    EXPECT_EQ(large->processedChunks(), 2);
    // The padded chunk is passed at the full length of 129 mel frames, not at a length cut down to
    // the 100 real samples.
    EXPECT_EQ(control().encoderLog().back().audioLength, 129);
    EXPECT_EQ(large->finish(), "");
}

TEST_F(EouRecognizer, AFailedFinishLeavesThePendingSamplesForItsRetry) {
    auto reference = loaded(StreamingChunkSize::ms160);
    // 3560 samples hold one ms160 chunk, as a second would need 3840. After it 3560 - 1280 = 2280
    // are pending, and finish must add 280 zeros.
    const auto audio = join({tone(5, 1280), tone(6, 2280)});
    reference->appendAudio(testkit::pcmBuffer(audio));
    const auto expected = reference->finish();
    ASSERT_EQ(expected, "w5 w6");

    auto manager = loaded(StreamingChunkSize::ms160);
    appendAndProcess(*manager, audio);
    const auto pending = manager->pendingSampleCount();
    // Aims at the very next encoder call, the one finish makes. The counter then moves past the
    // aim, so the retry succeeds without clearing it.
    control().failEncoderAt = control().encoderCalls.load();
    EXPECT_ANY_THROW(manager->finish());
    EXPECT_EQ(manager->pendingSampleCount(), pending);  // no padding left behind
    // Padding left in the queue would shift the retry's audio; the same text as the undisturbed
    // run shows that the decoder state was restored as well.
    EXPECT_EQ(manager->finish(), expected);
}

TEST_F(EouRecognizer, AChunkThatFailsOnceThenSucceedsGivesTheTranscriptOfARunWithoutTheFailure) {
    const auto recording = test::twoUtterances();
    auto run = [&](std::atomic<std::int64_t>* failAt, std::atomic<std::int64_t>* counter, std::int64_t call) {
        auto manager = loaded(StreamingChunkSize::ms160, 640);
        // All runs share one control, so an aim left from an earlier run must be cleared before
        // this one starts.
        control().failEncoderAt = -1;
        control().failDecoderAt = -1;
        control().failJointAt = -1;
        // Marks where this run begins in the shared log, so that only its own calls are copied out
        // at the end.
        const auto before = control().encoderLog().size();
        // Calls are counted over the whole test: aim at the n-th of this run.
        if (failAt) *failAt = *counter + call;
        std::size_t at = 0;
        int failures = 0;
        while (at < recording.samples.size()) {
            // 777 does not divide the shift of 1280, so chunk edges fall inside the appended
            // pieces and some calls complete no chunk at all.
            const auto n = std::min<std::size_t>(777, recording.samples.size() - at);
            manager->appendAudio(testkit::pcmBuffer(std::span(recording.samples).subspan(at, n)));
            at += n;
            try {
                manager->processBufferedAudio();
            } catch (const std::exception&) {
                ++failures;
                // Nothing is appended again: the failed chunk is still pending. A second failure
                // would leave the lambda and fail the test.
                manager->processBufferedAudio();  // the retry
            }
        }
        // Also proves that the aim was hit. A call number beyond the end of the run would inject
        // no failure, and the comparison with the clean run would say nothing.
        EXPECT_EQ(failures, failAt ? 1 : 0);
        struct Result {
            std::string text;
            std::vector<std::int64_t> times, eou;
            std::vector<testkit::EouEncoderCall> calls;
        } r{manager->getPartialTranscript(), manager->getTokenTimestampsMs(), manager->getEouTimestampsMs(), {}};
        const auto log = control().encoderLog();
        r.calls.assign(log.begin() + std::ptrdiff_t(before), log.end());
        return r;
    };
    const auto clean = run(nullptr, nullptr, 0);
    // The reference must be right itself, or two runs that are wrong in the same way would pass.
    ASSERT_EQ(clean.text, recording.text);
    ASSERT_EQ(clean.eou.size(), 1u);
    // The encoder on the chunk that carries the end of utterance; the decoder and the joint on the
    // step right after the first word's emission, in the same chunk.
    const struct {
        const char* model;
        std::atomic<std::int64_t>* failAt;
        std::atomic<std::int64_t>* counter;
        std::int64_t call;
    } cases[] = {
        {"encoder", &control().failEncoderAt, &control().encoderCalls, 12},
        {"decoder", &control().failDecoderAt, &control().decoderCalls, 7},
        {"joint", &control().failJointAt, &control().jointCalls, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const auto faulty = run(c.failAt, c.counter, c.call);
        EXPECT_EQ(faulty.text, clean.text);
        EXPECT_EQ(faulty.times, clean.times);
        EXPECT_EQ(faulty.eou, clean.eou);
        // The retried chunk saw the caches of the chunk before it, not the failed try's.
        ASSERT_GE(faulty.calls.size(), clean.calls.size());
        // A pair of chunk count and incoming cache value identifies the state each encoder call
        // started from.
        std::vector<std::pair<std::int64_t, double>> cleanCaches, retried;
        for (const auto& call : clean.calls) cleanCaches.emplace_back(call.chunkCount, call.preCacheIn);
        for (const auto& call : faulty.calls) retried.emplace_back(call.chunkCount, call.preCacheIn);
        // A failed decode leaves its encoder call in the log; its retry must repeat it exactly.
        retried.erase(std::unique(retried.begin(), retried.end()), retried.end());
        // Only neighbours equal in both values were merged. A retry that started from the failed
        // try's caches would differ, stay in the list and break this comparison.
        EXPECT_EQ(retried, cleanCaches);
    }
}

TEST_F(EouRecognizer, InjectedSilenceIsAppendedAndBadDurationsAreRefused) {
    auto manager = loaded(StreamingChunkSize::ms160);
    // 0.5 s is 8000 samples, enough for five ms160 chunks, yet none is decoded: the call only
    // appends.
    manager->injectSilence(0.5);
    EXPECT_EQ(manager->pendingSampleCount(), 8000);
    EXPECT_EQ(manager->processedChunks(), 0);
    EXPECT_EQ(control().encoderCalls, 0);
    // The last value is finite, so a test for infinity alone would let it through; multiplied by
    // the sample rate it fits no sample count.
    for (double seconds : {-0.1, std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(seconds);
        const auto error = catchError<ASRError>([&] { manager->injectSilence(seconds); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), ASRError::Case::processingFailed);
        // A refused duration must leave the queue untouched, so the check has to come before
        // anything is appended.
        EXPECT_EQ(manager->pendingSampleCount(), 8000);
    }
    manager->injectSilence(0.0001);  // 1.6 samples: truncated
    EXPECT_EQ(manager->pendingSampleCount(), 8001);
}

TEST_F(EouRecognizer, CleanupDropsTheModelsAndResetForgetsTheStream) {
    auto manager = loaded(StreamingChunkSize::ms160, 0);
    appendAndProcess(*manager, join({tone(5, 2560), silence(5 * 1280)}));
    ASSERT_EQ(manager->getPartialTranscript(), "w5");
    ASSERT_TRUE(manager->eouDetected());

    manager->reset();
    EXPECT_TRUE(manager->getTokenTimestampsMs().empty());
    EXPECT_TRUE(manager->getRawTokenStrings().empty());
    EXPECT_TRUE(manager->getEouTimestampsMs().empty());
    EXPECT_FALSE(manager->eouDetected());
    EXPECT_EQ(manager->processedChunks(), 0);
    // 3000 samples make a single chunk, as a second would need 3840.
    appendAndProcess(*manager, tone(6, 3000));  // the models stay
    EXPECT_EQ(manager->getPartialTranscript(), "w6");

    manager->cleanup();
    // The text is made from the ids when asked for, so it is empty once the vocabulary is gone,
    // although the id list still holds its token.
    EXPECT_EQ(manager->getPartialTranscript(), "");
    EXPECT_EQ(manager->accumulatedTokenIds(), (std::vector<std::int64_t>{6}));
    // 3200 samples, so at least one complete chunk waits to be decoded.
    manager->injectSilence(0.2);
    const auto error = catchError<ASRError>([&] { manager->processBufferedAudio(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), ASRError::Case::notInitialized);
    // The failed call consumed nothing, so the audio would still be there after another load.
    EXPECT_GE(manager->pendingSampleCount(), 2560);
}

TEST_F(EouRecognizer, DecodingBeforeLoadingFailsAsNotInitialized) {
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms160);
    EXPECT_FALSE(manager.isLoaded());
    // Gives both calls below a complete chunk that needs the models.
    manager.injectSilence(0.2);
    EXPECT_EQ(catchError<ASRError>([&] { manager.processBufferedAudio(); })->errorCase(), ASRError::Case::notInitialized);
    EXPECT_EQ(manager.getPartialTranscript(), "");
    EXPECT_THROW(manager.finish(), ASRError);
    // Drops the pending silence. Without audio to decode, finish no longer needs a model and
    // returns instead of throwing.
    manager.reset();
    EXPECT_EQ(manager.finish(), "");  // nothing loaded: no transcript
}

// A missing encoder output is reported as a processing failure with a fixed text, the other two as
// a decoder error that carries the output's name. In each case the chunk must stay as it was,
// neither counted nor removed.
TEST_F(EouRecognizer, MissingModelOutputsFailTheChunkAndLeaveItPending) {
    const struct {
        const char* output;
        bool processing;
    } cases[] = {{"encoded_output", true}, {"h_out", false}, {"token_id", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        testkit::EouModelSetOptions options;
        options.omitOutputs = {c.output};
        StreamingEouAsrManager manager({}, StreamingChunkSize::ms160);
        manager.loadModelsFrom(writeSet(StreamingChunkSize::ms160, options));
        manager.appendAudio(testkit::pcmBuffer(tone(3, 2560)));
        if (c.processing) {
            const auto error = catchError<ASRError>([&] { manager.processBufferedAudio(); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->description(), "ASR processing failed: Missing encoder output");
        } else {
            const auto error = catchError<RnntDecoderError>([&] { manager.processBufferedAudio(); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->outputName(), c.output);
        }
        // The chunk leaves the queue only after it has been decoded completely.
        EXPECT_EQ(manager.pendingSampleCount(), 2560);
        EXPECT_EQ(manager.processedChunks(), 0);
    }
}

TEST_F(EouRecognizer, AbsentCacheOutputsKeepTheStoredCaches) {
    testkit::EouModelSetOptions options;
    options.omitOutputs = {"new_pre_cache", "new_cache_last_channel_len"};
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms160);
    manager.loadModelsFrom(writeSet(StreamingChunkSize::ms160, options));
    // Two chunks are needed, because only the second call can show which caches were kept after
    // the first.
    appendAndProcess(manager, tone(3, 3840));
    const auto calls = control().encoderLog();
    ASSERT_EQ(calls.size(), 2u);
    // With the outputs present the second call would see a count of 1. Here both values are still
    // the initial zeros, and the missing outputs are not an error.
    EXPECT_EQ(calls[1].chunkCount, 0);
    EXPECT_EQ(calls[1].preCacheIn, 0.0);
}

TEST_F(EouRecognizer, ThreadsTheEncoderCachesFromChunkToChunk) {
    auto manager = loaded(StreamingChunkSize::ms320);
    // 20320 samples: (20320 - 10080) / 5120 + 1 = 3 chunks exactly, with 4960 left over.
    appendAndProcess(*manager, tone(3, 5120 * 3 + 4960));
    const auto calls = control().encoderLog();
    ASSERT_EQ(calls.size(), 3u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].chunkCount, std::int64_t(i));
        EXPECT_EQ(calls[i].melFrames, 64);
        // The first call starts from zero, and each later one must receive exactly what the call
        // before it returned.
        EXPECT_EQ(calls[i].preCacheIn, i == 0 ? 0.0 : calls[i - 1].preCacheOut);
    }
}

TEST_F(EouRecognizer, ALoadThatFailsPartWayKeepsThePreviousSet) {
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms160);
    // A first load that fails leaves the recognizer unloaded.
    const auto broken = writeSet(StreamingChunkSize::ms160, {}, "broken");
    fs::remove_all(broken / "joint_decision.mlmodelc");
    EXPECT_THROW(manager.loadModelsFrom(broken), platform::ml::MLModelError);
    EXPECT_FALSE(manager.isLoaded());
    manager.injectSilence(0.2);
    EXPECT_THROW(manager.processBufferedAudio(), ASRError);
    // Forgets the silence injected above, so that the later tone is the first audio the loaded set
    // decodes.
    manager.reset();

    auto vocabulary = testkit::eouVocabulary();
    // Marks the good set: "five" in the final text can come only from this vocabulary, where
    // another set would give "w5".
    vocabulary[5] = "\u2581five";
    testkit::EouModelSetOptions options;
    options.vocabularyJson = testkit::eouVocabularyJson(vocabulary);
    manager.loadModelsFrom(writeSet(StreamingChunkSize::ms160, options, "good"));
    // New models beside a vocabulary that fails: nothing of the new set is installed.
    testkit::EouStandInScripts other;
    // A prefix of its own gives the second set separate scripts and counters, so its calls can be
    // told from those of the installed models.
    other.prefix = scripts.prefix + "-other";
    other.registerAll();
    const auto badVocabulary = dir / "sets" / "bad-vocab";
    testkit::writeEouModelFolder(badVocabulary, other, StreamingChunkSize::ms160);
    // Valid JSON of the wrong shape, then JSON cut short, then no file: the vocabulary fails in
    // three ways, and each must leave the installed set in place.
    testsupport::writeFile(badVocabulary / "vocab.json", R"(["a", "b"])");
    EXPECT_THROW(manager.loadModelsFrom(badVocabulary), CocoaError);
    testsupport::writeFile(badVocabulary / "vocab.json", "{\"0\": ");
    EXPECT_THROW(manager.loadModelsFrom(badVocabulary), nlohmann::json::parse_error);
    fs::remove(badVocabulary / "vocab.json");
    EXPECT_THROW(manager.loadModelsFrom(badVocabulary), CocoaError);
    appendAndProcess(manager, tone(5, 3000));
    EXPECT_EQ(manager.getPartialTranscript(), "five");
    EXPECT_GT(control().encoderCalls, 0);
    // The failed set's models never ran, so none of them was installed beside the old vocabulary.
    EXPECT_EQ(other.control->encoderCalls + other.control->decoderCalls + other.control->jointCalls, 0);
}

// Only the value "1" selects the fused model; "true" and "01" count as unset. With "1" but no
// fused file the load falls back to the separate decoder and joint and logs one warning.
TEST_F(EouRecognizer, TheFusedModelIsChosenOnlyByTheExactSwitch) {
    const auto withFused = [&] {
        testkit::EouModelSetOptions options;
        options.fused = true;
        return writeSet(StreamingChunkSize::ms160, options, "fused");
    }();
    const auto withoutFused = writeSet(StreamingChunkSize::ms160, {}, "plain");
    const struct {
        const char* value;
        bool fileThere;
        bool fusedUsed;
        bool warned;
    } cases[] = {{"true", true, false, false}, {"01", true, false, false}, {nullptr, true, false, false},
                 {"1", true, true, false},     {"1", false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        env.set("VOLTH_EOU_FUSED", c.value ? std::optional<std::string>(c.value) : std::nullopt);
        // Messages of the case before would otherwise be counted in this one.
        log.sink().clear();
        StreamingEouAsrManager manager({}, StreamingChunkSize::ms160);
        const auto folder = c.fileThere ? withFused : withoutFused;
        manager.loadModelsFrom(folder);
        const auto fusedBefore = control().fusedCalls.load();
        const auto decoderBefore = control().decoderCalls.load();
        appendAndProcess(manager, tone(7, 2560));
        EXPECT_EQ(manager.getPartialTranscript(), "w7");
        EXPECT_EQ(control().fusedCalls > fusedBefore, c.fusedUsed);
        // The fused model replaces the decoder and does not run beside it; the text above is the
        // same on either path.
        EXPECT_EQ(control().decoderCalls > decoderBefore, !c.fusedUsed);
        const auto messages = log.messages("StreamingEOU");
        const std::string warning = "VOLTH_EOU_FUSED=1 set but decoder_joint_decision_fused.mlmodelc not found in " +
                                    folder.string() + "; using reference decoder+joint path";
        EXPECT_EQ(std::count(messages.begin(), messages.end(), warning), c.warned ? 1 : 0);
    }
    // A fused file that is there but cannot load is an error like any other.
    env.set("VOLTH_EOU_FUSED", "1");
    // The folder stays, so the file still counts as present and there is no fallback.
    fs::remove(withFused / "decoder_joint_decision_fused.mlmodelc" / "model.json");
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms160);
    EXPECT_THROW(manager.loadModelsFrom(withFused), platform::ml::MLModelError);
    EXPECT_FALSE(manager.isLoaded());
}

TEST_F(EouRecognizer, LoadsIntoTheDefaultFolderAndLogsItsLifecycle) {
    publish(StreamingChunkSize::ms1280);
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms1280, 640);
    // Loads and cleans up through the base type, as a caller would that does not know which
    // recognizer it holds.
    StreamingAsrManager& streaming = manager;
    streaming.loadModels();
    const auto folder = MLModelConfigurationUtils::defaultModelsDirectory() / "parakeet-eou-streaming" /
                        "parakeet-eou-streaming" / "1280ms";
    EXPECT_TRUE(fs::exists(folder / "streaming_encoder.mlmodelc"));
    EXPECT_TRUE(manager.isLoaded());
    // Such a caller can find the optional abilities with a cast from the base reference alone.
    EXPECT_TRUE(dynamic_cast<StreamingAsrTokenTimestampProvider*>(&streaming));
    EXPECT_TRUE(dynamic_cast<StreamingAsrRawTokenProvider*>(&streaming));
    EXPECT_TRUE(dynamic_cast<StreamingAsrEouProvider*>(&streaming));
    streaming.cleanup();
    const auto messages = log.messages("StreamingEOU");
    const std::vector<std::string> expected{
        "Initialized with chunk size: 1280ms, EOU debounce: 640ms",
        "Loading CoreML models from " + folder.string() + "...",
        "Models loaded successfully.",
        "StreamingEouAsrManager resources cleaned up",
    };
    // Compares the whole list, so an extra message or another order fails too.
    EXPECT_EQ(messages, expected);
    fs::remove_all(MLModelConfigurationUtils::defaultModelsDirectory());
}

TEST_F(EouRecognizer, TheCachedLoaderReportsHubFailuresAndOfflineMode) {
    using testkit::Fault;
    publish(StreamingChunkSize::ms160);
    {
        hub.inject(".*/resolve/main/160ms/vocab\\.json", Fault::withStatus(404));
        StreamingEouAsrManager manager({}, StreamingChunkSize::ms160);
        const auto error = catchError<DownloadError>([&] { manager.loadModels(base()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), DownloadError::Case::downloadFailed);
        EXPECT_FALSE(manager.isLoaded());
    }
    // Removes what the failed download left, so that offline mode finds nothing cached and must
    // report the model as missing.
    fs::remove_all(base());
    HubConnection::offlineMode = true;
    {
        StreamingEouAsrManager manager({}, StreamingChunkSize::ms160);
        const auto error = catchError<DownloadError>([&] { manager.loadModels(base()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), DownloadError::Case::modelMissing);
        EXPECT_FALSE(manager.isLoaded());
    }
    // The switch is shared by the whole process; left on, it would stop the download below.
    HubConnection::offlineMode = false;
    // A transfer cut short is fetched again; the set then loads and decodes.
    hub.inject(".*/resolve/main/160ms/streaming_encoder\\.mlmodelc/model\\.json", Fault::truncatedBody(10));
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms160);
    manager.loadModels(base());
    ASSERT_TRUE(manager.isLoaded());
    appendAndProcess(manager, tone(8, 2560));
    EXPECT_EQ(manager.getPartialTranscript(), "w8");
}

// The highest tone used is token 12 at 3000 Hz, below the 4000 Hz that an 8 kHz recording can
// carry.
TEST_F(EouRecognizer, ConvertsOtherRatesAndChannelCountsInUnevenBuffers) {
    // Tokens below 16 (4 kHz): the 8 kHz take keeps them.
    const auto recording = test::twoUtterances();
    const auto source = dir / "take.wav";
    const auto bytes = AudioWAV::data(recording.samples, 16000, false);
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const struct {
        int rate;
        int channels;
    } takes[] = {{44100, 2}, {8000, 1}};
    for (const auto& take : takes) {
        SCOPED_TRACE(take.rate);
        const auto file = dir / ("take-" + std::to_string(take.rate) + ".wav");
        testsupport::sox({source.string(), "-e", "floating-point", "-b", "32", "-r", std::to_string(take.rate), "-c",
                          std::to_string(take.channels), file.string()});
        auto manager = loaded(StreamingChunkSize::ms160, 0);
        const auto audio = platform::media::openAudioFileForReading(file);
        ASSERT_EQ(audio->processingFormat().channelCount, take.channels);
        // The sizes repeat in turn and fit neither a chunk nor each other, so rate conversion has
        // to carry its state across buffer edges without dropping or doubling samples.
        const std::uint32_t sizes[] = {441, 1000, 37, 4410, 2205};
        for (std::size_t i = 0;; ++i) {
            platform::media::PCMBuffer buffer(audio->processingFormat(), sizes[i % 5]);
            audio->read(buffer, sizes[i % 5]);
            // A read that delivers no frames marks the end of the file and is the loop's only
            // exit.
            if (buffer.frameLength() == 0) break;
            manager->process(buffer);
        }
        // The text must equal that of the 16 kHz original, whatever the rate, the channel count or
        // the cut of the buffers.
        EXPECT_EQ(manager->finish(), recording.text);
    }
}
