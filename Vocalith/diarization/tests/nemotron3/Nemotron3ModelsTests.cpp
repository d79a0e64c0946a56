#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "Nemotron3Fixtures.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Error.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Models.h"
#include "Vocalith/testkit/HubFixture.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using test::Nemotron3StandInSet;

using test::K;
using test::D;

std::vector<std::int64_t> shape(const std::shared_ptr<platform::ml::MLMultiArray>& a) { return a->shape(); }

// Another name for the helper that returns an error's description, or "no error" when nothing of
// that type is thrown. It serves failures of run and runSplit as well as of loading.
const auto& loadError = test::nemotron3ErrorText;

TEST(Nemotron3Models, LowArraysAndOutputs) {
    Nemotron3StandInSet set(Nemotron3Config::low);
    const auto models = set.load();
    using V = std::vector<std::int64_t>;
    // 104 mel frames make 13 encoder frames of 8. The packed sequence is cache, FIFO and chunk,
    // 264 + 264 + 13 = 541 rows, and the high-resolution output has 8 rows for each of them, 541 *
    // 8 = 4328.
    EXPECT_EQ(shape(models.chunkArray), (V{1, 104, 128}));
    EXPECT_EQ(shape(models.spkcacheArray), (V{1, 264, 512}));
    EXPECT_EQ(shape(models.fifoArray), (V{1, 264, 512}));
    EXPECT_EQ(shape(models.chunkLengthArray), (V{1}));
    EXPECT_EQ(models.chunkLengthArray->dataType(), platform::ml::MLMultiArrayDataType::int32);
    EXPECT_EQ(shape(models.predsBacking), (V{1, 541, 8}));
    EXPECT_EQ(shape(models.hiresBacking), (V{1, 4328, 8}));
    EXPECT_EQ(shape(models.embsBacking), (V{1, 13, 512}));
    // The packed array and the projection belong to split sets, so a monolithic set leaves both
    // empty.
    EXPECT_FALSE(models.packedArray);
    EXPECT_FALSE(models.preEncodeProjection);
    EXPECT_EQ(models.silenceEmbedding, testkit::Nemotron3StandIns::silenceEmbedding());
    EXPECT_TRUE(models.usesOutputBackings());

    // Frame m's bands 0..7 hold m / 8 + k: encoder frame t's mean is t + 0.4375 + k.
    const auto chunk = test::numberedChunk(Nemotron3Config::low, [](int m, int k) { return m / 8.0f + k; });
    // A new state has no valid cache or FIFO rows, so the chunk starts at packed row 0.
    const Nemotron3StreamingState state(Nemotron3Config::low);
    const auto out = models.run(chunk, 104, state, Nemotron3Config::low);
    EXPECT_EQ(out.predictions.size(), 541u * K);
    EXPECT_EQ(out.highResPredictions.size(), 4328u * K);
    EXPECT_EQ(out.chunkEmbeddings.size(), 13u * D);
    EXPECT_EQ(out.chunkLength, 13);
    // Packed row 0 is the chunk's first row (empty cache and FIFO); the buffers' padded rows are
    // read back compacted.
    EXPECT_EQ(out.predictions[0], 0.4375f);
    // Encoder frame 12 covers mel frames 96 to 103, whose values m / 8 average 12 + (0 + 1 + ... +
    // 7) / 64 = 12.4375. Slot 3 adds its k of 3. These sums are exact in binary, which allows an
    // exact comparison.
    EXPECT_EQ(out.predictions[K * 12 + 3], 12.4375f + 3);
    // Row 13 is the first one after the chunk's 13 rows and holds no frame, so it reads zero.
    EXPECT_EQ(out.predictions[K * 13], 0.0f);
    // One packed row spans K * 8 high-resolution values, so the index steps over 12 packed rows,
    // then 5 sub-rows, then 7 slots.
    EXPECT_EQ(out.highResPredictions[K * 8 * 12 + K * 5 + 7], 5.0f);  // sub-row 5 of row 12
    EXPECT_EQ(out.chunkEmbeddings[D * 2 + 1], 2.4375f + 1);
    // The chunk has numbers in bands 0 to 7 alone; a value this far along the embedding row must
    // not pick up a neighbour's data.
    EXPECT_EQ(out.chunkEmbeddings[D * 2 + 200], 0.0f);
}

