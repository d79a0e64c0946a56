/*
 * Each test starts with a freshly filled hub, builds a store or a manager over the models folder,
 * synthesizes, and hands the result to expectRoad. That check works the ids, frames and style row
 * out again from the phonemes and compares them with what the samples decode to. Stores made in
 * one test are separate objects over the same folder, so files left there by one are visible to
 * the next.
 */
#pragma once
// The manager and store tests' fixture: the Kokoro repository on the fake hub (stage stand-ins,
// stand-in vocabularies, real voices, and the front ends' converted tables), a models folder, and a
// check that the stand-ins' audio carries the encoded ids and the voice's style row.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "Vocalith/synthesis/kokoro/KokoroAneVocab.h"
#include "Vocalith/synthesis/kokoro/manager/KokoroAneManager.h"
#include "Vocalith/synthesis/kokoro/manager/KokoroAneModelStore.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroHubLayout.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroV3HubLayout.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::test {

namespace fs = std::filesystem;

// The stages take style values as float16, so expected values need the same rounding before an
// exact comparison.
inline float half(float v) { return platform::ml::halfToFloat(platform::ml::floatToHalf(v)); }

class KokoroManagerTest : public HubTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since the lines below use its hub, environment and folder.
        HubTest::SetUp();
        hub.setKeepAlive(false);
        env.set("CI", std::nullopt);  // a model that cannot load must fail, not answer nothing
        KokoroHubOptions options;
        options.englishBinaryVoices = {"af_heart", "af_bella", "ff_siwis"};
        options.files = {{"ANE-zh/assets/pinyin_single.bin", fs::path(MANDARIN_TABLES_DIR) / "pinyin_single.bin"},
                         {"ANE-zh/assets/pinyin_phrases.bin", fs::path(MANDARIN_TABLES_DIR) / "pinyin_phrases.bin"}};
        // The element type is std::string so that the path prefix can be joined with +, which two
        // character pointers would not allow.
        for (const std::string table : {"jieba_hmm_start.bin", "jieba_hmm_trans.bin", "jieba_hmm_emit.bin"})
            options.files["ANE-zh/assets/" + table] = fs::path(MANDARIN_JIEBA_DIR) / table;
        for (const std::string asset : {"sys.dic", "unk.dic", "char.bin", "matrix.bin"})
            options.files["ANE-ja/assets/" + asset] = fs::path(G2P_JA_IPADIC_DIR) / asset;
        options.files["fr_lexicon_cache.json"] = FR_LEXICON_CACHE;
        layOutKokoroHub(hub, dir / "scratch", options);
        // Written straight to the hub once the layout is done: a word list with a single entry.
        hub.writeFile(kokoroHubRepo, "ANE-ja/assets/ja_words.txt", "\u4eca\u65e5\n");
    }
    fs::path models() const { return dir / "models"; }
    // Legacy is the default, so a test of the newer generation has to name its version. Without
    // units the store gets the default ones.
    std::shared_ptr<KokoroAneModelStore> makeStore(KokoroAneVariant variant,
                                                   KokoroAneVersion version = KokoroAneVersion::legacy,
                                                   std::optional<KokoroAneComputeUnits> units = std::nullopt) {
        return std::make_shared<KokoroAneModelStore>(models(), units.value_or(KokoroAneComputeUnits::defaultUnits()),
                                                     variant, version);
    }
    // Every call makes a new store, so two managers share no loaded state, only the folder on
    // disk.
    KokoroAneManager manager(KokoroAneVariant variant) {
        return KokoroAneManager(variant, std::nullopt, std::nullopt, std::nullopt, makeStore(variant));
    }
    // Matches the start of a message only, so lines that end in a varying name or number still
    // count.
    std::size_t count(const std::string& category, const std::string& prefix) const {
        const auto all = log.messages(category);
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const auto& m) { return m.starts_with(prefix); }));
    }

    // The audio of the stand-ins says which ids and which style row reached them.
    static void expectRoad(const KokoroAneSynthesisResult& result, const std::string& phonemes,
                           const KokoroAneVocab& vocab, const std::string& voice) {
        const auto ids = vocab.encode(phonemes);
        EXPECT_EQ(result.inputIds, ids);
        std::vector<float> expectedFrames;
        for (const auto id : ids) expectedFrames.insert(expectedFrames.end(), 1 + id % 3, static_cast<float>(id));
        const auto frames = decodeKokoroStandInAudio(result.samples);
        // A failed assertion here leaves this helper, not the calling test, which goes on with its
        // next line. It also keeps the loop below from reading past expectedFrames.
        ASSERT_EQ(frames.size(), expectedFrames.size());
        const auto pack = KokoroAneVoicePack::load(kokoroRealVoiceFolder() / (voice + ".bin"));
        // Clamped to the 510 rows: length 0 uses row 0, and length 600 uses row 509, at offset 509
        // * 256 = 130304.
        const std::size_t row = static_cast<std::size_t>(std::clamp<std::int64_t>(
                                    KokoroAneVocab::phonemeLength(phonemes), 1, 510) - 1) * 256;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            EXPECT_EQ(frames[f].tokenId, expectedFrames[f]) << f;
            // The second half of a row, from offset 128, is the style half; the timbre half starts
            // at offset 0.
            EXPECT_EQ(frames[f].styleS, half(pack.storage()[row + 128])) << f;
            EXPECT_EQ(frames[f].timbreVocoder, half(pack.storage()[row])) << f;
        }
    }
};

}  // namespace vocalith::test
