#include <gtest/gtest.h>

#include "Vocalith/recognition/streaming/RnntDecoder.h"
#include "Vocalith/testkit/recognition/streaming/EouStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using testkit::EouFrameElement;
using testsupport::catchError;

namespace {

// An encoder output [1, 512, T] whose frame t carries codes[t] (0: silence) and, for a negative
// code, the end-of-utterance mark. Stored time-major, so frames are read through strides.
std::shared_ptr<MLMultiArray> frames(const std::vector<std::int64_t>& codes) {
    const auto t = static_cast<std::int64_t>(codes.size());
    auto storage = MLMultiArray::make({1, t, testkit::eouEncoderWidth}, MLMultiArrayDataType::float32);
    // Element {0, e, i} of the view lies at e + i * width in the storage. With a width of 512, {0,
    // 5, 2} is at 1029. Code that assumed a packed [1, 512, T] layout would look at 5 * T + 2 and
    // read another element.
    auto view = MLMultiArray::makeView(storage, 0, {1, testkit::eouEncoderWidth, t},
                                       {t * testkit::eouEncoderWidth, 1, testkit::eouEncoderWidth});
    for (std::int64_t i = 0; i < t; ++i) {
        const auto c = codes[static_cast<std::size_t>(i)];
        // A negative code is clamped to 0, so such a frame differs from silence only by its mark.
        view->setValue({0, EouFrameElement::code, i}, double(std::max<std::int64_t>(c, 0)));
        view->setValue({0, EouFrameElement::eouMark, i}, c < 0 ? 1.0 : 0.0);
        view->setValue({0, EouFrameElement::frameIndex, i}, double(i));
    }
    return view;
}

// Gives each test its own scripts and temporary folder. gtest builds a new fixture object per
// test, so counters and joint rules start afresh.
class RnntDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static because a member would restart with each fixture object, and every test would
        // then register under "rnnt-1".
        static int sets = 0;
        scripts.prefix = "rnnt-" + std::to_string(++sets);
        scripts.registerAll();
    }
    RnntDecoder make(const testkit::EouModelSetOptions& options = {}) {
        // Numbered folders let one test build several decoders without overwriting the models of
        // an earlier one.
        const auto folder = dir / ("set-" + std::to_string(++folders));
        testkit::writeEouModelFolder(folder, scripts, StreamingChunkSize::ms160, options);
        return RnntDecoder(MLModel::load(folder / "decoder.mlmodelc"), MLModel::load(folder / "joint_decision.mlmodelc"),
                           options.fused ? MLModel::load(folder / "decoder_joint_decision_fused.mlmodelc") : nullptr);
    }
    std::int64_t predictions() const {
        const auto& c = *scripts.control;
        return c.decoderCalls + c.jointCalls + c.fusedCalls;
    }

    testsupport::TempDir dir{"rnnt"};
    testkit::EouStandInScripts scripts;
    int folders = 0;
};

}  // namespace

TEST_F(RnntDecoderTest, DecodesTheValidFramesOnly) {
    auto decoder = make();
    const auto output = frames({1, 2, 3, 4, 5});
    // A count of 2 stops after frame 1, no count means all five frames, and 9 is cut down to the
    // five that exist.
    const struct {
        std::optional<std::int64_t> valid;
        std::vector<std::int64_t> tokens;
    } cases[] = {{2, {1, 2}}, {std::nullopt, {1, 2, 3, 4, 5}}, {9, {1, 2, 3, 4, 5}}};
    for (const auto& c : cases) {
        decoder.resetState();
        const auto r = decoder.decodeWithEOU(output, 0, 0, c.valid);
        EXPECT_EQ(r.tokenIds, c.tokens);
        std::vector<std::int64_t> expectedFrames;
        // The codes are all different and each emits once, so token i belongs to frame i.
        for (std::size_t i = 0; i < c.tokens.size(); ++i) expectedFrames.push_back(std::int64_t(i));
        EXPECT_EQ(r.tokenFrames, expectedFrames);
        EXPECT_FALSE(r.eouDetected);
    }
    EXPECT_EQ(decoder.lastToken(), 5);
}

