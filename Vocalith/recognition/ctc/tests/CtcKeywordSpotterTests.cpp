#include <gtest/gtest.h>

#include <cmath>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/ctc/CtcKeywordSpotter.h"
#include "Vocalith/ml/MLArrayCache.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "Vocalith/testkit/recognition/ctc/CtcStandIns.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;
namespace fs = std::filesystem;

namespace {

constexpr int V = 8;      // stand-in head width
constexpr int blank = 7;  // its last id

// Each spotter made here has its own script prefix and model folder, but they all write to one
// log. A test that runs several calls must clear the log between them if it compares whole lists.
class Spotter : public ::testing::Test {
protected:
    // The order matters: prefix, width and log are set before registerAll, and the folder is
    // written before loadDirect reads it. The scripts come by value, so a caller sets just the
    // layout it wants and the rest is filled in here.
    CtcKeywordSpotter makeSpotter(testkit::CtcStandInScripts s) {
        s.prefix = "spotter-" + std::to_string(counter++);
        s.vocabularySize = V;
        s.log = log;
        s.registerAll();
        const fs::path folder = dir / s.prefix;
        testkit::writeCtcModelSet(folder, s);
        return CtcKeywordSpotter(CtcModels::loadDirect(folder, CtcModelVariant::ctc110m), blank);
    }
    CtcKeywordSpotter makeSpotter() { return makeSpotter(testkit::CtcStandInScripts{}); }

    testsupport::TempDir dir{"spotter"};
    std::shared_ptr<testkit::CtcStandInLog> log = std::make_shared<testkit::CtcStandInLog>();
    // Keeps prefixes apart within a test: spotter-0, spotter-1 and so on.
    int counter = 0;
};

// The log-probabilities the stand-in gives a frame whose audio value is x.
std::vector<float> expectedRow(double x) {
    // Temperature 1 and bias 0 leave a plain log-softmax, so the row can be compared directly with
    // what the spotter returns.
    return CtcKeywordSpotter::applyLogSoftmax({testkit::standInLogits(static_cast<float>(x), V)}, blank, 1.0f, 0.0f)[0];
}

void expectRowNear(const std::vector<float>& got, const std::vector<float>& want) {
    // A size mismatch leaves the helper here, before the loop could index past the shorter row.
    // The calling test still goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << "element " << i;
}

// Samples whose value tells where they were: sample i holds i / 100000.
std::vector<float> positions(std::size_t n) {
    std::vector<float> s(n);
    // Divided in double and narrowed once, exactly as sampleValue does in the overlap test, so
    // both arrive at the same float. Sample 208000 holds 2.08.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<float>(static_cast<double>(i) / 100000.0);
    return s;
}

// The default minimum of 3 is what drops the two-letter term "ab" in the detection test.
CustomVocabularyContext vocabularyOf(std::vector<CustomVocabularyTerm> terms, int minTermLength = 3) {
    CustomVocabularyContext c;
    c.terms = std::move(terms);
    c.minTermLength = minTermLength;
    return c;
}

// The fifth argument holds the CTC ids. The fourth, left unset here, holds the plain token ids
// that are used when CTC ids are missing.
CustomVocabularyTerm term(std::string text, std::vector<int> ctc) {
    return CustomVocabularyTerm(std::move(text), std::nullopt, std::nullopt, std::nullopt, std::move(ctc), std::nullopt);
}

}  // namespace

