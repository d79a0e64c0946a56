// The unified configuration, its presets and file names, the offline window plan, the model
// input providers and the mel front end.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/recognition/streaming/unified/UnifiedConfig.h"
#include "Vocalith/recognition/streaming/unified/UnifiedFeatureProviders.h"
#include "Vocalith/recognition/streaming/unified/UnifiedMelExtractor.h"

using namespace vocalith;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Pins the sample counts, which the windower depends on, and the file names, which must match the
// published models.
TEST(UnifiedConfig, PresetsGiveTheirLatencyWindowAndFileNames) {
    struct Case {
        UnifiedConfig config;
        // `first` is what the first window waits for, chunk plus look-ahead, and `later` is what
        // each further one adds.
        std::int64_t latency, window, first, later;
        const char* suffix;
    };
    // The suffix gives left context, chunk and look-ahead in frames of 1,280 samples, or 80 ms.
    // For 70_13_13 the window is 96 x 1,280 = 122,880 samples, the chunk 13 x 1,280 = 16,640, and
    // the latency (13 + 13) x 80 = 2,080 ms. Left context adds to the window but not to the
    // latency.
    const Case cases[] = {
        {UnifiedConfig::preset2080ms(), 2080, 122880, 33280, 16640, "70_13_13"},
        {UnifiedConfig::preset1120ms(), 1120, 107520, 17920, 8960, "70_7_7"},
        {UnifiedConfig::preset320ms(), 320, 94720, 5120, 2560, "70_2_2"},
        // The chunk differs from the look-ahead; the latency is still their sum.
        {UnifiedConfig::preset640ms(), 640, 99840, 10240, 8960, "70_7_1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        EXPECT_EQ(c.config.latencyMs(), c.latency);
        EXPECT_EQ(c.config.windowSamples(), c.window);
        EXPECT_EQ(c.config.chunkSamples() + c.config.rightSamples(), c.first);
        EXPECT_EQ(c.config.chunkSamples(), c.later);
        EXPECT_EQ(c.config.contextSuffix(), c.suffix);
        EXPECT_EQ(c.config.blankIdx, 1024);
        EXPECT_EQ(c.config.maxSymbolsPerFrame, 10);
    }
    // Only int8 adds its name to the file; fp16 goes without a suffix.
    EXPECT_EQ(ModelNames::ParakeetUnified::streamingEncoderFile(UnifiedEncoderPrecision::int8,
                                                                UnifiedConfig::preset640ms().contextSuffix()),
              "parakeet_unified_encoder_streaming_70_7_1_int8.mlmodelc");
    EXPECT_EQ(ModelNames::ParakeetUnified::streamingEncoderFile(UnifiedEncoderPrecision::fp16,
                                                                UnifiedConfig::preset640ms().contextSuffix()),
              "parakeet_unified_encoder_streaming_70_7_1.mlmodelc");
    EXPECT_EQ(UnifiedConfig::defaultConfig(), UnifiedConfig::preset2080ms());
}

TEST(UnifiedConfig, PrecisionRawValuesAreCaseSensitive) {
    EXPECT_EQ(UnifiedEncoderPrecision::fromRawValue("int8"), UnifiedEncoderPrecision::int8);
    EXPECT_EQ(UnifiedEncoderPrecision::fromRawValue("fp16"), UnifiedEncoderPrecision::fp16);
    // An unknown spelling gives no value; it does not fall back to a default.
    EXPECT_FALSE(UnifiedEncoderPrecision::fromRawValue("INT8"));
    EXPECT_FALSE(UnifiedEncoderPrecision::fromRawValue("FP16"));
    ASSERT_EQ(UnifiedEncoderPrecision::allCases().size(), 2u);
    EXPECT_EQ(UnifiedEncoderPrecision::allCases()[0], UnifiedEncoderPrecision::int8);
}

TEST(UnifiedBatchLayout, WindowsAre15SecondsOverlappingBy2) {
    const UnifiedBatchLayout layout(UnifiedConfig::defaultConfig());
    // Slightly under 15 s: 239,360 samples are 14.96 s, a whole 187 frames of 1,280.
    EXPECT_EQ(layout.batchWindowSamples(), 239360);
    EXPECT_EQ(layout.overlapSamples(), 32000);
    // Windows start 239,360 - 32,000 = 207,360 samples apart, which is 162 whole frames. For
    // 480,000 samples the second window ends at 446,720, short of the end, so a third starts at
    // 414,720. It would reach 654,080, so no fourth is needed.
    const std::pair<std::int64_t, std::vector<std::int64_t>> cases[] = {
        {-5, {}},
        {0, {}},
        {1, {0}},
        {239360, {0}},
        {239361, {0, 207360}},
        // A window is added only when the audio reaches past where the previous one ends.
        {207360 + 32000, {0}},
        {207360 + 32001, {0, 207360}},
        {480000, {0, 207360, 414720}},
    };
    for (const auto& [total, starts] : cases) EXPECT_EQ(layout.windowStarts(total), starts) << total;
}

TEST(UnifiedFeatureProviders, EachNameGivesItsValue) {
    // The arrays are alike in shape and type, and the checks compare pointers, so two inputs wired
    // the wrong way round would still be caught.
    auto a = [] { return MLMultiArray::make({1}, MLMultiArrayDataType::int32); };
    const auto mel = a(), melLength = a(), targets = a(), targetLength = a(), h = a(), c = a(), enc = a(), dec = a();
    const UnifiedEncoderFeatureProvider encoder(mel, melLength);
    EXPECT_EQ(encoder.featureNames(), (std::set<std::string>{"mel", "mel_length"}));
    EXPECT_EQ(encoder.featureValue("mel")->multiArrayValue(), mel);
    EXPECT_EQ(encoder.featureValue("mel_length")->multiArrayValue(), melLength);
    const UnifiedDecoderFeatureProvider decoder(targets, targetLength, h, c);
    // These are the names the decoder model is asked by, so a renamed key would leave it without
    // that input.
    EXPECT_EQ(decoder.featureNames(), (std::set<std::string>{"targets", "target_length", "h_in", "c_in"}));
    EXPECT_EQ(decoder.featureValue("targets")->multiArrayValue(), targets);
    EXPECT_EQ(decoder.featureValue("target_length")->multiArrayValue(), targetLength);
    EXPECT_EQ(decoder.featureValue("h_in")->multiArrayValue(), h);
    EXPECT_EQ(decoder.featureValue("c_in")->multiArrayValue(), c);
    const UnifiedJointDecisionFeatureProvider joint(enc, dec);
    EXPECT_EQ(joint.featureNames(), (std::set<std::string>{"encoder_step", "decoder_step"}));
    EXPECT_EQ(joint.featureValue("encoder_step")->multiArrayValue(), enc);
    EXPECT_EQ(joint.featureValue("decoder_step")->multiArrayValue(), dec);
}

namespace {

std::vector<float> tone(std::int64_t count, double hz) {
    std::vector<float> s(static_cast<std::size_t>(count));
    // A quiet sine at 16,000 samples per second, with amplitude 0.1.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.1f * float(std::sin(2 * M_PI * hz * double(i) / 16000.0));
    return s;
}

}  // namespace

TEST(UnifiedMelExtractor, NormalisesEachBinOverTheValidFramesOnly) {
    const auto extractor = UnifiedMelExtractor::make(UnifiedConfig::preset2080ms(), 122880);
    // One frame per 160-sample hop and one more: 122,880 / 160 + 1 = 769.
    EXPECT_EQ(extractor.totalFrames, 769);
    std::vector<float> window(122880, 0.0f);
    const auto speech = tone(16000, 440);
    // Only the first second holds sound; the rest of the window stays zero, as padding.
    std::copy(speech.begin(), speech.end(), window.begin());
    const auto inputs = extractor.extract(window, 16000);
    ASSERT_EQ(inputs.mel->shape(), (std::vector<std::int64_t>{1, 128, 769}));
    EXPECT_EQ(inputs.mel->dataType(), MLMultiArrayDataType::float32);
    ASSERT_EQ(inputs.melLength->dataType(), MLMultiArrayDataType::int32);
    // The length comes from the valid samples and not from the window: 16,000 / 160 = 100.
    EXPECT_EQ(inputs.melLength->value(0), 100);
    // The lowest bin, one further up and the highest.
    for (std::int64_t m : {0, 20, 127}) {
        double sum = 0, squares = 0;
        // Mean and spread are taken over the 100 valid frames. Had the padding entered the
        // extractor's own statistics, the mean over these frames would not come out at 0.
        for (std::int64_t f = 0; f < 100; ++f) sum += inputs.mel->value({0, m, f});
        for (std::int64_t f = 0; f < 100; ++f) squares += std::pow(inputs.mel->value({0, m, f}) - sum / 100, 2);
        EXPECT_NEAR(sum / 100, 0.0, 1e-4) << m;
        // Unit spread, or all zeros for a bin without variation.
        const double spread = std::sqrt(squares / 99);
        EXPECT_TRUE(std::abs(spread - 1.0) < 1e-3 || spread < 1e-3) << m << ": " << spread;
        // Padding frames must be exactly 0, not a normalised silence value. ASSERT stops at the
        // first mismatch, where EXPECT could report hundreds.
        for (std::int64_t f = 100; f < 769; ++f) ASSERT_EQ(inputs.mel->value({0, m, f}), 0.0) << m << ", " << f;
    }
}

TEST(UnifiedMelExtractor, ValidLengthEdges) {
    const auto extractor = UnifiedMelExtractor::make(UnifiedConfig::preset2080ms(), 122880);
    // Sound fills the whole window, so zeros in the output can only come from the valid length and
    // not from silent input.
    const auto window = tone(122880, 1000);
    auto allZero = [](const MLMultiArray& a) {
        for (std::int64_t i = 0; i < a.count(); ++i)
            if (a[i] != 0.0) return false;
        return true;
    };
    // Below one hop: nothing valid.
    auto inputs = extractor.extract(window, 159);
    EXPECT_EQ(inputs.melLength->value(0), 0);
    EXPECT_TRUE(allZero(*inputs.mel));
    // One frame: it equals its own mean, so every bin is 0.
    inputs = extractor.extract(window, 160);
    EXPECT_EQ(inputs.melLength->value(0), 1);
    EXPECT_TRUE(allZero(*inputs.mel));
    // More valid samples than frames: the frame count caps the length.
    inputs = extractor.extract(window, 10'000'000);
    EXPECT_EQ(inputs.melLength->value(0), 769);
    EXPECT_FALSE(allZero(*inputs.mel));
}
