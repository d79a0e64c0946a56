#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Pipeline.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneVoicePack.h"
#include "Vocalith/synthesis/kokoro/tests/v3assets/KokoroV3HubTest.h"
#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroStageStandIns.h"
#include "platform/ml/MLMultiArray.h"

using namespace vocalith;
namespace v3assets = vocalith::KokoroAneV3Assets;
namespace fs = std::filesystem;

namespace {

// Rounds a value through 16-bit half precision, as the style values are on their way to the audio;
// 0.1 becomes about 0.099976, so comparing with the unrounded float would fail.
float asHalf(float v) { return platform::ml::halfToFloat(platform::ml::floatToHalf(v)); }

class KokoroAneV3WholeRoad : public test::KokoroV3HubTest {};

}  // namespace

// From the hub to sound: each language's folder as the fetch leaves it builds the pipeline from
// "base", "fast" and "decoder", and a real voice's row reaches the audio.
TEST_F(KokoroAneV3WholeRoad, FetchedFoldersBuildThePipelineAndSpeakWithARealVoice) {
    const fs::path root = dir / "models";
    const struct {
        KokoroAneVariant variant;
        std::string voice;
    } languages[] = {{KokoroAneVariant::english, "af_heart"},
                     {KokoroAneVariant::mandarin, "zf_xiaobei"},
                     {KokoroAneVariant::japanese, "jf_alpha"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.voice);
        const fs::path folder = v3assets::ensureAssets(language.variant, root, context);
        const fs::path voiceFile = v3assets::ensureVoice(language.voice, language.variant, folder, context);
        // Forgets the first fetch, so the repeated call shows that a complete folder, now also
        // holding a voice, needs no request.
        hub.clearRequests();
        EXPECT_EQ(v3assets::ensureAssets(language.variant, root, context), folder);
        EXPECT_TRUE(hub.requests().empty());

        KokoroAneV3Pipeline pipeline(folder / "base", folder / "fast", folder / "decoder");
        EXPECT_EQ(pipeline.albertBuckets(), (std::vector<std::int64_t>{32, 64}));
        EXPECT_EQ(pipeline.decoderBuckets(), (std::vector<std::int64_t>{120, 200}));

        // Stand-in durations are 1 + id % 3 frames per token.
        const std::vector<std::int32_t> ids{3, 1, 2, 4};
        // The row is chosen by the number of tokens, here 4.
        const auto row = KokoroAneVoicePack::load(voiceFile).slice(static_cast<std::int64_t>(ids.size()));
        // The order matters: the timbre part comes first and styleS follows it in one flat vector.
        std::vector<float> style = row.styleTimbre;
        style.insert(style.end(), row.styleS.begin(), row.styleS.end());
        const auto out = pipeline.synthesize(ids, style, 1.0f);
        EXPECT_TRUE(out.usedFastVocoder);
        const auto frames = test::decodeKokoroStandInAudio(out.samples);
        std::vector<float> tokens;
        for (const auto& f : frames) tokens.push_back(f.tokenId);
        // Ids 3, 1, 2 and 4 last 1 + 0, 1 + 1, 1 + 2 and 1 + 1 frames, 8 in all, and each frame
        // carries the id of its token.
        EXPECT_EQ(tokens, (std::vector<float>{3, 1, 1, 2, 2, 2, 4, 4}));
        ASSERT_FALSE(frames.empty());
        // The first element of each style part is checked separately, which ties both halves of
        // the vector to the row that was loaded.
        EXPECT_EQ(frames.front().styleS, asHalf(row.styleS[0]));
        EXPECT_EQ(frames.front().timbreVocoder, asHalf(row.styleTimbre[0]));
    }
}
