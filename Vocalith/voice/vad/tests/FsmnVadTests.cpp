#include <gtest/gtest.h>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/voice/vad/VadStandIns.h"
#include "Vocalith/voice/vad/FsmnVad.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;

namespace {

struct ScoreRun {
    int frames;
    float score;
};

// Lays the runs end to end, then adds periods of 15 speech frames and 5 quiet ones. With a period
// of 20 frames, any 20 neighbouring frames of that part hold exactly 15 speech frames.
std::vector<float> scores(std::initializer_list<ScoreRun> runs, int periods = 0) {
    std::vector<float> out;
    for (const auto& r : runs) out.insert(out.end(), static_cast<std::size_t>(r.frames), r.score);
    for (int i = 0; i < periods; ++i) {
        out.insert(out.end(), 15, 0.1f);
        out.insert(out.end(), 5, 0.9f);
    }
    return out;
}

}  // namespace

// In the first case speech begins at frame 50, so the 15th vote comes at frame 64 and the start is
// 64 - 35 = 29, or 290 ms. Quiet begins at 150, votes drop below 16 at 154, the 80th quiet frame
// is 233 and the end is 163, or 1630 ms. In the open-ended case the 15th vote comes at frame 24,
// and 35 frames back would lie before the recording, so the start is 0.
TEST(FsmnVadSegments, VoteRingHysteresisAndLimits) {
    struct Case {
        const char* name;
        std::vector<float> scores;
        std::vector<FsmnVadSegment> expected;
    } cases[] = {
        {"speech between silences", scores({{50, 0.9f}, {100, 0.2f}, {200, 0.9f}}), {{290, 1630}}},
        {"cut at 6000 frames, reopened 35 frames back", scores({{7000, 0.1f}}), {{0, 60000}, {59660, 70000}}},
        {"still open at the end", scores({{10, 0.9f}, {30, 0.1f}}), {{0, 400}}},
        {"a count of exactly 15 alternates and never ends", scores({{40, 0.1f}}, 30), {{0, 6400}}},
        {"nothing", {}, {}},
    };
    // The case name is printed on failure, since the loop line alone would not tell which row
    // broke.
    for (const auto& c : cases) EXPECT_EQ(FsmnVadManager::segments(c.scores), c.expected) << c.name;
}

class FsmnVad : public ::testing::Test {
protected:
    void SetUp() override {
        standIns.registerAll();
        standIns.writeRepository(dir.path());
    }
    testsupport::TempDir dir{"fsmn"};
    testkit::FsmnVadStandIns standIns;
};

// Giving each frame its own score makes a stitching error visible: a frame lost or repeated at the
// window seam would shift the values after it.
TEST_F(FsmnVad, WindowsOverlapByTwoFrames) {
    FsmnVadManager manager(FsmnVadModels::load(dir.path()));
    // Frame k holds the score k / 10000 in its first sample.
    std::vector<float> audio(488321, 0.0f);
    for (std::size_t k = 0; k * 160 < audio.size(); ++k) audio[k * 160] = static_cast<float>(k) / 10000.0f;
    const auto got = manager.computeScores(audio);
    // The audio is one sample longer than a full window. The second window starts 320 samples, two
    // frames, before the first one's end, so it holds 320 + 1 samples.
    EXPECT_EQ(*standIns.waveformLengths, (std::vector<std::int64_t>{488320, 321}));
    EXPECT_EQ(*standIns.buckets, (std::vector<std::int64_t>{3072, 512}));
    // 488321 / 160 leaves 3052 whole frames; the one extra sample adds no score.
    ASSERT_EQ(got.size(), 3052u);
    for (std::size_t k = 0; k < got.size(); ++k) ASSERT_NEAR(got[k], static_cast<float>(k) / 10000.0f, 1e-6) << k;

    // The record grows with each call, so it is emptied to leave only the windows of the longer
    // audio.
    standIns.waveformLengths->clear();
    std::vector<float> longer(488320 + 16000, 0.0f);
    for (std::size_t k = 0; k * 160 < longer.size(); ++k) longer[k * 160] = static_cast<float>(k) / 10000.0f;
    const auto both = manager.computeScores(longer);
    EXPECT_EQ(*standIns.waveformLengths, (std::vector<std::int64_t>{488320, 16000 + 320}));
    // 504320 samples are 3152 frames, 100 more than one full window gives.
    ASSERT_EQ(both.size(), 3152u);
    for (std::size_t k = 0; k < both.size(); ++k) ASSERT_NEAR(both[k], static_cast<float>(k) / 10000.0f, 1e-6) << k;

    // Empty audio yields no segments and does not throw.
    EXPECT_TRUE(manager.detect(std::vector<float>{}).empty());
    // Speech in the middle of a short recording.
    std::vector<float> speech(16000 * 3, 0.9f);
    // Samples 16000 to 31999 are frames 100 to 199, so the speech is the low stretch in the
    // middle.
    std::fill(speech.begin() + 16000, speech.begin() + 32000, 0.1f);
    // Votes reach 15 at frame 114 (start 79) and fall below 16 at 204; the 80th quiet frame, 283, ends it at 213.
    EXPECT_EQ(manager.detect(speech), (std::vector<FsmnVadSegment>{{790, 2130}}));
}

