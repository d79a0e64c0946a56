// The greedy decoder over stand-in decoder and joint models, and the streaming windower.

#include "UnifiedFixture.h"

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/recognition/streaming/unified/UnifiedRnntDecoder.h"
#include "Vocalith/recognition/streaming/unified/UnifiedStreamingWindower.h"

using namespace vocalith;
using namespace vocalith::test;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

class UnifiedDecoder : public UnifiedTest {
protected:
    void SetUp() override {
        UnifiedTest::SetUp();
        const auto folder = writeSet("decoder", decoderOnly());
        decoderModel = MLModel::load(folder / std::string(ModelNames::ParakeetUnified::decoderFile));
        jointModel = MLModel::load(folder / std::string(ModelNames::ParakeetUnified::jointDecisionFile));
    }

    // A [1, 4, T] output whose frame t carries local index t and tone code codes[t], stored with
    // padded strides so that reads must honour them.
    std::shared_ptr<MLMultiArray> encoderOutput(const std::vector<std::int64_t>& codes) {
        const auto frames = static_cast<std::int64_t>(codes.size());
        auto storage = std::make_shared<std::vector<float>>(static_cast<std::size_t>(4 * (frames + 3)), -7.0f);
        auto out = MLMultiArray::make(storage->data(), {1, 4, frames}, MLMultiArrayDataType::float32,
                                      {4 * (frames + 3), frames + 3, 1}, [storage](void*) {});
        for (std::int64_t t = 0; t < frames; ++t) {
            out->setValue({0, 0, t}, double(t));
            out->setValue({0, 1, t}, double(codes[std::size_t(t)]));
        }
        return out;
    }

    UnifiedRnntDecoder make() { return UnifiedRnntDecoder(decoderModel, jointModel, UnifiedConfig::defaultConfig()); }

    std::shared_ptr<MLModel> decoderModel, jointModel;
};

std::vector<std::int64_t> tokensOf(const std::vector<UnifiedRnntDecoder::Emission>& emissions) {
    std::vector<std::int64_t> out;
    for (const auto& e : emissions) out.push_back(e.token);
    return out;
}

}  // namespace

TEST_F(UnifiedDecoder, StartsFromTheBlankAndZeroStateAndKeepsStateAcrossCalls) {
    auto decoder = make();
    EXPECT_EQ(decoder.lastToken(), 1024);
    EXPECT_EQ(decoder.hState()->shape(), (std::vector<std::int64_t>{2, 1, 640}));
    const auto output = encoderOutput({0, 3, 3, 0, 5, 0});
    const auto emissions = decoder.decode(output, 0, 6, 100);
    EXPECT_EQ(emissions, (std::vector<UnifiedRnntDecoder::Emission>{{3, 101, 0.9f}, {5, 104, 0.9f}}));
    // The first step fed the blank; each emission fed its token.
    EXPECT_EQ(control().targetsLog(), (std::vector<std::int64_t>{1024, 3, 5}));
    EXPECT_EQ(decoder.lastToken(), 5);
    // The state stored is the one the last token was fed with: one step after the blank.
    EXPECT_EQ(decoder.hState()->value(0), 2.0);
    EXPECT_EQ(decoder.cState()->value(0), 3.0);
}

TEST_F(UnifiedDecoder, ABlankFrameAndAnEmptyRangeLeaveTheStateAlone) {
    auto decoder = make();
    const auto h = decoder.hState();
    EXPECT_TRUE(decoder.decode(encoderOutput({0, 0}), 0, 2, 0).empty());
    EXPECT_EQ(decoder.lastToken(), 1024);
    EXPECT_EQ(decoder.hState()->value(0), 0.0);
    // An empty range runs the decoder once and changes nothing.
    const auto before = control().decoderCalls.load();
    EXPECT_TRUE(decoder.decode(encoderOutput({4}), 1, 1, 0).empty());
    EXPECT_EQ(control().decoderCalls.load(), before + 1);
    EXPECT_EQ(decoder.lastToken(), 1024);
    EXPECT_EQ(control().jointCalls.load(), 2);
}