TEST(CtcKeywordSpotterMath, LogSoftmaxTemperatureAndBlankBias) {
    const CtcLogProbs logits{{1.0f, 2.0f, 3.0f}, {}};
    const auto plain = CtcKeywordSpotter::applyLogSoftmax(logits, 2, 1.0f, 0.0f);
    // The largest logit, 3, is taken out of the sum: ln(e^-2 + e^-1 + 1) is about 0.408, so the
    // first entry becomes about -2.408.
    const float logSum = std::log(std::exp(-2.0f) + std::exp(-1.0f) + 1.0f);
    EXPECT_NEAR(plain[0][0], -2.0f - logSum, 1e-6);
    EXPECT_TRUE(plain[1].empty());

    // Temperature divides the logits before the softmax, so 1, 2, 3 at temperature 2 must equal
    // 0.5, 1, 1.5 at temperature 1.
    const auto warm = CtcKeywordSpotter::applyLogSoftmax(logits, 2, 2.0f, 0.0f);
    const auto halved = CtcKeywordSpotter::applyLogSoftmax({{0.5f, 1.0f, 1.5f}}, 2, 1.0f, 0.0f);
    EXPECT_EQ(warm[0], halved[0]);

    // The bias is subtracted from the blank's entry after normalisation, which is why the other
    // entries stay bit for bit the same.
    const auto biased = CtcKeywordSpotter::applyLogSoftmax(logits, 2, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(biased[0][2], plain[0][2] - 0.5f);  // not normalised again
    EXPECT_EQ(biased[0][0], plain[0][0]);
    EXPECT_EQ(CtcKeywordSpotter::applyLogSoftmax(logits, 3, 1.0f, 0.5f)[0], plain[0]);  // blank beyond the row
}

TEST(CtcKeywordSpotterMath, AveragingRows) {
    const std::vector<float> a{-0.1f, -2.0f, negativeInfinity};
    // Two impossible entries must average to negative infinity and not to NaN, which a log-sum
    // taken relative to the larger value could produce.
    EXPECT_EQ(CtcKeywordSpotter::averageRows(a, a)[2], negativeInfinity);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(CtcKeywordSpotter::averageRows(a, a)[i], a[i], 1e-6);
    const auto mixed = CtcKeywordSpotter::averageRows(a, {std::log(0.5f), std::log(0.2f)});
    ASSERT_EQ(mixed.size(), 2u);  // as long as the shorter row
    // The mean is taken over probabilities, not logarithms: (0.905 + 0.5) / 2 is about 0.702,
    // whose logarithm is about -0.353.
    EXPECT_NEAR(mixed[0], std::log((std::exp(-0.1f) + 0.5f) / 2), 1e-6);
}

// Empty input must return before the first window, with a frame duration of 0 because there are no
// rows to derive one from.
TEST_F(Spotter, EmptyAudioRunsNoModel) {
    const auto spotter = makeSpotter();
    const auto r = spotter.spotKeywordsWithLogProbs({}, vocabularyOf({term("abc", {1})}), std::nullopt);
    EXPECT_TRUE(r.detections.empty());
    EXPECT_TRUE(r.logProbs.empty());
    EXPECT_EQ(r.frameDuration, 0.0);
    EXPECT_EQ(r.totalFrames, 0);
    EXPECT_TRUE(log->audioLengths.empty());
}

TEST_F(Spotter, WindowCountsAndTrimming) {
    const auto spotter = makeSpotter();
    // A full window covers 240000 / 188, about 1276.6 samples per row, and a short one keeps its
    // sample count divided by that, rounded up. Windows overlap by 32000 samples, or 25 rows,
    // which are counted once. For 500000 samples the last window has 84000 samples and 66 rows, so
    // the total is 188 + 163 + 41 = 392.
    const struct {
        std::size_t samples;
        std::vector<std::int64_t> windows;
        int frames;
    } rows[] = {
        {1280 * 10, {12800}, 11},                              // one short window, trimmed to ceil(12800 / 1276.6)
        {240000, {240000}, 188},                               // one full window, untouched
        {240001, {240000, 32001}, 188 + 26 - 25},              // the second trimmed to 26 rows
        {500000, {240000, 240000, 84000}, 188 + 163 + 66 - 25},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.samples);
        // One spotter serves all the rows of the table, so without this the window lists would
        // pile up.
        log->audioLengths.clear();
        const auto r = spotter.spotKeywordsWithLogProbs(positions(row.samples), vocabularyOf({}), std::nullopt);
        EXPECT_EQ(log->audioLengths, row.windows);
        EXPECT_EQ(r.totalFrames, row.frames);
        EXPECT_EQ(static_cast<int>(r.logProbs.size()), row.frames);
    }
    // These read the last window of the last case. Its mel length follows the 84000 real samples,
    // not the padded 240000: 84000 / 160 + 1 = 526.
    EXPECT_EQ(log->input1.back(), 1.0);
    EXPECT_EQ(log->melLengths.back(), 84000 / 160 + 1);
}