TEST(Nemotron3Models, ChunkLengthIsRaisedToWholeEncoderFrames) {
    Nemotron3StandInSet set(Nemotron3Config::fast24);  // 224 mel frames per chunk
    const auto models = set.load();
    // Zeros will do, since this test looks at lengths and errors and not at the outputs' values.
    const std::vector<float> chunk(224u * 128u, 0.0f);
    const Nemotron3StreamingState state(Nemotron3Config::fast24);
    // The length is divided by 8 and rounded up: 100 / 8 = 12.5 gives 13, 104 gives exactly 13,
    // 105 gives 14. Zero is accepted and gives no frames, and 224 is the largest length the chunk
    // allows.
    for (const auto& [mel, enc] : {std::pair{100, 13}, {104, 13}, {105, 14}, {0, 0}, {224, 28}})
        EXPECT_EQ(models.run(chunk, mel, state, Nemotron3Config::fast24).chunkLength, enc) << mel;
    EXPECT_EQ(loadError([&] { models.run(chunk, 225, state, Nemotron3Config::fast24); }),
              "Invalid Nemotron 3 diarization state: chunkLength 225 outside 0...224");
    // The buffer must have the full size whatever the valid length is: 224 * 128 = 28672 floats,
    // even when 10 mel frames are valid.
    EXPECT_EQ(loadError([&] { models.run(std::vector<float>(100, 0.0f), 10, state, Nemotron3Config::fast24); }),
              "Invalid Nemotron 3 diarization state: chunk has 100 floats, expected 28672");
}

// In a split set the caller's side does the packing, so the arrays it fills can be inspected after
// a run. With an empty cache and FIFO the 36 chunk rows move up to the front of the 340 packed
// rows, and the other 304 rows must be closed off.
TEST(Nemotron3Models, SplitFirstChunkIsCompactWithBiasAndMask) {
    const auto config = *Nemotron3Config::preset("fast32-split");
    Nemotron3StandInSet set(config);
    const auto models = set.load();
    ASSERT_TRUE(models.packedArray);
    EXPECT_EQ(models.packedArray->shape(), (std::vector<std::int64_t>{1, 340, 512}));
    // There is no backing for the embeddings, yet the result below still carries them for the
    // chunk.
    EXPECT_FALSE(models.embsBacking);
    // The integer division gives the eight mel frames of an encoder frame the same value, so the
    // mean of frame t in band k is exactly t + k.
    const auto chunk = test::numberedChunk(config, [](int m, int k) { return static_cast<float>(m / 8 + k); });
    const Nemotron3StreamingState state(config);
    const auto out = models.runSplit(chunk, 288, state, config);
    EXPECT_EQ(out.chunkLength, 36);
    for (int i = 0; i < 340; ++i) {
        // A bias of 0 leaves a row open to attention and -30000 shuts it out. The mask follows the
        // same boundary, so rows from 36 on give no prediction.
        ASSERT_EQ(models.attnBiasArray->value(i), i < 36 ? 0.0 : -30000.0) << i;
        ASSERT_EQ(models.outputMaskArray->value(i), i < 36 ? 1.0 : 0.0) << i;
    }
    // Rows after the valid ones must be zero, from the first value of row 36 to the end of the
    // array.
    for (std::int64_t i = 36 * D; i < 340 * D; ++i) ASSERT_EQ(models.packedArray->value(i), 0.0) << i;
    EXPECT_EQ(models.packedArray->value(5 * D + 2), 7.0);  // row 5: the mean of its frames, 5 + 2
    // Row 35 is the last valid row, and column 7 of it holds 35 + 7 = 42.
    EXPECT_EQ(out.chunkEmbeddings[static_cast<std::size_t>(35) * D + 7], 42.0f);
    EXPECT_EQ(out.predictions[static_cast<std::size_t>(35) * K], 35.0f);
    EXPECT_EQ(out.predictions[static_cast<std::size_t>(36) * K], 0.0f);

    // A monolithic set with the same chunk size shows that runSplit looks at the configuration and
    // refuses, rather than touching a packed array that does not exist.
    Nemotron3StandInSet mono(Nemotron3Config::fast32);
    const auto monoModels = mono.load();
    EXPECT_EQ(loadError([&] {
                  monoModels.runSplit(chunk, 288, Nemotron3StreamingState(Nemotron3Config::fast32), Nemotron3Config::fast32);
              }),
              "Invalid Nemotron 3 diarization state: runSplit called on a non-split configuration");
}

