#include <gtest/gtest.h>

#include <cmath>

#include "NemotronFixture.h"
#include "Vocalith/recognition/asr/ASRError.h"
#include "platform/ml/MLModelError.h"

using namespace vocalith;
using vocalith::test::catchError;
namespace fs = std::filesystem;

namespace {

// Gives this file's suite its own name; the hub, the temporary folder and the scripted models come
// from the base fixture and are set up anew for each test.
class NemotronRecognizer : public test::NemotronTest {};

// Samples in one 2240 ms chunk at 16 kHz: 2.24 x 16000 = 35840. That is 28 encoder frames of 1280
// samples (0.08 s), which is where the frame bases 28 and 56 below come from.
constexpr std::size_t chunk2240 = 35840;

std::vector<float> silence(std::size_t n) { return std::vector<float>(n, 0.0f); }

using test::tone;

// Options with the given edits.
template <class Edit>
testkit::NemotronModelSetOptions with(Edit edit) {
    // Starts from the default options on each call, so an edit in one case can't leak into the
    // next.
    testkit::NemotronModelSetOptions options;
    edit(options);
    return options;
}

// Puts the parts end to end without a gap, so a leading silence(1280) moves what follows by
// exactly one encoder frame.
std::vector<float> join(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Only buffers the samples. Nothing is decoded until processBufferedAudio(), process() or finish()
// is called, and no models need to be loaded.
void append(StreamingNemotronAsrManager& m, const std::vector<float>& samples) {
    m.appendAudio(testkit::pcmBuffer(samples));
}

// "w1 w2 w3 w7 w12" over three chunks and a bit of the 2240 ms model, with pauses across edges.
testkit::EouRecording fiveWords() {
    // Each pair is a tone and its length in 80 ms frames, with tone 0 as silence. The lengths add
    // up to 91 frames: three 28-frame chunks and 7 frames over. Tone 3 covers frames 11 to 14 and
    // so crosses the chunk edge at frame 14 of the 1120 ms and 560 ms models, yet must come out as
    // one word.
    return testkit::speakTones({{1, 3}, {2, 3}, {0, 5}, {3, 4}, {0, 30}, {7, 3}, {12, 3}, {0, 40}});
}

std::vector<double> startTimes(const std::vector<TokenTiming>& timings) {
    std::vector<double> out;
    for (const auto& t : timings) out.push_back(t.startTime);
    return out;
}

}  // namespace

// Checks the transcript, the timings and what every encoder call was given, from call `calls` on.
void expectDecoded(StreamingNemotronAsrManager& manager, testkit::NemotronStandInControl& control, std::size_t calls,
                   std::int64_t chunkMelFrames) {
    // The manager must be freshly loaded, with `calls` read before that load: the load's probe is
    // then log entry `calls`, and the stream's own chunks follow it.
    const auto recording = fiveWords();
    ASSERT_EQ(recording.text, "w1 w2 w3 w7 w12");
    std::vector<std::string> partials;
    manager.setPartialCallback([&](const std::string& text) { partials.push_back(text); });
    testkit::feed(manager, recording.samples);
    // The callback passes the whole transcript so far, not just the new words, so the last one
    // received must equal what the getter returns.
    EXPECT_EQ(manager.getPartialTranscript(), partials.empty() ? "" : partials.back());
    const auto result = manager.finishWithTokenTimings();
    EXPECT_EQ(result.text, recording.text);
    ASSERT_EQ(result.timings.size(), recording.tokens.size());
    for (std::size_t i = 0; i < result.timings.size(); ++i) {
        EXPECT_EQ(result.timings[i].tokenId, recording.tokens[i]);
        // Timings keep the raw vocabulary piece with its word-start mark U+2581, while the
        // transcript shows that mark as a space between words.
        EXPECT_EQ(result.timings[i].token, "\u2581w" + std::to_string(recording.tokens[i]));
        EXPECT_NEAR(result.timings[i].startTime, double(recording.tokenTimesMs[i]) / 1000.0, 1e-9);
        // A token lasts one encoder frame in the timings, however long its tone was held.
        EXPECT_NEAR(result.timings[i].endTime - result.timings[i].startTime, 0.08, 1e-9);
        EXPECT_EQ(result.timings[i].confidence, 1.0f);
    }
    // Every chunk's encoder input began with the previous chunk's last mel frames (zeros for the
    // first), and the length cache counted the chunks from 1, after the probe (call `calls`), which
    // saw 1 too.
    const auto log = control.encoderLog();
    // At least two chunks must follow the probe, otherwise the hand-over of the mel cache from one
    // chunk to the next would not be tested.
    ASSERT_GT(log.size(), calls + 2);
    for (std::size_t i = calls; i < log.size(); ++i) {
        // The probe is no part of the stream, so its cache is not compared with that of an earlier
        // call.
        if (i > calls) {
            EXPECT_FALSE(log[i].cacheMismatch) << "call " << i;
        }
        // The encoder gets 9 cached mel frames in front of the chunk's own: 224 + 9 = 233 at 2240
        // ms, 56 + 9 = 65 at 560 ms.
        EXPECT_EQ(log[i].melLength, chunkMelFrames + 9);
        // With `calls` = 4, entry 4 is the probe with count 1, entry 5 the first chunk, again 1,
        // and entry 6 the second, 2. A probe that left its caches behind would shift every later
        // count by one.
        EXPECT_EQ(log[i].chunkCount, i == calls ? 1 : std::int64_t(i - calls));
    }
}

TEST_F(NemotronRecognizer, DecodesARecordingAtEveryChunkSizeThroughHubCacheAndLoad) {
    const struct {
        NemotronChunkSize size;
        const char* name;
    } cases[] = {{NemotronChunkSize::ms2240, "Nemotron 0.6B (2240ms)"},
                 {NemotronChunkSize::ms1120, "Nemotron 0.6B (1120ms)"},
                 {NemotronChunkSize::ms560, "Nemotron 0.6B (560ms)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be read before loaded(), because loading already runs the encoder once for the
        // probe.
        const auto calls = control().encoderLog().size();
        const auto decoderCalls = control().decoderCalls.load();
        auto manager = loaded(c.size);
        EXPECT_EQ(manager->displayName(), c.name);
        EXPECT_TRUE(manager->hasFusedDecoderJoint());
        // The raw size is in milliseconds and a mel frame covers 10 ms, so 2240 becomes 224 mel
        // frames.
        expectDecoded(*manager, control(), calls, c.size.rawValue() / 10);
        EXPECT_EQ(control().decoderCalls.load(), decoderCalls);  // one fused call per step
    }
    EXPECT_TRUE(fs::exists(base() / "nemotron-streaming" / "560ms" / "encoder" / "encoder_int8.mlmodelc"));

    // The separate decoder and joint, from a folder without the fused model.
    StreamingNemotronAsrManager separate;
    // Read again here, since the three managers above have added their calls to the same log.
    const auto calls = control().encoderLog().size();
    separate.loadModelsFrom(writeSet(NemotronChunkSize::ms2240));
    EXPECT_FALSE(separate.hasFusedDecoderJoint());
    const auto fusedCalls = control().fusedCalls.load();
    expectDecoded(separate, control(), calls, 224);
    EXPECT_EQ(control().fusedCalls.load(), fusedCalls);
}

TEST_F(NemotronRecognizer, OnlyCompleteChunksDecodeAndProcessReturnsNoText) {
    auto manager = loaded(NemotronChunkSize::ms2240);
    // One sample short of a chunk, so processing must leave all of it pending.
    append(*manager, tone(4, chunk2240 - 1));
    manager->processBufferedAudio();
    EXPECT_EQ(manager->processedChunks(), 0);
    EXPECT_EQ(manager->pendingSampleCount(), 35839);

    // The added silent sample completes the first chunk: 35839 + 1 + 35840 = 71680 = 2 x 35840.
    // The return value is empty even though "w4" was recognized; the text is read from the partial
    // transcript.
    EXPECT_EQ(manager->process(testkit::pcmBuffer(join({silence(1), silence(chunk2240)}))), "");
    EXPECT_EQ(manager->processedChunks(), 2);  // 71,680 samples: two chunks in one call
    EXPECT_EQ(manager->pendingSampleCount(), 0);
    // Two chunks of 28 encoder frames each.
    EXPECT_EQ(manager->absoluteFrameBase(), 56);
    EXPECT_EQ(manager->getPartialTranscript(), "w4");
}

TEST_F(NemotronRecognizer, FinishPadsTheRestAndHandsOverTheTimings) {
    auto manager = loaded(NemotronChunkSize::ms2240);
    append(*manager, tone(3, chunk2240));
    manager->processBufferedAudio();
    append(*manager, silence(100));
    // The 100 pending samples are filled up with zeros to a full chunk, which counts as the second
    // one below.
    const auto result = manager->finishWithTokenTimings();
    EXPECT_EQ(result.text, "w3");
    ASSERT_EQ(result.timings.size(), 1u);
    EXPECT_EQ(manager->processedChunks(), 2);
    EXPECT_EQ(manager->pendingSampleCount(), 0);
    // finish takes the tokens and timings out of the manager, so a second call returns no text
    // again and, with nothing pending, decodes no padded chunk either.
    EXPECT_TRUE(manager->getTokenTimings().empty());
    EXPECT_EQ(manager->finish(), "");  // nothing pending, nothing new
    EXPECT_EQ(manager->processedChunks(), 2);

    // The stream goes on after finish(): times count on from the old frame base.
    append(*manager, join({silence(1280), tone(9, chunk2240 - 1280)}));
    const auto next = manager->finishWithTokenTimings();
    EXPECT_EQ(next.text, "w9");
    ASSERT_EQ(next.timings.size(), 1u);
    // The two earlier chunks, padding included, moved the base to 56, and the 1280 silent samples
    // put the tone at frame 1 of the third: 57 x 0.08 = 4.56 s.
    EXPECT_NEAR(next.timings[0].startTime, (56 + 1) * 0.08, 1e-9);
}

// Every complete chunk decodes before the rest is padded; nothing pending is dropped.
TEST_F(NemotronRecognizer, FinishDecodesEveryCompleteChunkThenThePaddedRest) {
    auto manager = loaded(NemotronChunkSize::ms2240);
    // Pending are two full chunks and 2560 samples, all handed to finish without processing in
    // between. A finish that padded only once, or took only the last part, would lose words.
    append(*manager, join({tone(1, chunk2240), tone(2, chunk2240), silence(1280), tone(5, 1280)}));
    EXPECT_EQ(manager->finish(), "w1 w2 w5");
    EXPECT_EQ(manager->processedChunks(), 3);
    EXPECT_EQ(manager->pendingSampleCount(), 0);
}

// The zero padding goes into a copy: a failed finish() leaves the pending samples as they were.
TEST_F(NemotronRecognizer, AFailedFinishLeavesThePendingSamples) {
    auto manager = loaded(NemotronChunkSize::ms2240);
    append(*manager, tone(6, 1000));
    // Call indices count from 0, so the number of calls made so far is the index of the next one.
    // The fault hits that single call, and the repeated finish() below gets through.
    control().failEncoderAt = control().encoderCalls.load();
    EXPECT_THROW(manager->finish(), platform::ml::MLModelError);
    EXPECT_EQ(manager->pendingSampleCount(), 1000);
    EXPECT_EQ(manager->processedChunks(), 0);
    EXPECT_EQ(manager->finish(), "w6");
    EXPECT_EQ(manager->pendingSampleCount(), 0);
}

// A chunk that fails in the middle of its search commits nothing: tokens, timings, caches, mel
// cache and decoder state stay as before it, the chunk stays pending, and its retry emits once.
TEST_F(NemotronRecognizer, AChunkFailingInTheSearchCommitsNothing) {
    // Lengths in frames: "w1" starts at 0, "w5" at 3 + 25 + 2 = 30 and "w8" at 30 + 3 + 20 = 53.
    // With 28 frames to a chunk, the last two words are at frames 2 and 25 of the second chunk.
    const auto recording = testkit::speakTones({{1, 3}, {0, 25}, {0, 2}, {5, 3}, {0, 20}, {8, 3}});
    ASSERT_EQ(recording.text, "w1 w5 w8");
    auto manager = loaded(NemotronChunkSize::ms2240);
    append(*manager, std::vector<float>(recording.samples.begin(), recording.samples.begin() + chunk2240));
    manager->processBufferedAudio();
    ASSERT_EQ(manager->getPartialTranscript(), "w1");
    const auto encoderCalls = control().encoderLog().size();

    append(*manager, std::vector<float>(recording.samples.begin() + chunk2240, recording.samples.begin() + 2 * chunk2240));
    // Each encoder frame takes at least one fused call, so the failing one comes no later than
    // frame 10, well before "w8" at frame 25. The search then holds a new token that must be
    // thrown away.
    control().failFusedAt = control().fusedCalls.load() + 10;  // after "w5" was emitted at frame 2
    EXPECT_THROW(manager->processBufferedAudio(), platform::ml::MLModelError);
    EXPECT_EQ(manager->accumulatedTokenIds(), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(manager->getTokenTimings().size(), 1u);
    EXPECT_EQ(manager->processedChunks(), 1);
    // Still the end of the first chunk. Had the base moved on with the failed attempt, the retry
    // would stamp its words 28 frames late.
    EXPECT_EQ(manager->absoluteFrameBase(), 28);
    EXPECT_EQ(manager->pendingSampleCount(), std::int64_t(chunk2240));

    manager->processBufferedAudio();
    const auto log = control().encoderLog();
    // Two more calls: the encoder ran in the failed attempt, before the search broke off, and once
    // more in the retry.
    ASSERT_EQ(log.size(), encoderCalls + 2);
    // The retry was given the caches and mel cache of before the failed attempt.
    EXPECT_EQ(log[encoderCalls + 1].chunkCount, log[encoderCalls].chunkCount);
    EXPECT_FALSE(log[encoderCalls + 1].cacheMismatch);
    // The decoder resumed from the state before the chunk: the first token fed is still "w1".
    append(*manager, std::vector<float>(recording.samples.begin() + 2 * chunk2240, recording.samples.end()));
    const auto result = manager->finishWithTokenTimings();
    EXPECT_EQ(result.text, "w1 w5 w8");
    // Exact times show that the retry neither doubled "w5" nor moved it: 30 x 0.08 = 2.4 s and 53
    // x 0.08 = 4.24 s.
    EXPECT_EQ(startTimes(result.timings), (std::vector<double>{0.0, 30 * 0.08, 53 * 0.08}));
}

TEST_F(NemotronRecognizer, AChunkWithoutEncoderFramesOnlyAdvancesTheCaches) {
    auto manager = loaded(NemotronChunkSize::ms2240);
    append(*manager, tone(2, chunk2240));
    manager->processBufferedAudio();
    // Remembers where the log of tokens fed to the decoder ends, so that the first entry of the
    // later chunk can be looked up by this index.
    const auto tokensFed = control().tokenLog().size();
    control().encoderFrames = 0;
    std::vector<std::string> partials;
    manager->setPartialCallback([&](const std::string& text) { partials.push_back(text); });
    append(*manager, tone(7, chunk2240));
    manager->processBufferedAudio();
    EXPECT_EQ(manager->processedChunks(), 2);
    // The chunk counts as processed, but the frame base advances by the frames the encoder
    // returned, here none, and so stays at 28.
    EXPECT_EQ(manager->absoluteFrameBase(), 28);
    EXPECT_EQ(control().tokenLog().size(), tokensFed);  // no decoder call
    EXPECT_TRUE(partials.empty());
    EXPECT_EQ(manager->getPartialTranscript(), "w2");

    // The caches, the mel cache and the decoder state moved on as they should.
    control().encoderFrames = -1;
    append(*manager, tone(9, chunk2240));
    manager->processBufferedAudio();
    const auto log = control().encoderLog();
    // The chunk without frames still passed its caches on: this is the third count of the stream,
    // not the second.
    EXPECT_EQ(log.back().chunkCount, 3);
    EXPECT_FALSE(log.back().cacheMismatch);
    EXPECT_EQ(control().tokenLog()[tokensFed], 2);  // the first token fed is still the last emitted
    EXPECT_EQ(partials, (std::vector<std::string>{"w2 w9"}));
}

TEST_F(NemotronRecognizer, TenTokensAtMostPerFrameAndTimesFromTheFrameBase) {
    auto manager = loaded(NemotronChunkSize::ms2240);
    // Token 5 forever on frame 0 of every chunk; token 7 on frame 3 of the second chunk.
    control().setLogitsRule([](const float* frame, std::int64_t last) -> std::optional<std::vector<float>> {
        // The scripted encoder writes its frame index and chunk count into the frame as floats,
        // hence the rounding before they are compared.
        const auto t = std::lround(frame[testkit::NemotronFrameElement::frameIndex]);
        const auto chunk = std::lround(frame[testkit::NemotronFrameElement::chunkCount]);
        // Ignores the last token, so this frame would give token 5 without end. Only the limit of
        // ten tokens per frame lets the search go on to frame 1.
        if (t == 0 && chunk == 1) return testkit::nemotronPeak(5);
        // The check on the last token makes this frame give one token 7 and then a blank.
        if (t == 3 && chunk == 2 && last != 7) return testkit::nemotronPeak(7);
        return testkit::nemotronPeak(testkit::nemotronBlank);
    });
    append(*manager, silence(2 * chunk2240));
    manager->processBufferedAudio();
    const auto timings = manager->getTokenTimings();
    // Ten tokens from the capped frame and one from the second chunk.
    ASSERT_EQ(timings.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(timings[i].tokenId, 5);
        EXPECT_EQ(timings[i].startTime, 0.0);
        EXPECT_NEAR(timings[i].endTime, 0.08, 1e-12);
    }
    EXPECT_EQ(timings[10].tokenId, 7);
    // The first chunk's 28 frames plus frame 3 make 31, and 31 x 0.08 = 2.48 s.
    EXPECT_NEAR(timings[10].startTime, 2.48, 1e-9);
    EXPECT_NEAR(timings[10].endTime, 2.56, 1e-9);
}

TEST_F(NemotronRecognizer, AFolderWithoutMetadataLoadsThe2240Sizes) {
    // Asks for 560 ms on purpose: when a folder without metadata is loaded, the default 2240 ms
    // configuration applies, not the size given here.
    StreamingNemotronAsrManager manager(std::nullopt, NemotronChunkSize::ms560);
    manager.loadModelsFrom(writeSet(NemotronChunkSize::ms2240, with([](auto& o) { o.metadata = false; })));
    EXPECT_EQ(manager.config(), NemotronStreamingConfig());
    EXPECT_EQ(manager.displayName(), "Nemotron 0.6B (2240ms)");
    append(manager, tone(8, chunk2240));
    manager.processBufferedAudio();
    EXPECT_EQ(manager.getPartialTranscript(), "w8");
    EXPECT_EQ(manager.mlConfiguration().computeUnits, platform::ml::MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(manager.mlConfiguration().allowLowPrecisionAccumulationOnGPU);
}

// A load is installed whole or not at all: a failure part-way (the probe included) leaves the
// recognizer as it was, unloaded or with its earlier set.
TEST_F(NemotronRecognizer, ALoadFailingPartWayLeavesTheRecognizerAsItWas) {
    // The good set is 560 ms and the bad ones are 2240 ms, so the name and the chunk length show
    // which set is in place after a failed load.
    const auto good = writeSet(NemotronChunkSize::ms560, {}, "good");
    const struct {
        const char* name;
        testkit::NemotronModelSetOptions options;
        std::string expected;  // in the error's description
    } cases[] = {
        {"zero encoder", with([](auto& o) { o.zeroEncoder = true; }), "Encoder ANE program failed to instantiate: " + StreamingNemotronAsrManager::zeroProbeMessage()},
        {"probe without output", with([](auto& o) { o.omitOutputs = {"encoded"}; }), "ASR processing failed: Encoder probe produced no `encoded` output"},
        {"bad metadata", with([](auto& o) { o.metadataJson = R"({"chunk_mel_frames": 0})"; }), "\"chunk_mel_frames\""},
        {"no joint", with([](auto& o) { o.omitFiles = {"joint.mlmodelc"}; }), "joint.mlmodelc"},
        {"no int8 encoder", with([](auto& o) { o.omitFiles = {"encoder/encoder_int8.mlmodelc"}; }), "encoder_int8.mlmodelc"},
        {"no vocabulary", with([](auto& o) { o.omitFiles = {"tokenizer.json"}; }), "tokenizer.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // writeSet empties the folder first, so a file left out in this case can't be supplied by
        // the one before.
        const auto bad = writeSet(NemotronChunkSize::ms2240, c.options, "bad");
        StreamingNemotronAsrManager fresh;
        const auto error = catchError<platform::Error>([&] { fresh.loadModelsFrom(bad); });
        ASSERT_TRUE(error);
        EXPECT_NE(error->description().find(c.expected), std::string::npos) << error->description();
        EXPECT_FALSE(fresh.isLoaded());
        EXPECT_EQ(fresh.config(), NemotronStreamingConfig());
        EXPECT_EQ(catchError<ASRError>([&] { fresh.processBufferedAudio(); })->errorCase(), ASRError::Case::notInitialized);

        StreamingNemotronAsrManager loadedBefore;
        loadedBefore.loadModelsFrom(good);
        EXPECT_THROW(loadedBefore.loadModelsFrom(bad), platform::Error);
        EXPECT_EQ(loadedBefore.displayName(), "Nemotron 0.6B (560ms)");
        // 8960 samples are one 560 ms chunk (0.56 x 16000). They decode only if the earlier
        // configuration is still in force; with 2240 ms sizes they would stay pending.
        append(loadedBefore, tone(4, 8960));
        loadedBefore.processBufferedAudio();
        EXPECT_EQ(loadedBefore.getPartialTranscript(), "w4");
    }
    // Callers can tell this failure by its error case, not just by the message text checked above.
    const auto zero = catchError<ASRError>([&] {
        StreamingNemotronAsrManager m;
        m.loadModelsFrom(writeSet(NemotronChunkSize::ms2240, with([](auto& o) { o.zeroEncoder = true; }), "zero"));
    });
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->errorCase(), ASRError::Case::encoderInstantiationFailed);
}

// The fused model belongs to the folder it came from: a later folder without one drops it.
TEST_F(NemotronRecognizer, ALoadWithoutTheFusedModelDropsAnEarlierOne) {
    StreamingNemotronAsrManager manager;
    manager.loadModelsFrom(writeSet(NemotronChunkSize::ms560, with([](auto& o) { o.fused = true; }), "fused"));
    EXPECT_TRUE(manager.hasFusedDecoderJoint());
    manager.loadModelsFrom(writeSet(NemotronChunkSize::ms560, {}, "separate"));
    EXPECT_FALSE(manager.hasFusedDecoderJoint());
    // Taken after both loads, so that only the decoding below is measured. An unchanged count
    // shows that the words came from the separate decoder and joint.
    const auto fusedCalls = control().fusedCalls.load();
    append(manager, tone(3, 8960));
    manager.processBufferedAudio();
    EXPECT_EQ(manager.getPartialTranscript(), "w3");
    EXPECT_EQ(control().fusedCalls.load(), fusedCalls);
}

TEST_F(NemotronRecognizer, MissingStepOutputsFailTheChunkAndLeaveItPending) {
    const struct {
        const char* output;
        bool fused;
        const char* message;
    } cases[] = {{"decoder_out", false, "Decoder failed"},
                 {"logits", false, "Joint failed"},
                 {"h_out", true, "Fused decoder_joint failed"}};  // even on silence, where logits say blank
    // Silence is enough to trigger each error, because the decoder step runs even where no word
    // comes out. A missing output has to fail the chunk rather than pass for a blank.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        StreamingNemotronAsrManager manager;
        manager.loadModelsFrom(writeSet(NemotronChunkSize::ms560, with([&](auto& o) { o.fused = c.fused, o.omitOutputs = {c.output}; })));
        append(manager, silence(8960));
        const auto error = catchError<ASRError>([&] { manager.processBufferedAudio(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_EQ(error->description(), std::string("ASR processing failed: ") + c.message);
        // The samples leave the buffer only once their chunk has succeeded, so the caller still
        // has the whole chunk pending.
        EXPECT_EQ(manager.pendingSampleCount(), 8960);
        EXPECT_EQ(manager.processedChunks(), 0);
    }
}

TEST_F(NemotronRecognizer, NotInitializedBeforeLoadingAndAfterCleanup) {
    StreamingNemotronAsrManager manager(std::nullopt, NemotronChunkSize::ms560);
    // The name follows the loaded configuration, so before a load it shows the default size and
    // not the 560 ms asked for.
    EXPECT_EQ(manager.displayName(), "Nemotron 0.6B (2240ms)");
    append(manager, silence(100));  // needs no models
    EXPECT_EQ(manager.pendingSampleCount(), 100);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { manager.processBufferedAudio(); }, [&] { manager.finish(); },
             [&] { manager.process(testkit::pcmBuffer(silence(10))); }}) {
        const auto error = catchError<ASRError>(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), ASRError::Case::notInitialized);
    }
    EXPECT_EQ(manager.getPartialTranscript(), "");
    manager.reset();  // builds zero state from the configuration; never throws
    EXPECT_EQ(manager.pendingSampleCount(), 0);

    manager.loadModelsFrom(writeSet(NemotronChunkSize::ms560));
    append(manager, tone(2, 8960));
    manager.processBufferedAudio();
    ASSERT_EQ(manager.getPartialTranscript(), "w2");
    // Drops the models and the transcript but not the configuration, so processing fails as it did
    // before the first load.
    manager.cleanup();
    EXPECT_FALSE(manager.isLoaded());
    EXPECT_EQ(catchError<ASRError>([&] { manager.processBufferedAudio(); })->errorCase(), ASRError::Case::notInitialized);
    EXPECT_EQ(manager.getPartialTranscript(), "");
    EXPECT_EQ(manager.displayName(), "Nemotron 0.6B (560ms)");  // the configuration stays
    const auto messages = log.messages("NemotronStreaming");
    EXPECT_EQ(messages.back(), "StreamingNemotronAsrManager resources cleaned up");
}

TEST_F(NemotronRecognizer, ResetStartsAFreshStreamWithTheSameModels) {
    auto manager = loaded(NemotronChunkSize::ms560);
    // One full chunk and 4000 samples over, so that reset has both decoded state and pending audio
    // to clear.
    append(*manager, join({tone(3, 8960), tone(4, 4000)}));
    manager->processBufferedAudio();
    manager->reset();
    EXPECT_EQ(manager->getPartialTranscript(), "");
    EXPECT_EQ(manager->pendingSampleCount(), 0);
    EXPECT_EQ(manager->processedChunks(), 0);
    EXPECT_EQ(manager->absoluteFrameBase(), 0);
    // The same tone as before the reset: if the decoder still had token 3 as its last one, the
    // tone would count as held and give no new word.
    append(*manager, tone(3, 8960));
    manager->processBufferedAudio();
    EXPECT_EQ(manager->getPartialTranscript(), "w3");  // the decoder starts from the blank again
    const auto last = control().encoderLog().back();
    // The length cache starts at zero again, so this chunk counts as the first even though the
    // encoder has run on this stream before.
    EXPECT_EQ(last.chunkCount, 1);
    EXPECT_FALSE(last.cacheMismatch);
    EXPECT_NEAR(manager->getTokenTimings().at(0).startTime, 0.0, 1e-12);
}
