// The manager on the second model generation: the store fetches the pinned v3 folder from the fake
// hub, loads the pipeline of stand-ins and runs it under its lock.

#include <gtest/gtest.h>

#include "Vocalith/synthesis/kokoro/manager/KokoroAneManager.h"
#include "Vocalith/synthesis/kokoro/tests/v3assets/KokoroV3HubTest.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroStageStandIns.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::test {
namespace {

// Rounds a value through float16 and back, so that a float from the voice pack can be compared
// exactly with one that went through a half-precision stage input.
float asHalf(float v) { return platform::ml::halfToFloat(platform::ml::floatToHalf(v)); }

class KokoroManagerV3 : public KokoroV3HubTest {};

TEST_F(KokoroManagerV3, EveryLanguageSpeaksThroughTheStoresPipeline) {
    for (const auto& [variant, voice] : std::vector<std::pair<KokoroAneVariant, std::string>>{
             {KokoroAneVariant::english, "af_heart"},
             {KokoroAneVariant::mandarin, "zf_xiaobei"},
             {KokoroAneVariant::japanese, "jf_alpha"}}) {
        SCOPED_TRACE(variant.rawValue());
        auto store = std::make_shared<KokoroAneModelStore>(dir / "models", KokoroAneComputeUnits::defaultUnits(),
                                                           variant, KokoroAneVersion::v3);
        // Set before initialize(), which does the fetching and needs the context by then.
        store->setV3FetchContext(context);
        // The manager stays Japanese in all three rounds while the store's variant changes. The
        // same text therefore passes through unchanged each time, and only the store and the voice
        // differ.
        KokoroAneManager manager(KokoroAneVariant::japanese, std::nullopt, std::nullopt, std::nullopt, store);
        manager.initialize();
        EXPECT_TRUE(manager.isAvailable());
        EXPECT_ANY_THROW(store->model(KokoroAneStage::albert));  // no stage models in a v3 store

        const std::string phonemes = "kono hen";  // phoneme-like: the Japanese path passes it on
        // The voice is passed explicitly because the manager's own variant is not the loop's. The
        // name paired with the variant above picks the expected pack, so the default voice is
        // checked too.
        const auto result = manager.synthesizeDetailed(phonemes, variant.defaultVoice());
        const auto ids = store->vocabulary()->encode(phonemes);
        EXPECT_EQ(result.inputIds, ids);
        EXPECT_EQ(result.encoderTokens, static_cast<int>(ids.size()));
        EXPECT_EQ(result.sampleRate, 24000);
        EXPECT_EQ(result.phonemes, phonemes);
        EXPECT_FALSE(result.normalizedText);
        EXPECT_TRUE(result.usedFastVocoder);
        EXPECT_GT(result.timings.albert, 0.0);
        EXPECT_GT(result.timings.generator, 0.0);
        EXPECT_EQ(result.timings.vocoder, 0.0);

        std::vector<float> expected;
        // A token holds 1 + id % 3 frames: id 4 gives two, id 9 one, id 2 three.
        for (const auto id : ids) expected.insert(expected.end(), 1 + id % 3, static_cast<float>(id));
        const auto frames = decodeKokoroStandInAudio(result.samples);
        ASSERT_EQ(frames.size(), expected.size());
        const auto pack = KokoroAneVoicePack::load(layout.realVoices / (voice + ".bin"));
        // Rows are 256 floats, chosen by phoneme length minus one, so a length of 8 starts at 7 *
        // 256 = 1792. The text must not be empty, as the unsigned subtraction would wrap.
        const std::size_t row = (static_cast<std::size_t>(KokoroAneVocab::phonemeLength(phonemes)) - 1) * 256;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            EXPECT_EQ(frames[f].tokenId, expected[f]) << f;
            EXPECT_EQ(frames[f].styleS, asHalf(pack.storage()[row + 128])) << f;
        }
    }
}

}  // namespace
}  // namespace vocalith::test