// Feeds one state and one chunk to both kinds of set. This ties the packing done outside the graph
// to the packing done inside it, with a partly filled cache, a partly filled FIFO and a chunk that
// is not full.
TEST(Nemotron3Models, SplitAgreesWithMonolithicOnTheSameChunks) {
    const auto split = *Nemotron3Config::preset("fast32-split");
    Nemotron3StandInSet a(split), b(Nemotron3Config::fast32);
    const auto splitModels = a.load();
    const auto monoModels = b.load();
    // The fixed seed gives the same numbers on every run, so a mismatch can be reproduced.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-4.0f, 2.0f);
    Nemotron3StreamingState state(split);
    // Lengths well below the capacities leave gaps after the cache and the FIFO. Packing has to
    // close them: chunk row 0 belongs at packed row 20 + 7 = 27.
    state.spkcacheLength = 20;
    state.fifoLength = 7;
    // Just the first 128 of the 512 columns are filled; the rest keep the values the state was
    // built with.
    for (int r = 0; r < 20; ++r)
        for (int j = 0; j < 128; ++j) state.spkcache[static_cast<std::size_t>(r) * D + j] = uniform(random);
    for (int r = 0; r < 7; ++r)
        for (int j = 0; j < 128; ++j) state.fifo[static_cast<std::size_t>(r) * D + j] = uniform(random);
    std::vector<float> chunk(288u * 128u);
    for (auto& v : chunk) v = uniform(random);
    // 250 mel frames are 31.25 encoder frames and are raised to 32, so the comparison below covers
    // 20 + 7 + 32 = 59 packed rows.
    const auto x = splitModels.runSplit(chunk, 250, state, split);
    const auto y = monoModels.run(chunk, 250, state, Nemotron3Config::fast32);
    EXPECT_EQ(x.chunkLength, y.chunkLength);
    ASSERT_EQ(x.chunkEmbeddings.size(), y.chunkEmbeddings.size());
    for (std::size_t i = 0; i < x.chunkEmbeddings.size(); ++i)
        ASSERT_NEAR(x.chunkEmbeddings[i], y.chunkEmbeddings[i], 1e-5) << i;
    // Rows up to the valid chunk rows agree; the monolithic graph also predicts the chunk's
    // padding rows, which the split graph masks.
    const std::size_t used = static_cast<std::size_t>(20 + 7 + x.chunkLength);
    // A small tolerance is allowed because the two sets reach these numbers by different steps,
    // and float rounding can differ.
    for (std::size_t i = 0; i < used * K; ++i) ASSERT_NEAR(x.predictions[i], y.predictions[i], 1e-5) << i;
    for (std::size_t i = 0; i < used * 8 * K; ++i)
        ASSERT_NEAR(x.highResPredictions[i], y.highResPredictions[i], 1e-5) << i;
}

