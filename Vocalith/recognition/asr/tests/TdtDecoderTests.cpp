// The greedy decoder's rules, driven by a scripted joint whose decisions follow a table keyed by
// encoder frame and last token.

#include <gtest/gtest.h>

#include <cmath>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/asr/TdtDecoderV3.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using namespace vocalith::testkit;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

constexpr std::int64_t blank = 8192;
constexpr std::int64_t hidden = 32;  // small frames keep the tests fast; the layout is the same

// The second argument is an index into the duration bins. With the default bins 0 to 4 it equals
// the number of frames. The two empty lists are the candidate ids and their logits, which matter
// only when the models are loaded with a top-K.
JointDecisionScript tok(std::int64_t token, std::int32_t durationIndex, float probability = 0.9f) {
    return {token, probability, durationIndex, {}, {}};
}
JointDecisionScript blankFor(std::int32_t durationIndex) { return {blank, 0.99f, durationIndex, {}, {}}; }

// Loads a decoder and a joint model from a scripted set and shares the script table with them.
// Rules added to the table after loading still take effect, and the table records each joint call
// as a frame and last token. The decoder state lives in the fixture, so successive decodes in one
// test continue from each other like successive windows.
class TdtDecoderTest : public testing::Test {
protected:
    // Tests also call this midway to start over. It replaces the table, models, configuration and
    // state, so rules and settings must be applied after it, and arguments built earlier hold
    // dangling model pointers until refreshed.
    void SetUp() override { load(0); }

    void load(std::int64_t topK) {
        table = std::make_shared<ScriptedJointTable>(blank);
        StandInScripts scripts;
        // A fresh name per load: a loaded model keeps the script it was loaded with.
        static int loads = 0;
        // The counter is static, so names stay unique across tests in one process. The prefix also
        // names the folder, which keeps the model sets apart on disk.
        scripts.prefix = "tdt-" + std::to_string(++loads);
        scripts.joint = table;
        scripts.encoderHiddenSize = hidden;
        scripts.topK = topK;
        scripts.registerAll();
        const auto folder = dir.path() / scripts.prefix;
        writeParakeetModelSet(folder, AsrModelVersion::v3, scripts, {});
        const auto names = modelFileNames(AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
        decoderModel = MLModel::load(folder / names.decoder);
        jointModel = MLModel::load(folder / names.joint);
        config = ASRConfig{};
        // The models, the configuration and the encoder output built in arguments() all have to
        // use the same frame width.
        config.encoderHiddenSize = hidden;
        state = TdtDecoderState::allocateStateTensors(2);
    }

    // Describes a window whose frames are all real audio. The model pointers are borrowed from the
    // fixture, which must keep the models alive during the decode.
    TdtDecodeArguments arguments(std::int64_t frames) {
        TdtDecodeArguments a;
        a.encoderOutput = makeEncoderOutput(frames, hidden);
        a.encoderSequenceLength = frames;
        a.actualAudioFrames = frames;
        a.decoderModel = decoderModel.get();
        a.jointModel = jointModel.get();
        return a;
    }

    // A new decoder is built for each call, so configuration changes apply at once and only the
    // state carries over.
    TdtHypothesis decode(const TdtDecodeArguments& a) { return TdtDecoderV3(config).decode(a, state); }

    // Passing the number of calls already made skips earlier phases. For example, 10 leaves out a
    // first pass over ten blank frames.
    std::vector<std::int64_t> visitedFrames(std::size_t from = 0) const {
        std::vector<std::int64_t> frames;
        const auto visits = table->visits();
        for (std::size_t i = from; i < visits.size(); ++i) frames.push_back(visits[i].first);
        return frames;
    }
    // The stand-in network adds 1 to its hidden state per run.
    double networkRuns() const { return state.hiddenState->value(0); }

    testsupport::TempDir dir;
    std::shared_ptr<ScriptedJointTable> table;
    std::shared_ptr<MLModel> decoderModel, jointModel;
    ASRConfig config;
    TdtDecoderState state = TdtDecoderState::allocateStateTensors(2);
};

}  // namespace

