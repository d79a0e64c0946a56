#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/recognition/recognizers/paraformer/ParaformerManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/recognizers/RecognizerStandIns.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using testsupport::catchError;

namespace {

// Columns after the first two stay zero. The width must be at least 2, since both writes are
// unchecked.
std::vector<float> row(float a, float b, std::size_t width = 4) {
    std::vector<float> r(width, 0.0f);
    r[0] = a;
    r[1] = b;
    return r;
}

std::vector<float> scaled(const std::vector<float>& r, float s) {
    auto out = r;
    for (auto& v : out) v *= s;
    return out;
}

}  // namespace

TEST(ParaformerConfig, EncoderBuckets) {
    // The cases sit on both sides of the bucket edges: 128 frames still fit the 128 bucket, while
    // 129 move up to 256. Zero frames take the smallest bucket, and anything above 1800 stays at
    // 1800.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 128},    {1, 128},     {128, 128},   {129, 256},
                                                            {300, 512}, {512, 512},   {1000, 1024}, {1025, 1800},
                                                            {1800, 1800}, {5000, 1800}};
    for (const auto& [frames, bucket] : cases) EXPECT_EQ(ParaformerConfig::pickEncoderBucket(frames), bucket) << frames;
}

TEST(IntegrateAndFire, TokensFromWeights) {
    EncoderRows eight;
    // Four weights of 0.25 add up to one token, so rows 1 to 4 give 2.5 and rows 5 to 8 give 6.5
    // in the first column. The second column sums the weights themselves. A quarter is exact in
    // binary, which allows comparison without a tolerance.
    for (int t = 0; t < 8; ++t) eight.push_back(row(float(t + 1), 1.0f));
    auto got = continuousIntegrateAndFire(eight, std::vector<float>(8, 0.25f));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], row(0.25f * (1 + 2 + 3 + 4), 1.0f));
    EXPECT_EQ(got[1], row(0.25f * (5 + 6 + 7 + 8), 1.0f));

    const EncoderRows one{row(2.0f, 3.0f)};
    // Weight left at the end still becomes a token, even when it never reached 1.
    EXPECT_EQ(continuousIntegrateAndFire(one, std::vector<float>{0.6f}), EncoderRows{scaled(one[0], 0.6f)});
    // One frame fires at most once: of 2.5, a weight of 1.0 goes to the first token and the
    // remaining 1.5 comes out as one last token, not as 1.0 and 0.5.
    EXPECT_EQ(continuousIntegrateAndFire(one, std::vector<float>{2.5f}),
              (EncoderRows{scaled(one[0], 1.0f), scaled(one[0], 1.5f)}));
    EXPECT_TRUE(continuousIntegrateAndFire({}, std::vector<float>{}).empty());
    const EncoderRows three{row(1, 2), row(3, 4), row(5, 6)};
    // With weights of exactly 1 nothing is left over, so no extra token may follow the third row.
    EXPECT_EQ(continuousIntegrateAndFire(three, std::vector<float>(3, 1.0f)), three);
    EXPECT_THROW(continuousIntegrateAndFire(three, std::vector<float>(2, 1.0f)), ASRError);
}

TEST(EncoderRows, HalfPrecisionEqualsSingleAndSmallOutputsAreRefused) {
    auto single = MLMultiArray::make({1, 3, 8}, MLMultiArrayDataType::float32);
    // The values run from -3 to 8.5 in steps of 0.5, which half precision holds exactly, so the
    // two reads can be compared for equality.
    for (std::int64_t i = 0; i < single->count(); ++i) single->setValue(i, 0.5 * double(i) - 3);
    const auto half = platform::ml::convertedCopy(*single, MLMultiArrayDataType::float16);
    const auto rows = encoderRows(*single, 3, 8);
    ASSERT_EQ(rows.size(), 3u);
    // Row 2, column 7 is element 2 * 8 + 7 = 23, which proves the row-major order.
    EXPECT_EQ(rows[2][7], 0.5f * 23 - 3);
    EXPECT_EQ(encoderRows(*half, 3, 8), rows);
    EXPECT_TRUE(encoderRows(*single, 0, 8).empty());
    // Against a 3 by 8 output, the first size asks for one row too many and the second for one
    // column too many.
    for (const auto& size : {std::pair<std::int64_t, std::int64_t>{4, 8}, {3, 9}}) {
        const auto error = catchError<ASRError>([&] { encoderRows(*single, size.first, size.second); });
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message().starts_with("Paraformer encoder's `enc_out`")) << error->message();
    }
    EXPECT_THROW(encoderRows(*platform::ml::convertedCopy(*single, MLMultiArrayDataType::int32), 3, 8), ASRError);
}