TEST_F(Spotter, WindowsAreJoinedByAveragingTheirOverlap) {
    const auto spotter = makeSpotter();
    const auto r = spotter.computeLogProbs(positions(500000));
    // The frame duration comes from a full window, 240000 samples over 188 rows at 16000 samples
    // per second, about 0.0798 s. It does not depend on how long the audio is.
    const double duration = 240000.0 / 188 / 16000;
    EXPECT_DOUBLE_EQ(r.frameDuration, duration);
    EXPECT_EQ(r.audioSamplesUsed, 500000);
    ASSERT_EQ(r.totalFrames, 392);
    const auto sampleValue = [](std::int64_t i) { return static_cast<float>(static_cast<double>(i) / 100000.0); };
    // Window 1 alone; then its last 25 rows averaged with window 2's first 25 (which starts at
    // sample 208000); then window 2 alone, and the same at the next seam (window 3 at 416000).
    expectRowNear(r.logProbs[0], expectedRow(0));
    expectRowNear(r.logProbs[162], expectedRow(sampleValue(162 * 1280)));
    expectRowNear(r.logProbs[163], CtcKeywordSpotter::averageRows(expectedRow(sampleValue(163 * 1280)),
                                                                  expectedRow(sampleValue(208000))));
    expectRowNear(r.logProbs[187], CtcKeywordSpotter::averageRows(expectedRow(sampleValue(187 * 1280)),
                                                                  expectedRow(sampleValue(208000 + 24 * 1280))));
    expectRowNear(r.logProbs[188], expectedRow(sampleValue(208000 + 25 * 1280)));
    // Window 2 begins at joined row 163 and its own last 25 rows begin at 163, so the second seam
    // starts at 163 + 163 = 326.
    expectRowNear(r.logProbs[326], CtcKeywordSpotter::averageRows(expectedRow(sampleValue(208000 + 163 * 1280)),
                                                                  expectedRow(sampleValue(416000))));
    expectRowNear(r.logProbs[351], expectedRow(sampleValue(416000 + 25 * 1280)));
    expectRowNear(r.logProbs[391], expectedRow(sampleValue(416000 + 65 * 1280)));
}

// Only 16000 of the 240000 input samples are real. A recycled array still holds old values, so the
// other 224000 must be cleared before the encoder pipeline sees them.
TEST_F(Spotter, PaddingIsSilenceEvenInAReusedArray) {
    const auto spotter = makeSpotter();
    // Leave a used input array in the shared cache, as a previous window would.
    auto used = MLArrayCache::shared().getArray({1, 240000}, platform::ml::MLMultiArrayDataType::float32);
    std::fill(used->data<float>(), used->data<float>() + 240000, 0.25f);
    MLArrayCache::shared().returnArray(std::move(used));

    spotter.spotKeywordsWithLogProbs(std::vector<float>(16000, 0.5f), vocabularyOf({}), std::nullopt);
    ASSERT_EQ(log->nonZeroPadding.size(), 1u);
    EXPECT_EQ(log->nonZeroPadding[0], 0);
}

TEST_F(Spotter, InputShapesAndOutputLayouts) {
    const auto audio = positions(64000);
    const auto reference = makeSpotter().spotKeywordsWithLogProbs(audio, vocabularyOf({}), std::nullopt).logProbs;
    // 64000 / 1276.6 is about 50.1, which rounds up to 51 rows.
    ASSERT_EQ(reference.size(), 51u);

    const struct {
        const char* name;
        bool raw, softmax, twoDimensional, half;
    } rows[] = {
        {"post-softmax [1, V, 1, T]", false, true, true, false},
        {"both outputs: the raw one is read", true, true, true, false},
        {"audio [N] float16", true, false, false, true},
    };
    // Each layout must reproduce the reference rows. Every seventh row is compared, and the
    // float16 case gets a wider tolerance because its samples are rounded before the model reads
    // them.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::CtcStandInScripts s;
        s.rawOutput = row.raw;
        s.softmaxOutput = row.softmax;
        s.audioTwoDimensional = row.twoDimensional;
        s.audioFloat16 = row.half;
        const auto got = makeSpotter(s).spotKeywordsWithLogProbs(audio, vocabularyOf({}), std::nullopt).logProbs;
        ASSERT_EQ(got.size(), reference.size());
        for (std::size_t t = 0; t < got.size(); t += 7) {
            ASSERT_EQ(got[t].size(), static_cast<std::size_t>(V));
            if (row.softmax && !row.raw) {
                // Probabilities go through the log-softmax as they are, not through a logarithm.
                EXPECT_NEAR(got[t][0], CtcKeywordSpotter::applyLogSoftmax({[&] {
                                std::vector<float> p;
                                for (const float l : reference[t]) p.push_back(std::exp(l));
                                return p;
                            }()}, blank, 1.0f, 0.0f)[0][0], 1e-4);
            } else {
                for (int v = 0; v < V; ++v) EXPECT_NEAR(got[t][static_cast<std::size_t>(v)], reference[t][static_cast<std::size_t>(v)], row.half ? 2e-2 : 1e-5);
            }
        }
    }
}

