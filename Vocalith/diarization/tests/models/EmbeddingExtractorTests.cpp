// The embedding extractor on the echo stand-in, whose embedding codes what reached the model:
// the mask row's sum and first and last nonzero positions, waveform samples at fixed offsets.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "Vocalith/diarization/chunked/EmbeddingExtractor.h"
#include "Vocalith/foundation/DiarizerError.h"
#include "Vocalith/testkit/diarization/ChunkedDiarizerStandIns.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;

namespace {

constexpr int kMaskFrames = 589;

struct EchoCodes {
    float maskSum, first, last;
    float at0, at1, at47999, at48000, at100000, at159999, row1, row2, otherMasks, frames;
};

EchoCodes readCodes(const std::vector<float>& e) {
    return {e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12]};
}

// Sample i holds i + 1 (so sample 0 is not 0).
std::vector<float> rampAudio(std::size_t n) {
    std::vector<float> a(n);
    std::iota(a.begin(), a.end(), 1.0f);
    return a;
}

class ChunkedExtractor : public ::testing::Test {
protected:
    void SetUp() override {
        standIns.prefix = "extractor-echo";
        standIns.behaviour = testkit::ChunkedDiarizerStandIns::Behaviour::echo;
        standIns.registerAll();
    }
    EmbeddingExtractor make() { return EmbeddingExtractor(standIns.load(dir / "models").embeddingModel); }

    testsupport::TempDir dir{"extractor"};
    testkit::ChunkedDiarizerStandIns standIns;
};

std::vector<float> frameMask(std::initializer_list<std::pair<int, int>> ranges, int frames = kMaskFrames) {
    std::vector<float> m(static_cast<std::size_t>(frames), 0.0f);
    for (const auto& [from, to] : ranges)
        for (int f = from; f < to; ++f) m[static_cast<std::size_t>(f)] = 1.0f;
    return m;
}

}  // namespace

TEST_F(ChunkedExtractor, ShortAudioAndItsMaskAreRepeatedToAWindow) {
    auto extractor = make();
    // 3 s: the waveform row is the 48,000 samples again and again; v = (589 × 48,000 + 80,000) /
    // 160,000 = 177 mask values, repeated to 589.
    const auto e = readCodes(extractor.getEmbeddings(rampAudio(48000), {frameMask({{0, 2}, {176, 177}, {300, 589}})}, 0.0f)[0]);
    EXPECT_EQ(e.at0, 1);
    EXPECT_EQ(e.at1, 2);
    EXPECT_EQ(e.at47999, 48000);
    EXPECT_EQ(e.at48000, 1) << "the repetition starts again at the first sample";
    EXPECT_EQ(e.at100000, 100000 - 2 * 48000 + 1);
    EXPECT_EQ(e.at159999, 159999 - 3 * 48000 + 1);
    EXPECT_EQ(e.row1, 0);
    EXPECT_EQ(e.row2, 0);
    // Copies of frames 0-176 at 0, 177, 354 and 531 (the last cut at 589): 3 ones each, 2 in the
    // last copy's 58 frames (frames 0 and 1).
    EXPECT_EQ(e.maskSum, 3 * 3 + 2);
    EXPECT_EQ(e.first, 0);
    EXPECT_EQ(e.last, 531 + 1);
    EXPECT_EQ(e.frames, kMaskFrames);
}

TEST_F(ChunkedExtractor, AWindowIsTakenWholeAndLongerAudioRunsOnIntoTheOtherRows) {
    auto extractor = make();
    const auto whole = readCodes(extractor.getEmbeddings(rampAudio(160000), {frameMask({{10, 20}, {580, 589}})}, 0.0f)[0]);
    EXPECT_EQ(whole.maskSum, 19) << "v = kMaskFrames: the mask is copied whole";
    EXPECT_EQ(whole.last, 588);
    EXPECT_EQ(whole.at159999, 160000);

    const auto longer = readCodes(extractor.getEmbeddings(rampAudio(480000), {frameMask({{0, 589}})}, 0.0f)[0]);
    EXPECT_EQ(longer.at159999, 160000);
    EXPECT_EQ(longer.row1, 160001);
    EXPECT_EQ(longer.row2, 320001);
    EXPECT_EQ(longer.otherMasks, 0) << "rows 1 and 2 of the mask stay zero";
}