// Skips of 2 and 3 cover both reaching and passing the end. The end is the valid count of 2 in the
// first call and the array's own length of 2 in the second.
TEST_F(RnntDecoderTest, SkippingEveryFrameRunsNoModel) {
    auto decoder = make();
    for (std::int64_t skip : {2, 3}) {
        EXPECT_EQ(decoder.decodeWithEOU(frames({1, 2, 3, 4, 5}), 0, skip, 2), DecodeResult{});
        EXPECT_EQ(decoder.decodeWithEOU(frames({1, 2}), 0, skip), DecodeResult{});
    }
    EXPECT_EQ(predictions(), 0);
    // Skipping one frame leaves frames 1 and 2. They keep these numbers: they are not renumbered
    // from 0, nor shifted by the 7 to 8 and 9.
    const auto r = decoder.decodeWithEOU(frames({1, 2, 3}), 7, 1);
    EXPECT_EQ(r.tokenIds, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(r.tokenFrames, (std::vector<std::int64_t>{1, 2}));  // relative to the output, not the offset
}

TEST_F(RnntDecoderTest, EmitsAtMostTwoTokensPerFrame) {
    // A joint that never says blank on code 7: it would emit 10, 11, 12, ...
    scripts.control->setJointRule([](const float* frame, std::int64_t last) -> std::optional<std::int64_t> {
        if (frame[EouFrameElement::code] != 7) return std::nullopt;
        return last == testkit::eouBlank ? 10 : last + 1;
    });
    auto decoder = make();
    const auto r = decoder.decodeWithEOU(frames({7, 0, 3}));
    // Frame 0 gives 10 from the blank, then 11 from 10. The limit moves the decoder on before 12,
    // and the silent frame 1 adds nothing.
    EXPECT_EQ(r.tokenIds, (std::vector<std::int64_t>{10, 11, 3}));
    EXPECT_EQ(r.tokenFrames, (std::vector<std::int64_t>{0, 0, 2}));
}

TEST_F(RnntDecoderTest, TheEndOfUtteranceTokenEndsTheCallWithTheTokensSoFar) {
    auto decoder = make();
    const auto r = decoder.decodeWithEOU(frames({1, -1, 2}));
    EXPECT_EQ(r.tokenIds, (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(r.eouDetected);
    EXPECT_EQ(scripts.control->jointCalls, 3);  // token, blank, end of utterance; frame 2 is never read
    // The end-of-utterance step changes neither the last token nor the state.
    EXPECT_EQ(decoder.lastToken(), 1);
    // The first value of h counts the network steps that were kept. Only the step that emitted
    // token 1 is, so it stays at 1.
    EXPECT_EQ(decoder.hState()->value(0), 1.0);
    EXPECT_EQ(decoder.cState()->value(0), 1026.0);  // fed the blank on the emitting step
}

TEST_F(RnntDecoderTest, StateCarriesAcrossCallsAndResetStartsFromBlank) {
    auto decoder = make();
    decoder.decodeWithEOU(frames({4, 4}));
    // The last token must survive between the calls. If it were lost, the first 4 here would be
    // emitted a second time and h would reach 3 instead of 2.
    decoder.decodeWithEOU(frames({4, 5}));  // 4 again continues the word: no emission
    EXPECT_EQ(decoder.lastToken(), 5);
    EXPECT_EQ(decoder.hState()->value(0), 2.0);  // one network run per emission
    decoder.resetState();
    EXPECT_EQ(decoder.lastToken(), 1026);
    EXPECT_EQ(decoder.hState()->value(0), 0.0);
    // The log still holds the targets of the earlier calls, so its present size is the index of
    // the first target fed after the reset.
    const auto before = scripts.control->targetsLog().size();
    EXPECT_EQ(decoder.decodeWithEOU(frames({4})).tokenIds, (std::vector<std::int64_t>{4}));
    EXPECT_EQ(scripts.control->targetsLog()[before], 1026);
}

// State is all or nothing per call: tokens emitted before the failure must not leave a trace, or a
// retry would start from the wrong context.
TEST_F(RnntDecoderTest, AFailingPredictionKeepsTheStateFromBeforeTheCall) {
    auto decoder = make();
    decoder.decodeWithEOU(frames({9}));
    const auto h = decoder.hState();
    // Frames 0 and 1 emit; the joint's call on frame 2 fails.
    scripts.control->failJointAt = scripts.control->jointCalls + 4;
    EXPECT_ANY_THROW(decoder.decodeWithEOU(frames({1, 2, 3})));
    EXPECT_EQ(decoder.lastToken(), 9);
    // Compares the pointers, so the decoder must still hold the very array it had before the call.
    EXPECT_EQ(decoder.hState(), h);
    // The retry decodes exactly what a call without the failure would have.
    const auto r = decoder.decodeWithEOU(frames({1, 2, 3}));
    EXPECT_EQ(r.tokenIds, (std::vector<std::int64_t>{1, 2, 3}));
    // One step for the 9 and three for the retry. Had the two steps of the failed call been kept,
    // this would be 6.
    EXPECT_EQ(decoder.hState()->value(0), 4.0);
}

TEST_F(RnntDecoderTest, TheFusedModelAndAWidePredictionOutputDecodeTheSame) {
    scripts.control->decoderSteps = 3;  // only the last step carries the fed token
    auto split = make();
    // The codes take in new tokens, silence and the end mark, so the comparison below covers each
    // kind of step.
    const auto reference = split.decodeWithEOU(frames({1, 2, 0, 3, -1}));
    EXPECT_EQ(reference.tokenIds, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_TRUE(reference.eouDetected);

    testkit::EouModelSetOptions withFused;
    withFused.fused = true;
    auto fused = make(withFused);
    // Read after the split decoder has run, so any growth from here on would come from the fused
    // decoder using the separate models.
    const auto splitCalls = scripts.control->decoderCalls + scripts.control->jointCalls;
    EXPECT_EQ(fused.decodeWithEOU(frames({1, 2, 0, 3, -1})), reference);
    EXPECT_EQ(scripts.control->decoderCalls + scripts.control->jointCalls, splitCalls);
    EXPECT_GT(scripts.control->fusedCalls, 0);
}

TEST_F(RnntDecoderTest, MissingOutputsAreNamed) {
    const struct {
        const char* output;
        bool fused;
    } cases[] = {{"decoder", false}, {"h_out", false}, {"c_out", false}, {"token_id", false},
                 {"token_id", true}, {"h_out", true}, {"c_out", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.output) + (c.fused ? " fused" : ""));
        testkit::EouModelSetOptions options;
        options.fused = c.fused;
        options.omitOutputs = {c.output};
        auto decoder = make(options);
        // Only decoding is expected to throw. make() stands outside the catch, so an error while
        // loading would fail the test.
        const auto error = catchError<RnntDecoderError>([&] { decoder.decodeWithEOU(frames({1})); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->outputName(), c.output);
        EXPECT_EQ(error->description(), std::string("RNNT decoder missing expected output: ") + c.output);
    }
}
