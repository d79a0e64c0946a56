// One 15 s window through preprocessor, encoder, prediction network and joint, all TorchScript.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Vocalith/recognition/asr/AsrManager.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;

TEST(WindowEndToEndTest, TorchScriptStandInsDecodeOneWindow) {
    // The backend has to be registered before the model set is loaded, as the generated models are
    // TorchScript.
    platform::ml::registerTorchScriptBackend();
    testsupport::TempDir dir;
    const auto script = testsupport::sourcePath("Vocalith/recognition/asr/tests/torch/make_parakeet_standins.py");
    // Debian's python3 carries python3-torch.
    const auto made = testsupport::runProcess({"/usr/bin/python3", script.string(), dir.path().string()});
    // An assertion, not an expectation: without the generated models nothing below can run. The
    // script's output is added to the failure message.
    ASSERT_EQ(made.exitCode, 0) << made.output;

    const AsrVocabulary vocabulary{{101, "\u2581one"}, {102, "\u2581two"}, {103, "\u2581three"}};
    AsrManager manager(ASRConfig{}, testkit::loadStandInModelSet(dir.path(), AsrModelVersion::v3, vocabulary));
    ASSERT_TRUE(manager.isAvailable());

    // The buffer is a full window of 240,000 samples, but only the first 48,000 (3 s) hold sound;
    // audioLength tells the decoder where the padding begins.
    std::vector<float> samples(240000, 0.0f);
    std::fill(samples.begin(), samples.begin() + 48000, 0.01f);
    WindowInferenceArguments a;
    a.samples = samples;
    a.audioLength = 48000;
    a.isLastChunk = true;
    auto state = TdtDecoderState::make(manager.decoderLayerCount());
    const auto result = manager.decodeWithEmptyRecovery(a, state);

    const auto& h = result.hypothesis;
    // 48,000 samples are 37.5 frames of 1,280, rounded up to 38. The padding must not count, or
    // the length would be that of the full window.
    EXPECT_EQ(result.encoderSequenceLength, 38);
    EXPECT_EQ(h.ySequence, (std::vector<std::int64_t>{101, 102, 103}));
    EXPECT_EQ(h.timestamps, (std::vector<std::int64_t>{10, 20, 30}));
    EXPECT_EQ(manager.convertTokensToText(h.ySequence), "one two three");
    const auto timings = manager.createTokenTimings(h.ySequence, h.timestamps, h.tokenConfidences, h.tokenDurations);
    ASSERT_EQ(timings.size(), 3u);
    // A timing starts one frame before its emission: frame 10 gives 9 x 0.08 = 0.72 s.
    EXPECT_DOUBLE_EQ(timings[0].startTime, 0.72);
    EXPECT_EQ(buildWordTimings(timings).size(), 3u);
    EXPECT_EQ(state.hiddenState->value(0), 4);  // primed once, then one run per token
    EXPECT_EQ(state.lastToken, 103);
    // The window was decoded as the last one, and the state must leave it with no time jump
    // pending.
    EXPECT_FALSE(state.timeJump.has_value());
}