TEST(Nemotron3Models, RejectedBackingsAreDroppedAfterOneRetry) {
    // The capture has to exist before the first run, since the warning is logged during that run.
    platform::log::ScopedCapture log;
    Nemotron3StandInSet refusing(Nemotron3Config::low), plain(Nemotron3Config::low);
    refusing.standIns.refusePaddedOutputs = true;
    const auto models = refusing.load();
    const auto reference = plain.load();
    const auto chunk = test::numberedChunk(Nemotron3Config::low, [](int m, int k) { return m / 8.0f + k; });
    const Nemotron3StreamingState state(Nemotron3Config::low);
    // The caller sees a normal result although the first attempt was refused; the retry happens
    // inside run.
    const auto first = models.run(chunk, 104, state, Nemotron3Config::low);
    EXPECT_FALSE(models.usesOutputBackings());
    const auto second = models.run(chunk, 104, state, Nemotron3Config::low);
    const auto expected = reference.run(chunk, 104, state, Nemotron3Config::low);
    // One output is compared from the first run and two from the second, so both the retry and the
    // run that starts without backings are held to the reference.
    EXPECT_EQ(first.predictions, expected.predictions);
    EXPECT_EQ(second.highResPredictions, expected.highResPredictions);
    EXPECT_EQ(second.chunkEmbeddings, expected.chunkEmbeddings);
    const auto warnings = log.messages("Nemotron3Models");
    // Two runs and a single warning: once dropped, the backings are not offered again.
    ASSERT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& m) { return m.rfind("Output backings rejected (", 0) == 0; }),
              1);
    for (const auto& m : warnings) {
        if (m.rfind("Output backings rejected (", 0) == 0) {
            EXPECT_TRUE(m.ends_with("); retrying without them")) << m;
        }
    }

    // A failure of the retry is passed on; the buffers stay dropped.
    Nemotron3StandInSet failing(Nemotron3Config::low, "nemotron3-failing", 1);
    // The refusal uses up the first prediction and the failure is set for call 1, so it strikes
    // the retry.
    failing.standIns.refusePaddedOutputs = true;
    const auto failingModels = failing.load();
    EXPECT_THROW(failingModels.run(chunk, 104, state, Nemotron3Config::low), std::exception);
    EXPECT_FALSE(failingModels.usesOutputBackings());
    // A later run still works, so the failed retry has not left the models unusable.
    EXPECT_EQ(failingModels.run(chunk, 104, state, Nemotron3Config::low).predictions, expected.predictions);
}

TEST(Nemotron3Models, HalfPrecisionOutputsAreWidened) {
    Nemotron3StandInSet set(Nemotron3Config::low);
    set.standIns.float16Outputs = true;
    const auto models = set.load();
    // The backing takes the element type of the graph's output, not a fixed float32.
    EXPECT_EQ(models.predsBacking->dataType(), platform::ml::MLMultiArrayDataType::float16);
    // Whole numbers from 0 to 12 are exact in half precision, so the widened values can be
    // compared without a tolerance.
    const auto chunk = test::numberedChunk(Nemotron3Config::low, [](int m, int) { return static_cast<float>(m / 8); });
    const auto out = models.run(chunk, 104, Nemotron3StreamingState(Nemotron3Config::low), Nemotron3Config::low);
    EXPECT_EQ(out.predictions[static_cast<std::size_t>(12) * K], 12.0f);
    EXPECT_EQ(out.chunkEmbeddings[static_cast<std::size_t>(12) * D + 5], 12.0f);
}

TEST(Nemotron3Models, MissingEmbeddingsOutput) {
    Nemotron3StandInSet set(Nemotron3Config::low);
    set.standIns.withEmbeddings = false;
    const auto models = set.load();
    // The output's absence does not stop loading; it becomes an error when a run needs the
    // embeddings.
    EXPECT_FALSE(models.embsBacking);
    const std::vector<float> chunk(104u * 128u, 0.0f);
    EXPECT_EQ(loadError([&] { models.run(chunk, 104, Nemotron3StreamingState(Nemotron3Config::low), Nemotron3Config::low); }),
              "Nemotron 3 diarization inference failed: Missing chunk_pre_encode_embs output");
}

