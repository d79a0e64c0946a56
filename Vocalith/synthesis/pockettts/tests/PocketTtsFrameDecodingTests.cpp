/*
 * Tests what follows the flow step: turning its transformer output into a latent, and the latent
 * into 1920 audio samples. The flow decoder twin hands back the first 32 input values plus the
 * noise, so subtracting the known input leaves the noise alone. The Mimi decoder reads its state
 * and replaces it on each run, so the frames must be run in order on one state. The initial state
 * comes from binary files, with zeros where a file is absent or has the wrong size. A Python
 * script provides the reference for the noise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Caught.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/log/Log.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using namespace vocalith::PocketTtsSynthesizer;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace kit = vocalith::testkit::pockettts;
namespace fs = std::filesystem;

namespace {

class PocketTtsFrameDecodingTest : public ::testing::Test {
protected:
    std::shared_ptr<MLMultiArray> transformer() const {
        auto t = MLMultiArray::make({1, 1, 1024}, MLMultiArrayDataType::float32);
        // Halves up to 511.5 are exact in float32, so the noiseless result can be compared without
        // a tolerance.
        for (std::int64_t i = 0; i < 1024; ++i) t->setValue(i, 0.5 * static_cast<double>(i));
        return t;
    }
    PocketTtsMimiKeys mimiKeys() const { return {"audio", {{"attn0_offset", "var_1"}}, {{"attn0_offset", {1}}}}; }
    testsupport::TempDir dir{"frames"};
    // Collects the log messages, so a test can check both what was reported and what was not.
    platform::log::ScopedCapture log;
};

}  // namespace

TEST_F(PocketTtsFrameDecodingTest, FlowDecoderNoise) {
    kit::writeFlowDecoderTwin(dir / "flow.mlmodelc");
    const auto model = loadMLModel(dir / "flow.mlmodelc", {});
    // Temperature 0: no noise, yet 64 draws of 2^24 + 1 steps are taken.
    SeededRNG rng(42), expected(42);
    const auto quiet = runFlowDecoder(*transformer(), *model, rng, 0.0f);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(quiet[i], 0.5f * static_cast<float>(i));
    for (int i = 0; i < 64; ++i) expected.next((1u << 24) + 1);
    // Comparing the generators shows that the draws were taken, which the noiseless output cannot
    // show.
    EXPECT_EQ(rng, expected);

    // The same seed draws the same noise, bit for bit; the noise has the temperature's scale.
    SeededRNG a(7), b(7);
    const auto first = runFlowDecoder(*transformer(), *model, a, 0.7f);
    EXPECT_EQ(first, runFlowDecoder(*transformer(), *model, b, 0.7f));
    double sum = 0;
    for (int i = 0; i < 32; ++i) {
        // The twin's noiseless value is 0.5 * i, so what remains is the noise. The sum of squares
        // must be above zero, or the temperature had no effect.
        const double noise = first[i] - 0.5 * i;
        EXPECT_TRUE(std::isfinite(noise));
        sum += noise * noise;
    }
    EXPECT_GT(sum, 0.0);

    kit::writeFlowDecoderTwin(dir / "other.mlmodelc", "renamed");
    // Seed 7 again, so the values must equal those of the first model although this one was
    // written with a different name.
    SeededRNG c(7);
    EXPECT_EQ(runFlowDecoder(*transformer(), *loadMLModel(dir / "other.mlmodelc", {}), c, 0.7f), first);

    auto shortOut = MLMultiArray::make({1, 1, 1000}, MLMultiArrayDataType::float32);
    EXPECT_EQ(processingFailure([&] { runFlowDecoder(*shortOut, *model, c, 0.7f); }),
              "flowlm_step transformer output is float32 [1, 1, 1000], expected 1024 float values");
}

TEST_F(PocketTtsFrameDecodingTest, InitialMimiState) {
    const fs::path root = dir / "pack";
    const fs::path base = root / "constants_bin" / "mimi_init_state";
    fs::create_directories(base);
    // Shape {1, 3} needs three floats of 4 bytes, 12 in all, copied in their memory layout.
    std::string exact(3 * 4, '\0');
    const float values[3] = {1.5f, -2.0f, 3.25f};
    std::memcpy(exact.data(), values, sizeof values);
    testsupport::writeFile(base / "exact.bin", exact);
    testsupport::writeFile(base / "wrong.bin", std::string(8, '\x01'));
    // An empty shape stands for a single value, so 4 bytes are the right size here, and they hold
    // 1.5.
    testsupport::writeFile(base / "scalar.bin", exact.substr(0, 4));
    // Besides the exact, wrongly sized and absent files, this covers a shape with a zero
    // dimension, which yields an empty tensor.
    const auto tensors = makeInitialMimiState(
        root, {{"exact", {1, 3}}, {"wrong", {1, 3}}, {"missing", {2}}, {"scalar", {}}, {"none", {4, 0}}});
    EXPECT_EQ(tensors.at("exact")->value(2), 3.25);
    EXPECT_EQ(tensors.at("wrong")->value(0), 0.0);
    EXPECT_EQ(tensors.at("missing")->value(1), 0.0);
    EXPECT_EQ(tensors.at("scalar")->count(), 1);
    EXPECT_EQ(tensors.at("scalar")->value(0), 1.5);
    EXPECT_EQ(tensors.at("none")->count(), 0);
    // Only the wrongly sized file is reported; a missing one means zeros in silence.
    EXPECT_EQ(log.messages("PocketTtsSynthesizer"),
              std::vector<std::string>{"Mimi initial state wrong.bin has 8 bytes, expected 12; starting from zeros"});
}

TEST_F(PocketTtsFrameDecodingTest, MimiDecoderCarriesItsState) {
    for (bool half : {false, true}) {
        const fs::path folder = dir / (half ? "mimi16.mlmodelc" : "mimi.mlmodelc");
        kit::writeMimiDecoderTwin(folder, half);
        const auto model = loadMLModel(folder, {});
        // The keys map no output to "unused", so the decoder has nothing to replace it with, and
        // the same array must still be there after three frames.
        MimiState state{makeInitialMimiState(dir / "nopack", {{"attn0_offset", {1}}, {"unused", {2}}})};
        const auto unused = state.tensors.at("unused");
        std::vector<float> latent(32);
        for (int i = 0; i < 32; ++i) latent[i] = 0.25f * static_cast<float>(i);
        for (int frame = 0; frame < 3; ++frame) {
            const auto samples = runMimiDecoder(latent, state, *model, mimiKeys());
            ASSERT_EQ(samples.size(), 1920u);
            // The twin repeats the latent every 32 samples and adds its counter: sample 33 is
            // latent[1] plus the frame number, so 0.25, 1.25 and 2.25. Such values are exact in
            // half precision too.
            EXPECT_EQ(samples[33], latent[1] + static_cast<float>(frame));
            EXPECT_EQ(samples[1919], latent[1919 % 32] + static_cast<float>(frame));
        }
        EXPECT_EQ(state.tensors.at("unused"), unused);

        // The three failures differ in what is absent: the input tensor in the state, the audio
        // output, or the output that should replace a state tensor.
        MimiState empty;
        EXPECT_EQ(processingFailure([&] { runMimiDecoder(latent, empty, *model, mimiKeys()); }),
                  "Mimi state missing tensor 'attn0_offset'");
        auto keys = mimiKeys();
        keys.audioOutput = "nothing";
        EXPECT_EQ(processingFailure([&] { runMimiDecoder(latent, state, *model, keys); }),
                  "Missing Mimi audio output");
        keys = mimiKeys();
        keys.stateMapping[0].output = "var_9";
        EXPECT_EQ(processingFailure([&] { runMimiDecoder(latent, state, *model, keys); }),
                  "Missing Mimi state output: var_9 (for attn0_offset)");
    }
}

// Two frames of noise against a NumPy float32 transcription of the same draws and arithmetic.
TEST_F(PocketTtsFrameDecodingTest, FlowDecoderNoiseMatchesNumPy) {
    kit::writeFlowDecoderTwin(dir / "flow.mlmodelc");
    const auto model = loadMLModel(dir / "flow.mlmodelc", {});
    auto zeros = MLMultiArray::make({1, 1, 1024}, MLMultiArrayDataType::float32);
    // With all input values zero, the decoder's output is the noise itself.
    std::memset(zeros->dataPointer(), 0, zeros->byteLength());
    SeededRNG rng(7);
    std::vector<float> noise = runFlowDecoder(*zeros, *model, rng, 0.7f);
    // The generator carries on from the first frame, so the two results form one run of 64 values,
    // as the reference prints them.
    const auto second = runFlowDecoder(*zeros, *model, rng, 0.7f);
    noise.insert(noise.end(), second.begin(), second.end());
    // The script is asked for 64 noise values from seed 7 and prints one per line.
    const auto result = testsupport::runProcess(
        {"/usr/bin/python3", testsupport::sourcePath("Vocalith/synthesis/pockettts/tests/seeded_rng_reference.py").string(),
         "noise", "7", "64"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::istringstream in(result.output);
    std::size_t i = 0;
    for (std::string line; std::getline(in, line); ++i) {
        // Stops before reading past the end if the script prints too many lines; the count after
        // the loop catches too few.
        ASSERT_LT(i, noise.size());
        // A small tolerance allows for rounding that differs between the two implementations.
        EXPECT_NEAR(noise[i], std::stod(line), 1e-5) << i;
    }
    EXPECT_EQ(i, 64u);
}
