// The English Nemotron recognizer's whole road on TorchScript stand-ins: each chunk size's model
// repository on a local hub, fetched into the models folder, loaded (the encoder probe included),
// fed a tone-coded recording through the real mel front end, and compared with the transcript and
// times the recording spells. A pre-encode cache that is not the previous chunk's last mel frames
// would put "MISMATCH" into the transcript.

#include <gtest/gtest.h>

#include "NemotronTorchFixture.h"
#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/nemotron/StreamingNemotronAsrManager.h"
#include "Vocalith/testkit/recognition/streaming/EouRecordings.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

const fs::path standIns = NEMOTRON_TORCH_STANDINS;

class NemotronTorch : public test::NemotronTorchTest {
protected:
    fs::path base() const { return dir / "Models"; }
};

const testkit::EouRecording& recording() {
    static const auto r =
        testkit::speakTones({{0, 3}, {1, 3}, {2, 2}, {3, 4}, {0, 30}, {7, 3}, {12, 3}, {20, 2}, {0, 40}});
    return r;
}

}  // namespace

TEST_F(NemotronTorch, DownloadsLoadsAndTranscribesAtEveryChunkSize) {
    ASSERT_EQ(recording().text, "w1 w2 w3 w7 w12 w20");
    for (NemotronChunkSize size : NemotronChunkSize::allCases()) {
        SCOPED_TRACE(size.rawValue());
        publishFolder(size.repo(), standIns / (std::to_string(size.rawValue()) + "ms"));
        StreamingNemotronAsrManager manager(std::nullopt, size);
        manager.loadModels(base());
        EXPECT_EQ(manager.displayName(), "Nemotron 0.6B (" + std::to_string(size.rawValue()) + "ms)");
        std::vector<std::string> partials;
        manager.setPartialTranscriptCallback([&](const std::string& text) { partials.push_back(text); });
        testkit::feed(manager, recording().samples);
        const auto result = manager.finishWithTokenTimings();
        EXPECT_EQ(result.text, recording().text);
        ASSERT_FALSE(partials.empty());
        EXPECT_EQ(partials.back(), recording().text);
        ASSERT_EQ(result.timings.size(), recording().tokenTimesMs.size());
        for (std::size_t i = 0; i < result.timings.size(); ++i)
            EXPECT_NEAR(result.timings[i].startTime, double(recording().tokenTimesMs[i]) / 1000.0, 1e-9);
    }
}

TEST_F(NemotronTorch, AnEncoderThatAnswersZerosFailsTheProbeAndLoadsNothing) {
    StreamingNemotronAsrManager manager;
    try {
        manager.loadModelsFrom(standIns / "zero");
        FAIL() << "loaded";
    } catch (const ASRError& e) {
        EXPECT_EQ(e.errorCase(), ASRError::Case::encoderInstantiationFailed);
        EXPECT_EQ(e.message(), StreamingNemotronAsrManager::zeroProbeMessage());
    }
    EXPECT_FALSE(manager.isLoaded());
    manager.loadModelsFrom(standIns / "560ms");
    manager.appendAudio(testkit::pcmBuffer(std::vector<float>(8960, 0.0f)));
    manager.processBufferedAudio();
    EXPECT_EQ(manager.processedChunks(), 1);
}
