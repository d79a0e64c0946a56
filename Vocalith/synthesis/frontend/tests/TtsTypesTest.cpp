/*
 * Checks the front end's shared helpers against fixed expectations: compute-unit preset names,
 * error texts, cache folder creation, whitespace splitting and the SplitMix64 generator with its
 * bulk normals. Most tests walk a local table of inputs and results and print the failing input,
 * so a new case is usually one more row. The folder tests work on the real file system, steered
 * into a temporary directory through XDG_CACHE_HOME. The generator tests pass one state variable
 * from call to call, so the order of the draws is part of what they check.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Vocalith/synthesis/frontend/SplitMix64.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using Preset = TtsComputeUnitPreset;

// Lower-casing is the only leniency: blanks are not trimmed and underscores do not stand for
// hyphens. "CpuAndGpu" passes because "cpuandgpu" is an accepted spelling, while "allAne" becomes
// "allane", which is not.
TEST(TtsComputeUnitPresetTest, CliNamesAreLowerCasedAndComparedWhole) {
    struct Case {
        const char* text;
        std::optional<Preset> preset;
    };
    const Case cases[] = {
        {"default", Preset::defaultPreset}, {"DEFAULT", Preset::defaultPreset},
        {"all-ane", Preset::allAne},        {"ane", Preset::allAne},
        {"Neural-Engine", Preset::allAne},  {"cpu-and-gpu", Preset::cpuAndGpu},
        {"CpuAndGpu", Preset::cpuAndGpu},   {"gpu", Preset::cpuAndGpu},
        {"CPU-Only", Preset::cpuOnly},      {"cpu", Preset::cpuOnly},
        {"cpuonly", Preset::cpuOnly},       {"ane-tail-gpu", Preset::aneTailGpu},
        {"AneTailGpu", Preset::aneTailGpu}, {"M5", Preset::aneTailGpu},
        {" cpu", std::nullopt},             {"cpu ", std::nullopt},
        {"allAne", std::nullopt},           {"", std::nullopt},
        {"cpu_only", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Preset::fromCliValue(c.text), c.preset) << c.text;
}

TEST(TtsComputeUnitPresetTest, RenderingsOfEveryCaseInOrder) {
    struct Row {
        std::string_view raw, cli;
        // Empty for the presets that have no single unit setting to report, here default and
        // aneTailGpu.
        std::optional<MLComputeUnits> units;
    };
    const Row rows[] = {
        {"default", "default", std::nullopt},
        {"allAne", "all-ane", MLComputeUnits::cpuAndNeuralEngine},
        {"cpuAndGpu", "cpu-and-gpu", MLComputeUnits::cpuAndGPU},
        {"cpuOnly", "cpu-only", MLComputeUnits::cpuOnly},
        {"aneTailGpu", "ane-tail-gpu", std::nullopt},
    };
    const auto all = Preset::allCases();
    // Must be an ASSERT: the loop indexes rows by the position in all, so an extra preset would
    // read past the table. The rows also have to follow the order of allCases().
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].rawValue(), rows[i].raw);
        EXPECT_EQ(all[i].cliValue(), rows[i].cli);
        EXPECT_EQ(all[i].uniformUnits(), rows[i].units) << rows[i].raw;
        EXPECT_EQ(Preset::fromRawValue(rows[i].raw), all[i]);
        // Every cli value reads back as its own case.
        EXPECT_EQ(Preset::fromCliValue(rows[i].cli), all[i]);
    }
    // Raw names, unlike the command-line ones, match exactly: neither the hyphenated spelling nor
    // another letter case is accepted.
    EXPECT_EQ(Preset::fromRawValue("all-ane"), std::nullopt);
    EXPECT_EQ(Preset::fromRawValue("Default"), std::nullopt);
}

TEST(TTSErrorTest, DescriptionsAndCases) {
    struct Case {
        TTSError error;
        TTSError::Case errorCase;
        const char* text;
    };
    const Case cases[] = {
        {TTSError::downloadFailed("timeout"), TTSError::Case::downloadFailed, "Download failed: timeout"},
        {TTSError::corruptedModel("G2PEncoder"), TTSError::Case::corruptedModel, "Model G2PEncoder is corrupted"},
        {TTSError::modelNotFound("kokoro"), TTSError::Case::modelNotFound, "Model kokoro not found"},
        {TTSError::processingFailed("x"), TTSError::Case::processingFailed, "Processing failed: x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorCase(), c.errorCase);
        EXPECT_EQ(c.error.errorDescription(), c.text);
        // what() gives a C string, so the contents are compared; EXPECT_EQ on two char pointers
        // would compare addresses.
        EXPECT_STREQ(c.error.what(), c.text);
        EXPECT_EQ(c.error.domain(), TTSError::domainName);
        // Shared as an underlying error, it keeps its type.
        EXPECT_NE(dynamic_cast<const TTSError*>(c.error.share().get()), nullptr);
    }
    EXPECT_EQ(TtsConstants::recommendedVoice, "af_heart");
}

// GoogleTest builds a new fixture for each test, so each one starts with its own temporary home.
// The "cache" folder below it is not made here, which leaves ensure() to create both levels.
class CacheFolderTest : public testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CACHE_HOME", (home_.path() / "cache").c_str(), 1);
    }
    testsupport::TempDir home_{"tts-cache"};
};

TEST_F(CacheFolderTest, EnsureCreatesTheFoldersOnceAndReturnsTheSamePath) {
    const auto folder = TtsCacheDirectory::ensure();
    EXPECT_EQ(folder, home_.path() / "cache" / "vocalith");
    EXPECT_TRUE(fs::is_directory(folder));
    // A marker file: if the second ensure() emptied or recreated the folder, it would be gone.
    testsupport::writeFile(folder / "keep", "x");
    EXPECT_EQ(TtsCacheDirectory::ensure(), folder);
    EXPECT_TRUE(fs::exists(folder / "keep"));

    const auto models = ensureTtsModelsDirectory();
    EXPECT_EQ(models, folder / "Models");
    EXPECT_TRUE(fs::is_directory(models));
    EXPECT_EQ(ensureTtsModelsDirectory(), models);
}

TEST_F(CacheFolderTest, SomethingAlreadyThereIsReturnedAsItIs) {
    fs::create_directories(home_.path() / "cache");
    // A plain file takes the folder's name. ensure() still returns the path without throwing, so
    // its result alone does not prove that a directory is there.
    testsupport::writeFile(home_.path() / "cache" / "vocalith", "a file");
    EXPECT_EQ(TtsCacheDirectory::ensure(), home_.path() / "cache" / "vocalith");
    // "Models" cannot be made inside a file: the file system's error comes through.
    EXPECT_THROW(ensureTtsModelsDirectory(), fs::filesystem_error);
}

TEST_F(CacheFolderTest, CreationErrorsArePassedOn) {
    // A file where the cache home's parent should be: no folder can be created below it.
    testsupport::writeFile(home_.path() / "blocker", "x");
    ::setenv("XDG_CACHE_HOME", (home_.path() / "blocker" / "cache").c_str(), 1);
    EXPECT_THROW(TtsCacheDirectory::ensure(), fs::filesystem_error);
    EXPECT_THROW(ensureTtsModelsDirectory(), fs::filesystem_error);
}

TEST(SplitOnWhitespaceTest, SplitsAtEveryWhiteSpaceCharacterAndDropsEmptyPieces) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", {}},
        {" \t\n\r ", {}},
        {"one", {"one"}},
        {"  one  two ", {"one", "two"}},
        {"a\nb\r\nc\td", {"a", "b", "c", "d"}},
        // No-break space, line separator, ideographic space, next line: all White_Space.
        {"a\u00A0b\u2028c\u3000d\u0085e", {"a", "b", "c", "d", "e"}},
        // Zero-width space is not White_Space.
        {"a\u200Bb", {"a\u200Bb"}},
        {"caf\u00E9 \u4E2D\u6587", {"caf\u00E9", "\u4E2D\u6587"}},
        // A stray byte stays inside its piece.
        {"a\xFF b", {"a\xFF", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitOnWhitespace(c.text), c.pieces) << c.text;
}

TEST(SplitMix64Test, MatchesTheReferenceSequence) {
    // The published generator from seed 0.
    std::uint64_t state = 0;
    EXPECT_EQ(splitMix64Next(state), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(splitMix64Next(state), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(splitMix64Next(state), 0x06C45D188009454Full);
    // One increment is added per draw, modulo 2^64, whatever the mixed outputs were.
    EXPECT_EQ(state, 3 * splitMix64Increment);
    // The increment wraps.
    std::uint64_t high = ~0ull;
    splitMix64Next(high);
    // The start value is 2^64 - 1, that is -1 in modular arithmetic, so one step lands on the
    // increment less one.
    EXPECT_EQ(high, splitMix64Increment - 1);
    // Mixing maps zero to zero; seed 0 still gives a non-zero first value because the increment is
    // added before the mix.
    EXPECT_EQ(splitMix64Mix(0), 0u);
}

// The bulk normals go four, two and one at a time; each value must still be the scalar Box-Muller
// of its own pair of draws, with the floor on the first, and the state must end 2 x count on.
TEST(SplitMix64Test, NormalsAreBoxMullerOfTheirOwnPairWhateverTheCount) {
    // The tiny floor hardly ever takes effect, while 0.25 replaces about a quarter of the first
    // draws, so the clamped path is exercised too.
    for (const double floor : {1e-12, 0.25}) {
        // The counts combine the block sizes: 7 is 4 + 2 + 1, 11 is 4 + 4 + 2 + 1, and 0 must
        // leave the state untouched.
        for (const std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 11u, 1000u}) {
            const std::uint64_t seed = 0xC0FFEE + count;
            std::uint64_t state = seed;
            // One extra slot holds a sentinel no normal can equal: with a floor of 1e-12 the
            // magnitude stays below about 7.5.
            std::vector<float> values(count + 1, -99.0f);
            splitMix64Normals(state, values.data(), count, floor);
            EXPECT_EQ(state, seed + 2 * count * splitMix64Increment) << count;
            EXPECT_EQ(values[count], -99.0f) << "written past the end, count " << count;
            std::uint64_t expected = seed;
            for (std::size_t i = 0; i < count; ++i) {
                // The shift keeps the top 53 bits, which a double holds exactly, so the product
                // lies in [0, 1). The floor keeps a zero draw away from log. u1 has to be drawn
                // before u2, as swapping them would pair the values differently.
                const double u1 = std::max(static_cast<double>(splitMix64Next(expected) >> 11) * 0x1p-53, floor);
                const double u2 = static_cast<double>(splitMix64Next(expected) >> 11) * 0x1p-53;
                const auto reference = static_cast<float>(std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2));
                // The tolerance is absolute up to magnitude 1 and relative above it: a reference
                // of 3 allows 3e-6. ASSERT stops at the first mismatch instead of reporting up to
                // 1000.
                ASSERT_NEAR(values[i], reference, 1e-6f * std::max(1.0f, std::abs(reference)))
                    << "count " << count << " value " << i << " floor " << floor;
            }
        }
    }
}

}  // namespace
}  // namespace vocalith
