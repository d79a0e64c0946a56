/*
 * Tests the steps around TDT inference: reading frames from the encoder output, reshaping the
 * decoder output for the joint step, fetching named outputs, and swapping tokens whose script does
 * not fit the language hint. The tensor tests number the elements in order, so each expected value
 * shows which index was read. Failure cases go through processingMessage and compare the full
 * text, which pins down the check that fired.
 */
#include <gtest/gtest.h>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/asr/EncoderFrameView.h"
#include "Vocalith/recognition/asr/TdtModelInference.h"
#include "Vocalith/recognition/asr/TokenLanguageFilter.h"
#include "Vocalith/ml/ANEMemoryUtils.h"

using namespace vocalith;
using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

constexpr auto f32 = MLMultiArrayDataType::float32;

// Returns the message of an ASRError thrown by f, or a fixed text if f finishes normally, so a
// missing error shows up as a failed comparison. Other exception types pass through.
std::string processingMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const ASRError& e) {
        return e.message();
    }
    return "<no error>";
}

}  // namespace

TEST(EncoderFrameViewTest, LayoutsAndChecks) {
    // Both axes match the hidden size here, so the shape cannot settle the layout; axis 1 is taken
    // first.
    const EncoderFrameView square(MLMultiArray::make({1, 1024, 1024}, f32), 1024, 1024);
    EXPECT_EQ(square.hiddenAxis, 1);

    const EncoderFrameView timeMajor(MLMultiArray::make({1, 188, 1024}, f32), 120, 1024);
    EXPECT_EQ(timeMajor.hiddenAxis, 2);
    EXPECT_EQ(timeMajor.count, 120);
    std::vector<float> frame(1024);
    // The limit is the valid length, not the array: index 120 is refused although the tensor holds
    // 188 frames.
    EXPECT_EQ(processingMessage([&] { timeMajor.copyFrame(120, frame.data(), 1); }), "Encoder frame index out of range: 120");

    // Each row is meant to trip one check, with the rest of the input acceptable to the checks
    // before it.
    struct Case {
        std::vector<std::int64_t> shape;
        MLMultiArrayDataType type;
        std::int64_t validLength;
        std::string message;
    } cases[] = {
        {{1, 1024}, f32, 10, "Invalid encoder output shape: [1, 1024]"},
        {{2, 1024, 10}, f32, 10, "Unsupported batch dimension: 2"},
        {{1, 512, 10}, f32, 10, "Encoder hidden size mismatch: [1, 512, 10], expected 1024"},
        {{1, 1024, 10}, f32, 0, "Encoder output has no frames"},
        {{1, 1024, 10}, MLMultiArrayDataType::float16, 10, "Unsupported encoder output type: float16"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processingMessage([&] { EncoderFrameView(MLMultiArray::make(c.shape, c.type), c.validLength, 1024); }),
                  c.message);
}

TEST(EncoderFrameViewTest, CopiesAFrameContiguouslyOrStrided) {
    auto a = MLMultiArray::make({1, 3, 4}, f32);  // [1, T, H]
    for (std::int64_t i = 0; i < 12; ++i) a->setValue(i, static_cast<double>(i));
    const EncoderFrameView view(a, 3, 4);
    std::vector<float> dense(4);
    // Frame 1 starts at element 1 * 4, giving 4 to 7.
    view.copyFrame(1, dense.data(), 1);
    EXPECT_EQ(dense, (std::vector<float>{4, 5, 6, 7}));
    std::vector<float> padded(64, -1);
    view.copyFrame(2, padded.data(), 16);
    // Frame 2 holds 8 to 11, written at 0, 16, 32 and 48. The -1 fill shows that the gaps between
    // them are left untouched.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(padded[static_cast<std::size_t>(i)], i % 16 == 0 ? 8 + i / 16 : -1) << i;

    auto hiddenMajor = MLMultiArray::make({1, 4, 3}, f32);  // [1, H, T]: hidden stride 3
    for (std::int64_t i = 0; i < 12; ++i) hiddenMajor->setValue(i, static_cast<double>(i));
    // Here frame 1 takes element h * 3 + 1 for each hidden index h, so 1, 4, 7 and 10 are gathered
    // across the array.
    EncoderFrameView(hiddenMajor, 3, 4).copyFrame(1, dense.data(), 1);
    EXPECT_EQ(dense, (std::vector<float>{1, 4, 7, 10}));
}

TEST(TdtModelInferenceTest, ProjectsTheDecoderOutputIntoThePaddedStep) {
    auto out = MLMultiArray::make({1, 1, 640}, f32);
    for (std::int64_t i = 0; i < 640; ++i) out->setValue(i, static_cast<double>(i));
    auto step = TdtModelInference::projectDecoderOutput(*out);
    // A stride of 16 floats is 64 bytes, so each hidden value starts its own 64-byte block. Code
    // that reads the step as one dense run of 640 floats would pick up padding.
    EXPECT_EQ(step->strides()[1], 16);
    EXPECT_EQ(step->value({0, 639, 0}), 639);
    auto into = ANEMemoryUtils::createAlignedArray({1, 640, 1}, f32, true);
    // A prepared array is filled and handed back, not replaced by a new one.
    EXPECT_EQ(TdtModelInference::projectDecoderOutput(*MLMultiArray::make({1, 640, 1}, f32), into), into);

    struct Case {
        std::vector<std::int64_t> shape;
        MLMultiArrayDataType type;
        std::string message;
    } cases[] = {
        {{640}, f32, "Invalid decoder projection rank: [640]"},
        {{2, 640, 1}, f32, "Unsupported decoder batch dimension: 2"},
        {{1, 640, 1}, MLMultiArrayDataType::int32, "Unsupported decoder projection type: int32"},
        {{1, 320, 1}, f32, "Decoder projection hidden size mismatch: [1, 320, 1]"},
        {{1, 640, 2}, f32, "Decoder projection time axis must be 1: [1, 640, 2]"},
        {{1, 640, 640}, f32, "Decoder projection time axis must be 1: [1, 640, 640]"},  // hidden axis 2 wins
    };
    for (const auto& c : cases)
        EXPECT_EQ(processingMessage([&] { TdtModelInference::projectDecoderOutput(*MLMultiArray::make(c.shape, c.type)); }),
                  c.message);
    // The caller's array is checked too, and its shape is reported separately from that of the
    // decoder output.
    EXPECT_EQ(processingMessage([&] {
                  TdtModelInference::projectDecoderOutput(*out, MLMultiArray::make({1, 640, 2}, f32));
              }),
              "Prepared decoder step shape mismatch: 1x640x2");
}

TEST(TdtModelInferenceTest, NamedOutputs) {
    auto ids = MLMultiArray::make({1, 1, 3}, MLMultiArrayDataType::int32);
    ids->setValue(2, 7);
    const MLDictionaryFeatureProvider p({{"top_k_ids", MLFeatureValue(ids)}, {"text", MLFeatureValue::fromString("x")}});
    EXPECT_EQ(TdtModelInference::int32Output("top_k_ids", p), (std::vector<std::int64_t>{0, 0, 7}));
    // A missing name and a value that is not an array both give an empty result; an array of the
    // wrong element type throws instead, as shown below.
    EXPECT_FALSE(TdtModelInference::int32Output("missing", p).has_value());
    EXPECT_FALSE(TdtModelInference::int32Output("text", p).has_value());
    // The message carries the type as a number, 0x20000 | 32 = 131104, not as the word int32.
    EXPECT_EQ(processingMessage([&] { TdtModelInference::float32Output("top_k_ids", p); }),
              "Expected Float32 for top_k_ids, got " + std::to_string(0x20000 | 32));
}

TEST(TokenLanguageFilterTest, ScriptsOfTexts) {
    EXPECT_TRUE(textMatchesLatin("\u2581caf\u00e9"));
    EXPECT_FALSE(textMatchesLatin("\u0434"));
    // Digits and the boundary marker do not decide the script, so this text passes as Cyrillic
    // without a Cyrillic letter.
    EXPECT_TRUE(textMatchesCyrillic("\u2581123"));
    EXPECT_FALSE(textMatchesCyrillic("\u2581dom"));
    EXPECT_TRUE(textMatchesGreek("\u03b1\u1f00!"));
    EXPECT_TRUE(textMatchesGreek(""));
    // A byte that is not valid UTF-8 fails the match, unlike the empty text above.
    EXPECT_FALSE(textMatchesLatin("\xff"));
    EXPECT_EQ(frenchAvoidedTokenIds().size(), 44u);
}

TEST(TokenLanguageFilterTest, HintsChangeOnlyWhatTheyMust) {
    const AsrVocabulary v{{1, "\u2581"}, {2, "\u2581\u0434"}, {3, "\u2581d"}, {7603, "x"}, {812, "\u2581du"}};
    TokenLanguageScratch scratch;
    // The candidates are one Cyrillic and one Latin piece. For token 2 with German, 2 fails the
    // Latin test and 3 passes, so 3 is chosen even if its logit were not the higher one.
    const std::vector<std::int64_t> ids{2, 3};
    const std::vector<float> logits{1.0f, 2.0f};
    struct Case {
        std::int64_t token;
        Language language;
        std::int64_t expected;
    } cases[] = {
        {1, Language::german, 1},   // the marker alone is never replaced
        {2, Language::german, 3},   // Cyrillic de in a German text
        {3, Language::russian, 2},  // Latin d in a Russian text
        {8192, Language::russian, 8192},
    };
    for (const auto& c : cases) {
        std::int64_t token = c.token;
        // Token and confidence are passed by reference and may be rewritten, so each case starts
        // with new ones.
        float confidence = 0.5f;
        applyScriptHint(token, confidence, ids, logits, c.language, &v, 8192, scratch);
        EXPECT_EQ(token, c.expected) << c.token;
    }
    std::int64_t token = 7603;
    float confidence = 0.9f;
    applyFrenchTokenFix(token, confidence, std::vector<std::int64_t>{7603, 812}, std::vector<float>{2.0f, 1.0f}, v, 8192);
    EXPECT_EQ(token, 812);
    // The new confidence is the softmax share of the chosen logit: e^1 / (e^1 + e^2) = 0.2689. The
    // earlier 0.9 is not kept.
    EXPECT_NEAR(confidence, 0.2689414f, 1e-6);
    token = 7603;
    applyFrenchTokenFix(token, confidence, std::vector<std::int64_t>{7603, 506}, std::vector<float>{2.0f, 1.0f}, v, 8192);
    EXPECT_EQ(token, 7603);  // no candidate outside the avoided set
}
