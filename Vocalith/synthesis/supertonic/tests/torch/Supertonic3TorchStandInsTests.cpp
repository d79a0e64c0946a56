// The TorchScript stand-ins over the whole road (fake hub, download, store, voice style, manager),
// and each bundle checked against its scripted twin: both give the same outputs for the same
// inputs, so that the tests on the twins speak for the TorchScript models.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "Vocalith/synthesis/supertonic/Supertonic3Manager.h"
#include "Vocalith/synthesis/supertonic/Supertonic3ResourceDownloader.h"
#include "Vocalith/synthesis/supertonic/Supertonic3UnicodeProcessor.h"
#include "Vocalith/synthesis/supertonic/tests/Supertonic3HubFixture.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/torch/TorchScriptBackend.h"

namespace supertonic_test {
namespace {

using platform::ml::MLComputeUnits;
using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using vocalith::Supertonic3Manager;
using vocalith::Supertonic3UnicodeProcessor;
using vocalith::Supertonic3Voice;

class Supertonic3TorchStandInsTest : public Supertonic3HubTest {
protected:
    void SetUp() override {
        Supertonic3HubTest::SetUp();
        platform::ml::registerTorchScriptBackend();
        publishFolder(Repo::supertonic3, SUPERTONIC3_STANDINS);
        vocalith::testkit::writeSupertonic3DataFiles(dir / "data");
        publishFolder(Repo::supertonic3, dir / "data");
    }
};

// What the stand-ins give for `text` through the manager at speed 1.05 with 8 steps and 0.05 s
// silences, the noise coming from the counting source: each chunk's duration is 0.1 s per tagged
// position over the speed, its frame t the first channel's noise + 8, 3,072 samples a frame, cut
// to the duration.
Supertonic3Manager::Result expectedRoad(const std::string& text) {
    Supertonic3Manager::Result result;
    std::uint64_t draw = 0;
    const auto chunks = Supertonic3Manager::chunksFor(text, "en");
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const auto positions = std::min<std::int64_t>(Supertonic3UnicodeProcessor::taggedScalarCount(chunks[i], "en"), 128);
        const float scaled = static_cast<float>(positions) * 0.1f / 1.05f;
        const float duration = scaled > 0.05f ? scaled : 0.05f;
        const auto samples = static_cast<std::int64_t>(duration * 44100.0f);
        const std::int64_t frames = (samples + 3071) / 3072;
        if (i > 0) {
            result.samples.insert(result.samples.end(), 2205, 0.0f);
            result.duration = result.duration + (duration + 0.05f);
        } else {
            result.duration = duration;
        }
        for (std::int64_t s = 0; s < samples; ++s) {
            float value = countingGaussian(draw + 2 * static_cast<std::uint64_t>(s / 3072));
            for (int step = 0; step < 8; ++step) value = (value + 1.0f) * 1.0f;
            result.samples.push_back(value);
        }
        draw += 2 * 144 * static_cast<std::uint64_t>(frames);
    }
    return result;
}

TEST_F(Supertonic3TorchStandInsTest, TheWholeRoadGivesTheStandInsSamples) {
    const auto manager = Supertonic3Manager::downloadAndCreate(models, MLComputeUnits::cpuOnly);
    ASSERT_TRUE(manager->isAvailable());
    const auto style = vocalith::Supertonic3ResourceDownloader::loadVoiceStyle(Supertonic3Voice::m1, models);
    EXPECT_EQ(style, Supertonic3HubTest::style("M1"));

    const std::string text = "Hello world, this is the first paragraph.\n\nAnd a second, shorter one";
    {
        CountingSource source;
        const auto result = manager->synthesize(text, "en", style);
        const auto expected = expectedRoad(text);
        EXPECT_EQ(result.duration, expected.duration);
        EXPECT_EQ(result.samples, expected.samples);
    }
    // With the system's source two calls differ, in their noise only.
    const auto a = manager->synthesize(text, "en", style);
    const auto b = manager->synthesize(text, "en", style);
    EXPECT_EQ(a.samples.size(), b.samples.size());
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_NE(a.samples, b.samples);
}

using Arrays = std::map<std::string, std::shared_ptr<MLMultiArray>>;

// Ids below 200, masks of ones then zeros, everything else random floats.
Arrays inputsFor(const MLModel& model, std::int64_t flexible, std::mt19937& rng) {
    Arrays arrays;
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (const auto& [name, feature] : model.modelDescription().inputDescriptionsByName) {
        auto shape = feature.multiArrayConstraint->shape;
        for (auto& d : shape)
            if (d < 1) d = flexible;
        const bool ids = name == "text_ids";
        auto a = MLMultiArray::make(shape, ids ? MLMultiArrayDataType::int32 : MLMultiArrayDataType::float32);
        for (std::int64_t i = 0; i < a->count(); ++i) {
            double v = ids ? double(rng() % 200) : double(value(rng));
            if (name == "text_mask" || name == "latent_mask") v = i < a->count() / 2 + 3 ? 1.0 : 0.0;
            a->setValue(i, v);
        }
        arrays[name] = a;
    }
    return arrays;
}

TEST_F(Supertonic3TorchStandInsTest, EveryBundleMatchesItsScriptedTwin) {
    const fs::path twins = dir / "twins";
    vocalith::testkit::writeSupertonic3Bundles(twins, prefix);
    std::mt19937 rng(3);
    for (const std::string& name : vocalith::testkit::supertonic3BundleNames()) {
        SCOPED_TRACE(name);
        const auto torch = MLModel::load(fs::path(SUPERTONIC3_STANDINS) / name);
        const auto twin = MLModel::load(twins / name);
        const MLDictionaryFeatureProvider provider(inputsFor(*torch, 7, rng));
        const auto a = torch->prediction(provider);
        const auto b = twin->prediction(provider);
        for (const auto& [output, feature] : twin->modelDescription().outputDescriptionsByName) {
            const auto x = a->featureValue(output)->multiArrayValue();
            const auto y = b->featureValue(output)->multiArrayValue();
            ASSERT_EQ(x->shape(), y->shape()) << output;
            double largest = 0;
            for (std::int64_t i = 0; i < x->count(); ++i) {
                ASSERT_EQ((*x)[i], (*y)[i]) << output << " " << i;
                largest = std::max(largest, std::abs((*y)[i]));
            }
            EXPECT_GT(largest, 0.0) << output << " is all zero";
        }
    }
}

}  // namespace
}  // namespace supertonic_test
