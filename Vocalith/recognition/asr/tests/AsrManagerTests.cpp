/*
 * Exercises AsrManager first without models and then with scripted model sets written to a
 * temporary folder. standInSet builds those sets from a version's own sizes, so one manager can be
 * moved from one version to another. The remaining tests cover audio input features, token timings
 * and the progress stream.
 */
#include <gtest/gtest.h>

#include "Vocalith/recognition/asr/AsrManager.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using namespace vocalith::testkit;

namespace {

// Writes a model set shaped by the version, then loads it from the same folder with the same
// vocabulary. The static counter gives each call its own prefix, which names both the scripts and
// the subfolder, so two sets built in one temporary folder do not overwrite each other.
AsrModels standInSet(const testsupport::TempDir& dir, AsrModelVersion version, const AsrVocabulary& vocabulary) {
    static int loads = 0;
    StandInScripts scripts;
    scripts.prefix = "manager-" + std::to_string(++loads);
    scripts.joint = std::make_shared<ScriptedJointTable>(version.blankId());
    scripts.encoderHiddenSize = version.encoderHiddenSize();
    scripts.decoderLayers = version.decoderLayers();
    scripts.fusedFrontEnd = version.hasFusedEncoder();
    scripts.registerAll();
    writeParakeetModelSet(dir.path() / scripts.prefix, version, scripts, vocabulary);
    return loadStandInModelSet(dir.path() / scripts.prefix, version, vocabulary);
}

}  // namespace

TEST(AsrManagerTest, WithoutModels) {
    AsrManager manager;
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(manager.decoderLayerCount(), 2);
    EXPECT_TRUE(manager.usesMelContext());
    // With no vocabulary installed the manager still answers with a fixed set of ids.
    EXPECT_EQ(manager.punctuationTokenIds(), (std::set<int>{7883, 7956, 8020}));
    ASRConfig forced;
    // The override wins over the default, which was true just above.
    forced.melChunkContextOverride = false;
    EXPECT_FALSE(AsrManager(forced).usesMelContext());
}

TEST(AsrManagerTest, ModelSetsDecideAvailabilityLayersAndMelContext) {
    testsupport::TempDir dir;
    const AsrVocabulary vocabulary{{0, "\u2581Hello"}, {1, ","}, {2, "\u2581world"}, {3, "\u2581."}};
    AsrManager manager(ASRConfig{}, standInSet(dir, AsrModelVersion::v3, vocabulary));
    EXPECT_TRUE(manager.isAvailable());
    EXPECT_FALSE(manager.usesMelContext());
    // Only the marked full stop at 3 is reported; the bare comma at 1 is not, and the fixed ids no
    // longer appear.
    EXPECT_EQ(manager.punctuationTokenIds(), std::set<int>{3});
    // Id 77 has no vocabulary entry and is skipped. The markers turn into spaces, and the one
    // before Hello is dropped from the start.
    EXPECT_EQ(manager.convertTokensToText(std::vector<std::int64_t>{0, 1, 77, 2}), "Hello, world");
    EXPECT_EQ(manager.convertTokensToText({}), "");

    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    // The same manager takes a different version after cleanup, so the layer count and mel context
    // must follow the new set.
    manager.loadModels(standInSet(dir, AsrModelVersion::tdtCtc110m, vocabulary));
    EXPECT_TRUE(manager.isAvailable());  // no encoder needed
    EXPECT_EQ(manager.decoderLayerCount(), 1);
    EXPECT_TRUE(manager.usesMelContext());
}

TEST(AsrManagerTest, PreparedAudioInput) {
    AsrManager manager;
    std::vector<float> samples(240000, 0.25f);
    // Without an explicit length, audio_length is the sample count.
    auto input = manager.prepareAudioInput(samples, std::nullopt);
    EXPECT_EQ(input.provider->featureValue("audio_length")->multiArrayValue()->value(0), 240000);
    // An explicit length changes only audio_length; the signal below still holds all 240000
    // samples.
    input = manager.prepareAudioInput(samples, 16000);
    EXPECT_EQ(input.provider->featureValue("audio_length")->multiArrayValue()->value(0), 16000);
    const auto signal = input.provider->featureValue("audio_signal")->multiArrayValue();
    EXPECT_EQ(signal, input.audioSignal);
    EXPECT_EQ(signal->shape(), (std::vector<std::int64_t>{1, 240000}));
    EXPECT_EQ(signal->value(239999), 0.25);
    EXPECT_EQ(input.provider->featureNames(), (std::set<std::string>{"audio_length", "audio_signal"}));
}

TEST(AsrManagerTest, TimingsUseTheInstalledVocabulary) {
    testsupport::TempDir dir;
    AsrManager manager(ASRConfig{}, standInSet(dir, AsrModelVersion::v3, {{5, "\u2581hi"}}));
    const auto t = manager.createTokenTimings(std::vector<std::int64_t>{5}, std::vector<std::int64_t>{10},
                                              std::vector<float>{0.5f}, {});
    ASSERT_EQ(t.size(), 1u);
    // Unlike the joined text, a single timing keeps its leading space.
    EXPECT_EQ(t[0].token, " hi");
    EXPECT_FLOAT_EQ(manager.averageTokenConfidence(1, false, std::vector<float>{0.5f}), 0.5f);
}

TEST(AsrManagerTest, ProgressIsClampedIntoTheOpenStream) {
    AsrManager manager;
    auto stream = manager.transcriptionProgressStream();
    // Asking again while the stream is open returns the same stream.
    EXPECT_EQ(manager.transcriptionProgressStream(), stream);
    // Both values are queued before anything is popped, so the pops below check order as well as
    // clamping: 1.7 becomes 1.0 and -0.2 becomes 0.0.
    manager.emitProgress(1.7);
    manager.emitProgress(-0.2);
    EXPECT_EQ(stream->pop(), 0.0);  // opened by the set-up
    EXPECT_EQ(stream->pop(), 1.0);
    EXPECT_EQ(stream->pop(), 0.0);
}
