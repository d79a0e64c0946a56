// The option-scoring classifier on its TorchScript stand-in: published on a local hub, fetched
// into the models folder, loaded through the cache's recovery and scoring.

#include <gtest/gtest.h>

#include <sched.h>

#include "Vocalith/recognition/classifier/CuaS1FormsManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "platform/ml/torch/TorchScriptBackend.h"

using namespace vocalith;
namespace fs = std::filesystem;

class ClassifierTorch : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);
        // One core: libtorch's threads on a busy machine cost far more than the stand-in's work.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
        platform::ml::registerTorchScriptBackend();
        env.set("XDG_DATA_HOME", (dir / "data").string());
        const fs::path bundle = fs::path(CLASSIFIER_TORCH_STANDIN) / "cua_s1_forms_fp16_options32.mlmodelc";
        for (const auto& e : fs::recursive_directory_iterator(bundle))
            if (e.is_regular_file())
                hub.writeFile("Quenmar/cua-s1-forms-coreml",
                              "cua_s1_forms_fp16_options32.mlmodelc/" + fs::relative(e.path(), bundle).generic_string(),
                              testsupport::readFile(e.path()));
    }
    fs::path cached() const { return dir / "data/Vocalith/Models/cua-s1-forms/cua_s1_forms_fp16_options32.mlmodelc"; }
};

TEST_F(ClassifierTorch, FromTheHubIntoTheCacheAndScoring) {
    auto manager = CuaS1FormsManager::load(std::nullopt, platform::ml::MLComputeUnits::cpuOnly);
    const auto r = manager->score("Which city? We flew to Lisbon in May.", {"Madrid", "Lisbon", "Porto"});
    EXPECT_EQ(r.selectedOption, "Lisbon");
    EXPECT_EQ(r.logits, (std::vector<float>{0.0f, 2.0f, 0.0f}));
    ASSERT_EQ(r.rawProbabilities.size(), 3u);
    EXPECT_NEAR(r.rawProbabilities[1], r.probabilities[1], 1e-6);

    // A bundle that lost its network is deleted and fetched again.
    fs::remove(cached() / "model.pt");
    manager = CuaS1FormsManager::load(std::nullopt, platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_TRUE(fs::exists(cached() / "model.pt"));
    EXPECT_EQ(manager->score("the sky was blue", {"red", "blue"}).selectedIndex, 1);
}
