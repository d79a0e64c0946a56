// Window inference, empty-decode recovery and sliding-window chunks through a stand-in model set.

#include <gtest/gtest.h>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/asr/AsrManager.h"
#include "Vocalith/ml/MLArrayCache.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/log/Log.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using namespace vocalith::testkit;

namespace {

// These tests run one 240000-sample window through scripted models and check what reached the
// front end, what the decoder visited and which errors come out. A shared table decides what the
// joint model emits at each encoder frame, and a shared log records the audio and mel lengths of
// each pass. Rules installed in the table can read the log, so a test can answer differently for
// each retry within a single call. The later tests cover sliding-window chunks and encoders whose
// declared features do not fit.
constexpr std::int64_t window = 240000;

JointDecisionScript tok(std::int64_t token, float probability = 0.9f) { return {token, probability, 1, {}, {}}; }

class WindowInferenceTest : public testing::Test {
protected:
    void SetUp() override { load(AsrModelVersion::v3); }

    // Can be called again inside a test: it replaces the table, log, manager and decoder state
    // together, so pass counts start from zero for the new version. The scripts must be registered
    // and the folder written before the model set is loaded from it. The static counter gives each
    // load its own prefix and folder, even across fixtures in one process.
    void load(AsrModelVersion version) {
        static int loads = 0;
        table = std::make_shared<ScriptedJointTable>(version.blankId());
        log = std::make_shared<FrontEndLog>();
        StandInScripts scripts;
        scripts.prefix = "window-" + std::to_string(++loads);
        scripts.joint = table;
        scripts.frontEnd = log;
        scripts.encoderHiddenSize = version.encoderHiddenSize();
        scripts.decoderLayers = version.decoderLayers();
        scripts.fusedFrontEnd = version.hasFusedEncoder();
        scripts.registerAll();
        folder = dir.path() / scripts.prefix;
        writeParakeetModelSet(folder, version, scripts, vocabulary);
        manager = std::make_unique<AsrManager>(ASRConfig{}, loadStandInModelSet(folder, version, vocabulary));
        state = TdtDecoderState::make(version.decoderLayers());
    }

    // A window whose first `valid` samples are audible.
    static std::vector<float> speech(std::int64_t valid, float level = 0.01f) {
        // Returns a full window whatever `valid` is, so `valid` must lie between 0 and 240000 or
        // the fill would run past the vector.
        std::vector<float> s(window, 0.0f);
        std::fill(s.begin(), s.begin() + valid, level);
        return s;
    }

    // Needs at least one decoded frame, since back() on an empty visit list is undefined.
    std::int64_t lastVisitedFrame() const { return table->visits().back().first; }

    // Declared first and therefore destroyed last, after the manager whose models were loaded from
    // it.
    testsupport::TempDir dir;
    std::filesystem::path folder;
    // U+2581 marks the start of a word, so 100, 101 and 102 together spell the single word "abc",
    // while 1, 2 and 3 are a word each.
    AsrVocabulary vocabulary{{1, "\u2581so"}, {2, "\u2581the"}, {3, "\u2581cat"}, {100, "\u2581a"}, {101, "b"}, {102, "c"}};
    std::shared_ptr<ScriptedJointTable> table;
    std::shared_ptr<FrontEndLog> log;
    std::unique_ptr<AsrManager> manager;
    TdtDecoderState state;
    platform::log::ScopedCapture capture;
};

}  // namespace

