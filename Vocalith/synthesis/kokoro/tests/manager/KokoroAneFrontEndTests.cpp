// Each variant's text path through the store's front ends, built from the assets the downloader
// fetched from the fake hub: the phonemes are the front end's phonemization of the normalised text,
// and they reach the stand-ins whole.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/french/FrenchG2P.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseG2P.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinG2P.h"
#include "Vocalith/synthesis/kokoro/download/KokoroAneResourceDownloader.h"
#include "Vocalith/synthesis/kokoro/tests/manager/KokoroManagerFixture.h"
#include "Vocalith/synthesis/frontend/LexwrightSeam.h"

namespace vocalith::test {
namespace {

std::string spoken(std::string_view text, std::string_view language) {
    return synthesis::lexwrightWrittenToSpoken(text, language).value_or(std::string(text));
}

TEST_F(KokoroManagerTest, JapaneseTextWithDigitsAndKanaGoesThroughTheFrontEnd) {
    auto m = manager(KokoroAneVariant::japanese);
    const std::string text = "\u4eca\u65e5\u306f3\u6642\u3067\u3059";  // 今日は3時です
    const std::string normalized = spoken(normalizeJapaneseText(text), "ja");
    const auto assets = KokoroAneResourceDownloader::repositoryDirectory(KokoroAneVariant::japanese, models()) / "g2p";
    const auto result = m.synthesizeDetailed(text);
    const std::string expected = JapaneseG2P(assets).phonemize(normalized);
    EXPECT_EQ(result.normalizedText, normalized);
    EXPECT_EQ(result.phonemes, expected);
    EXPECT_FALSE(KokoroAneManager::isPhonemeLike(expected) && expected == text);
    expectRoad(result, expected, *m.store()->vocabulary(), "jf_alpha");
    EXPECT_EQ(count("KokoroAneModelStore", "Loaded Japanese G2P (MeCab + Cutlet)"), 1u);
}

TEST_F(KokoroManagerTest, MandarinTextWithDigitsGoesThroughThePipeline) {
    auto m = manager(KokoroAneVariant::mandarin);
    const std::string text = "\u6211\u67092\u4e2a\u82f9\u679c";  // 我有2个苹果
    const auto result = m.synthesizeDetailed(text);
    const std::string normalized = spoken(text, "zh");
    const std::string expected = m.store()->mandarinG2PPipeline().phonemize(normalized);
    EXPECT_EQ(result.normalizedText, normalized);
    EXPECT_EQ(result.phonemes, expected);
    expectRoad(result, expected, *m.store()->vocabulary(), "zf_xiaobei");
    // The g2pW files are not on the hub: the pipeline reads from its dictionary, with jieba.
    const auto lines = log.messages("KokoroAneModelStore");
    const auto built = std::find_if(lines.begin(), lines.end(),
                                    [](const auto& l) { return l.starts_with("Loaded Mandarin G2P (phrases="); });
    ASSERT_NE(built, lines.end());
    EXPECT_TRUE(built->ends_with(", jieba=true, g2pw=off)")) << *built;
    EXPECT_EQ(count("KokoroAneModelStore", "g2pW load failed"), 0u);
}

TEST_F(KokoroManagerTest, TheMandarinCustomLexiconSurvivesCleanup) {
    auto m = manager(KokoroAneVariant::mandarin);
    m.store()->loadIfNeeded();
    const std::string text = "\u82f9\u679c";  // 苹果
    const std::string before = m.phonemes(text);
    m.setMandarinCustomLexicon(MandarinCustomLexicon::parse("\u82f9\u679c ping2 guo3\n"));
    EXPECT_EQ(m.store()->mandarinG2PPipeline().customLexicon().entries().size(), 1u);
    m.cleanup();
    const std::string after = m.phonemes(text);
    EXPECT_EQ(after, m.store()->mandarinG2PPipeline().phonemize(spoken(text, "zh")));
    EXPECT_EQ(m.store()->mandarinG2PPipeline().customLexicon().entries().size(), 1u);
    EXPECT_FALSE(before.empty());
}

TEST_F(KokoroManagerTest, FrenchTextThroughItsLexicon) {
    auto m = manager(KokoroAneVariant::french);
    const std::string text = "le la et";
    const auto result = m.synthesizeDetailed(text, std::string("af_heart"));
    const std::string normalized = spoken(text, "fr");
    EXPECT_EQ(result.normalizedText, normalized);
    EXPECT_EQ(result.phonemes, m.store()->frenchG2PFrontEnd()->phonemize(normalized));
    EXPECT_EQ(count("KokoroAneModelStore", "Loaded French G2P ("), 1u);
    // Looked up in the downloader's default folder, whatever the store's own folder.
    EXPECT_FALSE(fs::exists(models() / "kokoro" / "fr_lexicon_cache.json"));
    const auto error = catchError<KokoroAneError>([&] { m.phonemes("?!"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "KokoroAne input processing failed: G2P produced no phonemes for '?!'.");
}

TEST_F(KokoroManagerTest, FrontEndsDegradeAndRebuild) {
    // An unloaded Japanese store derives its folder; an unloaded Mandarin one cannot.
    auto japanese = makeStore(KokoroAneVariant::japanese);
    const auto g2p = japanese->japaneseG2PFrontEnd();
    EXPECT_FALSE(japanese->isLoaded());
    EXPECT_EQ(japanese->japaneseG2PFrontEnd(), g2p);

    // A damaged jieba table: a warning, and the pipeline runs without segmenter.
    hub.writeFile(kokoroHubRepo, "ANE-zh/assets/jieba_hmm_emit.bin", "xyz");
    auto mandarin = makeStore(KokoroAneVariant::mandarin);
    mandarin->loadIfNeeded();
    EXPECT_EQ(mandarin->mandarinG2PPipeline().jiebaHmm(), nullptr);
    EXPECT_EQ(count("KokoroAneModelStore", "Jieba HMM tables failed to parse ("), 1u);
    const auto lines = log.messages("KokoroAneModelStore");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const auto& l) { return l.ends_with(", jieba=false, g2pw=off)"); }));