// Builds the folder up one file at a time, so that each load gets past the previous error and
// stops at the next. The order of these steps follows the order of the loader's checks: graph,
// silence embedding, projection.
TEST(Nemotron3Models, FolderLoadErrors) {
    testsupport::TempDir dir("nemotron3-load");
    testkit::Nemotron3StandIns standIns;
    standIns.prefix = "nemotron3-load";
    standIns.registerAll();
    const auto& low = Nemotron3Config::low;
    // The loaded models are dropped at once, as the calls through this lambda matter for their
    // error alone.
    const auto load = [&](const Nemotron3Config& c) { Nemotron3Models::load(c, dir.path(), MLComputeUnits::cpuOnly); };
    EXPECT_EQ(loadError([&] { load(low); }), "Failed to load Nemotron 3 diarization model: Neither "
                                             "Nemotron3Diarizer_low.mlmodelc nor its .mlpackage found at " +
                                                 dir.path().string());
    standIns.writeModel(dir / low.modelFileName, low);
    EXPECT_EQ(loadError([&] { load(low); }),
              "Failed to load Nemotron 3 diarization model: Missing learnable_sil_emb.bin in " + dir.path().string());
    // 2047 bytes hold 511 whole floats, because 2047 / 4 is rounded down.
    testsupport::writeFile(dir / "learnable_sil_emb.bin", std::string(2047, '\0'));
    EXPECT_EQ(loadError([&] { load(low); }),
              "Failed to load Nemotron 3 diarization model: learnable_sil_emb.bin has 511 floats, expected 512");
    // 2049 bytes: 512 floats and a stray byte, accepted.
    std::string bytes(2049, '\0');
    const float one = 1.0f;
    // Byte 4 is where the second float starts, so a correct read puts the 1 at index 1.
    std::memcpy(bytes.data() + 4, &one, 4);
    testsupport::writeFile(dir / "learnable_sil_emb.bin", bytes);
    const auto models = Nemotron3Models::load(low, dir.path(), MLComputeUnits::cpuOnly);
    EXPECT_EQ(models.silenceEmbedding.size(), 512u);
    EXPECT_EQ(models.silenceEmbedding[1], 1.0f);
    EXPECT_GE(models.compilationDuration, 0.0);

    const auto split = *Nemotron3Config::preset("fast32-split");
    standIns.writeModel(dir / split.modelFileName, split);
    const std::string noProjection =
        "Failed to load Nemotron 3 diarization model: Split-graph mode requires pre_encode_proj_t.bin ([1024,512] fp32) in " +
        dir.path().string();
    EXPECT_EQ(loadError([&] { load(split); }), noProjection);
    // The projection takes 1024 * 512 * 4 = 2097152 bytes. One byte less is reported with the same
    // text as a file that is not there.
    testsupport::writeFile(dir / "pre_encode_proj_t.bin", std::string(2097151, '\0'));
    EXPECT_EQ(loadError([&] { load(split); }), noProjection);
    testkit::Nemotron3StandIns::writeProjection(dir / "pre_encode_proj_t.bin");
    EXPECT_EQ(loadError([&] { load(split); }), "no error");

    // The files for this configuration are complete by now, so the error can come from the bad
    // chunk length alone.
    auto bad = low;
    bad.chunkLen = 0;
    EXPECT_EQ(loadError([&] { load(bad); }), "Invalid Nemotron 3 diarization state: chunkLen must be at least 1, got 0");
}

TEST(Nemotron3Models, PackagesAreCompiledAndTheCopyRemoved) {
    testsupport::TempDir dir("nemotron3-package");
    test::ScopedEnv env;
    // The test gets a temporary folder of its own, so anything a compilation leaves behind can be
    // seen. TMPDIR has to be set before the load, and the folder must exist by then.
    const auto tmp = dir / "tmp";
    fs::create_directories(tmp);
    env.set("TMPDIR", tmp.string());
    testkit::Nemotron3StandIns standIns;
    standIns.prefix = "nemotron3-package";
    standIns.registerAll();
    const auto& low = Nemotron3Config::low;
    standIns.writeModel(dir / "Nemotron3Diarizer_low.mlpackage", low, true);
    testkit::Nemotron3StandIns::writeSilenceEmbedding(dir / "learnable_sil_emb.bin");
    const auto models = Nemotron3Models::load(low, dir.path(), MLComputeUnits::cpuOnly);
    EXPECT_FALSE(fs::exists(dir / "Nemotron3Diarizer_low.mlmodelc"));
    // The compiled copy is already gone while the models are still in use.
    EXPECT_TRUE(fs::is_empty(tmp));
    const std::vector<float> chunk(104u * 128u, 0.0f);
    // Running after the check above shows that the loaded graph does not depend on the deleted
    // copy.
    EXPECT_EQ(models.run(chunk, 104, Nemotron3StreamingState(low), low).chunkLength, 13);
}

}  // namespace
}  // namespace vocalith
