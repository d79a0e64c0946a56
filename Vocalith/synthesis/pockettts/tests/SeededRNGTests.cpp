/*
 * Checks the generator's raw outputs and unit floats against a Python reference script, run as a
 * separate process that prints one result per line. Two further tests need no script: one sets the
 * state by hand to reach the upper bound of a float range, the other shows that copies share no
 * state.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Vocalith/synthesis/pockettts/SeededRNG.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"

using namespace vocalith;

namespace {

// A failed run is only recorded here, since a function that returns a value can't use ASSERT; the
// callers' size checks then stop the test.
std::vector<std::string> reference(const std::string& mode, const std::string& seed, int count) {
    const auto result = testsupport::runProcess(
        {"/usr/bin/python3", testsupport::sourcePath("Vocalith/synthesis/pockettts/tests/seeded_rng_reference.py").string(),
         mode, seed, std::to_string(count)});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Gives the four bytes in memory order, so 1.0f becomes 0000803f on a little-endian machine.
// Comparing text of the bits demands an exact match, without any tolerance.
std::string hexBits(float f) {
    const auto bits = std::bit_cast<std::uint32_t>(f);
    unsigned char bytes[4];
    std::memcpy(bytes, &bits, 4);
    std::string hex;
    static const char* digits = "0123456789abcdef";
    for (unsigned char b : bytes) hex += {digits[b >> 4], digits[b & 15]};
    return hex;
}

}  // namespace

TEST(SeededRNG, FirstThousandOutputsMatchTheReferenceForEdgeSeeds) {
    for (const std::uint64_t seed : {0ull, 1ull, ~0ull, 0x9E3779B97F4A7C15ull}) {
        const auto expected = reference("next", std::to_string(seed), 1000);
        ASSERT_EQ(expected.size(), 1000u);
        SeededRNG rng(seed);
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(std::to_string(rng.next()), expected[i]) << "seed " << seed << " output " << i;
    }
}

TEST(SeededRNG, UnitDrawsMatchTheReferenceThroughTheRejectionLoop) {
    const std::uint64_t seed = 20240611;
    const auto expected = reference("unit", std::to_string(seed), 10000);
    ASSERT_EQ(expected.size(), 10000u);
    SeededRNG rng(seed);
    SeededRNG counter(seed);
    int rejections = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const float value = rng.nextFloat(0.0f, 1.0f);
        ASSERT_EQ(hexBits(value), expected[i]) << "draw " << i;
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        // Count the draws that took more than one next(): the loop was entered and rejected.
        const auto before = counter;
        // Makes the same bounded draw, out of 2^24 + 1 values, that nextFloat makes on rng, so
        // both generators advance together; the equality after the loop confirms it.
        counter.next(16777217u);
        auto single = before;
        single.next();
        // One plain next() from the same starting state leaves single equal to counter unless the
        // bounded draw had to try again.
        rejections += counter != single;
    }
    EXPECT_EQ(rng, counter);
    EXPECT_GT(rejections, 0) << "the rejection loop was never exercised";
}

TEST(SeededRNG, TheTopStepGivesExactlyTheUpperBound) {
    // Invert the output function so that the next result's low 32 bits are all ones:
    // result = rotl(s1 * 5, 7) * 9, so s1 = rotr(result * 9^-1, 7) * 5^-1 (mod 2^64).
    constexpr std::uint64_t inverse9 = 0x8E38E38E38E38E39ull, inverse5 = 0xCCCCCCCCCCCCCCCDull;
    static_assert(inverse9 * 9 == 1 && inverse5 * 5 == 1);
    const std::uint64_t wanted = 0x12345678FFFFFFFFull;
    const std::uint64_t rotated = wanted * inverse9;
    // Rotating right by 7 is the same as shifting left by 64 - 7 = 57 and joining the two parts.
    const std::uint64_t s1 = ((rotated >> 7) | (rotated << 57)) * inverse5;

    SeededRNG rng(0);
    // Only the second word enters the output formula, so the other three can be arbitrary.
    rng.state = {1, s1, 3, 4};
    auto copy = rng;
    EXPECT_EQ(copy.next(), wanted);
    // k = high 32 bits of 0xFFFFFFFF * (2^24 + 1) = 2^24: the upper bound itself.
    auto bounded = rng;
    EXPECT_EQ(bounded.next(16777217u), 1u << 24);
    EXPECT_EQ(rng.nextFloat(0.0f, 1.0f), 1.0f);
    // The draw above advanced the state, so it is set again to meet the same top value in another
    // range.
    rng.state = {1, s1, 3, 4};
    EXPECT_EQ(rng.nextFloat(-3.0f, 2.5f), 2.5f);
}

TEST(SeededRNG, CopiesRunOnIdenticallyAndIndependently) {
    SeededRNG a(77);
    for (int i = 0; i < 5; ++i) a.next();
    SeededRNG b = a;
    std::vector<std::uint64_t> fromA, fromB;
    for (int i = 0; i < 100; ++i) fromA.push_back(a.next());
    for (int i = 0; i < 100; ++i) fromB.push_back(b.next());
    EXPECT_EQ(fromA, fromB);
    // Advancing one generator must leave its copy where it was.
    const auto before = b;
    a.next();
    EXPECT_EQ(b, before);
    EXPECT_NE(SeededRNG(77).next(), SeededRNG(78).next());
}
