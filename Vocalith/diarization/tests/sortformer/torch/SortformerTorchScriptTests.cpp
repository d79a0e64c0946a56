// The streaming Sortformer diarizer on a TorchScript stand-in of its model (written by
// python3-torch at build time), checked against the scripted twin.

#include <gtest/gtest.h>

#include <filesystem>

#include "../../torch/TorchOnOneCore.h"
#include "../SortformerFixtures.h"
#include "Vocalith/diarization/sortformer/OfflineSortformerDiarizer.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;

// Both diarizers run the same streaming code and differ only in the model behind it, so a
// difference in the predictions points to the TorchScript side.
TEST(SortformerTorchScriptTest, StreamsAsTheScriptedTwinDoes) {
    test::useTorchScriptOnOneCore();
    const fs::path bundle = fs::path(SORTFORMER_TORCH_STANDINS) / "index" / "Sortformer_v2.1.mlmodelc";
    SortformerDiarizer torch;
    torch.initialize(SortformerModels::load(SortformerConfig::fastV2_1, bundle, platform::ml::MLComputeUnits::cpuOnly));
    test::SortformerStandIn twin("torch-twin", testkit::SortformerStandIns::Behaviour::index);
    auto scripted = twin.diarizer();

    // Long enough for the FIFO to overflow and the cache to be compressed: cached rows come back.
    const auto audio = test::sortformerTestAudio(16000 * 25, 4);
    // Each gets the same 50 pieces of 8000 samples. A piece is 50 feature frames against a chunk
    // step of 48, so chunk borders drift through the pieces.
    for (auto* d : {&torch, scripted.get()}) {
        for (std::size_t at = 0; at < audio.size(); at += 8000)
            d->process(std::span<const float>(audio).subspan(at, std::min<std::size_t>(8000, audio.size() - at)),
                       std::nullopt);
        d->finalizeSession();
    }
    const auto a = torch.timeline()->finalizedPredictions();
    const auto b = scripted->timeline()->finalizedPredictions();
    ASSERT_EQ(a.size(), b.size());
    // Two empty results would be equal too, and the loop below would then check nothing.
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-4) << i;
    EXPECT_EQ(torch.state().spkcacheLength, scripted->state().spkcacheLength);
    // Equal lengths could also mean two empty caches. The 25 seconds give about 313 output frames,
    // more than the 188 cached ones.
    EXPECT_EQ(torch.state().spkcacheLength, 188);
}

TEST(SortformerTorchScriptTest, TheWholeFileGraphsSwappedWindowIsStitchedBack) {
    test::useTorchScriptOnOneCore();
    const fs::path bundle = fs::path(SORTFORMER_TORCH_STANDINS) / "swap" / "SortformerOffline_v2.1.mlmodelc";
    OfflineSortformerDiarizer torch;
    torch.initialize(bundle, platform::ml::MLComputeUnits::cpuOnly);
    const auto audio = test::sortformerTurns({{0, 40.0}, {1, 20.0}});
    const auto timeline = torch.processComplete(audio);

    testkit::SortformerStandIns twin;
    twin.prefix = "sortformer-torch-offline-twin";
    twin.swap = true;
    twin.registerAll();
    testsupport::TempDir dir("sortformer-torch");
    // The bundle must be on disk before `initialize` opens it. `dir` is declared ahead of
    // `scripted`, so it is also destroyed after it.
    twin.writeOffline(dir / "offline.mlmodelc");
    OfflineSortformerDiarizer scripted;
    scripted.initialize(dir / "offline.mlmodelc", platform::ml::MLComputeUnits::cpuOnly);
    // Agreement with the twin does not show that the stitching is right, since both could be wrong
    // in the same way. The checks below therefore compare with the turns in the audio.
    EXPECT_EQ(timeline->finalizedPredictions(), scripted.processComplete(audio)->finalizedPredictions());

    const auto speakers = timeline->speakers();
    ASSERT_EQ(speakers.size(), 2u);
    // One segment per speaker is the real test of the stitching: a voice that changed slots
    // between windows would leave pieces in both. The two segments must meet at 40 seconds, where
    // the voices change.
    ASSERT_EQ(speakers.at(0)->finalizedSegments().size(), 1u);
    ASSERT_EQ(speakers.at(1)->finalizedSegments().size(), 1u);
    EXPECT_NEAR(speakers.at(0)->finalizedSegments()[0].endTime(), 40.0, 0.2);
    EXPECT_NEAR(speakers.at(1)->finalizedSegments()[0].startTime(), 40.0, 0.2);
}

}  // namespace
}  // namespace vocalith