TEST(ParaformerTimestampHelpers, FiresEnvelopeAverageAndQuantile) {
    // The running sum reaches 1.0 at index 1. At index 2 it fires once and keeps about 1.5, which
    // fires again at index 3 although that weight is zero. The last 0.5 is too little.
    EXPECT_EQ(firePositions(std::vector<float>{0.5f, 0.5f, 2.5f, 0.0f, 0.0f}, 0.9999f), (std::vector<std::int64_t>{1, 2, 3}));
    // A 0.01 s frame at 16 kHz is 160 samples, and exactly one frame's worth still gives an empty
    // envelope.
    EXPECT_TRUE(frameRMS(std::vector<float>(160, 1.0f), 16000, 0.01).empty());
    // 330 samples hold two whole frames; the last 10 samples are dropped.
    std::vector<float> samples(330, 2.0f);
    EXPECT_EQ(frameRMS(samples, 16000, 0.01), (std::vector<float>{2.0f, 2.0f}));
    // At the edges the mean covers just the values present: (3 + 6) / 2 = 4.5 and (9 + 12) / 2 =
    // 10.5.
    EXPECT_EQ(movingAverage(std::vector<float>{3, 6, 9, 12}, 3), (std::vector<float>{4.5f, 6, 9, 10.5f}));
    // Input no longer than the window comes back unchanged; averaging would have given 4.5, 6 and
    // 7.5.
    EXPECT_EQ(movingAverage(std::vector<float>{3, 6, 9}, 3), (std::vector<float>{3, 6, 9}));
    EXPECT_EQ(quantile(std::vector<float>{}, 0.5f), 0.0f);
    // The quantile picks an element of the sorted values and does not interpolate: the middle of
    // 1, 2, 3, 4 is 2, not 2.5.
    EXPECT_EQ(quantile(std::vector<float>{4, 1, 3, 2}, 0.5f), 2.0f);
    EXPECT_EQ(quantile(std::vector<float>{4, 1, 3, 2}, 1.0f), 4.0f);
}

TEST(ParaformerTimestamps, SilenceLaysSpansEndToEnd) {
    // Two pieces, weights 1/3 per 20 ms grid step: peaks at 0.04, 0.10, 0.16 s... one per frame.
    const std::vector<std::string> pieces{"\u2581a", "\u2581b"};
    const std::vector<float> alphas{1.0f, 1.0f, 1.0f};  // grid fires at 0, 3, 6 -> 0.0, 0.06, 0.12 s
    // Silence has no voiced run to snap to, so the spans come from the peaks alone.
    const std::vector<float> silence(16000, 0.0f);
    const auto got = paraformerTimestamps(pieces, alphas, silence);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "a");
    EXPECT_DOUBLE_EQ(got[0].startTime, 0.0);
    EXPECT_NEAR(got[0].endTime, 0.1, 1e-9) << "a gap of 0.06 s lasts at least 0.1 s";
    EXPECT_EQ(got[1].text, "b");
    EXPECT_NEAR(got[1].startTime, 0.1, 1e-9);
    // The last lasts max(typical 2 x 0.06, 0.4) = 0.4 s.
    EXPECT_NEAR(got[1].endTime, 0.5, 1e-6);

    // One piece with two peaks: no gaps, typical 0.6 s, cut at the audio's end.
    const auto single = paraformerTimestamps({"\u2581x"}, std::vector<float>{1.0f}, std::vector<float>(16000, 0.0f));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_NEAR(single[0].endTime, 0.6, 1e-6);
    // 4800 samples last 0.3 s, less than the typical 0.6 s, so the audio's end decides: 0.3 - 0.02
    // = 0.28.
    const auto shortAudio = paraformerTimestamps({"\u2581x"}, std::vector<float>{1.0f}, std::vector<float>(4800, 0.0f));
    ASSERT_EQ(shortAudio.size(), 1u);
    EXPECT_NEAR(shortAudio[0].endTime, 0.28, 1e-6) << "D - P: the peaks fall at 0.02 and 0.06 s after one rescaling";
    // 160 samples or fewer: empty envelope, default spans.
    const auto tiny = paraformerTimestamps({"\u2581x"}, std::vector<float>{1.0f}, std::vector<float>(160, 0.5f));
    ASSERT_EQ(tiny.size(), 1u);
    EXPECT_NEAR(tiny[0].endTime, 0.01, 1e-9);
    EXPECT_TRUE(paraformerTimestamps({}, alphas, silence).empty());
    EXPECT_TRUE(paraformerTimestamps({"\u2581x"}, std::vector<float>{}, silence).empty()) << "fewer than two peaks";
}

