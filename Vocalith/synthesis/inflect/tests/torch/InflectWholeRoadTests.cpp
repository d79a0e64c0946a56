// The TorchScript stand-ins over the whole road: the fake hub serves the Inflect repository and the
// English front end (the lexicon made from the CMU dictionary, the G2P stand-ins for the rest); each
// variant downloads, loads and speaks a sentence into the stand-ins' exact samples.

#include <gtest/gtest.h>

#include <cstdlib>
#include <unordered_set>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/inflect/InflectManager.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Phonemizer.h"
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "Vocalith/synthesis/frontend/LexwrightTextNormalizer.h"
#include "Vocalith/testkit/synthesis/inflect/InflectStandIns.h"
#include "Vocalith/testkit/synthesis/frontend/G2PRoadFixture.h"

namespace inflect_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using vocalith::InflectManager;
using vocalith::InflectVariant;

[[maybe_unused]] const bool ciCleared = (::unsetenv("CI"), true);

class InflectWholeRoad : public vocalith::test::G2PRoadTest {
protected:
    InflectWholeRoad() : G2PRoadTest(G2P_STANDINS) {}
    void SetUp() override {
        G2PRoadTest::SetUp();
        hub.writeFile("Quenmar/kokoro-82m-coreml", "us_lexicon_cache.json",
                      testsupport::readFile(fs::path(US_LEXICON_FOLDER) / "us_lexicon_cache.json"));
        for (InflectVariant variant : vocalith::InflectVariants::allCases) {
            const auto repo = vocalith::InflectVariants::repo(variant);
            publishFolder(repo, fs::path(INFLECT_STANDINS) / std::string(vocalith::InflectVariants::rawValue(variant)));
        }
    }
    // The manager's front end, built here from the same lexicon and the same shared G2P model.
    static std::string phonemes(const std::string& text) {
        std::unordered_set<std::string> allowed;
        for (char32_t c : vocalith::inflectSymbols()) {
            std::string s;
            vocalith::appendUtf8(s, c);
            allowed.insert(s);
        }
        vocalith::LexiconAssetCache cache;
        cache.ensureLoaded(US_LEXICON_FOLDER, allowed);
        auto maps = cache.lexicons();
        return vocalith::StyleTTS2Phonemizer(maps.word, maps.caseSensitive).phonemize(text);
    }
    fs::path models = dir / "models";
};

TEST_F(InflectWholeRoad, BothVariantsDownloadLoadAndSpeak) {
    // "quenmar" is in no lexicon: the G2P stand-in spells it.
    const std::string text = "Hello, world. Quenmar reads this sentence aloud!";
    for (InflectVariant variant : vocalith::InflectVariants::allCases) {
        SCOPED_TRACE(std::string(vocalith::InflectVariants::rawValue(variant)));
        InflectManager manager(variant, models, MLComputeUnits::cpuOnly, 0.0f, 1.0f);
        manager.initialize();
        ASSERT_TRUE(manager.isAvailable());
        EXPECT_GT(requestsTo("inflect-v2-coreml/resolve"), 0u);

        const std::string ipa = phonemes(text);
        const auto chunks = vocalith::chunkTextForSynthesis(ipa, 240, vocalith::sentenceTerminatorSet(), true);
        ASSERT_EQ(chunks.size(), 1u) << ipa;
        const auto ids = vocalith::intersperseBlanks(vocalith::encodeInflectSymbols(ipa));
        EXPECT_EQ(manager.synthesize(text, 42), vocalith::testkit::expectedInflectSamples(ids));
        manager.cleanup();
    }
    // Both repositories now sit in the models folder: a new manager fetches nothing.
    const auto before = hub.requests().size();
    InflectManager again(InflectVariant::nano, models, MLComputeUnits::cpuOnly, 0.0f, 1.0f);
    again.initialize();
    EXPECT_EQ(again.synthesizeIPA("h\u0259lo\u028a", 1),
              vocalith::testkit::expectedInflectSamples(
                  vocalith::intersperseBlanks(vocalith::encodeInflectSymbols("h\u0259lo\u028a"))));
    EXPECT_EQ(hub.requests().size(), before);
}

}  // namespace
}  // namespace inflect_test
