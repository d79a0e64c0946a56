#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneSynthesizer.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Pipeline.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneVoicePack.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroNativeSourceStandIn.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroRealVoicePacks.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroStageStandIns.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

// Expected style values take the same rounding as those that passed through half precision, so
// exact comparison works: 0.1 becomes about 0.099976.
float half(float v) { return platform::ml::halfToFloat(platform::ml::floatToHalf(v)); }

class KokoroTorchRoad : public ::testing::Test {
protected:
    void SetUp() override { platform::ml::registerTorchScriptBackend(); }
};

// Ids whose durations (1 + id % 3) add up to `frames` over `tokens` tokens.
std::vector<std::int32_t> idsForFrames(std::int64_t frames, std::int64_t tokens) {
    // Id 0 lasts one frame, so the initial fill already accounts for `tokens` frames and the loop
    // hands out just the surplus. The sum comes out right for tokens <= frames <= 3 * tokens. With
    // 201 frames over 100 tokens the surplus is 101: fifty ids become 2, one becomes 1, and 150 +
    // 2 + 49 = 201.
    std::vector<std::int32_t> ids(static_cast<std::size_t>(tokens), 0);
    std::int64_t left = frames - tokens;
    for (auto& id : ids) {
        if (left >= 2) id = 2, left -= 2;
        else if (left == 1) id = 1, left -= 1;
    }
    return ids;
}

}  // namespace

TEST_F(KokoroTorchRoad, ARealPackThroughTheSevenStages) {
    const auto heart = KokoroAneVoicePack::load(test::KokoroRealVoicePacks::make().pack("af_heart"));
    const std::vector<std::int32_t> ids{0, 50, 83, 156, 43, 0};
    const auto slice = heart.slice(static_cast<std::int64_t>(ids.size()));
    test::KokoroStandInStageModels store(fs::path(KOKORO_TORCH_STANDINS) / "legacy");
    const auto result = KokoroAneSynthesizer::synthesize(ids, slice.styleS, slice.styleTimbre, 1.0f, store);
    // Durations follow 1 + id % 3: 50 gives 3, 83 gives 3, 156 gives 1 and 43 gives 2. With the
    // two zeros that makes 11 frames.
    EXPECT_EQ(result.predictedDurations, (std::vector<std::int32_t>{1, 3, 3, 1, 2, 1}));
    const auto frames = test::decodeKokoroStandInAudio(result.samples);
    ASSERT_EQ(frames.size(), 11u);
    ASSERT_EQ(result.samples.size(), 11u * 600);
    const std::vector<float> expected{0, 50, 50, 50, 83, 83, 83, 156, 43, 43, 0};
    for (std::size_t f = 0; f < frames.size(); ++f) {
        EXPECT_EQ(frames[f].tokenId, expected[f]) << f;
        EXPECT_EQ(frames[f].f0, expected[f]) << f;
        EXPECT_EQ(frames[f].styleS, half(slice.styleS[0])) << f;
        EXPECT_EQ(frames[f].timbreNoise, half(slice.styleTimbre[0])) << f;
        EXPECT_EQ(frames[f].timbreVocoder, half(slice.styleTimbre[0])) << f;
    }
}

