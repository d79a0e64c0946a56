// The unified recognizers' whole road on TorchScript stand-ins: the repository on a local hub,
// fetched into the models folder, loaded, fed tone-coded speech through the real mel front end,
// and compared with the transcript the speech spells.

#include <gtest/gtest.h>

#include <sched.h>

#include "Vocalith/registry/Repo.h"
#include "Vocalith/recognition/streaming/unified/StreamingUnifiedAsrManager.h"
#include "Vocalith/recognition/streaming/unified/UnifiedAsrManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/streaming/EouRecordings.h"
#include "platform/ml/torch/TorchScriptBackend.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

const fs::path standIns = UNIFIED_TORCH_STANDINS;

class UnifiedTorch : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        // Tiny networks: one intra-op thread, on the core this thread runs on.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
        platform::ml::registerTorchScriptBackend();
        ASSERT_EQ(platform::ml::torchThreads().intraOp, 1);
        const Repo repo = Repo::parakeetUnified;
        for (const auto& e : fs::recursive_directory_iterator(standIns))
            if (e.is_regular_file() && e.path().filename() != "stamp")
                hub.writeFile(std::string(repo.remotePath()), fs::relative(e.path(), standIns).generic_string(),
                              testsupport::readFile(e.path()));
    }
    fs::path root() const { return dir / "Models"; }
};

const testkit::EouRecording& speech() {
    static const auto r = testkit::speakTones(
        {{0, 5}, {3, 4}, {0, 2}, {7, 3}, {12, 4}, {0, 6}, {5, 3}, {0, 3}, {20, 5}, {2, 3}, {0, 12}});
    return r;
}

}  // namespace

TEST_F(UnifiedTorch, StreamingPresetsSpellTheSpeech) {
    for (const auto& config : {UnifiedConfig::preset2080ms(), UnifiedConfig::preset640ms()}) {
        SCOPED_TRACE(config.contextSuffix());
        StreamingUnifiedAsrManager m(platform::ml::MLModelConfiguration{}, config);
        m.loadModels(root());
        testkit::feed(m, speech().samples, {4000});
        EXPECT_EQ(m.finish(), speech().text);
        const auto timings = m.consumeTokenTimings();
        ASSERT_EQ(timings.size(), speech().tokens.size());
        for (std::size_t i = 0; i < timings.size(); ++i)
            EXPECT_NEAR(timings[i].startTime * 1000, double(speech().tokenTimesMs[i]), 1e-6);
    }
}

TEST_F(UnifiedTorch, OfflineSpellsTheSpeech) {
    UnifiedAsrManager m(platform::ml::MLModelConfiguration{});
    m.loadModels(root());
    EXPECT_EQ(m.transcribe(speech().samples), speech().text);
}
