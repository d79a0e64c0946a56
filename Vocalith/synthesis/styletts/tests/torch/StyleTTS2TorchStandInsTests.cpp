// The TorchScript stand-ins over the whole road (fake hub, download, store, manager), and each
// bundle checked against its scripted twin: both give the same outputs for the same inputs, so
// that the tests on the twins speak for the TorchScript models.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "Vocalith/synthesis/styletts/StyleTTS2Manager.h"
#include "Vocalith/synthesis/styletts/tests/StyleTTS2HubFixture.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "platform/testsupport/Media.h"

namespace styletts_test {
namespace {

using platform::ml::MLComputeUnits;
using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using vocalith::StyleTTS2Manager;
using Ids = std::vector<std::int32_t>;

// Publishes the TorchScript bundles on the fake hub together with the English front end and makes
// a spoken reference recording, so that a manager can be built as an application would build it.
class StyleTTS2TorchStandInsTest : public StyleTTS2HubTest {
protected:
    void SetUp() override {
        StyleTTS2HubTest::SetUp();
        // The backend has to be known before the first bundle is loaded, because loading a
        // TorchScript model depends on it.
        platform::ml::registerTorchScriptBackend();
        env.set("XDG_CACHE_HOME", (dir / "cache").string()).set("CI", std::nullopt);
        publishFolder(Repo::styletts2, STYLETTS2_STANDINS);
        publishEnglishFrontEnd();
        reference = testsupport::makeSpeech(dir / "reference.wav", "A short reference voice.", 22050);
    }
    // The waveform follows from the ids alone, so neither the reference recording nor the seed
    // takes part in the expected samples.
    static std::vector<float> expected(const Ids& ids) { return trimmedStandInSamples(ids); }

    fs::path reference;
};

TEST_F(StyleTTS2TorchStandInsTest, TheWholeRoadGivesTheStandInsSamples) {
    const auto manager = StyleTTS2Manager::downloadAndCreate(models, MLComputeUnits::cpuOnly);
    ASSERT_TRUE(manager->isAvailable());
    const std::string text = "Hello, world! The voice reads this.";
    // The ids are worked out apart from the manager, with a phonemizer of the test's own, so a
    // wrong step in the manager's text handling shows up as different samples.
    const Ids ids = lexiconPhonemizer().encode(text);
    ASSERT_EQ(ids.front(), 0);
    EXPECT_EQ(manager->synthesize(text, reference, 0.3f, 0.7f, 42), expected(ids));
    EXPECT_EQ(manager->synthesizeIPA("ðə", reference, 0.3f, 0.7f, 1), expected({0, 81, 83}));

    // 60 tokens take the 64-token bucket: its pair is fetched once, then reused.
    EXPECT_EQ(requestsTo("bert_fp16_t64"), 0u);
    Ids sixty(60);
    // Gives the ids 16 to 75, without the 0 that encoding a text puts in front: ids passed
    // directly are used as they are.
    for (std::size_t k = 0; k < sixty.size(); ++k) sixty[k] = static_cast<std::int32_t>(16 + k % 150);
    EXPECT_EQ(manager->synthesize(sixty, reference, 0.3f, 0.7f, 7), expected(sixty));
    const auto bertRequests = requestsTo("bert_fp16_t64"), samplerRequests = requestsTo("fused_diffusion_sampler_fp16_t64");
    EXPECT_GT(bertRequests, 0u);
    EXPECT_GT(samplerRequests, 0u);
    // 59 tokens still need the 64 bucket, so the request counts taken before must not grow.
    sixty.pop_back();
    EXPECT_EQ(manager->synthesize(sixty, reference, 0.3f, 0.7f, 7), expected(sixty));
    EXPECT_EQ(requestsTo("bert_fp16_t64"), bertRequests);
    EXPECT_EQ(requestsTo("fused_diffusion_sampler_fp16_t64"), samplerRequests);
}

using Arrays = std::map<std::string, std::shared_ptr<MLMultiArray>>;

// Token ids in int32 arrays, everything else random floats.
Arrays inputsFor(const MLModel& model, std::int64_t flexible, std::mt19937& rng) {
    Arrays arrays;
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (const auto& [name, feature] : model.modelDescription().inputDescriptionsByName) {
        auto shape = feature.multiArrayConstraint->shape;
        for (auto& d : shape)
            if (d < 1) d = flexible;
        const bool ids = name == "tokens" || name == "attention_mask" || name == "input_lengths";
        auto a = MLMultiArray::make(shape, ids ? MLMultiArrayDataType::int32 : MLMultiArrayDataType::float32);
        // Integer inputs get values from 0 to 177, the mask and the length included. They need not
        // make sense as speech, since both models are given the same ones.
        for (std::int64_t i = 0; i < a->count(); ++i) a->setValue(i, ids ? double(rng() % 178) : double(value(rng)));
        arrays[name] = a;
    }
    return arrays;
}

TEST_F(StyleTTS2TorchStandInsTest, EveryBundleMatchesItsScriptedTwin) {
    const fs::path twins = dir / "twins";
    // Writes the scripted bundles under the same names, so each TorchScript bundle finds its twin
    // by file name.
    vocalith::testkit::writeStyleTTS2Bundles(twins, prefix);
    std::mt19937 rng(3);
    std::size_t bundles = 0;
    for (const auto& entry : fs::directory_iterator(STYLETTS2_STANDINS)) {
        if (entry.path().extension() != ".mlmodelc") continue;
        ++bundles;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto torch = MLModel::load(entry.path());
        const auto twin = MLModel::load(twins / name);
        // One provider serves both predictions, so a difference in the outputs can come only from
        // the models.
        const MLDictionaryFeatureProvider provider(inputsFor(*torch, 7, rng));
        const auto a = torch->prediction(provider);
        const auto b = twin->prediction(provider);
        for (const auto& [output, feature] : twin->modelDescription().outputDescriptionsByName) {
            const auto x = a->featureValue(output)->multiArrayValue();
            const auto y = b->featureValue(output)->multiArrayValue();
            // Must stop the test on a mismatch, because the loop below indexes both arrays by the
            // length of the first.
            ASSERT_EQ(x->shape(), y->shape()) << output;
            double worst = 0, largest = 0;
            for (std::int64_t i = 0; i < x->count(); ++i) {
                worst = std::max(worst, std::abs((*x)[i] - (*y)[i]));
                largest = std::max(largest, std::abs((*y)[i]));
            }
            EXPECT_LE(worst, 1e-6) << output;
            // Two outputs of nothing but zeros would agree without proving anything, so at least
            // one value must be different from zero.
            EXPECT_GT(largest, 0.0) << output << " is all zero";
        }
    }
    // The eight default bundles and the six for the buckets. Without this count an empty folder
    // would pass, as the loop would check nothing.
    EXPECT_EQ(bundles, 14u);
}

}  // namespace
}  // namespace styletts_test
