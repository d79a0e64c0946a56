// The end-of-utterance recognizer's whole road on TorchScript stand-ins: the model repository on a
// local hub, fetched into the models folder, loaded, fed a tone-coded recording through the real
// mel front end, and compared with the transcript the recording spells.

#include <gtest/gtest.h>

#include <sched.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "Vocalith/recognition/streaming/StreamingEouAsrManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/streaming/EouRecordings.h"
#include "Vocalith/testkit/recognition/streaming/EouStandIns.h"
#include "platform/ml/torch/TorchScriptBackend.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

const fs::path standIns = EOU_TORCH_STANDINS;

class EouTorch : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        // The stand-ins are tiny networks: libtorch gives one operator as many threads as this
        // thread may use cores, and their hand-offs would cost more than the work.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
        platform::ml::registerTorchScriptBackend();
        ASSERT_EQ(platform::ml::torchThreads().intraOp, 1);
        env.set("VOLTH_EOU_FUSED", std::nullopt);
    }
    void publish(StreamingChunkSize size) {
        publishFolder(StreamingEouAsrManager::repo(size), standIns / std::string(size.modelSubdirectory()));
    }
    fs::path base() const { return dir / "Models" / "parakeet-eou-streaming"; }
};

const testkit::EouRecording& recording() {
    static const auto r =
        testkit::speakTones({{0, 3}, {1, 3}, {2, 2}, {3, 4}, {0, 40}, {7, 3}, {12, 3}, {20, 2}, {0, 40}});
    return r;
}

}  // namespace

TEST_F(EouTorch, TheGeneratorsTonesFallInTheFrontEndsBands) {
    std::ifstream in(standIns / "bands.json");
    EXPECT_EQ(nlohmann::json::parse(in).get<std::vector<std::int64_t>>(), testkit::eouTokenBands());
}

TEST_F(EouTorch, DownloadsLoadsAndTranscribesAtEveryChunkSize) {
    ASSERT_EQ(recording().text, "w1 w2 w3 w7 w12 w20");
    for (StreamingChunkSize size : {StreamingChunkSize::ms160, StreamingChunkSize::ms320, StreamingChunkSize::ms1280}) {
        SCOPED_TRACE(std::string(size.modelSubdirectory()));
        publish(size);
        StreamingEouAsrManager manager({}, size, 0);
        manager.loadModels(base());
        std::vector<std::string> partials, ends;
        manager.setPartialTranscriptCallback([&](const std::string& text) { partials.push_back(text); });
        manager.setEouCallback([&](const std::string& text) { ends.push_back(text); });
        testkit::feed(manager, recording().samples);
        EXPECT_EQ(manager.getTokenTimestampsMs(), recording().tokenTimesMs);
        EXPECT_EQ(ends, (std::vector<std::string>{"w1 w2 w3"}));
        ASSERT_FALSE(partials.empty());
        EXPECT_EQ(partials.back(), recording().text);
        EXPECT_EQ(manager.finish(), recording().text);
    }
}

TEST_F(EouTorch, TheFusedModelTranscribesTheSame) {
    publish(StreamingChunkSize::ms160);
    env.set("VOLTH_EOU_FUSED", "1");
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms160, 1280);
    manager.loadModels(base());
    testkit::feed(manager, recording().samples);
    EXPECT_EQ(manager.getPartialTranscript(), recording().text);
    EXPECT_EQ(manager.getTokenTimestampsMs(), recording().tokenTimesMs);
    EXPECT_EQ(manager.getEouTimestampsMs().size(), 1u);
}
