// The TorchScript stand-ins over the whole road (fake hub, store, manager), checked against their
// scripted twins: both must give the same outputs for the same inputs, so that tests on the twins
// speak for the TorchScript models.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "Vocalith/synthesis/luxtts/LuxTtsManager.h"
#include "Vocalith/synthesis/luxtts/tests/LuxTtsHubFixture.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/torch/TorchScriptBackend.h"

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

using Arrays = std::map<std::string, std::shared_ptr<MLMultiArray>>;

// The generator is taken by reference, so each call continues its sequence and successive arrays
// differ, while the test's fixed seed keeps a run repeatable.
std::shared_ptr<MLMultiArray> filled(std::vector<std::int64_t> shape, std::mt19937& rng, float low, float high) {
    auto a = MLMultiArray::make(std::move(shape), MLMultiArrayDataType::float32);
    std::uniform_real_distribution<float> d(low, high);
    for (std::int64_t i = 0; i < a->count(); ++i) a->setValue(i, d(rng));
    return a;
}

// Runs both models on `inputs` and compares output `name` element by element.
void expectTwins(const MLModel& torch, const MLModel& twin, const Arrays& inputs, const std::string& name) {
    const MLDictionaryFeatureProvider provider(inputs);
    const auto a = torch.prediction(provider)->featureValue(name)->multiArrayValue();
    const auto b = twin.prediction(provider)->featureValue(name)->multiArrayValue();
    // The loop reads both arrays with one flat index, which needs equal shapes. A failure here
    // leaves only this helper, and the calling test goes on to its next model.
    ASSERT_EQ(a->shape(), b->shape());
    double worst = 0, largest = 0;
    for (std::int64_t i = 0; i < a->count(); ++i) {
        worst = std::max(worst, std::abs((*a)[i] - (*b)[i]));
        largest = std::max(largest, std::abs((*a)[i]));
    }
    EXPECT_LE(worst, 1e-6) << name;
    // Two models that both return zeros would agree perfectly, so the output must also reach a
    // noticeable size.
    EXPECT_GT(largest, 0.1) << name << " is all but zero";
}

class LuxTtsTorchStandInsTest : public luxtts_test::LuxTtsHubTest {
protected:
    // The base class sets up first. The TorchScript backend is registered here, before a test
    // loads the published models.
    void SetUp() override {
        LuxTtsHubTest::SetUp();
        platform::ml::registerTorchScriptBackend();
        publishFolder(vocalith::Repo::luxtts, LUXTTS_STANDINS);
    }
};

}  // namespace

TEST_F(LuxTtsTorchStandInsTest, FetchedModelsMatchTheirScriptedTwins) {
    const auto manager = vocalith::LuxTtsManager::downloadAndCreate(models, "ane");
    const auto store = manager->store();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->tokenizer()->padId(), 0);
    const auto twins = dir / "twins";
    // The scripted versions go into a folder of their own, because they are loaded by relative
    // paths such as ane/TextEncoder.mlmodelc and must not mix with the fetched models.
    writeLuxTtsRepository(twins, scripts);
    const auto twin = [&](const std::string& relative) { return MLModel::load(twins / relative); };
    std::mt19937 rng(7);

    // 40 token slots in use; the pad slot and the rest masked.
    auto tokens = MLMultiArray::make({1, 256}, MLMultiArrayDataType::int32);
    auto tokenMask = MLMultiArray::make({1, 256}, MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < 256; ++i) {
        // 7 and 66 share no factor, so the 40 ids are distinct and stay within 0 to 65; slot 39,
        // for example, gets 273 % 66 = 9. Slot 0 gets id 0, the pad id checked above.
        tokens->setValue(i, i < 40 ? (i * 7) % 66 : 0);
        tokenMask->setValue(i, i < 40 ? 0.0 : 1.0);
    }
    expectTwins(*store->textEncoder(), *twin("ane/TextEncoder.mlmodelc"),
                {{"tokens", tokens}, {"padding_mask", tokenMask}}, "token_embeds");

    auto frameMask = MLMultiArray::make({1, 1024}, MLMultiArrayDataType::float32);
    // As in the token mask, 0 marks a slot in use and 1 a masked one, here with 700 of 1,024
    // frames in use.
    for (std::int64_t i = 0; i < 1024; ++i) frameMask->setValue(i, i < 700 ? 0.0 : 1.0);
    auto t = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
    t->setValue(0, 1.0 / 3.0);
    auto guidance = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
    guidance->setValue(0, 3.0);
    expectTwins(*store->fmDecoder(), *twin("ane/FmDecoder.mlmodelc"),
                {{"t", t}, {"x", filled({1, 1024, 100}, rng, -3, 3)},
                 {"text_condition", filled({1, 1024, 100}, rng, -3, 3)},
                 {"speech_condition", filled({1, 1024, 100}, rng, -2, 0)}, {"guidance_scale", guidance},
                 {"padding_mask", frameMask}},
                "v");

    // The bucket sets both the model's file name and the width of its input: 282 loads Vocoder282
    // and feeds it 100 by 282 values. The trace names the bucket when a check fails.
    for (const std::int64_t bucket : {282, 555}) {
        SCOPED_TRACE(bucket);
        expectTwins(*store->vocoder(bucket), *twin("vocoder/Vocoder" + std::to_string(bucket) + ".mlmodelc"),
                    {{"mel", filled({1, 100, bucket}, rng, -16.118095f, 4)}}, "audio");
    }
}