// A [188, 8] output has no layout the spotter can read, so it must throw with the shape in the
// message instead of guessing which axis is time.
TEST_F(Spotter, UnexpectedOutputRankIsAnError) {
    const fs::path folder = dir / "flat";
    testkit::CtcStandInScripts s;
    s.prefix = "spotter-flat";
    s.registerAll();
    platform::ml::registerScriptedModel("spotter-flat-encoder", [](platform::ml::ScriptedCall& call) {
        call.output("ctc_head_raw_output");
    });
    testkit::writeCtcModelSet(folder, s);
    using F = platform::ml::MLMultiArrayDataType;
    // Written after the complete set, so that this encoder with its rank-2 output is the one the
    // folder ends up with.
    testkit::writeScriptedModelFolder(folder / "AudioEncoder.mlmodelc", "spotter-flat-encoder",
                                      {{"melspectrogram_features", F::float32, {1, 1, 1500}}, {"mel_length", F::int32, {1}},
                                       {"input_1", F::float16, {1, 1, 1, 1}}},
                                      {{"ctc_head_raw_output", F::float32, {188, 8}}});
    const CtcKeywordSpotter spotter(CtcModels::loadDirect(folder, CtcModelVariant::ctc110m), blank);
    const auto error = catchError<ASRError>([&] { spotter.computeWindowLogProbs(positions(1000)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Unexpected CTC output rank: [188, 8]");
}

TEST_F(Spotter, SpotsTermsSpelledInTheAudio) {
    // Blocks of 1280 samples hold the token to emit at that frame: blanks, then 1 1 blank 2.
    std::vector<float> audio(1280 * 30, static_cast<float>(blank));
    const auto block = [&](int frame, int token) {
        std::fill(audio.begin() + frame * 1280, audio.begin() + (frame + 1) * 1280, static_cast<float>(token));
    };
    block(10, 1), block(11, 1), block(13, 2);
    const auto spotter = makeSpotter();
    const auto vocabulary = vocabularyOf({term("ab", {1, 2}), term("abc", {1, 2}), term("other", {4, 5}),
                                          term("none", {}),
                                          CustomVocabularyTerm("tok", std::nullopt, std::nullopt, std::vector<int>{1, 2},
                                                               std::nullopt, std::nullopt)});
    const auto r = spotter.spotKeywordsWithLogProbs(audio, vocabulary, -3.0f);
    ASSERT_EQ(r.totalFrames, 31);
    ASSERT_EQ(r.detections.size(), 2u);  // "ab" is too short, "other" scores below -3, "none" has no tokens
    const auto& d = r.detections[0];
    EXPECT_EQ(d.term.text, "abc");
    // Token 1 sounds in frames 10 and 11, but the best path enters at 11, since a repeat only adds
    // another negative term. Token 2 is in frame 13 and the end is exclusive, so it is 14.
    EXPECT_EQ(d.startFrame, 11);
    EXPECT_EQ(d.endFrame, 14);
    EXPECT_EQ(d.totalFrames, 31);
    // The blank between the tokens adds to the sum, but the divisor is the number of tokens: three
    // frames, divided by 2.
    const float expected = (expectedRow(1)[1] + expectedRow(blank)[blank] + expectedRow(2)[2]) / 2;
    EXPECT_NEAR(d.score, expected, 1e-4);
    EXPECT_DOUBLE_EQ(d.startTime, 11 * r.frameDuration);
    EXPECT_DOUBLE_EQ(d.endTime, 14 * r.frameDuration);
    EXPECT_EQ(r.detections[1].term.text, "tok");  // token ids stand in for missing CTC ids
}

TEST_F(Spotter, ThresholdRelaxesWithTheTokenCount) {
    // Every entry -11: any keyword of distinct tokens scores -11 per token.
    const CtcLogProbs flat(6, std::vector<float>(V, -11.0f));
    const auto spotter = makeSpotter();
    const auto found = [&](std::vector<int> tokens, std::optional<float> minScore) {
        return !spotter.spotKeywordsFromLogProbs(flat, 0.08, vocabularyOf({term("word", std::move(tokens))}), minScore)
                    .detections.empty();
    };
    // These cases fit a threshold that drops by 1 for each token beyond three: five tokens turn
    // -10 into -12, and four turn -10.5 into -11.5.
    EXPECT_TRUE(found({0, 1, 2, 3, 4}, -10.0f));  // 5 tokens: accepted at -12
    EXPECT_FALSE(found({0, 1}, -10.0f));          // 2 tokens: at -10
    EXPECT_FALSE(found({0, 1, 2}, -10.0f));
    EXPECT_TRUE(found({0, 1}, std::nullopt));     // no minimum: -15 whatever the length
    EXPECT_FALSE(found({0, 1}, -10.5f));
    EXPECT_TRUE(found({0, 1, 2, 3}, -10.5f));     // 4 tokens: -11.5
    EXPECT_TRUE(spotter.spotKeywordsFromLogProbs({}, 0.08, vocabularyOf({term("word", {1})}), std::nullopt).detections.empty());
}

TEST_F(Spotter, WindowScores) {
    const auto spotter = makeSpotter();
    // The seven-frame example with the blank at id 2 of a three-wide row.
    CtcKeywordSpotter s3(spotter.models, 2);
    CtcLogProbs frames;
    for (const auto& p : std::vector<std::vector<float>>{{0.05f, 0.05f, 0.9f}, {0.8f, 0.1f, 0.1f}, {0.7f, 0.1f, 0.2f},
                                                          {0.1f, 0.1f, 0.8f}, {0.1f, 0.8f, 0.1f}, {0.05f, 0.05f, 0.9f},
                                                          {0.05f, 0.05f, 0.9f}}) {
        std::vector<float> row;
        for (const float x : p) row.push_back(std::log(x));
        frames.push_back(row);
    }
    const std::vector<int> ab{0, 1};
    // The path is token 0 in frame 2, the blank in frame 3 and token 1 in frame 4, divided by two
    // tokens: about -0.40.
    const float best = (std::log(0.7f) + std::log(0.8f) + std::log(0.8f)) / 2;
    // Bounds outside the matrix are clamped, so -5 to 100 means rows 0 to 7. Empty tokens, a
    // reversed range or too few rows give negative infinity, not an error.
    EXPECT_NEAR(s3.scoreTokens(frames, ab, -5, 100), best, 1e-6);
    EXPECT_EQ(s3.scoreTokens(frames, ab, 3, 4), negativeInfinity);  // one row for two tokens
    EXPECT_EQ(s3.scoreTokens(frames, {}, 0, 7), negativeInfinity);
    EXPECT_EQ(s3.scoreTokens(frames, ab, 5, 2), negativeInfinity);

    const auto full = s3.constrainedCtcScore(frames, ab, 0, 7);
    EXPECT_NEAR(full.score, best, 1e-6);
    EXPECT_EQ(full.startFrame, 2);
    EXPECT_EQ(full.endFrame, 5);
    const auto window = s3.constrainedCtcScore(frames, ab, 1, 6);  // frames of the matrix, not the window
    EXPECT_NEAR(window.score, best, 1e-6);
    EXPECT_EQ(window.startFrame, 2);
    EXPECT_EQ(window.endFrame, 5);
    // Without a path, both frames collapse to the clamped start: 4 for the window 4 to 5, and 0
    // for -3 to 0.
    EXPECT_EQ(s3.constrainedCtcScore(frames, ab, 4, 5), (CtcKeywordSpotter::ConstrainedScore{negativeInfinity, 4, 4}));
    EXPECT_EQ(s3.constrainedCtcScore(frames, ab, -3, 0), (CtcKeywordSpotter::ConstrainedScore{negativeInfinity, 0, 0}));
}