TEST_F(WindowInferenceTest, LengthPoliciesShapeTheModelInputsAndTheFrameLimit) {
    // One mel frame covers 160 samples and one encoder frame covers 1280. For the actual length,
    // 100000 / 160 = 625 mel frames and 100000 / 1280 = 78.1, so frames 0 to 78 are visited. The
    // trimmed length 96000 is 75 whole frames, which makes 74 the last. Full lengths change what
    // the models are told but not how far decoding goes: the last frame is still 78, or 74 when
    // trimmed.
    struct Case {
        LengthPolicy policy;
        std::int64_t audioLength, melLength, lastFrame;
    } cases[] = {
        {LengthPolicy::actual(), 100000, 625, 78},
        {LengthPolicy::trimmedTail(), 96000, 600, 74},
        {LengthPolicy::encoderFull(), 100000, 1500, 78},
        {LengthPolicy::preprocessorFull() | LengthPolicy::trimmedTail(), 240000, 1500, 74},
    };
    const auto samples = speech(100000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy.description());
        // Must be set before the call, because the recorded tail starts at this sample. Starting
        // at 95990 puts the cut at 96000 ten entries in, so the checks below can look on both
        // sides of it.
        log->tailFrom = 95990;
        WindowInferenceArguments a;
        a.samples = samples;
        a.audioLength = 100000;
        a.lengthPolicy = c.policy;
        // A new state for each policy keeps one case's decode from influencing the next.
        auto s = TdtDecoderState::make(2);
        const auto result = manager->executeMLInference(a, s);
        EXPECT_EQ(log->audioLengths.back(), c.audioLength);
        EXPECT_EQ(log->melLengths.back(), c.melLength);
        EXPECT_EQ(lastVisitedFrame(), c.lastFrame);
        EXPECT_EQ(s.timeJump, 0);
        // Only the trimmed tail is zeroed, and only in the models' copy.
        const bool trimmed = c.policy.contains(LengthPolicy::trimmedTail());
        EXPECT_EQ(log->lastAudioTail[5], 0.01f);                    // sample 95995
        EXPECT_EQ(log->lastAudioTail[15], trimmed ? 0.0f : 0.01f);  // sample 96005
        EXPECT_EQ(samples[96005], 0.01f);
        // The encoder reports one frame for every eight mel frames, rounded up: 1500 / 8 = 187.5
        // gives 188 and 625 / 8 = 78.1 gives 79. With encoderFull the reported 188 is thus larger
        // than the 79 frames that are decoded.
        if (!trimmed) {
            EXPECT_EQ(result.encoderSequenceLength, c.melLength == 1500 ? 188 : 79);
        }
    }
}

TEST_F(WindowInferenceTest, MissingModelsAreNotInitializedAndTheAudioArrayGoesBack) {
    // Nothing is loaded into this manager, so inference has to stop with an error instead of
    // producing a result.
    AsrManager bare;
    const auto samples = speech(48000);
    WindowInferenceArguments a;
    a.samples = samples;
    const MLArrayCache::CacheKey key{{1, window}, platform::ml::MLMultiArrayDataType::float32};
    // The cache is shared by the whole process, so the count is compared with its value just
    // before the call rather than with a fixed number. An array taken out and lost when the error
    // is thrown would leave the count lower.
    const auto before = MLArrayCache::shared().cachedCount(key);
    try {
        bare.executeMLInference(a, state);
        FAIL();
    } catch (const ASRError& e) {
        EXPECT_EQ(e.errorCase(), ASRError::Case::notInitialized);
    }
    EXPECT_EQ(MLArrayCache::shared().cachedCount(key), before);
}

TEST_F(WindowInferenceTest, EmptyDecodeIsRetriedInPolicyOrderUntilOneLooksLikeSpeech) {
    // The length the models saw tells the rule which retry is running.
    table->rule([log = log](std::int64_t frame, std::int64_t) -> std::optional<JointDecisionScript> {
        // The last entries belong to the pass now being decoded, because the front end has run
        // before the joint model is asked for a frame.
        const auto audio = log->audioLengths.back();
        const auto mel = log->melLengths.back();
        std::int64_t count = 0;
        float confidence = 0.9f;
        // The first decode sees 40000 samples with a shorter mel length, matches no branch and
        // stays empty. One token at 0.9 is then turned down as too few, and five at 0.65 as too
        // unsure although they are more than the three at 0.8 that are accepted.
        if (audio == 40000 && mel == 1500) count = 1;                       // encoderFull
        else if (audio == 240000) count = 5, confidence = 0.65f;            // preprocessorFull
        else if (audio == 35840 && mel == 224) count = 3, confidence = 0.8f;  // trimmedTail
        // Emits one token on each of the first `count` frames, so three tokens become 100, 101 and
        // 102 on frames 0, 1 and 2.
        if (frame < count) return tok(100 + frame, confidence);
        return std::nullopt;
    });
    const auto samples = speech(40000);
    WindowInferenceArguments a;
    a.samples = samples;
    a.audioLength = 40000;
    const auto result = manager->decodeWithEmptyRecovery(a, state);
    EXPECT_EQ(result.hypothesis.ySequence, (std::vector<std::int64_t>{100, 101, 102}));
    // Four passes in order: the first decode, encoderFull, preprocessorFull and trimmedTail. The
    // list ends there because an accepted retry stops the search. 35840 is 28 whole frames of
    // 1280.
    EXPECT_EQ(log->audioLengths, (std::vector<std::int64_t>{40000, 40000, 240000, 35840}));
    EXPECT_EQ(state.lastToken, 102);  // the accepted retry's state
    EXPECT_FALSE(
        capture.sink().matching("Empty decode of 2.5 s of speech recovered with the trimmedTail length policy: 3 tokens").empty());
}

