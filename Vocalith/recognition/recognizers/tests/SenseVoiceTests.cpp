#include <gtest/gtest.h>

#include <algorithm>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/recognizers/sensevoice/SenseVoiceManager.h"
#include "Vocalith/testkit/recognition/recognizers/RecognizerStandIns.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;

TEST(SenseVoiceConfig, BucketsAndPrecisions) {
    // 128 frames still fit the first bucket and 129 need the next; longer input than 1800 frames
    // stays in the last one.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{1, 128}, {128, 128}, {129, 256}, {1025, 1800}, {1800, 1800}, {5000, 1800}};
    for (const auto& [frames, bucket] : cases) EXPECT_EQ(SenseVoiceConfig::pickBucket(frames), bucket) << frames;
    EXPECT_EQ(SenseVoiceEncoderPrecision::fromRawValue("fp32"), SenseVoiceEncoderPrecision::fp32);
    // Precision names match exactly, case included, and an unknown name gives no value instead of
    // a default.
    EXPECT_FALSE(SenseVoiceEncoderPrecision::fromRawValue("FP32"));
    EXPECT_FALSE(SenseVoiceEncoderPrecision::fromRawValue("int4"));
    EXPECT_EQ(SenseVoiceModels::requiredFiles(SenseVoiceEncoderPrecision::int8),
              (std::vector<std::string>{"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall_int8.mlmodelc", "vocab.json"}));
}

TEST(SenseVoiceTags, LanguageIsTheFirstKnownTagElseTheFirstTag) {
    // In the second case "ja" wins although "HAPPY" comes first. "BGM" is no known language but is
    // the first tag, so it is returned, and text without tags has no language. The space after the
    // last tag is trimmed.
    struct Case {
        std::string raw;
        SenseVoiceTranscription expected;
    } cases[] = {
        {"<|en|><|NEUTRAL|><|Speech|><|woitn|>hello there", {"hello there", "en", {"en", "NEUTRAL", "Speech", "woitn"}}},
        {"<|HAPPY|><|ja|> konnichiwa", {"konnichiwa", "ja", {"HAPPY", "ja"}}},
        {"<|BGM|> music", {"music", "BGM", {"BGM"}}},
        {"plain words", {"plain words", std::nullopt, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(SenseVoiceManager::parseTags(c.raw), c.expected) << c.raw;
}

namespace {

// One entry is one frame here, so a test can spell out repeats and blanks itself.
std::vector<float> spokenFrames(const std::vector<std::int64_t>& frames) { return testkit::valueCodedAudio(frames, 160); }

}  // namespace

class SenseVoiceRecognizer : public ::testing::Test {
protected:
    void make(bool half = false, std::int64_t missing = 0) {
        standIns.prefix = "sensevoice-" + std::to_string(++sets);
        standIns.halfLogits = half;
        standIns.missingLogitFrames = missing;
        // A fresh log for each call, because a test compares the whole list of selectors and must
        // not meet those of an earlier pass.
        standIns.log = std::make_shared<testkit::RecognizerStandInLog>();
        standIns.registerAll();
        // Four ids are spelt as tags, so the decoded text begins with tags for parseTags to take
        // off.
        standIns.writeModelSet(dir.path(), testkit::wordVocabularyJson(64, {{50, "<|en|>"}, {51, "<|NEUTRAL|>"}, {52, "<|Speech|>"}, {53, "<|woitn|>"}}));
        manager = std::make_unique<SenseVoiceManager>(SenseVoiceModels::load(dir.path()), SenseVoiceConfig::defaultLanguage,
                                                      SenseVoiceConfig::defaultTextNorm);
    }
    static inline int sets = 0;
    testsupport::TempDir dir{"sensevoice"};
    testkit::SenseVoiceStandIns standIns;
    std::unique_ptr<SenseVoiceManager> manager;
    platform::log::ScopedCapture log;
};

TEST_F(SenseVoiceRecognizer, OneCtcPassInBothPrecisions) {
    for (const bool half : {false, true}) {
        make(half);
        // Frames 5 5 collapse to one token, the blank 0 separates them from the next 5, and 7 7
        // collapse again, which leaves 5, 5, 7.
        const auto got = manager->transcribeDetailed(spokenFrames({5, 5, 0, 5, 7, 7}));
        EXPECT_EQ(got.text, "w5 w5 w7") << "a repeat across a blank is kept";
        EXPECT_EQ(got.language, "en");
        EXPECT_EQ(got.tags, (std::vector<std::string>{"en", "NEUTRAL", "Speech", "woitn"}));
        EXPECT_EQ(standIns.log->selectors, (std::vector<std::int64_t>{0, 15})) << "the selectors reach the encoder";
    }
}

TEST_F(SenseVoiceRecognizer, PadsToTheBucketTruncatesLongAudioAndDecodesTheFramesThereAre) {
    make();
    std::vector<std::int64_t> frames(129, 0);
    // The token sits in the very last frame, one past the 128 bucket, so losing a frame would
    // empty the text.
    frames[128] = 9;
    EXPECT_EQ(manager->transcribe(spokenFrames(frames)), "w9");
    EXPECT_EQ(standIns.log->buckets.back(), 256);
    EXPECT_EQ(standIns.log->lengths.back(), 129);
    EXPECT_EQ(standIns.log->paddingMax.back(), 0.0f);

    std::vector<std::int64_t> longFrames(1801, 0);
    // Index 1799 is the last frame kept and 1800 the first one cut, so "w11" without "w12" fixes
    // the cut to the frame.
    longFrames[1799] = 11;
    longFrames[1800] = 12;
    EXPECT_EQ(manager->transcribe(spokenFrames(longFrames)), "w11");
    EXPECT_EQ(standIns.log->buckets.back(), 1800);
    const auto lines = log.messages("SenseVoiceManager");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Audio exceeds max length; truncating 1801 \u2192 1800 frames"), lines.end());

    // Three frames go in but the logits cover one, so decoding must follow the length of the
    // logits and not that of the input.
    make(false, 2);
    EXPECT_EQ(manager->transcribe(spokenFrames({5, 6, 7})), "w5") << "logits two frames short";
}

TEST_F(SenseVoiceRecognizer, FeaturesNarrowerThanTheyAreReadAreRefused) {
    standIns.featureWidth = 80;
    make();
    const auto error = catchError<ASRError>([&] { manager->transcribe(spokenFrames({5, 6})); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message().starts_with("SenseVoice preprocessor's `features`")) << error->message();
}

TEST_F(SenseVoiceRecognizer, AMissingModelIsNamed) {
    make();
    // The folder was complete when make loaded it. With one model gone, modelsExist turns false,
    // and load names that model without its extension.
    std::filesystem::remove_all(dir / "SenseVoiceSmall_int8.mlmodelc");
    EXPECT_FALSE(SenseVoiceModels::modelsExist(dir.path()));
    const auto error = catchError<ASRError>([&] { SenseVoiceModels::load(dir.path()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "SenseVoice model not found: SenseVoiceSmall_int8");
}