// The input arrays are kept between calls: nothing of an earlier, longer call may show through.
TEST_F(ChunkedExtractor, ACallSeesNothingOfTheCallBefore) {
    auto fresh = make();
    const auto alone = readCodes(fresh.getEmbeddings(rampAudio(48000), {frameMask({{0, 589}})}, 0.0f)[0]);
    auto reused = make();
    reused.getEmbeddings(rampAudio(480000), {frameMask({{0, 589}})}, 0.0f);
    reused.getEmbeddings(rampAudio(200000), {frameMask({{0, 589}})}, 0.0f);
    const auto after = readCodes(reused.getEmbeddings(rampAudio(48000), {frameMask({{0, 589}})}, 0.0f)[0]);
    EXPECT_EQ(after.row1, 0);
    EXPECT_EQ(after.row2, 0);
    EXPECT_EQ(std::memcmp(&after, &alone, sizeof after), 0) << "the same codes as on a fresh extractor";
    const auto masks = readCodes(reused.getEmbeddings(rampAudio(160000), {frameMask({{5, 6}})}, 0.0f)[0]);
    EXPECT_EQ(masks.maskSum, 1) << "the mask row is cleared as well";
}

TEST_F(ChunkedExtractor, ActivityThresholdAndMaskOrder) {
    auto extractor = make();
    const auto calls = [&] { return standIns.calls->embedding.load(); };
    const auto before = calls();
    const auto e = extractor.getEmbeddings(rampAudio(160000), {frameMask({{0, 9}}), frameMask({{0, 10}}), {}, frameMask({{100, 150}})}, 10.0f);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0], std::vector<float>(256, 0.0f)) << "a sum of 9 does not run the model";
    EXPECT_EQ(readCodes(e[1]).maskSum, 10) << "exactly 10 does";
    EXPECT_EQ(e[2], std::vector<float>(256, 0.0f)) << "an empty mask with a threshold above 0";
    EXPECT_EQ(readCodes(e[3]).first, 100) << "later masks do not see earlier ones";
    EXPECT_EQ(readCodes(e[3]).maskSum, 50);
    EXPECT_EQ(calls() - before, 2);

    const auto zero = extractor.getEmbeddings(rampAudio(160000), {frameMask({{0, 5}}), {}}, 0.0f);
    EXPECT_EQ(readCodes(zero[1]).maskSum, 0) << "an empty mask with threshold 0 runs on an all-zero row";
    EXPECT_EQ(readCodes(zero[1]).first, -1);
    EXPECT_TRUE(extractor.getEmbeddings(rampAudio(10), {}, 0.0f).empty());
}

// A mask shorter than the frame count and an output of fewer than 256 values were read past
// their ends; both are refused, naming what and how large.
TEST_F(ChunkedExtractor, ShortMasksAndShortOutputsAreRefused) {
    auto extractor = make();
    const auto shortMask = testsupport::catchError<DiarizerError>(
        [&] { extractor.getEmbeddings(rampAudio(160000), {frameMask({{0, 589}}), frameMask({{0, 20}}, 300)}, 0.0f); });
    ASSERT_TRUE(shortMask);
    EXPECT_EQ(shortMask->errorDescription(), "Processing failed: Embedding mask 1 has 300 frames, 589 needed");

    standIns.prefix = "extractor-short";
    standIns.embeddingValues = 255;
    standIns.registerAll();
    EmbeddingExtractor shortOutput(standIns.load(dir / "short").embeddingModel);
    const auto error = testsupport::catchError<DiarizerError>(
        [&] { shortOutput.getEmbeddings(rampAudio(160000), {frameMask({{0, 589}})}, 0.0f); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "Processing failed: Embedding model output `embedding` has 255 values, 256 needed");
}

TEST_F(ChunkedExtractor, APredictionErrorEndsTheCall) {
    standIns.prefix = "extractor-fails";
    standIns.failEmbeddingAtCall = 1;
    standIns.registerAll();
    EmbeddingExtractor extractor(standIns.load(dir / "fails").embeddingModel);
    EXPECT_ANY_THROW(extractor.getEmbeddings(rampAudio(160000), {frameMask({{0, 50}}), frameMask({{0, 50}})}, 0.0f));
}