TEST_F(TdtDecoderTest, BlankRunVisitsEveryFrameWithoutRunningTheNetworkAndCarriesTheTimeJump) {
    state.hiddenState->setValue(3, 5.0);  // a fresh state is zeroed before priming
    // A frame without a rule gives a blank that moves on by one. This blank at frame 9 reaches 11,
    // one past the ten-frame window, hence a time jump of 1.
    table->at(9, blankFor(2));
    const auto h = decode(arguments(10));
    EXPECT_TRUE(h.ySequence.empty());
    EXPECT_FALSE(h.lastToken.has_value());
    EXPECT_EQ(visitedFrames(), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(table->visits().front().second, blank);  // primed with the blank
    // Priming is the single run. Blanks reuse the same network output, so ten joint calls cost no
    // further run.
    EXPECT_EQ(networkRuns(), 1);
    // Zeroing removes the 5, and then the priming run adds 1. Without the reset this would be 6.
    EXPECT_EQ(state.hiddenState->value(3), 1);
    EXPECT_EQ(state.timeJump, 1);
    EXPECT_FALSE(state.lastToken.has_value());
}

TEST_F(TdtDecoderTest, EmitsTokensWithGlobalFramesDurationsAndConfidences) {
    // Each rule also names the last token, so it fires once: after 7 is emitted at frame 6 with
    // duration 0, the same frame gives a blank. Token 5 at frame 2 lasts 2 and leads to 4. Token 6
    // leads to 5, where a blank moves on to 6.
    table->at(2, blank, tok(5, 2, 0.8f)).at(4, 5, tok(6, 1, 0.6f)).at(6, 6, tok(7, 0, 1.7f));
    auto a = arguments(10);
    a.globalFrameOffset = 100;
    const auto h = decode(a);
    EXPECT_EQ(h.ySequence, (std::vector<std::int64_t>{5, 6, 7}));
    EXPECT_EQ(h.timestamps, (std::vector<std::int64_t>{102, 104, 106}));
    EXPECT_EQ(h.tokenDurations, (std::vector<std::int64_t>{2, 1, 0}));
    EXPECT_EQ(h.tokenConfidences, (std::vector<float>{0.8f, 0.6f, 1.0f}));  // probabilities clamped to [0, 1]
    // The score adds up the clamped confidences: 0.8 + 0.6 + 1.0, not 1.7 for the last.
    EXPECT_FLOAT_EQ(h.score, 2.4f);
    EXPECT_EQ(h.lastToken, 7);
    EXPECT_EQ(state.lastToken, 7);
    EXPECT_EQ(networkRuns(), 4);                  // priming and one run per token
    EXPECT_EQ(state.cellState->value(0), 7);      // last token fed to the network
    EXPECT_EQ(state.predictorOutput, nullptr);    // the value it had on entry
    ASSERT_TRUE(h.decState.has_value());
    // The hypothesis shares its tensor with the caller's state, so later decodes change both. Its
    // own last token is left empty.
    EXPECT_EQ(h.decState->hiddenState, state.hiddenState);
    EXPECT_FALSE(h.decState->lastToken.has_value());
}

// Default behaviour first: a second zero-duration token at frame 3 is recorded with duration 1 and
// moves to 4. With a cap of one symbol, a token at 2 with duration 1 would lead to 3, but reaching
// the cap adds a frame, giving 4. With a cap of two, the second token at 3 would lead to 4 and the
// cap makes it 5. The extra frame is not part of the recorded duration.
TEST_F(TdtDecoderTest, PerFrameRules) {
    struct Case {
        const char* name;
        std::int64_t maxSymbolsPerStep;
        std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, JointDecisionScript>> table;
        std::vector<std::int64_t> durations;
        std::vector<std::int64_t> firstFrames;
    } cases[] = {
        {"second zero-duration token at one frame moves on", 10, {{{3, blank}, tok(5, 0)}, {{3, 5}, tok(6, 0)}}, {0, 1},
         {0, 1, 2, 3, 3, 4, 5}},
        {"one symbol per frame forces an advance", 1, {{{2, blank}, tok(5, 1)}}, {1}, {0, 1, 2, 4, 5}},
        {"the cap forces an advance beyond t + d", 2, {{{3, blank}, tok(5, 0)}, {{3, 5}, tok(6, 0)}}, {0, 1},
         {0, 1, 2, 3, 3, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (const auto& [key, decision] : c.table) table->at(key.first, key.second, decision);
        config.tdtConfig.maxSymbolsPerStep = c.maxSymbolsPerStep;
        const auto h = decode(arguments(10));
        EXPECT_EQ(h.tokenDurations, c.durations);
        auto frames = visitedFrames();
        // Only the opening frames are compared. Taking the smaller size keeps a short list short,
        // where a plain resize would pad it with zeros.
        frames.resize(std::min(frames.size(), c.firstFrames.size()));
        EXPECT_EQ(frames, c.firstFrames);
    }
}

TEST_F(TdtDecoderTest, AtMost150TokensPerCall) {
    table->otherwise(tok(7, 1));
    const auto h = decode(arguments(200));
    EXPECT_EQ(h.ySequence.size(), 150u);
    EXPECT_EQ(table->calls(), 151);  // the 151st token is found but dropped
    // Decoding stops at frame 150 of 200, so the jump is -50. A negative value means the window
    // was not read to its end.
    EXPECT_EQ(state.timeJump, 150 - 200);
}

TEST_F(TdtDecoderTest, TokenReachingPastTheWindowIsNotEmitted) {
    table->at(8, tok(5, 3));
    const auto h = decode(arguments(10));
    EXPECT_TRUE(h.ySequence.empty());
    // The token at 8 would end at 11, past the ten frames. It is dropped, yet its duration still
    // counts in the jump, which is 1.
    EXPECT_EQ(state.timeJump, 8 + 3 - 10);
}

TEST_F(TdtDecoderTest, TokensBeforeTheEmissionStartAreSetAside) {
    // With the offset of 80 the tokens lie at global frames 90 and 105. The first is before the
    // start at 100 and goes to the suppressed lists, and only the second adds to the score.
    table->at(10, tok(5, 1, 0.5f)).at(25, tok(6, 1, 0.7f));
    auto a = arguments(30);
    a.globalFrameOffset = 80;
    a.emitFromGlobalFrame = 100;
    a.emitAllTokens = false;
    auto h = decode(a);
    EXPECT_EQ(h.suppressedTokens, std::vector<std::int64_t>{5});
    EXPECT_EQ(h.suppressedTimestamps, std::vector<std::int64_t>{90});
    EXPECT_EQ(h.ySequence, std::vector<std::int64_t>{6});
    EXPECT_FLOAT_EQ(h.score, 0.7f);

    // Here the sole token is suppressed. It still becomes the last token, since the network has
    // been fed with it and the next window continues from there.
    SetUp();
    table->at(10, tok(5, 1, 0.5f));
    // The models were replaced just above, so the old pointers must not be used. The encoder
    // output can be reused.
    a.decoderModel = decoderModel.get();
    a.jointModel = jointModel.get();
    h = decode(a);
    EXPECT_TRUE(h.ySequence.empty());
    EXPECT_EQ(h.score, 0);
    EXPECT_EQ(h.lastToken, 5);
    EXPECT_EQ(state.lastToken, 5);
}

// After the ten ordinary frames the flush probes three places in turn. The position 10 is capped
// to 9, the last frame is 9 and the one before it is 8. Five blanks in a row end it, and the last
// window clears the time jump because nothing follows.
TEST_F(TdtDecoderTest, FlushOfTheLastWindowEndsOnTheBlankLimit) {
    auto a = arguments(10);
    a.isLastChunk = true;
    decode(a);
    EXPECT_EQ(visitedFrames(10), (std::vector<std::int64_t>{9, 9, 8, 9, 9}));  // position, last, second-to-last
    EXPECT_FALSE(state.timeJump.has_value());

    SetUp();
    // A limit of 50 is out of reach, so the iteration budget of 10 has to end the flush.
    config.tdtConfig.consecutiveBlankLimit = 50;
    a = arguments(10);
    a.isLastChunk = true;
    decode(a);
    EXPECT_EQ(table->calls(), 10 + 10);  // the flush budget is maxSymbolsPerStep iterations
}

TEST_F(TdtDecoderTest, FlushFindsATokenAtTheEnd) {
    // The counter separates the main pass, calls 1 to 10, from the flush. Frame 8 is visited in
    // both, and the token may appear only in the second.
    int call = 0;
    table->rule([&call](std::int64_t frame, std::int64_t last) -> std::optional<JointDecisionScript> {
        const bool flushing = call++ >= 10;
        if (flushing && frame == 8 && last == blank) return tok(5, 0, 0.6f);
        return std::nullopt;
    });
    auto a = arguments(10);
    a.isLastChunk = true;
    a.globalFrameOffset = 1000;
    const auto h = decode(a);
    EXPECT_EQ(h.ySequence, std::vector<std::int64_t>{5});
    // The token was found by probing frame 8, but it is stamped with the decoding position, 10
    // capped to 9, plus the offset of 1000.
    EXPECT_EQ(h.timestamps, std::vector<std::int64_t>{1009});  // the position, capped at the last frame
    EXPECT_EQ(h.tokenDurations, std::vector<std::int64_t>{0});
    EXPECT_EQ(state.lastToken, 5);
    EXPECT_EQ(table->calls(), 10 + 3 + 5);  // blanks counted again from the token on
}

TEST_F(TdtDecoderTest, StartFrameFromTheCarriedTimeJump) {
    struct Case {
        std::optional<std::int64_t> timeJump;
        std::int64_t adjustment;
        std::int64_t start;
    } cases[] = {{std::nullopt, 4, 4}, {0, 0, 25}, {3, -5, 0}, {1, 2, 3}};
    // Without a carried jump the adjustment alone is the start. Otherwise the two are added, 1 + 2
    // = 3, and a negative sum such as 3 - 5 becomes 0. A jump and an adjustment that are both 0
    // start at frame 25, which is why the window has 40 frames.
    for (const auto& c : cases) {
        SetUp();
        state.timeJump = c.timeJump;
        auto a = arguments(40);
        a.contextFrameAdjustment = c.adjustment;
        decode(a);
        EXPECT_EQ(table->visits().front().first, c.start) << c.adjustment;
    }
}

TEST_F(TdtDecoderTest, ExplicitStartFrameAndEmptyWindows) {
    auto a = arguments(10);
    // With the time jump switched off the explicit start wins, and the carried 7 is ignored.
    a.useTimeJump = false;
    a.startFrame = 4;
    state.timeJump = 7;
    decode(a);
    EXPECT_EQ(table->visits().front().first, 4);

    // Two ways to have nothing to decode: a start at the end of the window, or a sequence of just
    // one frame. The state must come through untouched so the next window can use it. The unary
    // plus turns both lambdas into the same function pointer type, which the braced list needs.
    for (auto change : {+[](TdtDecodeArguments& x) { x.startFrame = 10; }, +[](TdtDecodeArguments& x) { x.encoderSequenceLength = 1; }}) {
        SetUp();
        state.timeJump = 3;
        auto empty = arguments(10);
        empty.useTimeJump = false;
        change(empty);
        const auto h = decode(empty);
        EXPECT_TRUE(h.ySequence.empty());
        EXPECT_FALSE(h.lastToken.has_value());
        EXPECT_EQ(table->calls(), 0);
        EXPECT_EQ(networkRuns(), 0);  // not primed
        EXPECT_EQ(state.timeJump, 3);
    }
}

TEST_F(TdtDecoderTest, PunctuationDropsTheCachedOutput) {
    table->at(2, tok(7956, 1));
    decode(arguments(10));
    EXPECT_EQ(state.lastToken, 7956);
    EXPECT_EQ(state.predictorOutput, nullptr);

    // The second half enters with a last token and the network output that belongs to it. The
    // first joint call then sees 42 rather than the blank used for priming. The output computed
    // for token 11 during the call is not left in the state.
    SetUp();
    const auto cached = MLMultiArray::make({1, 640, 1}, MLMultiArrayDataType::float32);
    cached->setValue(0, 42);
    state.lastToken = 42;
    state.predictorOutput = cached;
    table->at(2, 42, tok(11, 1));
    decode(arguments(10));
    EXPECT_EQ(state.lastToken, 11);
    EXPECT_EQ(state.predictorOutput, cached);  // restored to the entry value
    EXPECT_EQ(table->visits().front().second, 42);  // the cached output was used, not recomputed
}

TEST_F(TdtDecoderTest, AFailedCallLeavesTheCallersStateAsItWas) {
    table->at(2, tok(5, 1));
    decode(arguments(10));
    // The state to protect comes from a successful decode: last token 5 and, since that window
    // ended exactly at its last frame, a jump of 0.
    const double runs = networkRuns();
    const auto hidden = state.hiddenState;
    ASSERT_EQ(state.lastToken, 5);
    ASSERT_EQ(state.timeJump, 0);

    // In both cases a token is accepted and the network runs before the error. New tensor contents
    // may therefore reach the caller only when the whole call succeeds. The rules pile up in one
    // table: the second case fails on its third call, at frame 2, before the first case's rule at
    // frame 3 is reached.
    struct Case {
        const char* name;
        std::function<void(ScriptedJointTable&)> arrange;
        std::string message;
    } cases[] = {
        {"duration index outside the bins", [](ScriptedJointTable& t) { t.at(3, tok(6, 5)); },
         "ASR processing failed: Duration bin index out of range: 5"},
        {"joint failure after the network advanced", [](ScriptedJointTable& t) { t.at(1, tok(6, 1)).failAtCall(t.calls() + 3); },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*table);
        auto a = arguments(10);
        // The carried jump of 0 would otherwise start at frame 25, beyond this ten-frame window,
        // and no error would occur.
        a.useTimeJump = false;
        try {
            decode(a);
            ADD_FAILURE() << "expected an error";
        } catch (const platform::Error& e) {
            if (!c.message.empty()) {
                EXPECT_EQ(e.description(), c.message);
            }
        }
        EXPECT_EQ(networkRuns(), runs);
        EXPECT_EQ(state.hiddenState, hidden);
        EXPECT_EQ(state.lastToken, 5);
        EXPECT_EQ(state.timeJump, 0);
        EXPECT_EQ(state.predictorOutput, nullptr);
    }
}

// Copying a state copies the tensor pointers, not their contents. Here priming and one token make
// two runs, visible in both. Two independent streams each need freshly allocated tensors.
TEST_F(TdtDecoderTest, ValueCopiesOfAStateShareItsTensors) {
    TdtDecoderState copy = state;
    table->at(2, tok(5, 1));
    TdtDecoderV3(config).decode(arguments(10), copy);
    EXPECT_EQ(state.hiddenState->value(0), 2);  // seen through the original
    EXPECT_FALSE(state.lastToken.has_value());  // fields are the copy's own
}

TEST_F(TdtDecoderTest, ReadsTimeMajorEncoderOutput) {
    table->at(3, tok(5, 1));
    auto a = arguments(6);
    // Nothing but the array changes, so the decoder has to recognise the layout from it. Six
    // frames against a width of 32 keep the two axes distinct.
    a.encoderOutput = makeEncoderOutput(6, hidden, true);
    const auto h = decode(a);
    EXPECT_EQ(h.timestamps, std::vector<std::int64_t>{3});
}

TEST_F(TdtDecoderTest, LanguageHintCorrectsJointDecisions) {
    // Reloads the models so that the joint also returns its two best candidates. The hint can only
    // choose among those.
    load(2);
    const AsrVocabulary vocabulary{{7603, "\u2581de"}, {812, "\u2581du"}, {300, "\u2581dom"}, {301, "\u2581\u0434\u043e\u043c"}};
    // At frame 2 both candidates are in Latin script, "de" and "du". At frame 5 one is Latin and
    // one Cyrillic. French changes the first choice, Russian the second, and Spanish neither.
    table->at(2, blank, {7603, 0.9f, 1, {7603, 812}, {2.0f, 1.0f}}).at(5, {300, 0.9f, 1, {300, 301}, {3.0f, 1.0f}});
    auto a = arguments(10);
    a.vocabulary = &vocabulary;

    auto h = decode(a);  // no language: the joint's choice stands
    EXPECT_EQ(h.ySequence, (std::vector<std::int64_t>{7603, 300}));

    struct Case {
        Language language;
        std::vector<std::int64_t> tokens;
    } cases[] = {{Language::french, {812, 300}}, {Language::russian, {7603, 301}}, {Language::spanish, {7603, 300}}};
    for (const auto& c : cases) {
        // The first rule requires the blank as last token, which a state left by the previous
        // decode would no longer have. Its carried jump would also move the start.
        state = TdtDecoderState::allocateStateTensors(2);
        a.language = c.language;
        h = decode(a);
        EXPECT_EQ(h.ySequence, c.tokens) << c.language.rawValue();
        if (c.language == Language::french) {
            // A replaced token gets its own share of a softmax over the two candidate logits, 2
            // and 1, not the 0.9 the joint gave to the original choice.
            EXPECT_NEAR(h.tokenConfidences[0], std::exp(-1.0) / (1 + std::exp(-1.0)), 1e-6);  // ≈ 0.269
        }
    }
}

TEST(TdtDecoderV2Test, UsesBlank1024) {
    ASRConfig c;
    // The V2 decoder overrides the blank id in the configuration it is given, here the default
    // 8192. Other settings, such as the token limit below, pass through.
    EXPECT_EQ(TdtDecoderV2(c).config.tdtConfig.blankId, 1024);
    c.tdtConfig.maxTokensPerChunk = 7;
    EXPECT_EQ(TdtDecoderV2(c).decoder().config().tdtConfig.maxTokensPerChunk, 7);
    // Bin indexes are checked at both ends. A negative one throws instead of reading before the
    // list.
    EXPECT_THROW(TdtDecoderV3(c).durationBin(-1), ASRError);
    EXPECT_EQ(TdtDecoderV3(c).durationBin(4), 4);
}

TEST_F(TdtDecoderTest, TimeJumpCarriesIntoTheNextWindow) {
    table->at(9, blankFor(3));
    decode(arguments(10));
    EXPECT_EQ(state.timeJump, 2);  // the last blank at frame 9 reaches frame 12
    auto next = arguments(10);
    next.contextFrameAdjustment = -1;
    decode(next);
    // The start is the carried 2 plus the adjustment of -1. The first ten visits belong to the
    // previous window.
    EXPECT_EQ(visitedFrames(10).front(), 1);
    next.isLastChunk = true;
    decode(next);
    EXPECT_FALSE(state.timeJump.has_value());
}
