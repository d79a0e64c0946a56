#include <gtest/gtest.h>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"
#include "VadFixture.h"
#include "platform/testsupport/Errors.h"

using namespace vocalith;
using namespace vocalith::test;
using testsupport::catchError;

TEST_F(VadTest, ChunksCarryStateAndContextAndTheLastIsExtendedByItsLastSample) {
    // Empty audio makes no chunks, so there are no results at all, unlike an empty chunk given to
    // processChunk.
    EXPECT_TRUE(manager.process(std::vector<float>{}).empty());

    auto samples = chunksOf({0.5f});
    samples.push_back(0.25f);  // 4097 samples: the second chunk is 0.25 repeated
    const auto results = manager.process(samples);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FLOAT_EQ(results[0].probability, 0.5f);
    EXPECT_FLOAT_EQ(results[1].probability, 0.25f);
    // The first chunk saw 64 zeros before it, the second the first chunk's last 64 samples.
    EXPECT_EQ(results[0].outputState.cellState[0], 0.0f);
    // Index 63 is the last context position. It shows 0.5, the value of the first chunk, which
    // proves the context was handed over.
    EXPECT_EQ(results[1].outputState.cellState[63], 0.5f);
    // Starting from zeros, one is added per call, so 2.0 also proves that the second call received
    // the first one's state.
    EXPECT_EQ(results[1].outputState.hiddenState, std::vector<float>(128, 2.0f));  // two calls
    // The lone sample 0.25 was repeated to fill the chunk; filling with zeros would have left a
    // context of zeros.
    EXPECT_EQ(results[1].outputState.context, std::vector<float>(64, 0.25f));
    EXPECT_GE(results[1].processingTime, 0.0);
}

TEST_F(VadTest, OneChunkIsBroughtToExactly4096Samples) {
    std::vector<float> longChunk(4096, 0.2f);
    // The tail has a different value on purpose: if it were counted, both the probability and the
    // context would move away from 0.2.
    repeat(longChunk, 904, 1.0f);  // 5000 samples: only the first 4096 count
    const auto kept = manager.processChunk(longChunk);
    EXPECT_FLOAT_EQ(kept.probability, 0.2f);
    EXPECT_EQ(kept.outputState.context, std::vector<float>(64, 0.2f));

    // With no last sample to repeat, the chunk is all zeros and gives probability 0.
    const auto empty = manager.processChunk({});
    EXPECT_EQ(empty.probability, 0.0f);
    EXPECT_EQ(empty.outputState.context, std::vector<float>(64, 0.0f));

    // Short state arrays fill only as many positions; the rest stay zero.
    const VadState shortState{{5, 5, 5}, {}, {7, 7}};
    const auto result = manager.processChunk(std::vector<float>(4096, 0.1f), shortState);
    std::vector<float> hidden(128, 1.0f);
    // The three given values become 5 + 1 = 6, and the 125 filled with zeros become 1.
    hidden[0] = hidden[1] = hidden[2] = 6.0f;
    EXPECT_EQ(result.outputState.hiddenState, hidden);
    // The cell state mirrors the two context values given, so index 1 holds 7 and index 2 a
    // filled-in zero.
    EXPECT_EQ(result.outputState.cellState[1], 7.0f);
    EXPECT_EQ(result.outputState.cellState[2], 0.0f);
}

// The value 0.5 has an exact float form, so the first check really meets the threshold and proves
// that equality counts as active.
TEST_F(VadTest, VoiceIsActiveFromTheThresholdOn) {
    VadManager half(VadConfig{0.5f}, loadStandIn(dir, standIns));
    EXPECT_TRUE(half.processChunk(std::vector<float>(4096, 0.5f)).isVoiceActive);
    EXPECT_FALSE(half.processChunk(std::vector<float>(4096, 0.49f)).isVoiceActive);
}

TEST(VadErrors, NoModelAndMissingOutputs) {
    // The typed null pointer selects the constructor that takes a model. Construction succeeds,
    // and the error comes only when a chunk is processed.
    VadManager none(VadConfig{}, std::shared_ptr<platform::ml::MLModel>());
    EXPECT_FALSE(none.isAvailable());
    const auto error = catchError<VadError>([&] { none.processChunk(std::vector<float>(10)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "VAD system not initialized");

    testsupport::TempDir dir{"vad-outputs"};
    testkit::VadStandIns otherCase;
    otherCase.prefix = "vad-other-case";
    // The probability is still found under this mixed-case name, while the unrelated name used
    // further down is not accepted.
    otherCase.probabilityOutputName = "Silero_VAD_OUTPUT_prob";
    VadManager found(VadConfig{}, loadStandIn(dir, otherCase));
    EXPECT_FLOAT_EQ(found.processChunk(std::vector<float>(4096, 0.3f)).probability, 0.3f);

    testsupport::TempDir dir2{"vad-outputs"};
    testkit::VadStandIns missing;
    missing.prefix = "vad-missing";
    missing.probabilityOutputName = "speech";
    VadManager lacking(VadConfig{}, loadStandIn(dir2, missing));
    // Uses process, not processChunk, to show that a chunk's failure passes through it to the
    // caller.
    const auto failure = catchError<VadError>([&] { lacking.process(std::vector<float>(5000)); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), VadError::Case::modelProcessingFailed);
    EXPECT_EQ(failure->description(), "Model processing failed: No VAD output");
}

// Given a folder instead of a model, the constructor itself fetches and loads, so the manager is
// ready as soon as it exists.
TEST(VadLoading, DownloadsIntoTheModelsFolderAndLoads) {
    testsupport::TempDir dir{"vad-hub"};
    testkit::FakeHub hub{dir / "hub"};
    hub.setKeepAlive(false);
    ModelRegistry::setBaseURL(hub.baseUrl());
    testkit::VadStandIns standIns;
    standIns.prefix = "vad-hub";
    standIns.registerAll();
    standIns.writeRepository(hub.root() / "Quenmar/silero-vad-coreml");

    VadManager manager(VadConfig{}, dir / "base");
    EXPECT_TRUE(manager.isAvailable());
    EXPECT_TRUE(std::filesystem::exists(dir / "base/Models/silero-vad/silero-vad-unified-256ms-v6.2.1.mlmodelc"));
    EXPECT_FLOAT_EQ(manager.processChunk(std::vector<float>(4096, 0.9f)).probability, 0.9f);

    // A repository without the model fails the construction.
    std::filesystem::remove_all(hub.root() / "Quenmar/silero-vad-coreml/silero-vad-unified-256ms-v6.2.1.mlmodelc");
    // A fresh base folder is needed here, because the copy already fetched under the first one
    // could hide the missing model.
    EXPECT_ANY_THROW(VadManager(VadConfig{}, dir / "other"));
    // The base URL is set for the whole process, so it is put back for the tests that run after
    // this one.
    ModelRegistry::setBaseURL(std::nullopt);
}