TEST_F(UnifiedDecoder, TenTokensOnOneFrameThenTheNextFrame) {
    auto decoder = make();
    control().setJointRule([](const float* frame, std::int64_t) -> std::optional<std::int64_t> {
        return frame[0] == 0.0f ? std::optional<std::int64_t>(7) : std::nullopt;
    });
    const auto emissions = decoder.decode(encoderOutput({0, 2}), 0, 2, 0);
    ASSERT_EQ(emissions.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(emissions[i].frame, 0);
    EXPECT_EQ(emissions[10].token, 2);
    EXPECT_EQ(emissions[10].frame, 1);
    // Ten on frame 0 without asking an eleventh time, then two on frame 1 (2, then blank).
    EXPECT_EQ(control().jointCalls.load(), 12);
}

TEST_F(UnifiedDecoder, TwoRangesEmitWhatOneRangeEmits) {
    std::vector<std::int64_t> codes(26, 0);
    for (std::int64_t t : {2, 5, 12, 13, 14, 20, 25}) codes[std::size_t(t)] = 1 + t % 6;
    const auto output = encoderOutput(codes);
    auto whole = make();
    const auto once = whole.decode(output, 0, 26, 0);
    auto split = make();
    auto first = split.decode(output, 0, 13, 0);
    const auto second = split.decode(output, 13, 26, 0);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, once);
    // The code at frame 20 repeats the last token and is not emitted again.
    EXPECT_EQ(tokensOf(once), (std::vector<std::int64_t>{3, 6, 1, 2, 3, 2}));
    EXPECT_EQ(split.lastToken(), whole.lastToken());
    EXPECT_EQ(split.hState()->value(0), whole.hState()->value(0));
}

TEST_F(UnifiedDecoder, AFailureLeavesTheStateForTheRetry) {
    auto decoder = make();
    const auto output = encoderOutput({4, 0, 6, 0});
    decoder.decode(output, 0, 1, 0);
    ASSERT_EQ(decoder.lastToken(), 4);
    const auto h = decoder.hState()->value(0);
    control().failJointAt = control().jointCalls.load() + 2;
    EXPECT_THROW(decoder.decode(output, 1, 4, 0), std::exception);
    EXPECT_EQ(decoder.lastToken(), 4);
    EXPECT_EQ(decoder.hState()->value(0), h);
    EXPECT_EQ(tokensOf(decoder.decode(output, 1, 4, 0)), std::vector<std::int64_t>{6});
}

TEST_F(UnifiedDecoder, MissingOutputsAndRangesOutsideTheOutputAreRefused) {
    {
        auto decoder = make();
        const auto e = catchError<ASRError>([&] { decoder.decode(encoderOutput({1}), 0, 2, 0); });
        EXPECT_EQ(e->errorCase(), ASRError::Case::processingFailed);
    }
    struct Case {
        const char* output;
        const char* message;
    };
    for (const auto& c : {Case{"token_id", "Unified joint decision missing token_id"}, Case{"h_out", "Unified decoder failed"},
                          Case{"decoder", "Unified decoder failed"}}) {
        SCOPED_TRACE(c.output);
        const auto folder = writeSet(std::string("omit-") + c.output,
                                     decoderOnly({c.output}));
        UnifiedRnntDecoder decoder(MLModel::load(folder / std::string(ModelNames::ParakeetUnified::decoderFile)),
                                   MLModel::load(folder / std::string(ModelNames::ParakeetUnified::jointDecisionFile)),
                                   UnifiedConfig::defaultConfig());
        const auto e = catchError<ASRError>([&] { decoder.decode(encoderOutput({2}), 0, 1, 0); });
        EXPECT_EQ(e->errorCase(), ASRError::Case::processingFailed);
        EXPECT_NE(std::string(e->what()).find(c.message), std::string::npos) << e->what();
    }
}

TEST_F(UnifiedDecoder, AFrameCopyHonoursTheStrides) {
    const auto output = encoderOutput({0, 9, 0});
    const auto frame = UnifiedRnntDecoder::encoderFrame(output, 1);
    ASSERT_EQ(frame->shape(), (std::vector<std::int64_t>{1, 4, 1}));
    EXPECT_EQ(frame->value(0), 1.0);
    EXPECT_EQ(frame->value(1), 9.0);
    EXPECT_EQ(frame->value(2), -7.0);  // never written: the fill
}

// ---- windower ----

namespace {

using Window = UnifiedStreamingWindow;

std::optional<Window> step(UnifiedStreamingWindower& w, std::int64_t available, bool final) {
    return w.nextWindow(available, final);
}

}  // namespace

TEST(UnifiedStreamingWindower, FirstWindowWaitsForChunkAndLookAhead) {
    UnifiedStreamingWindower w(UnifiedConfig::preset2080ms());
    EXPECT_FALSE(step(w, 33279, false));
    EXPECT_EQ(w.consumedSamples, 0);
    EXPECT_EQ(step(w, 33280, false), (Window{0, 33280, 0, 13}));
    EXPECT_EQ(step(w, 49919, false), std::nullopt);
    EXPECT_EQ(step(w, 49920, false), (Window{0, 49920, 0, 13}));
    // After a regular window ending at the available audio, the final call repeats its span.
    EXPECT_EQ(step(w, 49920, true), (Window{0, 49920, 0, 0}));
    EXPECT_TRUE(w.finalFlushEmitted);
    EXPECT_FALSE(step(w, 99999, true));
}