TEST_F(KokoroTorchRoad, TheV3SetCompiledOnceThenReusedAtEveryPath) {
    // The test adds files to these folders, so it works on a copy.
    testsupport::TempDir dir;
    fs::copy(fs::path(KOKORO_TORCH_STANDINS) / "v3", dir.path(), fs::copy_options::recursive);
    const auto language = dir / "en";
    test::writeKokoroNativeSource(language / "fast");
    std::vector<float> style(256);
    // A ramp makes the entries differ, so a read from the wrong offset shows: entry 0 is -0.4 and
    // entry 128 is about -0.016.
    for (std::size_t i = 0; i < style.size(); ++i) style[i] = 0.003f * static_cast<float>(i) - 0.4f;
    {
        KokoroAneV3Pipeline first(language / "base", language / "fast", language / "decoder");
        EXPECT_TRUE(fs::exists(language / "base" / "KokoroTail_v2.mlmodelc"));
    }
    // The marker sits inside the compiled folder. Compiling again into a fresh folder would lose
    // it, so its survival shows that the second pipeline reused the first one's result.
    testsupport::writeFile(language / "fast" / "KokoroSourceGenerator.mlmodelc" / "mark", "kept");
    KokoroAneV3Pipeline pipeline(language / "base", language / "fast", language / "decoder");
    EXPECT_TRUE(fs::exists(language / "fast" / "KokoroSourceGenerator.mlmodelc" / "mark"));

    // 200 frames is the longest input here that takes the fast vocoder, and 201 must fall back.
    for (const std::int64_t t : {100, 200, 201}) {
        const auto ids = idsForFrames(t, t / 2);
        const auto out = pipeline.synthesize(ids, style, 1.0f);
        EXPECT_EQ(out.usedFastVocoder, t <= 200) << t;
        const auto frames = test::decodeKokoroStandInAudio(out.samples);
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(t));
        std::vector<float> f0;
        std::size_t f = 0;
        for (std::size_t i = 0; i < ids.size(); ++i)
            for (std::int32_t k = 0; k < out.predictedDurations[i]; ++k, ++f) {
                EXPECT_EQ(frames[f].tokenId, static_cast<float>(ids[i])) << t << " frame " << f;
                EXPECT_EQ(frames[f].styleS, half(style[128])) << t;
                EXPECT_EQ(frames[f].timbreVocoder, half(style[0])) << t;
                // Two f0 values stand for one frame, so 100 frames give the reference 200 values.
                f0.insert(f0.end(), 2, static_cast<float>(ids[i]));
            }
        if (!out.usedFastVocoder) continue;

        // "har" as NumPy computes it reaches the audio.
        {
            // The inner scope closes the stream, so the bytes are on disk before Python opens the
            // file.
            std::ofstream file(dir / "f0.f32", std::ios::binary);
            file.write(reinterpret_cast<const char*>(f0.data()), static_cast<std::streamsize>(f0.size() * sizeof(float)));
        }
        const auto ran = testsupport::runProcess({"/usr/bin/python3", NATIVE_SOURCE_REFERENCE,
                                                  (language / "fast" / "native-source.json").string(),
                                                  (dir / "f0.f32").string(), (dir / "w.f32").string(),
                                                  (dir / "h.f32").string()});
        ASSERT_EQ(ran.exitCode, 0) << ran.output;
        // The reference holds 22 rows of 120 steps per frame plus one; for 100 frames a row is
        // 12001 floats long.
        const std::int64_t width = 120 * t + 1;
        std::vector<float> reference(static_cast<std::size_t>(22 * width));
        std::ifstream file(dir / "h.f32", std::ios::binary);
        file.read(reinterpret_cast<char*>(reference.data()), static_cast<std::streamsize>(reference.size() * sizeof(float)));
        double worst = 0;
        for (std::int64_t g = 0; g < t; ++g)
            for (std::int64_t r = 0; r < 22; ++r) {
                // Samples 5 to 26 of a frame hold the 22 rows at that frame's first step, column
                // 120 * g.
                const double got = out.samples[static_cast<std::size_t>(600 * g + 5 + r)];
                const double want = reference[static_cast<std::size_t>(r * width + 120 * g)];
                double d = std::fabs(got - want);
                // Rows from 11 on are compared as angles: 3.14159 and -3.14159 differ by almost a
                // full turn, which counts as nearly zero. The error is then scaled by the row 11
                // above, so a phase with hardly any magnitude cannot fail the test.
                if (r >= 11)
                    d = std::min(d, std::fabs(d - 2 * std::numbers::pi)) *
                        reference[static_cast<std::size_t>((r - 11) * width + 120 * g)];
                worst = std::max(worst, d);
            }
        EXPECT_LE(worst, 1e-5) << t;
    }
}