TEST(ParaformerTimestamps, JoiningAndRescaling) {
    // A trailing "@@" glues a piece to the next one. The Chinese character has no word marker yet
    // stands as its own word, and a final "@@" with nothing after it is dropped from the text.
    const std::vector<std::string> pieces{"\u2581hel@@", "lo", "\u4e2d", "\u2581end@@"};
    // Four pieces need five peaks, one more than the pieces. Five weights of 1 give just that, so
    // no rescaling takes place.
    const auto got = paraformerTimestamps(pieces, std::vector<float>(5, 1.0f), std::vector<float>(32000, 0.0f));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, "hello");
    EXPECT_EQ(got[1].text, "\u4e2d");
    EXPECT_EQ(got[2].text, "end");
    EXPECT_DOUBLE_EQ(got[0].startTime, 0.0);
    // Both pieces of "hello" are stretched to the 0.1 s minimum, and the joined word runs from the
    // first one's start to the second one's end.
    EXPECT_NEAR(got[0].endTime, 0.2, 1e-9) << "the second piece's end";
    // Weights that fire too often are rescaled once to pieces + 1 peaks.
    const auto rescaled = paraformerTimestamps({"\u2581a", "\u2581b"}, std::vector<float>(10, 1.0f), std::vector<float>(32000, 0.0f));
    ASSERT_EQ(rescaled.size(), 2u);
}

TEST(ParaformerTimestamps, SpansSnapToVoicedRunsOfThreeFramesOrMore) {
    // 1 s at a floor of 0.01 (threshold 2.5 x 0.01): 10 ms frames 20..29 loud, and 60..61 just
    // loud enough that after the 3-frame average only those two frames stay voiced.
    std::vector<float> audio(16000, 0.01f);
    for (int i = 20 * 160; i < 30 * 160; ++i) audio[std::size_t(i)] = 0.5f;
    // The average lifts frames 60 and 61 to (0.01 + 0.045 + 0.045) / 3 = 0.033, above the
    // threshold of 0.025, while frames 59 and 62 reach just 0.022.
    for (int i = 60 * 160; i < 62 * 160; ++i) audio[std::size_t(i)] = 0.045f;
    // One piece peaking at 0.64 s, right by the short burst.
    std::vector<float> alphas(21, 0.0f);
    // Two weights, because one piece needs a peak on either side to bound it.
    alphas[10] = 1.0f / 3.0f;
    alphas[20] = 1.0f / 3.0f;
    const auto got = paraformerTimestamps({"\u2581x"}, alphas, audio);
    ASSERT_EQ(got.size(), 1u);
    // The average widens the loud run to frames 19..30; the burst attracts nothing.
    EXPECT_NEAR(got[0].startTime, 0.19, 1e-9);
    // A run ends at the start of its last frame, so frames 19 to 30 end at 0.30 s and not at 0.31
    // s.
    EXPECT_NEAR(got[0].endTime, 0.30, 1e-9);
    // Widen the burst to three frames and it wins, being closer to the peak.
    for (int i = 62 * 160; i < 63 * 160; ++i) audio[std::size_t(i)] = 0.045f;
    const auto near = paraformerTimestamps({"\u2581x"}, alphas, audio);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_NEAR(near[0].startTime, 0.60, 1e-9);
    EXPECT_NEAR(near[0].endTime, 0.62, 1e-9);
}

// ---- the recognizer on stand-ins ----

namespace {

// Each token spoken over four feature frames (640 samples), silence as token 0.
std::vector<float> spoken(const std::vector<std::int64_t>& tokens) {
    std::vector<std::int64_t> frames;
    for (const auto t : tokens) frames.insert(frames.end(), 4, t);
    return testkit::valueCodedAudio(frames, 160);
}

}  // namespace

