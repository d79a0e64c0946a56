// The TorchScript stand-ins over the whole road (fake hub, download, store, manager with the real
// English front end), and each bundle checked against its scripted twin: both give the same
// outputs for the same inputs, so that the tests on the twins speak for the TorchScript models.

#include <gtest/gtest.h>

#include <random>

#include "Vocalith/synthesis/paradee/ParadeeManager.h"
#include "Vocalith/synthesis/paradee/tests/ParadeeFixture.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroVocabStandIns.h"
#include "Vocalith/testkit/synthesis/frontend/G2PRoadFixture.h"
#include "platform/ml/MLModel.h"

namespace paradee_test {
namespace {

using platform::ml::MLComputeUnits;
using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using vocalith::ParadeeManager;
using vocalith::ParadeeVariant;

class ParadeeTorchRoad : public vocalith::test::G2PRoadTest {
protected:
    ParadeeTorchRoad() : G2PRoadTest(G2P_STANDINS) {}
    void SetUp() override {
        // The base set-up comes first because the lines below work through the inherited hub and
        // dir.
        G2PRoadTest::SetUp();
        hub.writeFile("Quenmar/kokoro-82m-coreml", "us_lexicon_cache.json",
                      testsupport::readFile(fs::path(US_LEXICON_FOLDER) / "us_lexicon_cache.json"));
        // One vocabulary is written once and its bytes published for both repositories, so the two
        // variants encode phonemes alike.
        const fs::path vocab = vocalith::test::writeKokoroStandInVocab(dir / "vocab", vocalith::KokoroAneVariant::english);
        for (const Repo repo : {Repo(Repo::paradeeInt8), Repo(Repo::paradeeFp32)}) {
            publishFolder(repo, PARADEE_STANDINS);
            // subPath is dereferenced, so a repository added to the loop must have one.
            hub.writeFile(std::string(repo.remotePath()), std::string(*repo.subPath()) + "/vocab.json",
                          testsupport::readFile(vocab));
        }
    }
};

// The expected samples are built from the manager's own phonemes and vocabulary, one sentence at a
// time, then compared with a single synthesize call over the joined text.
TEST_F(ParadeeTorchRoad, BothVariantsFromTheHubToSamples) {
    for (const ParadeeVariant variant : ParadeeVariant::allCases()) {
        SCOPED_TRACE(variant.rawValue());
        const auto manager = ParadeeManager::downloadAndCreate(variant, std::nullopt, MLComputeUnits::cpuOnly);
        ASSERT_TRUE(manager->isAvailable());
        const std::string first = manager->phonemes("Hello world."), second = manager->phonemes("Zorbly speaks!");
        // Empty phonemes would leave the comparison below with next to nothing to prove.
        EXPECT_FALSE(first.empty());
        EXPECT_FALSE(second.empty());
        const auto vocab = manager->store()->vocabulary();
        // Sentence k is expected to use seed 17 + k, hence 17 here and 18 for the second, and the
        // two runs of samples join with nothing between them.
        auto expected = expectedSamples(vocab.encode(first), 17);
        const auto rest = expectedSamples(vocab.encode(second), 18);
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(manager->synthesize("Hello world. Zorbly speaks!", 1.0f, 17), expected);
        EXPECT_TRUE(fs::exists(vocalith::ensureTtsModelsDirectory() / "paradee-8m-coreml" / variant.subdirectory() /
                               "ParadeeAcoustic.mlmodelc"));
    }
}

TEST_F(ParadeeTorchRoad, EveryBundleMatchesItsScriptedTwin) {
    vocalith::testkit::ParadeeRecorder& recorder = *new vocalith::testkit::ParadeeRecorder;
    const std::string prefix = "paradee-twin";
    vocalith::testkit::registerParadeeScripts(prefix, recorder);
    vocalith::testkit::writeParadeeBundles(dir / "twins", prefix);
    std::mt19937 rng(5);
    // 23 frames at 600 samples each make 13,800 noise values.
    const std::int64_t tokens = 9, frames = 23, samples = 600 * frames;
    auto ids = MLMultiArray::make({1, tokens}, MLMultiArrayDataType::int32);
    for (std::int64_t j = 0; j < tokens; ++j) ids->setValue(j, double(rng() % 178));
    // Frame features as the inference makes them: every channel of a frame from one token.
    auto en = MLMultiArray::make({1, 224, frames}, MLMultiArrayDataType::float32);
    auto asr = MLMultiArray::make({1, 512, frames}, MLMultiArrayDataType::float32);
    auto noise = MLMultiArray::make({1, 1, samples}, MLMultiArrayDataType::float32);
    for (std::int64_t f = 0; f < frames; ++f) {
        const double id = double(rng() % 178);
        // An id stays below 178, so id + 1000 * c tells both token and channel: id 42 in channel 3
        // gives 3042. A model that mixes up channels therefore gets other numbers.
        for (std::int64_t c = 0; c < 224; ++c) en->setValue({0, c, f}, id + 1000.0 * c);
        // The extra 0.5 keeps asr apart from en at the same channel and frame. The largest value,
        // 511177.5, is still exact in float32.
        for (std::int64_t c = 0; c < 512; ++c) asr->setValue({0, c, f}, id + 1000.0 * c + 0.5);
    }
    std::normal_distribution<float> gauss;
    // normal_distribution may give other values on another standard library; that does no harm, as
    // both models read this same array.
    for (std::int64_t n = 0; n < samples; ++n) noise->setValue(n, gauss(rng));
    const std::map<std::string, std::map<std::string, std::shared_ptr<MLMultiArray>>> inputs = {
        {"ParadeeText", {{"input_ids", ids}}}, {"ParadeeAcoustic", {{"en", en}, {"asr", asr}, {"noise", noise}}}};
    // The acoustic inputs are made above and not taken from the text model's output, so each
    // bundle is judged on its own.
    for (const auto& [bundle, arrays] : inputs) {
        SCOPED_TRACE(bundle);
        const auto torch = MLModel::load(fs::path(PARADEE_STANDINS) / (bundle + ".mlmodelc"));
        const auto twin = MLModel::load(dir / "twins" / (bundle + ".mlmodelc"));
        const MLDictionaryFeatureProvider provider(arrays);
        const auto a = torch->prediction(provider);
        const auto b = twin->prediction(provider);
        // The twin's description names the outputs that are compared.
        for (const auto& [output, feature] : twin->modelDescription().outputDescriptionsByName) {
            const auto x = a->featureValue(output)->multiArrayValue();
            const auto y = b->featureValue(output)->multiArrayValue();
            // Shapes must agree before the loop below, which indexes both arrays up to the count
            // of x.
            ASSERT_EQ(x->shape(), y->shape()) << output;
            // Equality is exact, with no tolerance, so a NaN fails even when both sides have it.
            // The first mismatch ends the whole test.
            for (std::int64_t i = 0; i < x->count(); ++i) ASSERT_EQ((*x)[i], (*y)[i]) << output << " at " << i;
        }
    }
}

}  // namespace
}  // namespace paradee_test
