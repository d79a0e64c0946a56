// One piece through the scripted stand-ins: frame counts, stretching, the noise against NumPy,
// the output reader's checks and layouts, and the refusals before any model runs.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Vocalith/synthesis/paradee/tests/ParadeeFixture.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelError.h"

namespace paradee_test {
namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using vocalith::paradeeFrameCounts;
using vocalith::paradeeSynthesizePiece;
using vocalith::ParadeeNoise;
using vocalith::testkit::ParadeeStandInFaults;

// The top of the int64 range is where both a single frame count and a sum of counts saturate. A
// saturated count is therefore still far above the frame cap and gets refused there, with
// 9223372036854775807 in the message.
constexpr std::int64_t maxFrames = std::numeric_limits<std::int64_t>::max();

TEST(ParadeeFrameCounts, RoundHalfToEvenWithAtLeastOneFrame) {
    struct Case {
        std::vector<float> durations;
        float speed;
        std::vector<std::int64_t> frames;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The last two rows reach the limits through the speed: 1 / 1e-38 is about 1e38, finite as a
    // float but past int64, so it saturates. 1 / infinity is 0, which the minimum lifts to one
    // frame.
    const Case cases[] = {
        {{0.2f, 0.6f, 1.5f, 2.5f}, 1.0f, {1, 1, 2, 2}},
        {{3.0f}, 2.0f, {2}},              // 1.5 rounds to 2
        {{2.5f}, 2.0f, {1}},              // 1.25
        {{0.5f, 0.0f, -3.0f, -inf}, 1.0f, {1, 1, 1, 1}},
        {{3.5f, 4.5f, 1000.0f}, 1.0f, {4, 4, 1000}},
        {{inf, 1e30f}, 1.0f, {maxFrames, maxFrames}},  // beyond any count: refused by the cap
        {{1.0f}, 1e-38f, {maxFrames}},
        {{1.0f}, inf, {1}},
    };
    for (const Case& c : cases) EXPECT_EQ(paradeeFrameCounts(c.durations, c.speed), c.frames);

    // NaN has no sensible count and can't be clamped, so it throws, and one NaN among good
    // durations is enough. Infinity doesn't take this path: the table above has it saturate.
    const auto e = failure([] { paradeeFrameCounts(std::vector<float>{1.0f, std::nanf("")}, 1.0f); });
    EXPECT_EQ(e.description(), "Paradee CoreML prediction failed: output 'duration' is not finite");
}

TEST(ParadeeFrameCounts, TotalsSaturateAndRepeatStretchesEveryChannel) {
    EXPECT_EQ(vocalith::paradeeTotalFrames(std::vector<std::int64_t>{1, 2, 3}), 6);
    // maxFrames / 2 is 2^62 - 1, so two of them make 2^63 - 2 and still fit. Only the third
    // addition would overflow, which shows that the check is made on the running sum and not just
    // on the single terms.
    EXPECT_EQ(vocalith::paradeeTotalFrames(std::vector<std::int64_t>{maxFrames / 2, maxFrames / 2, maxFrames / 2}),
              maxFrames);
    // Channel 0 = a, b; channel 1 = c, d; frames [2, 1].
    EXPECT_EQ(vocalith::paradeeRepeatByDurations(std::vector<float>{1, 2, 3, 4}, 2, std::vector<std::int64_t>{2, 1}),
              (std::vector<float>{1, 1, 2, 3, 3, 4}));
    // No tokens means no columns to repeat: even with 224 channels the result is empty, not an
    // error.
    EXPECT_TRUE(vocalith::paradeeRepeatByDurations({}, 224, {}).empty());
}

// Seed 0 is replaced by the increment, so these two seeds share one sequence. Other seeds must
// differ, which the second check samples with 1 and 2.
TEST(ParadeeNoise, SeedZeroIsTheIncrement) {
    EXPECT_EQ(ParadeeNoise::generate(0, 101), ParadeeNoise::generate(ParadeeNoise::increment, 101));
    EXPECT_NE(ParadeeNoise::generate(1, 4), ParadeeNoise::generate(2, 4));
    // The first value from the first two draws, by hand: a reference SplitMix64 gives the sequence.
    std::uint64_t state = 42;
    // The state moves on before it is mixed, so the first output comes from 42 plus the increment,
    // not from 42 itself. It is captured by reference because each call has to continue where the
    // last one stopped.
    auto draw = [&state] {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    // The top 24 bits plus 1, over 2^24, give a value above 0 and at most 1. Without the + 1 a
    // draw of zero would reach log(0). Integers up to 2^24 are exact in a float, so nothing is
    // rounded here.
    const float u1 = static_cast<float>((draw() >> 40) + 1) / 16777216.0f;
    const float u2 = static_cast<float>((draw() >> 40) + 1) / 16777216.0f;
    // Exact equality holds only while the generator does the same float operations in the same
    // order. A double in between, or the factors regrouped, could change the last bit.
    EXPECT_EQ(ParadeeNoise::generate(42, 1)[0], std::cos(u2 * 6.283185f) * std::sqrt(std::log(u1) * -2.0f));
    // Pins the constant's bits: 6.283185f lies one step below the float nearest to 2π, which is
    // 0x40C90FDB. Using that one instead would shift the noise slightly.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(6.283185f), 0x40C90FDAu);
}

// Distance in representable floats. The bits of positive floats already rise with the value;
// negative ones are mirrored below zero, so that -0.0 and +0.0 both map to 0 and the smallest
// values on either side of zero are 2 apart. The keys are 64-bit so that their difference can't
// overflow.
std::int64_t ulps(float a, float b) {
    auto key = [](float v) {
        const auto bits = std::bit_cast<std::int32_t>(v);
        return bits < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - bits : std::int64_t{bits};
    };
    return std::abs(key(a) - key(b));
}

// The uniforms are integer work and one exact division, so they must match bit for bit. The normal
// values go through log, cos and sqrt, whose last bits may differ between math libraries, hence
// the bound of 2 ulps.
TEST(ParadeeNoise, MatchesTheNumPyTranscription) {
    struct Case {
        std::uint64_t seed;
        std::size_t count;
    };
    // The odd counts end on half a pair, whose second value is dropped. The seed
    // 18446744073709551615 is 2^64 - 1, so its state wraps on the first step.
    std::vector<Case> cases = {{0, 1001}, {1, 600}, {0x9E3779B97F4A7C15ull, 8}, {18446744073709551615ull, 4000},
                               {123456789, 240000}};
    // Many more seeds, so that the bound holds over a few million values, not one stretch.
    for (std::uint64_t k = 1; k <= 40; ++k) cases.push_back({k * 0xD1B54A32D192ED03ull, 60001});
    const testsupport::TempDir dir("paradee-noise");
    std::string command = std::string(NUMPY_PYTHON) + " " + NOISE_REFERENCE + " " + (dir / "noise.bin").string();
    for (const Case& c : cases) command += " " + std::to_string(c.seed) + " " + std::to_string(c.count);
    // Stops here on failure, since everything below reads the file that the script writes.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = testsupport::readFile(dir / "noise.bin");
    std::size_t at = 0;
    // Hands out the next n floats of the file. The position advances even when the file is too
    // short, so a truncated file also fails the size check at the end instead of reading past the
    // buffer.
    auto take = [&](std::size_t n) {
        std::vector<float> v(n);
        EXPECT_LE(at + 4 * n, bytes.size());
        if (at + 4 * n <= bytes.size()) std::memcpy(v.data(), bytes.data() + at, 4 * n);
        at += 4 * n;
        return v;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        // The file holds, for each case, the uniforms and then the values. Values come in pairs
        // from two uniforms each: a count of 1001 takes 501 pairs, so 1002 uniforms precede 1001
        // values.
        const std::size_t pairs = (c.count + 1) / 2;
        const auto uniforms = take(2 * pairs);
        const auto reference = take(c.count);
        ParadeeNoise generator(c.seed);
        // ASSERT, not EXPECT: after one wrong draw the sequences are out of step, and up to 240000
        // further failures would say nothing new.
        for (std::size_t i = 0; i < uniforms.size(); ++i) ASSERT_EQ(generator.nextUniform(), uniforms[i]) << i;
        const auto values = ParadeeNoise::generate(c.seed, c.count);
        std::int64_t worst = 0;
        for (std::size_t i = 0; i < c.count; ++i) worst = std::max(worst, ulps(values[i], reference[i]));
        EXPECT_LE(worst, 2);
    }
    // Also catches a script that wrote more than was asked for.
    EXPECT_EQ(at, bytes.size());
}

class ParadeePieceTest : public ParadeeHubTest {
protected:
    // The recorder's faults steer the scripts while they run, so a test can change them later
    // without loading again. Calling this again replaces both models and, with no argument, clears
    // earlier faults.
    void load(const ParadeeStandInFaults& faults = {}) {
        recorder.faults = faults;
        const fs::path folder = cached("int8", faults);
        text = MLModel::load(folder / "ParadeeText.mlmodelc");
        acoustic = MLModel::load(folder / "ParadeeAcoustic.mlmodelc");
    }
    std::vector<float> piece(const Ids& ids, std::uint64_t seed = 7, float speed = 1.0f) {
        return paradeeSynthesizePiece(ids, seed, *text, *acoustic, speed);
    }
    std::string message(const Ids& ids, float speed = 1.0f) {
        return failure([&] { piece(ids, 7, speed); }).description();
    }
    // Null until load() has run, and piece() dereferences both, so each test calls load() first.
    std::shared_ptr<MLModel> text, acoustic;
};

TEST_F(ParadeePieceTest, SamplesAreTheStandInsOwn) {
    load();
    for (const Ids& ids : {Ids{0, 5, 0}, Ids{0, 12, 13, 14, 15, 16, 17, 18, 0}}) {
        for (const float speed : {1.0f, 2.0f, 0.5f}) {
            const auto samples = piece(ids, 99, speed);
            EXPECT_EQ(samples, expectedSamples(ids, 99, speed));
            EXPECT_EQ(samples.size() % 600, 0u);
        }
    }
    // The ids reach the text model as given: the piece function adds no padding ids of its own, so
    // callers supply the zeros at both ends.
    EXPECT_EQ(recorder.textCalls().front(), (Ids{0, 5, 0}));
    // Ids 3 and 4 last 2 and 2.5 frames: at speed 1 they take 2 and 2, at speed 2 they take 1 and 1.
    EXPECT_EQ(piece({0, 3, 4, 0}).size(), 600u * (1 + 2 + 2 + 1));
    EXPECT_EQ(piece({0, 3, 4, 0}, 7, 2.0f).size(), 600u * (1 + 1 + 1 + 1));
}

TEST_F(ParadeePieceTest, InputsAreRefusedBeforeAnyModelRuns) {
    load();
    struct Case {
        Ids ids;
        float speed;
        std::string message;
    };
    const Case cases[] = {
        {{0, 0}, 1.0f, "token count 2 out of range (3...512)"},
        {Ids(513, 1), 1.0f, "token count 513 out of range (3...512)"},
        {{0, 1, 0}, 0.0f, "speed must be > 0, got 0"},
        {{0, 1, 0}, -1.5f, "speed must be > 0, got -1.5"},
        {{0, 1, 0}, std::nanf(""), "speed must be > 0, got nan"},
        {{0, 1, 0}, -0.1f, "speed must be > 0, got -0.1"},  // the shortest text, not -0.100000001
    };
    for (const Case& c : cases) EXPECT_EQ(message(c.ids, c.speed), "Paradee input processing failed: " + c.message);
    // Must come before the next line, which does run the text model.
    EXPECT_TRUE(recorder.textCalls().empty());
    EXPECT_EQ(piece(Ids(512, 1)).size() % 600, 0u);  // 512 ids are the most a piece takes
}

TEST_F(ParadeePieceTest, TheFrameCapHoldsAtFourThousand) {
    // Three ids: 1 + 3998 + 1 = 4000 frames pass; one more fails.
    ParadeeStandInFaults faults;
    faults.durations = {1.0f, 3998.0f, 1.0f};
    load(faults);
    EXPECT_EQ(piece({0, 1, 0}).size(), 600u * 4000);
    // No reload is needed: the scripts look at the recorder's durations on each call. The sum is
    // now 1 + 3999 + 1 = 4001.
    recorder.faults.durations = {1.0f, 3999.0f, 1.0f};
    auto e = failure([&] { piece({0, 1, 0}); });
    EXPECT_EQ(e.errorCase(), ParadeeError::Case::durationOverflow);
    EXPECT_EQ(e.description(), "Predicted duration 4001 frames exceeds the model limit (4000); shorten the input.");
    // The one call is from the piece that passed. The cap is checked between the two models, after
    // the durations are known and before the acoustic model gets an input of that size.
    EXPECT_EQ(recorder.acousticCalls(), 1u);
}

TEST_F(ParadeePieceTest, DurationsBeyondAnyCountAreRefusedNotConverted) {
    load();
    struct Case {
        std::vector<float> durations;
        float speed;
        std::string message;
    };
    const std::string overflow = "Predicted duration 9223372036854775807 frames exceeds the model limit (4000); "
                                 "shorten the input.";
    // 1e30 and 1 / 1e-30 are each past int64 on their own. Three times 4.6e18 is 1.38e19, which
    // would wrap to a negative total and so pass a plain comparison with 4000.
    const Case cases[] = {
        {{1.0f, std::numeric_limits<float>::infinity(), 1.0f}, 1.0f, overflow},
        {{1.0f, 1e30f, 1.0f}, 1.0f, overflow},
        {{1.0f, 1.0f, 1.0f}, 1e-30f, overflow},
        // Each fits a count, their sum does not: it saturates instead of wrapping below the cap.
        {{4.6e18f, 4.6e18f, 4.6e18f}, 1.0f, overflow},
        {{1.0f, std::nanf(""), 1.0f}, 1.0f, "Paradee CoreML prediction failed: output 'duration' is not finite"},
    };
    for (const Case& c : cases) {
        recorder.faults.durations = c.durations;
        EXPECT_EQ(message({0, 1, 0}, c.speed), c.message);
    }
    EXPECT_EQ(recorder.acousticCalls(), 0u);
}

TEST_F(ParadeePieceTest, OutputsOfAnotherShapeOrTypeAreRefused) {
    struct Case {
        ParadeeStandInFaults faults;
        std::string message;
    };
    // With 37 ids of one frame each, 'd' must have 37 columns and 'audio' 37 * 600 = 22200
    // samples. The faults give 38 columns and 22199 samples, so being off by one is already
    // refused.
    std::vector<Case> cases(6);
    cases[0].faults.extraDColumn = true;
    cases[0].message = "output 'd' has shape [1, 224, 38], expected 224\u00D737";
    cases[1].faults.audioType = MLMultiArrayDataType::float16;
    cases[1].message = "output 'audio' is not float32";
    cases[2].faults.durationType = MLMultiArrayDataType::float64;
    cases[2].message = "output 'duration' is not float32";
    cases[3].faults.shortAudio = true;
    cases[3].message = "output 'audio' has shape [1, " + std::to_string(600 * 37 - 1) + "], expected 1\u00D7" +
                       std::to_string(600 * 37);
    cases[4].faults.textFails = true;
    cases[4].message = "";  // the model layer's description follows the prefix
    cases[5].faults.durationType = MLMultiArrayDataType::float16;
    cases[5].message = "output 'duration' is not float32";
    const Ids ids(37, 0);  // pad ids: half a frame each, rounded up to one
    for (const Case& c : cases) {
        load(c.faults);
        const auto e = failure([&] { piece(ids); });
        EXPECT_EQ(e.errorCase(), ParadeeError::Case::predictionFailed);
        if (c.message.empty()) EXPECT_NE(e.description().find("stand-in ParadeeText fails"), std::string::npos);
        else EXPECT_EQ(e.description(), "Paradee CoreML prediction failed: " + c.message);
    }
}

// These two faults change how the output is laid out, not what it says, so the samples must equal
// those of the plain layout. Reading the memory as one packed run would pick up the padding.
TEST_F(ParadeePieceTest, PaddedAndFlatOutputsAreReadThroughTheirStrides) {
    ParadeeStandInFaults padded;
    padded.paddedStrides = true;
    ParadeeStandInFaults flat;
    flat.flatAudio = true;
    const Ids ids{0, 30, 31, 32, 0};
    for (const auto& faults : {padded, flat}) {
        load(faults);
        EXPECT_EQ(piece(ids, 3), expectedSamples(ids, 3));
    }
}

TEST_F(ParadeePieceTest, ArrayErrorsPassThroughUnchanged) {
    load();
    // Set up only after load(), so that the failure hits the arrays made for the piece and not the
    // loading. It ends with the scope.
    platform::ml::ScopedArrayAllocationFailure noMemory;
    const auto e = vocalith::test::catchError<platform::ml::MLModelError>([&] { piece({0, 1, 0}); });
    EXPECT_TRUE(e);  // not wrapped into a ParadeeError
}

TEST(ParadeeOutputMatrix, ReadsRowsByTheirStrides) {
    // [1, 2, 3] with rows 5 apart and columns 2 apart: element (r, c) at 5r + 2c.
    std::vector<float> storage(16);
    // Each element holds its own offset, so the expected values below are the places read: row 1,
    // column 2 of the padded array is 5 + 4 = 9.
    for (std::size_t i = 0; i < storage.size(); ++i) storage[i] = static_cast<float>(i);
    auto padded = MLMultiArray::make(storage.data(), {1, 2, 3}, MLMultiArrayDataType::float32, {16, 5, 2});
    // [2, 1, 3] whose outer axis is the padded one: rows at 0 and 8.
    auto outer = MLMultiArray::make(storage.data(), {2, 1, 3}, MLMultiArrayDataType::float32, {8, 3, 1});
    const MLDictionaryFeatureProvider outputs(std::map<std::string, std::shared_ptr<MLMultiArray>>{{"p", padded}, {"o", outer}});
    // Both [1, 2, 3] and [2, 1, 3] count as 2×3, since the axis of length 1 may stand in either
    // place. The result is packed row by row, whatever the strides were.
    EXPECT_EQ(vocalith::paradeeOutputMatrix(outputs, "p", 2, 3), (std::vector<float>{0, 2, 4, 5, 7, 9}));
    EXPECT_EQ(vocalith::paradeeOutputMatrix(outputs, "o", 2, 3), (std::vector<float>{0, 1, 2, 8, 9, 10}));
    EXPECT_EQ(failure([&] { vocalith::paradeeOutputMatrix(outputs, "x", 1, 1); }).description(),
              "Paradee CoreML prediction failed: missing output 'x'");
    // 3×2 has the same six elements as 2×3, so comparing the element count alone would let this
    // through with the rows mixed up.
    EXPECT_EQ(failure([&] { vocalith::paradeeOutputMatrix(outputs, "p", 3, 2); }).description(),
              "Paradee CoreML prediction failed: output 'p' has shape [1, 2, 3], expected 3\u00D72");
}

}  // namespace
}  // namespace paradee_test
