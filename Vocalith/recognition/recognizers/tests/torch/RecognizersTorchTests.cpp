// The Paraformer, SenseVoice and Canary whole road on TorchScript stand-ins: each repository on a local
// hub, fetched into the models folder, loaded through the cache's recovery and fed a recording
// whose exact tokens are known.

#include <gtest/gtest.h>

#include <sched.h>

#include "Vocalith/recognition/recognizers/canary/CanaryManager.h"
#include "Vocalith/recognition/recognizers/cohere/CoherePipeline.h"
#include "Vocalith/recognition/recognizers/paraformer/ParaformerManager.h"
#include "Vocalith/recognition/recognizers/sensevoice/SenseVoiceManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/recognizers/CohereStandIns.h"
#include "Vocalith/testkit/recognition/recognizers/RecognizerStandIns.h"
#include "platform/ml/torch/TorchScriptBackend.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

const fs::path standIns = RECOGNIZER_TORCH_STANDINS;

class RecognizersTorch : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
        platform::ml::registerTorchScriptBackend();
        env.set("XDG_DATA_HOME", (dir / "data").string());
    }
    void publish(const std::string& repository, const fs::path& folder) {
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                hub.writeFile(repository, fs::relative(e.path(), folder).generic_string(), testsupport::readFile(e.path()));
    }
};

std::vector<float> fourFramesEach(const std::vector<std::int64_t>& tokens) {
    std::vector<std::int64_t> frames;
    for (const auto t : tokens) frames.insert(frames.end(), 4, t);
    return testkit::valueCodedAudio(frames, 160);
}

}  // namespace

TEST_F(RecognizersTorch, ParaformerFromTheHub) {
    publish("Quenmar/paraformer-large-zh-coreml", standIns / "paraformer");
    // The int8 files the hub also lists: the same networks under their names.
    for (const char* name : {"ParaformerEncoder", "ParaformerDecoder"})
        for (const auto& e : fs::recursive_directory_iterator(standIns / "paraformer" / (std::string(name) + ".mlmodelc")))
            if (e.is_regular_file())
                hub.writeFile("Quenmar/paraformer-large-zh-coreml",
                              std::string(name) + "_int8.mlmodelc/" + e.path().filename().string(),
                              testsupport::readFile(e.path()));
    const auto manager = ParaformerManager::load();
    EXPECT_EQ(manager->transcribe(fourFramesEach({0, 5, 6, 0, 7, 8, 0})), "w5 w6\u4e2d\u6587");
    const auto segments = manager->transcribeWithTimestamps(fourFramesEach({0, 5, 6, 0, 7, 8, 0}));
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[0].text, "w5");
    EXPECT_EQ(segments[3].text, "\u6587");
    EXPECT_EQ(manager->transcribe(std::vector<float>(1600, 0.0f)), "");
}

TEST_F(RecognizersTorch, SenseVoiceFromTheHubWithHalfPrecisionLogits) {
    publish("Quenmar/sensevoice-small-coreml", standIns / "sensevoice");
    const auto manager = SenseVoiceManager::load();
    const auto got = manager->transcribeDetailed(testkit::valueCodedAudio({5, 5, 0, 5, 7, 7}, 160));
    EXPECT_EQ(got.text, "w5 w5 w7");
    EXPECT_EQ(got.language, "zh");
    EXPECT_EQ(got.tags, (std::vector<std::string>{"zh", "NEUTRAL", "Speech", "woitn"}));
}

TEST_F(RecognizersTorch, CanaryFromTheHubJoinsItsWindows) {
    publish("Quenmar/canary-1b-v2-coreml", standIns / "canary");
    const auto manager = CanaryManager::load(CanaryPrecision::int4);
    EXPECT_EQ(manager->decoderSequenceLength(), 128);
    // 20 s in two windows: <|en|>, then 124 tokens cycling through 5..62, each over two 80 ms frames.
    std::vector<std::int64_t> frames{4, 4};
    std::string expected;
    for (std::int64_t k = 0; k < 124; ++k) {
        const auto token = 5 + k % 58;
        frames.insert(frames.end(), 2, token);
        expected += (expected.empty() ? "w" : " w") + std::to_string(token);
    }
    auto audio = testkit::valueCodedAudio(frames, 1280);
    audio.resize(320000, 0.0f);
    EXPECT_EQ(manager->transcribe(audio), expected);
}

// Cohere from a folder: a 60 s tone-coded recording in two windows through TorchScript decoders
// whose float16 caches cross the backend's boundary on every call.
TEST(CohereTorch, LongRecordingJoinsItsWindowsThroughEitherDecoder) {
    platform::ml::registerTorchScriptBackend();
    // One core, as the hub tests above: libtorch's threads on a busy machine cost far more than
    // the stand-ins' own work.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const auto mel = std::make_shared<const CohereMelSpectrogram>(testkit::cohereTestMelConfig());
    const CoherePipeline pipeline(mel);
    const std::vector<std::int64_t> buckets{3, 1, 6, 2, 7, 0, 5, 4, 2, 6, 1, 3, 0, 7, 5, 1, 4, 6, 3, 2,
                                            5, 0, 2, 7, 4, 1, 6, 0, 3, 5, 7, 2, 4, 0, 6, 1, 5, 3, 7, 6,
                                            0, 4, 2, 1, 7, 3, 6, 5, 0, 1, 2, 4, 5, 7, 1, 0, 3, 4, 6, 2};
    const auto audio = testkit::cohereToneAudio(*mel, buckets, 1.0);
    std::vector<std::int64_t> expected;
    for (const auto b : buckets) expected.push_back(100 + b);
    const auto folder = standIns / "cohere";
    for (const auto variant : {CoherePipeline::DecoderVariant::v1, CoherePipeline::DecoderVariant::v2}) {
        const auto models = CoherePipeline::loadModels(folder, folder, folder, variant, platform::ml::MLComputeUnits::cpuOnly);
        const auto r = pipeline.transcribeLong(audio, models, CohereAsrConfig::Language::french, 60, 1.0f, 0);
        EXPECT_EQ(r.tokenIds, expected) << CoherePipeline::variantName(variant);
        EXPECT_EQ(r.text.substr(0, 8), "b3 b1 b6");
    }
}
