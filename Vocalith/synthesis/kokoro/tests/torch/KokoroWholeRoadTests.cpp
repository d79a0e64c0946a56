// Every variant from the hub to WAV on the TorchScript stand-ins: initialize() fetches the models,
// the front-end data and (English) the grapheme-to-phoneme model into the synthesis cache, loads
// them, and synthesis gives the samples the stand-ins make of the encoded ids and the voice's row.

#include <gtest/gtest.h>

#include <cstring>

#include "Vocalith/audio/AudioWAV.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/manager/KokoroAneManager.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroHubLayout.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroV3HubLayout.h"
#include "Vocalith/testkit/synthesis/frontend/G2PRoadFixture.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::test {
namespace {

namespace fs = std::filesystem;

// The frames are compared exactly, so expected style values need the half-precision rounding too.
float asHalf(float v) { return platform::ml::halfToFloat(platform::ml::floatToHalf(v)); }

// Copying the bytes avoids an unaligned read. The caller must make sure that at + 4 lies within
// the buffer.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

class KokoroWholeRoad : public G2PRoadTest {
protected:
    KokoroWholeRoad() : G2PRoadTest(G2P_STANDINS) {}
    void SetUp() override {
        // The base set-up runs before this one lays files out in the inherited hub.
        G2PRoadTest::SetUp();
        KokoroHubOptions options;
        options.stageBundles = fs::path(KOKORO_TORCH_STANDINS) / "legacy";
        // These are the voices that the English, Spanish and French cases below expect as
        // defaults.
        options.englishBinaryVoices = {"af_heart", "ef_dora", "ff_siwis"};
        // Keys are paths in the hub's repository and values are the local files served there. The
        // map must be complete before layOutKokoroHub reads the options.
        options.files = {{"us_lexicon_cache.json", fs::path(US_LEXICON_FOLDER) / "us_lexicon_cache.json"},
                         {"es_lexicon_cache.json", fs::path(G2P_ES_LEXICON_DIR) / "es_lexicon_cache.json"},
                         {"fr_lexicon_cache.json", FR_LEXICON_CACHE},
                         {"ANE-zh/assets/pinyin_single.bin", fs::path(MANDARIN_TABLES_DIR) / "pinyin_single.bin"},
                         {"ANE-zh/assets/pinyin_phrases.bin", fs::path(MANDARIN_TABLES_DIR) / "pinyin_phrases.bin"}};
        for (const std::string table : {"jieba_hmm_start.bin", "jieba_hmm_trans.bin", "jieba_hmm_emit.bin"})
            options.files["ANE-zh/assets/" + table] = fs::path(MANDARIN_JIEBA_DIR) / table;
        for (const std::string asset : {"sys.dic", "unk.dic", "char.bin", "matrix.bin"})
            options.files["ANE-ja/assets/" + asset] = fs::path(G2P_JA_IPADIC_DIR) / asset;
        layOutKokoroHub(hub, dir / "scratch", options);
        // The word list has a single entry, the word that opens the Japanese sentence in the test
        // below.
        hub.writeFile(kokoroHubRepo, "ANE-ja/assets/ja_words.txt", "\u4eca\u65e5\n");
    }
};

TEST_F(KokoroWholeRoad, EveryVariantFromTheHubToWav) {
    struct Case {
        KokoroAneVariant variant;
        std::string text;
        std::string voice;  // the real pack behind the default voice
    };
    for (const Case& c : std::vector<Case>{
             {KokoroAneVariant::english, "Hello world.", "af_heart"},
             {KokoroAneVariant::mandarin, "\u6211\u67092\u4e2a\u82f9\u679c\u3002", "zf_xiaobei"},
             {KokoroAneVariant::japanese, "\u4eca\u65e5\u306f3\u6642\u3067\u3059\u3002", "jf_alpha"},
             {KokoroAneVariant::spanish, "Hola, mundo.", "ef_dora"},
             {KokoroAneVariant::french, "le la et", "ff_siwis"}}) {
        SCOPED_TRACE(c.variant.rawValue());
        KokoroAneManager manager(c.variant);
        manager.initialize();
        ASSERT_TRUE(manager.isAvailable());
        const auto result = manager.synthesizeDetailed(c.text);
        // Phonemizing separately must agree with what synthesis reports, since the expected ids
        // are derived from this string.
        const std::string phonemes = manager.phonemes(c.text);
        EXPECT_EQ(result.phonemes, phonemes);
        EXPECT_FALSE(phonemes.empty());
        ASSERT_TRUE(result.normalizedText);

        // Encoding with the manager's own vocabulary keeps the expectation tied to the files just
        // downloaded rather than to a fixed id list.
        const auto ids = manager.store()->vocabulary()->encode(phonemes);
        EXPECT_EQ(result.inputIds, ids);
        std::vector<float> expected;
        for (const auto id : ids) expected.insert(expected.end(), 1 + id % 3, static_cast<float>(id));
        const auto frames = decodeKokoroStandInAudio(result.samples);
        // This has to stop the test on a mismatch, because the loop below indexes `expected` by
        // frame.
        ASSERT_EQ(frames.size(), expected.size());
        const auto pack = KokoroAneVoicePack::load(kokoroRealVoiceFolder() / (c.voice + ".bin"));
        // A pack stores rows of 256 floats, and the phoneme length picks the row: length 12 starts
        // at 11 * 256 = 2816. The length must be at least 1, since the unsigned subtraction would
        // wrap at 0.
        const std::size_t row = (static_cast<std::size_t>(KokoroAneVocab::phonemeLength(phonemes)) - 1) * 256;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            EXPECT_EQ(frames[f].tokenId, expected[f]) << f;
            // The second half of the row, from 128, is the style vector, and the first half is the
            // timbre.
            EXPECT_EQ(frames[f].styleS, asHalf(pack.storage()[row + 128])) << f;
            EXPECT_EQ(frames[f].timbreNoise, asHalf(pack.storage()[row])) << f;
        }

        // This synthesizes a second time, so the byte comparison also requires two runs on the
        // same text to give equal samples.
        const auto wav = manager.synthesize(c.text);
        EXPECT_EQ(wav, AudioWAV::data(result.samples, 24000, false));
        // The header reads below reach up to byte 44, so a shorter result must end the test here.
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(le32(wav, 24), 24000u);
        // Two bytes are stored per sample: 6600 samples would give a data size of 13200.
        EXPECT_EQ(le32(wav, 40), result.samples.size() * 2);
    }
    EXPECT_TRUE(fs::exists(kokoro() / "G2PEncoder.mlmodelc"));
}