TEST_F(WindowInferenceTest, RecoveryThatFindsNothingOrFailsKeepsTheFirstDecode) {
    const auto samples = speech(40000);
    WindowInferenceArguments a;
    a.samples = samples;
    a.audioLength = 40000;
    // Kept from before the call, so that a state left behind by one of the rejected retries would
    // show up as a difference.
    const auto tensors = state.hiddenState;
    // No rule is installed yet, so the table yields no token in any pass and every retry comes
    // back empty.
    auto result = manager->decodeWithEmptyRecovery(a, state);
    EXPECT_TRUE(result.hypothesis.ySequence.empty());
    EXPECT_EQ(log->audioLengths.size(), 6u);  // the first decode and five retries
    EXPECT_EQ(state.hiddenState, tensors);    // the state the first decode left
    EXPECT_EQ(state.timeJump, 0);

    table->rule([log = log](std::int64_t, std::int64_t) -> std::optional<JointDecisionScript> {
        // Only a retry with the full mel length throws; the first decode of 40000 samples has a
        // shorter one and completes. The exception is a plain runtime_error, so recovery has to
        // cope with more than ASRError.
        if (log->melLengths.back() == 1500) throw std::runtime_error("encoder rejected the full length");
        return std::nullopt;
    });
    // Clearing the audio lengths lets the next check count this call alone. The mel lengths can
    // stay, since the rule reads only the newest one.
    log->audioLengths.clear();
    result = manager->decodeWithEmptyRecovery(a, state);
    EXPECT_TRUE(result.hypothesis.ySequence.empty());
    // The first decode and the encoderFull retry that threw. A failing retry ends the recovery, so
    // the remaining policies are not tried.
    EXPECT_EQ(log->audioLengths.size(), 2u);
    EXPECT_FALSE(capture.sink().matching("length policy failed; keeping the first decode").empty());
}

// Each case breaks one condition for a retry: too short, too quiet, or a model set other than v3.
// The decode is empty in all of them, so a single logged pass shows that the condition, and not a
// good first result, prevented the retry. The 40000-sample windows at level 0.01 in the tests
// above do get retried.
TEST_F(WindowInferenceTest, NoRetryForShortOrQuietWindowsOrOtherModelSets) {
    struct Case {
        const char* name;
        AsrModelVersion version;
        std::int64_t valid;
        float level;
    } cases[] = {{"1.5 s", AsrModelVersion::v3, 24000, 0.01f},
                 {"near silence", AsrModelVersion::v3, 48000, 0.002f},
                 {"v2", AsrModelVersion::v2, 48000, 0.01f},
                 {"tdtCtc110m", AsrModelVersion::tdtCtc110m, 48000, 0.01f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.version);
        const auto samples = speech(c.valid, c.level);
        WindowInferenceArguments a;
        a.samples = samples;
        a.audioLength = c.valid;
        // The hint does not affect the pass count; it is there for the warning checked after the
        // loop, which names the last model set loaded.
        a.language = Language::english;
        manager->decodeWithEmptyRecovery(a, state);
        EXPECT_EQ(log->audioLengths.size(), 1u);
    }
    EXPECT_FALSE(capture.sink()
                     .matching("Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded model is tdtCtc110m.")
                     .empty());
}