// A missing model surfaces as an ASRError, and its text names the model without the file
// extension.
TEST_F(FsmnVad, AMissingModelIsNamed) {
    std::filesystem::remove_all(dir / "FsmnVad.mlmodelc");
    EXPECT_FALSE(FsmnVadModels::modelsExist(dir.path()));
    const auto error = catchError<ASRError>([&] { FsmnVadModels::load(dir.path()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "ASR processing failed: FSMN-VAD model not found: FsmnVad");
}

class FsmnVadDownload : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        // Points the data folder into the temporary directory, so the download lands under
        // folder() and not among the user's own models.
        env.set("XDG_DATA_HOME", (dir / "data").string());
        hub.setKeepAlive(false);
        standIns.prefix = "fsmn-hub";
        standIns.registerAll();
        standIns.writeRepository(repository());
    }
    std::filesystem::path repository() const { return hub.root() / "Quenmar/fsmn-vad-coreml"; }
    std::filesystem::path folder() const { return dir / "data/Vocalith/Models/fsmn-vad"; }
    std::filesystem::path staging() const { return folder().parent_path() / ".staging-fsmn-vad"; }

    testkit::FsmnVadStandIns standIns;
};

// The order matters: the first load fills the cache, the second download must find it complete,
// and the forced one must fail without harming it.
TEST_F(FsmnVadDownload, FetchesOnceAndAFailedForcedFetchKeepsTheModels) {
    auto manager = FsmnVadManager::load();
    EXPECT_TRUE(manager.detect(std::vector<float>{}).empty());
    // Serves as the baseline for one full fetch in the two request checks that follow.
    const auto fetched = requestsTo("/resolve/");
    EXPECT_GT(fetched, 0u);
    EXPECT_EQ(FsmnVadModels::download(), folder());
    EXPECT_EQ(requestsTo("/resolve/"), fetched) << "a complete set is not fetched again";

    // The hub loses the repository: a forced download fails, the cached set stays usable and
    // nothing half-fetched is left beside it.
    std::filesystem::remove_all(repository());
    // The argument forces a fetch even though the cached set is complete; without it the missing
    // repository would go unnoticed.
    EXPECT_ANY_THROW(FsmnVadModels::download(true));
    EXPECT_TRUE(FsmnVadModels::modelsExist(folder()));
    EXPECT_TRUE(FsmnVadModels::load(folder()).scorer);
    EXPECT_FALSE(std::filesystem::exists(staging()));

    // With the hub back, a forced download fetches the set again.
    standIns.writeRepository(repository());
    const auto before = requestsTo("/resolve/");
    EXPECT_EQ(FsmnVadModels::download(true), folder());
    // A lower bound is enough: a forced fetch must request at least as much as the first one did.
    EXPECT_GE(requestsTo("/resolve/"), before + fetched);
    EXPECT_TRUE(FsmnVadModels::modelsExist(folder()));
    EXPECT_FALSE(std::filesystem::exists(staging()));
}
