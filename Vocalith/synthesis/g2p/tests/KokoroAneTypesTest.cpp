/*
 * Checks the voice variant type, the constants behind it and its error type against literal
 * expected values. The variant tests convert raw strings both ways, then compare what a variant
 * returns with the lists reached through K, and the constants test pins sizes and positions in
 * those same lists. The error test builds values through the error's factories and compares text,
 * case, code and domain. No test changes state that another reads, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

#include "Vocalith/synthesis/g2p/KokoroAneConstants.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/KokoroAneVariant.h"

namespace vocalith {
namespace {

namespace K = KokoroAneConstants;

TEST(KokoroAneVariant, RawValuesAreExactAndInDeclarationOrder) {
    std::vector<std::string> raw;
    // The vectors are compared element by element, so moving, adding or renaming a variant fails
    // here, not only dropping one.
    for (KokoroAneVariant v : KokoroAneVariant::allCases()) raw.emplace_back(v.rawValue());
    EXPECT_EQ(raw, (std::vector<std::string>{"english", "mandarin", "japanese", "spanish", "french"}));
    EXPECT_EQ(KokoroAneVariant::fromRawValue("english"), KokoroAneVariant::english);
    // Near misses that must give no variant: other letter case, the empty string, an unknown name
    // and a trailing space. The lookup therefore neither folds case nor trims.
    for (const char* other : {"English", "ENGLISH", "", "german", "french "})
        EXPECT_FALSE(KokoroAneVariant::fromRawValue(other)) << other;
    const auto cases = KokoroAneVariant::allCases();
    // The set drops equal values, so a size of 5 shows that the variants differ under both their
    // hash and their equality.
    std::unordered_set<KokoroAneVariant> all(cases.begin(), cases.end());
    EXPECT_EQ(all.size(), 5u);
}

TEST(KokoroAneVariant, EachVariantsRepositoryVoicesAndFolder) {
    struct Row {
        KokoroAneVariant variant;
        Repo repo;
        const char* defaultVoice;
        // Held by reference on purpose: the check below compares addresses, and a copied vector
        // would never match.
        const std::vector<std::string>& voices;
        bool voicesSubdir;
    };
    // English, Spanish and French share one repository and keep voices outside the subfolder;
    // Mandarin and Japanese each have their own repository and use it.
    const Row rows[] = {
        {KokoroAneVariant::english, Repo::kokoroAne, "af_heart", K::englishVoices(), false},
        {KokoroAneVariant::mandarin, Repo::kokoroAneZh, "zf_001", K::mandarinVoices(), true},
        {KokoroAneVariant::japanese, Repo::kokoroAneJa, "jf_alpha", K::japaneseVoices(), true},
        {KokoroAneVariant::spanish, Repo::kokoroAne, "ef_dora", K::spanishVoices(), false},
        {KokoroAneVariant::french, Repo::kokoroAne, "ff_siwis", K::frenchVoices(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.variant.rawValue()));
        EXPECT_EQ(row.variant.repo(), row.repo);
        EXPECT_EQ(row.variant.defaultVoice(), row.defaultVoice);
        // Compares addresses, not contents: knownVoices() must return the very list that K
        // returns, and an equal copy would fail.
        EXPECT_EQ(&row.variant.knownVoices(), &row.voices);
        EXPECT_EQ(row.variant.useVoicesSubdir(), row.voicesSubdir);
        // The default voice is one of the variant's voices, and every list is sorted and unique.
        EXPECT_NE(std::find(row.voices.begin(), row.voices.end(), row.defaultVoice), row.voices.end());
        EXPECT_TRUE(std::is_sorted(row.voices.begin(), row.voices.end()));
        // adjacent_find sees only equal neighbours, so it proves there are no duplicates only
        // because the list is sorted, as the line before checks.
        EXPECT_EQ(std::adjacent_find(row.voices.begin(), row.voices.end()), row.voices.end());
    }
}

TEST(KokoroAneConstants, VoiceListsAndAssetNames) {
    EXPECT_EQ(K::englishVoices().size(), 54u);
    EXPECT_EQ(K::mandarinVoices().size(), 103u);
    // These positions fix the layout of the sorted list: three names before the default voice,
    // then 55 zf names at 3 to 57, then 45 zm names at 58 to 102, which makes 103.
    EXPECT_EQ(K::mandarinVoices()[3], "zf_001");
    EXPECT_EQ(K::mandarinVoices()[57], "zf_099");
    EXPECT_EQ(K::mandarinVoices()[58], "zm_009");
    EXPECT_EQ(K::mandarinVoices().back(), "zm_100");
    EXPECT_EQ(K::japaneseG2PFiles(),
              (std::vector<std::string>{"sys.dic", "unk.dic", "char.bin", "matrix.bin", "ja_words.txt"}));
    // Two tokens are kept back from the phonemes. With the limit of 510 that the too-long message
    // below reports, the whole input is 512 tokens.
    EXPECT_EQ(K::maxInputTokens - 2, K::maxPhonemeLength);
    EXPECT_EQ(K::bosTokenId, K::eosTokenId);
    // The row count and the longest phoneme sequence are tied together, so changing one limit
    // means changing the other.
    EXPECT_EQ(K::voicePackRows, K::maxPhonemeLength);
}

TEST(KokoroAneError, DescriptionsAndCodes) {
    platform::Error underlying("Some.Domain", 7, "the model could not run");
    struct Row {
        KokoroAneError error;
        KokoroAneError::Case expectedCase;
        const char* text;
    };
    // voiceNotFound comes twice to cover a list of one voice and a list joined with commas. The
    // count 1234567 shows that numbers are printed without digit grouping.
    const Row rows[] = {
        {KokoroAneError::modelNotLoaded("vocab.json"), KokoroAneError::Case::modelNotLoaded,
         "KokoroAne model 'vocab.json' not loaded. Call initialize() first."},
        {KokoroAneError::downloadFailed("offline"), KokoroAneError::Case::downloadFailed,
         "KokoroAne download failed: offline"},
        {KokoroAneError::vocabMissing("/cache/kokoro/vocab.json"), KokoroAneError::Case::vocabMissing,
         "KokoroAne vocab.json not found at /cache/kokoro/vocab.json."},
        {KokoroAneError::vocabParseFailed("/c/vocab.json", "not an object"), KokoroAneError::Case::vocabParseFailed,
         "KokoroAne vocab.json at /c/vocab.json is malformed: not an object"},
        {KokoroAneError::voicePackMissing("/c/af_heart.bin"), KokoroAneError::Case::voicePackMissing,
         "KokoroAne voice pack not found at /c/af_heart.bin."},
        {KokoroAneError::voiceNotFound("xx", KokoroAneVariant::french, {"ff_siwis"}),
         KokoroAneError::Case::voiceNotFound,
         "KokoroAne voice 'xx' is not available for the french variant. Available: ff_siwis"},
        {KokoroAneError::voiceNotFound("xx", KokoroAneVariant::spanish, K::spanishVoices()),
         KokoroAneError::Case::voiceNotFound,
         "KokoroAne voice 'xx' is not available for the spanish variant. Available: ef_dora, em_alex, em_santa"},
        {KokoroAneError::invalidVoicePack("short"), KokoroAneError::Case::invalidVoicePack,
         "KokoroAne voice pack is invalid: short"},
        {KokoroAneError::phonemeSequenceTooLong(600), KokoroAneError::Case::phonemeSequenceTooLong,
         "KokoroAne phoneme sequence has 600 characters (max 510)."},
        {KokoroAneError::phonemeSequenceTooLong(1234567), KokoroAneError::Case::phonemeSequenceTooLong,
         "KokoroAne phoneme sequence has 1234567 characters (max 510)."},
        {KokoroAneError::inputProcessingFailed("empty"), KokoroAneError::Case::inputProcessingFailed,
         "KokoroAne input processing failed: empty"},
        {KokoroAneError::acousticFramesExceedCap(2001, 2000), KokoroAneError::Case::acousticFramesExceedCap,
         "KokoroAne PostAlbert produced T_a=2001 frames > MAX_FRAMES=2000. Chunk the input."},
        {KokoroAneError::predictionFailed("albert", underlying), KokoroAneError::Case::predictionFailed,
         "KokoroAne stage 'albert' failed: the model could not run"},
        {KokoroAneError::unexpectedOutputShape("decoder", "[1, 2]", "[1, 3]"),
         KokoroAneError::Case::unexpectedOutputShape,
         "KokoroAne stage 'decoder' returned unexpected shape (expected [1, 2], got [1, 3])."},
        {KokoroAneError::nonFiniteModelOutput("decoder", "audio"), KokoroAneError::Case::nonFiniteModelOutput,
         "KokoroAne stage 'decoder' returned non-finite values in 'audio'. The CoreML runtime mis-executed the "
         "model on this OS (seen on iOS 27 betas)."},
        {KokoroAneError::audioConversionFailed("no samples"), KokoroAneError::Case::audioConversionFailed,
         "KokoroAne audio conversion failed: no samples"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.error.errorDescription(), row.text);
        // what() is compared by characters; EXPECT_EQ on two C strings would compare their
        // pointers.
        EXPECT_STREQ(row.error.what(), row.text);
        EXPECT_EQ(row.error.errorCase(), row.expectedCase) << row.text;
        // The expected code comes from the enumerator, not from a literal, so this ties code() to
        // the case without pinning any number.
        EXPECT_EQ(row.error.code(), static_cast<std::int64_t>(row.expectedCase)) << row.text;
        EXPECT_EQ(row.error.domain(), KokoroAneError::domainName);
    }
    // The underlying error travels with the failure, its own domain and code intact.
    const KokoroAneError failed = KokoroAneError::predictionFailed("albert", underlying);
    // ASSERT ends the test on null, so the chain is only searched when there is an underlying
    // error.
    ASSERT_NE(failed.underlying(), nullptr);
    EXPECT_TRUE(failed.chainContains("Some.Domain", 7));
}

}  // namespace
}  // namespace vocalith