// The multilingual bundles on disk as the model layer loads them (manifest and TorchScript file,
// no Core ML program): French words missing from the lexicon are phonemized without asking the
// hub, and so also with the hub gone.
TEST_F(KokoroWholeRoad, FrenchUnknownWordsUseTheCachedMultilingualBundles) {
    {
        // This first manager fills the cache that the later ones must be able to live on, and it
        // is gone before they are built.
        KokoroAneManager french(KokoroAneVariant::french);
        french.initialize();
    }
    for (const char* bundle : {"MultilingualG2PEncoder.mlmodelc", "MultilingualG2PDecoder.mlmodelc"}) {
        ASSERT_TRUE(fs::exists(kokoro() / bundle / "model.pt")) << bundle;
        ASSERT_FALSE(fs::exists(kokoro() / bundle / "model.mil")) << bundle;
    }
    const std::string text = "le zorglub et blipou";
    struct Case {
        const char* hub;
        bool dead;
    };
    // The dead hub comes last because the loop does not set the base address back.
    for (const Case c : {Case{"counting", false}, Case{"dead", true}}) {
        SCOPED_TRACE(c.hub);
        if (c.dead) ModelRegistry::setBaseURL("http://127.0.0.1:1");
        // Requests from the first fill are already in the log, so the check compares counts
        // instead of expecting an empty log.
        const auto before = hub.requests().size();
        KokoroAneManager french(KokoroAneVariant::french);
        french.initialize();
        // The stand-in spells the unknown words out; the lexicon reads "le" and "et".
        EXPECT_EQ(french.phonemes(text), "lə zorɡlˈub e blipoˈu");
        EXPECT_EQ(hub.requests().size(), before);
    }
}

TEST_F(KokoroWholeRoad, FailuresAtTheHubReachTheCaller) {
    // Ten queued faults make sure that a retry would meet the same status.
    hub.inject(".*/ANE-ja/vocab.json", testkit::Fault::withStatus(404), 10);
    KokoroAneManager japanese(KokoroAneVariant::japanese);
    EXPECT_ANY_THROW(japanese.initialize());
    EXPECT_FALSE(japanese.isAvailable());

    hub.inject(".*/ANE-ja/assets/matrix.bin", testkit::Fault::withStatus(404), 10);
    KokoroAneManager again(KokoroAneVariant::japanese);
    // No initialize() call comes first: phonemes() fetches the Japanese assets itself, and the
    // error names the one that failed.
    const auto error = catchError<platform::Error>([&] { again.phonemes("\u4eca\u65e5"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "Unexpected response (status 404) while downloading Japanese G2P asset matrix.bin");
}

}  // namespace
}  // namespace vocalith::test