// Gives each test its own model folder and a loaded manager, with the log captured for tests that
// look for a warning.
class ParaformerRecognizer : public ::testing::Test {
protected:
    void SetUp() override { prepare(); }
    void prepare(const std::string& vocabulary = testkit::wordVocabularyJson(64, {{7, "\u4e2d"}, {8, "\u6587"}, {9, "\u2581hel@@"}})) {
        standIns.prefix = "paraformer-" + std::to_string(++sets);
        standIns.registerAll();
        standIns.writeModelSet(dir.path(), vocabulary);
        manager = std::make_unique<ParaformerManager>(ParaformerModels::load(dir.path()));
    }
    static inline int sets = 0;
    testsupport::TempDir dir{"paraformer"};
    testkit::ParaformerStandIns standIns;
    std::unique_ptr<ParaformerManager> manager;
    platform::log::ScopedCapture log;
};

TEST_F(ParaformerRecognizer, TranscribesTheTokensTheAudioSpeaks) {
    // Token 0 gives no text. Words are set apart by a space, while Chinese characters follow
    // without one. Six tokens of four frames make the 24 frames checked next.
    EXPECT_EQ(manager->transcribe(spoken({0, 5, 6, 0, 7, 8})), "w5 w6\u4e2d\u6587");
    EXPECT_EQ(standIns.log->lengths.back(), 24);
    EXPECT_EQ(standIns.log->buckets.back(), 128);
    EXPECT_EQ(manager->transcribe(spoken({9, 5})), "hel@@ w5") << "the marker stays in plain text";
    // Ids 1 and 2 and ids without a piece give nothing.
    EXPECT_EQ(manager->transcribe(spoken({1, 57, 2, 63})), "w57 w63");
}

TEST_F(ParaformerRecognizer, PadsToTheBucketAndCutsAt512Frames) {
    std::vector<float> audio(100 * 160, 0.0f);
    EXPECT_EQ(manager->transcribe(audio), "");
    EXPECT_EQ(standIns.log->lengths.back(), 100);
    EXPECT_EQ(standIns.log->buckets.back(), 128);
    // The 28 frames added to fill the bucket must be zeros.
    EXPECT_EQ(standIns.log->paddingMax.back(), 0.0f);
    EXPECT_EQ(standIns.log->decoderCalls.load(), 0) << "no token: no decoder run";
    EXPECT_TRUE(manager->transcribeWithTimestamps(audio).empty());

    std::vector<std::int64_t> many(129, 5);
    // Ids 10 to 59 avoid the specially spelt 7, 8 and 9, so each piece holds exactly one "w" to
    // count.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = 10 + std::int64_t(i % 50);
    const auto text = manager->transcribe(spoken(many));  // 516 frames
    EXPECT_EQ(standIns.log->lengths.back(), 512);
    const auto lines = log.messages("ParaformerManager");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "audio too long (516 frames); truncating to 512"), lines.end());
    // 512 frames at four per token leave 128 tokens; the 129th is cut off.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'w'), 128);
}

TEST_F(ParaformerRecognizer, TimestampsOfTheDecodedPieces) {
    std::vector<std::int64_t> tokens{0, 0, 0, 5, 0, 0, 6, 0, 0, 0};
    const auto plain = manager->transcribeWithTimestamps(spoken(tokens));
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].text, "w5");
    EXPECT_EQ(plain[1].text, "w6");
    // Checks the order of the ends, not their values; the small tolerance lets equal ends pass.
    EXPECT_LT(plain[0].endTime, plain[1].endTime + 1e-9);
}

TEST_F(ParaformerRecognizer, AFileGivesTheTextOfItsConvertedSamples) {
    testsupport::TempDir files{"paraformer-file"};
    const auto path = testsupport::makeSpeech(files / "speech.wav", "ni hao", 44100, 2);
    const auto converted = AudioConverter().resampleAudioFile(path);
    // The file overload must match a separate conversion by AudioConverter; what the text says is
    // left open.
    EXPECT_EQ(manager->transcribe(path), manager->transcribe(converted));
    EXPECT_EQ(manager->transcribeWithTimestamps(path), manager->transcribeWithTimestamps(converted));
    EXPECT_ANY_THROW(manager->transcribe(files / "missing.wav"));
}