    // cleanup() drops the French front end; the next one is new.
    auto french = makeStore(KokoroAneVariant::french);
    const auto first = french->frenchG2PFrontEnd();
    french->cleanup();
    EXPECT_NE(french->frenchG2PFrontEnd(), first);
}

// Only a regular file of bounded size is read as a Mandarin table: a pipe in a table's place
// blocked the load for ever.
TEST_F(KokoroManagerTest, AMandarinTableThatIsNotARegularFileIsRefused) {
    const auto first = makeStore(KokoroAneVariant::mandarin);
    first->loadIfNeeded();
    ASSERT_NE(first->mandarinG2PPipeline().jiebaHmm(), nullptr);
    const auto assets = KokoroAneResourceDownloader::repositoryDirectory(KokoroAneVariant::mandarin, models()) / "g2p";
    ASSERT_TRUE(fs::remove(assets / "jieba_hmm_emit.bin"));
    ASSERT_EQ(::mkfifo((assets / "jieba_hmm_emit.bin").c_str(), 0600), 0);
    const auto second = makeStore(KokoroAneVariant::mandarin);
    second->loadIfNeeded();
    EXPECT_EQ(second->mandarinG2PPipeline().jiebaHmm(), nullptr);
    EXPECT_EQ(count("KokoroAneModelStore", "Jieba HMM tables failed to parse ("), 1u);
}

TEST_F(KokoroManagerTest, ABrokenPolyphoneModelLeavesTheDictionary) {
    // The g2pW files are there, but its vocabulary has no special tokens: the model cannot be built.
    hub.writeFile(kokoroHubRepo, "ANE-zh/g2pw/vocab.txt", "\u884c\n");
    hub.writeFile(kokoroHubRepo, "ANE-zh/g2pw/POLYPHONIC_CHARS.txt", "\u884c\thang2\n");
    auto store = makeStore(KokoroAneVariant::mandarin);
    store->loadIfNeeded();
    EXPECT_EQ(store->mandarinG2PPipeline().g2pw(), nullptr);
    const auto lines = log.messages("KokoroAneModelStore");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) {
        return l.starts_with("g2pW load failed (") && l.ends_with(") \u2014 Mandarin G2P will run dict-only");
    }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.ends_with(", g2pw=off)"); }));
}

}  // namespace
}  // namespace vocalith::test