TEST(UnifiedStreamingWindower, FinalShortStreamAndFinalWithMoreThanAStep) {
    UnifiedStreamingWindower w(UnifiedConfig::preset2080ms());
    EXPECT_EQ(step(w, 10000, true), (Window{0, 10000, 0, 0}));
    EXPECT_FALSE(step(w, 10000, true));

    UnifiedStreamingWindower none(UnifiedConfig::preset2080ms());
    EXPECT_FALSE(step(none, 0, true));

    // Regular windows with look-ahead while the remainder fills a step; the one ending exactly at
    // the audio is the last.
    UnifiedStreamingWindower many(UnifiedConfig::preset2080ms());
    EXPECT_EQ(step(many, 66560, true), (Window{0, 33280, 0, 13}));
    EXPECT_EQ(step(many, 66560, true), (Window{0, 49920, 0, 13}));
    EXPECT_EQ(step(many, 66560, true), (Window{0, 66560, 0, 0}));
    EXPECT_FALSE(step(many, 66560, true));
}

TEST(UnifiedStreamingWindower, WindowsSlideOnceTheyFillAndStartOnFrames) {
    UnifiedStreamingWindower w(UnifiedConfig::preset2080ms());
    std::int64_t end = 33280;
    std::vector<Window> seen;
    while (auto window = step(w, 140000, false)) seen.push_back(*window);
    ASSERT_EQ(seen.size(), 7u);
    for (const auto& window : seen) {
        EXPECT_EQ(window.endSample, end);
        end += 16640;
        EXPECT_EQ(window.startSample, std::max<std::int64_t>(0, window.endSample - 122880));
    }
    EXPECT_EQ(seen.back(), (Window{10240, 133120, 8, 13}));
    // A final partial end: the start is raised to the next frame.
    EXPECT_EQ(step(w, 140001, true), (Window{17920, 140001, 14, 0}));
}

// The same step with a small configuration: left 2, chunk 4, right 1 frames.
TEST(UnifiedStreamingWindower, SmallConfigurationSteps) {
    UnifiedConfig config{2, 4, 1};
    UnifiedStreamingWindower w(config);
    EXPECT_FALSE(step(w, 6399, false));
    EXPECT_EQ(step(w, 6400, false), (Window{0, 6400, 0, 1}));
    EXPECT_EQ(w.consumedSamples, 6400);
    EXPECT_FALSE(step(w, 11519, false));
    EXPECT_EQ(step(w, 11520, false), (Window{2560, 11520, 2, 1}));
    // Final with less than a chunk beyond the last window: one last window without look-ahead.
    EXPECT_EQ(step(w, 12000, true), (Window{3840, 12000, 3, 0}));
    EXPECT_FALSE(step(w, 12000, true));
    EXPECT_EQ(w.decodedFrames, 0);  // the recognizer's, not the step's

    UnifiedStreamingWindower same(config);
    ASSERT_TRUE(step(same, 6400, false));
    EXPECT_EQ(step(same, 6400, true), (Window{0, 6400, 0, 0}));
}

// Any arrival pattern: windows end where the last one stopped plus a chunk (plus the look-ahead
// the first time), start on a frame, never before 0, and only the last one has no look-ahead.
TEST(UnifiedStreamingWindower, EveryWindowStartsOnAFrameWhateverArrives) {
    UnifiedConfig config{2, 4, 1};
    UnifiedStreamingWindower w(config);
    EXPECT_FALSE(UnifiedStreamingWindower(config).nextWindow(0, true));
    std::vector<Window> seen;
    std::int64_t available = 0;
    for (std::int64_t arrived : {1, 6398, 1, 5119, 1, 2000, 7000, 13, 40000, 77}) {
        available += arrived;
        while (auto window = step(w, available, false)) seen.push_back(*window);
    }
    while (auto window = step(w, available, true)) seen.push_back(*window);
    ASSERT_GE(seen.size(), 10u);
    std::int64_t consumed = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const auto& window = seen[i];
        const bool last = i + 1 == seen.size();
        EXPECT_GE(window.startSample, 0);
        EXPECT_EQ(window.startSample % 1280, 0);
        EXPECT_EQ(window.startFrame, window.startSample / 1280);
        EXPECT_EQ(window.endSample, last ? available : consumed + 5120 + (consumed == 0 ? 1280 : 0));
        EXPECT_EQ(window.rightContextFrames, last ? 0 : 1);
        consumed = window.endSample;
    }
    EXPECT_TRUE(w.finalFlushEmitted);
    EXPECT_EQ(w.consumedSamples, available);
}
