// The chunked diarizer on TorchScript stand-ins of its model pair (written by python3-torch at
// build time): the whole road from a fake hub through the cache to diarized turns of three
// espeak-ng voices, and the echo embedding that shows the window and mask repetitions exactly.

#include "../models/DiarizerHub.h"
#include "../models/ThreeVoices.h"
#include "TorchOnOneCore.h"

#include <gtest/gtest.h>

#include <numeric>

#include "Vocalith/diarization/chunked/DiarizerManager.h"
#include "Vocalith/diarization/chunked/EmbeddingExtractor.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

class ChunkedTorchScript : public test::DiarizerHubTest {
protected:
    static void SetUpTestSuite() { test::useTorchScriptOnOneCore(); }
    void SetUp() override {
        test::DiarizerHubTest::SetUp();
        for (const char* model : {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"})
            fs::copy(torch() / "pitch" / model, hub.root() / test::diarizerRepoId / model,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    // Written at build time by make_chunked_standins.py.
    static fs::path torch() { return CHUNKED_TORCH_STANDINS; }
};

std::vector<float> ramp(std::size_t n) {
    std::vector<float> a(n);
    std::iota(a.begin(), a.end(), 1.0f);
    return a;
}

}  // namespace

TEST_F(ChunkedTorchScript, ThreeVoicesFromTheHub) {
    const auto meeting = test::makeThreeVoiceMeeting(dir.path());
    const auto audio = testsupport::readWav(meeting.wav).samples;
    DiarizerManager whole;
    whole.initialize(DiarizerModels::downloadIfNeeded(folder()));
    EXPECT_TRUE(fs::exists(folder() / "wespeaker_v2.mlmodelc/model.pt"));
    test::expectFaithfulDiarization(whole.performCompleteDiarization(audio).segments(), meeting);
    EXPECT_EQ(whole.speakerManager.speakerCount(), 3u);

    DiarizerManager pieces;
    pieces.initialize(DiarizerModels::downloadIfNeeded(folder()));
    const double split = meeting.turns[2].end + 0.5;
    const auto cut = static_cast<std::size_t>(split * 16000);
    auto segments = pieces.performCompleteDiarization(std::span(audio).first(cut)).segments();
    const auto rest = pieces.performCompleteDiarization(std::span(audio).subspan(cut), 16000, split).segments();
    segments.insert(segments.end(), rest.begin(), rest.end());
    EXPECT_EQ(pieces.speakerManager.speakerCount(), 3u) << "each voice keeps its id in the second call";
    test::expectFaithfulDiarization(segments, meeting);
}

TEST_F(ChunkedTorchScript, EchoShowsTheRepetitions) {
    const auto models = DiarizerModels::load(torch() / "pitch/pyannote_segmentation.mlmodelc",
                                             torch() / "echo/wespeaker_v2.mlmodelc");
    EmbeddingExtractor extractor(models.embeddingModel);
    std::vector<float> mask(589, 0.0f);
    for (int f : {0, 1, 176}) mask[static_cast<std::size_t>(f)] = 1;
    std::fill(mask.begin() + 300, mask.end(), 1.0f);
    // 3 s: v = 177 frames repeated to 589, the 48,000 samples repeated to 160,000.
    const auto e = extractor.getEmbeddings(ramp(48000), {mask}, 0.0f)[0];
    EXPECT_EQ(e[0], 11.0f);
    EXPECT_EQ(e[1], 0.0f);
    EXPECT_EQ(e[2], 532.0f);
    EXPECT_EQ(std::vector<float>(e.begin() + 3, e.begin() + 9),
              (std::vector<float>{1, 2, 48000, 1, 100000 - 96000 + 1, 159999 - 144000 + 1}));
    // 30 s: row 0 is the first 10 s, the rest runs on into rows 1 and 2, whose masks are zero.
    const auto longer = extractor.getEmbeddings(ramp(480000), {mask}, 0.0f)[0];
    EXPECT_EQ(longer[0], 292.0f) << "v = F: the mask as given";
    EXPECT_EQ(longer[8], 160000.0f);
    EXPECT_EQ(longer[9], 160001.0f);
    EXPECT_EQ(longer[10], 320001.0f);
    EXPECT_EQ(longer[11], 0.0f);
}
