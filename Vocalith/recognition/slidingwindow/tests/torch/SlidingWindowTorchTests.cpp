// The sliding-window recognizer's whole road on TorchScript stand-ins of the Parakeet v3 set: the
// repository on a local hub, fetched into the models folder, loaded, fed 48 kHz stereo from a
// capture thread, with updates read as they come and the final text from finish().
//
// The stand-ins' joint speaks "one" "two" "three" at frames 10, 20 and 30 of every window.

#include <gtest/gtest.h>

#include <sched.h>

#include <cmath>
#include <thread>

#include <nlohmann/json.hpp>

#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "platform/testsupport/Wait.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

const fs::path standIns = PARAKEET_TORCH_STANDINS;

class SlidingWindowTorch : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        // Tiny networks: one intra-op thread, as the other stand-in tests run them.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
        platform::ml::registerTorchScriptBackend();
    }
    void publish() {
        const auto repo = std::string(AsrModelVersion(AsrModelVersion::v3).repo().remotePath());
        for (const auto& e : fs::recursive_directory_iterator(standIns))
            if (e.is_regular_file() && e.path().filename() != "stamp")
                hub.writeFile(repo, fs::relative(e.path(), standIns).generic_string(), testsupport::readFile(e.path()));
        nlohmann::json vocab = nlohmann::json::object();
        for (int id = 0; id < 8192; ++id) vocab[std::to_string(id)] = "t" + std::to_string(id);
        vocab["101"] = "\u2581one";
        vocab["102"] = "\u2581two";
        vocab["103"] = "\u2581three";
        hub.writeFile(repo, modelFileNames(AsrModelVersion::v3, ParakeetEncoderPrecision::int8).vocabulary, vocab.dump());
    }
};

// 20 ms buffers of 48 kHz stereo.
std::vector<std::shared_ptr<platform::media::PCMBuffer>> stereoBuffers(double seconds) {
    std::vector<std::shared_ptr<platform::media::PCMBuffer>> out;
    const auto total = static_cast<std::int64_t>(seconds * 48000);
    for (std::int64_t at = 0; at < total; at += 960) {
        auto b = std::make_shared<platform::media::PCMBuffer>(platform::media::AudioFormat::standard(48000, 2), 960);
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = 0; i < 960; ++i)
                b->floatChannelData(c)[i] = 0.1f * float(std::sin(2 * M_PI * 440.0 * double(at + i) / 48000.0));
        b->setFrameLength(960);
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace

TEST_F(SlidingWindowTorch, DownloadsLoadsStreamsAndFinishes) {
    publish();
    const fs::path target = dir / "Models" / std::string(AsrModelVersion(AsrModelVersion::v3).repo().folderName());
    SlidingWindowAsrManager m;
    m.loadModels(target);
    EXPECT_TRUE(AsrModels::modelsExist(target, AsrModelVersion::v3));
    m.startStreaming(AudioSource::system);
    const auto updates = m.transcriptionUpdates();
    std::vector<SlidingWindowTranscriptionUpdate> seen;
    std::thread reader([&] {
        while (auto u = updates->pop()) seen.push_back(*u);
    });
    const auto buffers = stereoBuffers(30.0);
    std::thread capture([&] {
        for (const auto& b : buffers) m.streamAudio(b);
    });
    capture.join();
    const auto text = m.finish();
    m.cancel();
    reader.join();
    ASSERT_EQ(seen.size(), 3u);
    // Windows start at samples 0, 144,000 and (the flush's last) 272,000: frame offsets 0, 112, 212.
    for (const auto& u : seen) {
        EXPECT_EQ(u.text, "one two three");
        EXPECT_EQ(u.tokenIds, (std::vector<std::int64_t>{101, 102, 103}));
        EXPECT_FALSE(u.ctcDetectedTerms || u.ctcAppliedTerms);
    }
    EXPECT_EQ(m.accumulatedTokenTimestamps(), (std::vector<std::int64_t>{10, 20, 30, 122, 132, 142, 222, 232, 242}));
    EXPECT_DOUBLE_EQ(seen[1].tokenTimings.at(0).startTime, seen[0].tokenTimings.at(0).startTime + 112 * 0.08);
    EXPECT_EQ(text, "one two three one two three one two three");
    EXPECT_EQ(m.source(), AudioSource::system);
}