TEST_F(WindowInferenceTest, SlidingWindowFirstWindowIsPaddedToWholeFrames) {
    // Shorter than a window on purpose, unlike what speech() returns. 100000 / 1280 = 78.1, so the
    // length is raised to 79 frames, 79 * 1280 = 101120.
    const std::vector<float> samples(100000, 0.01f);
    const auto result = manager->transcribeSlidingWindowChunk(samples, state, {}, std::nullopt, 0, false, std::nullopt);
    EXPECT_EQ(log->audioLengths.front(), 101120);
    EXPECT_EQ(result.droppedPreviousCount, 0);
    EXPECT_EQ(result.encoderSequenceLength, 79);
}

TEST_F(WindowInferenceTest, SlidingWindowRestartsAtTheLastWordAndDropsItsRepeat) {
    // Measured from 900, the previous tokens at 990 and 1000 fall on frames 90 and 100. The table
    // emits token 1 again on frame 90 and token 2 on frame 101, one frame late, so the repeat has
    // to be recognised without an exact match. Only token 3 on frame 110 is new.
    table->at(90, tok(1)).at(101, tok(2)).at(110, tok(3));
    const std::vector<std::int64_t> previous{1, 2};
    const std::vector<std::int64_t> frames{990, 1000};
    const auto tensors = state.hiddenState;
    const auto result = manager->transcribeSlidingWindowChunk(speech(window), state, previous,
                                                              std::span<const std::int64_t>(frames), 900, false, std::nullopt);
    EXPECT_NE(state.hiddenState, tensors);  // restarted from a fresh state
    EXPECT_EQ(table->visits().front().first, 0);
    EXPECT_EQ(result.tokens, std::vector<std::int64_t>{3});  // "the" again at the boundary is dropped
    // The frame stays relative to this window: 110, not 1010.
    EXPECT_EQ(result.timestamps, std::vector<std::int64_t>{110});
    EXPECT_EQ(result.confidences.size(), 1u);
    EXPECT_EQ(result.droppedPreviousCount, 0);
}

TEST_F(WindowInferenceTest, EncoderInputsAndOutputsAreChecked) {
    using platform::ml::MLMultiArrayDataType;
    constexpr auto f32 = MLMultiArrayDataType::float32;
    constexpr auto i32 = MLMultiArrayDataType::int32;
    const auto names = modelFileNames(AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
    const MLArrayCache::CacheKey key{{1, window}, f32};
    struct Case {
        const char* name;
        std::vector<StandInFeature> inputs, outputs;
        std::string message;
    } cases[] = {
        {"an input nobody gives",
         {{"mel", f32, {1, 4, -1}}, {"speaker", f32, {1}}},
         {{"encoder", f32, {1, 1024, -1}}, {"encoder_length", i32, {1}}},
         "ASR processing failed: Missing required encoder input: speaker. Available inputs: mel, mel_length, fallback "
         "inputs: audio_length, audio_signal"},
        {"no encoder length",
         {{"mel", f32, {1, 4, -1}}, {"audio_length", i32, {1}}},
         {{"encoder", f32, {1, 1024, -1}}},
         "ASR processing failed: Invalid encoder output length"},
    };
    static int encoders = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = "window-encoder-" + std::to_string(++encoders);
        // Registered before the folder naming this script is loaded. The handler fills only the
        // encoder output, so neither case ever gets a length from it.
        platform::ml::registerScriptedModel(script, [](platform::ml::ScriptedCall& call) {
            call.output("encoder", {1, 1024, 188});
        });
        // Starts from the complete v3 set and swaps in just the encoder, which leaves it as the
        // only possible cause of the error.
        auto models = loadStandInModelSet(folder, AsrModelVersion::v3, vocabulary);
        const auto encoderFolder = dir.path() / script / names.encoder;
        writeScriptedModelFolder(encoderFolder, script, c.inputs, c.outputs);
        models.encoder = platform::ml::MLModel::load(encoderFolder);
        manager->loadModels(models);
        const auto samples = speech(48000);
        WindowInferenceArguments a;
        a.samples = samples;
        const auto before = MLArrayCache::shared().cachedCount(key);
        try {
            manager->executeMLInference(a, state);
            ADD_FAILURE() << "expected an error";
        } catch (const ASRError& e) {
            EXPECT_EQ(e.errorDescription(), c.message);
        }
        EXPECT_EQ(MLArrayCache::shared().cachedCount(key), before);  // the audio array went back
    }
}
