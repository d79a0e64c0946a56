// The manager over scripted stand-ins and the fake hub's English front end (the CMU-derived
// lexicon; a G2P model whose decoder fails, so every word spoken here comes from the lexicon).

#include <gtest/gtest.h>

#include <fstream>
#include <stop_token>

#include "Vocalith/synthesis/kokoro/KokoroAneVocab.h"
#include "Vocalith/synthesis/paradee/ParadeeManager.h"
#include "Vocalith/synthesis/paradee/tests/ParadeeFixture.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroVocabStandIns.h"
#include "Vocalith/testkit/synthesis/frontend/G2PStandIns.h"
#include "platform/core/Error.h"

namespace paradee_test {
namespace {

using platform::ml::MLComputeUnits;
using vocalith::KokoroAneVocab;
using vocalith::ParadeeManager;
using vocalith::ParadeeVariant;
using Sentences = std::vector<std::string>;

TEST(ParadeeSentences, SplitAtEndsFollowedByWhiteSpaceAndAtLineBreaks) {
    struct Case {
        std::string text;
        Sentences sentences;
    };
    const Case cases[] = {
        {"Hello there. How are you?\nFine", {"Hello there.", "How are you?", "Fine"}},
        {"It costs 3.5 dollars", {"It costs 3.5 dollars"}},
        {"Wait\u2026 what?!  Yes", {"Wait\u2026", "what?!", "Yes"}},
        {"  \n\r\n \t ", {}},
        {"", {}},
        {"Dr. Smith", {"Dr.", "Smith"}},
        {"one\r\ntwo\u2028three\u0085four", {"one", "two", "three", "four"}},
        {"\tLeading and trailing.\t ", {"Leading and trailing."}},
        {"e\u0301t\u00e9. Ok", {"e\u0301t\u00e9.", "Ok"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParadeeManager::splitIntoSentences(c.text), c.sentences) << c.text;
}

class ParadeeManagerTest : public ParadeeHubTest {
protected:
    void SetUp() override {
        ParadeeHubTest::SetUp();
        const fs::path kokoro = dir / "kokoro-published";
        vocalith::test::writeEnglishFrontEnd(kokoro, US_LEXICON_FOLDER);
        publishFolder(Repo::kokoro, kokoro);
    }
    std::shared_ptr<ParadeeManager> ready() {
        cached();
        auto manager = std::make_shared<ParadeeManager>(ParadeeVariant::int8, models, MLComputeUnits::cpuOnly);
        manager->initialize();
        return manager;
    }
    static KokoroAneVocab vocab() {
        return KokoroAneVocab(KokoroAneVocab::parseJSON(
            vocalith::test::kokoroStandInVocabJson(vocalith::KokoroAneVariant::english), "vocab.json"));
    }
    // The samples of consecutive pieces, seeds counting up from `seed`.
    static std::vector<float> expectedPieces(const Sentences& pieces, std::uint64_t seed, float speed = 1.0f) {
        std::vector<float> all;
        for (const auto& piece : pieces) {
            const auto samples = expectedSamples(vocab().encode(piece), seed++, speed);
            all.insert(all.end(), samples.begin(), samples.end());
        }
        return all;
    }
};

TEST_F(ParadeeManagerTest, TextSpeaksSentenceBySentenceThroughTheFrontEnd) {
    const auto manager = ready();
    EXPECT_TRUE(manager->isAvailable());
    const std::string hello = manager->phonemes("Hello world."), fine = manager->phonemes("I am fine!");
    EXPECT_FALSE(hello.empty());
    EXPECT_EQ(manager->synthesize("Hello world. I am fine!", 1.5f, 41), expectedPieces({hello, fine}, 41, 1.5f));
    EXPECT_EQ(recorder.textCalls().size(), 2u);
}

TEST_F(ParadeeManagerTest, PiecesTakeConsecutiveSeedsThatWrap) {
    const auto manager = ready();
    // 400 + 400 + 200 scalars: the chunker cuts after the spaces.
    const std::string a(400, 'a'), b(400, 'b'), c(200, 'k');
    const std::string phonemes = a + " " + b + " " + c;
    for (const std::uint64_t seed : {std::uint64_t{5}, std::uint64_t{18446744073709551615ull}}) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(manager->synthesizePhonemes(phonemes, 1.0f, seed), expectedPieces({a, b, c}, seed));
    }
    // With seed 2^64 − 1 the second piece is seeded 0, which the generator treats as the increment.
    EXPECT_EQ(expectedPieces({b}, 0), expectedPieces({b}, vocalith::ParadeeNoise::increment));
}

TEST_F(ParadeeManagerTest, NothingSpeakableAndNotInitialized) {
    ParadeeManager fresh(ParadeeVariant::int8, models, MLComputeUnits::cpuOnly);
    EXPECT_EQ(failure([&] { fresh.synthesize(""); }).description(),
              "Paradee backend is not initialized; call initialize() first.");
    EXPECT_EQ(failure([&] { fresh.synthesize("Hello."); }).errorCase(), ParadeeError::Case::notInitialized);
    EXPECT_EQ(failure([&] { fresh.phonemes("Hello."); }).errorCase(), ParadeeError::Case::notInitialized);
    EXPECT_FALSE(fresh.isAvailable());

    const auto manager = ready();
    const std::string nothing = "Paradee input processing failed: no speakable phonemes in input";
    EXPECT_EQ(failure([&] { manager->synthesize(""); }).description(), nothing);
    EXPECT_EQ(failure([&] { manager->synthesizePhonemes("\u4e2d\u6587"); }).description(), nothing);
    EXPECT_TRUE(recorder.textCalls().empty());
}

TEST_F(ParadeeManagerTest, PhonemesPassToTheVocabularyUnchanged) {
    // A vocabulary that knows the flap: only the front end replaces it.
    const fs::path folder = cached();
    std::ofstream(folder / "vocab.json") << R"({"\u027e": 5, "T": 6, "a": 7})";
    ParadeeManager manager(ParadeeVariant::int8, models, MLComputeUnits::cpuOnly);
    manager.initialize();
    manager.synthesizePhonemes("a\u027ea");
    EXPECT_EQ(recorder.textCalls().back(), (Ids{0, 7, 5, 7, 0}));
}

// A front end whose custom lexicon gives the flap and the glottal stop.
class FlappingManager : public ParadeeManager {
public:
    using ParadeeManager::ParadeeManager;

protected:
    vocalith::KokoroAneEnglishPhonemizer resolveEnglishPhonemizer() override {
        return vocalith::KokoroAneEnglishPhonemizer({}, {}, {{"butter", "b\u02C8\u028C\u027E\u025A"}, {"button", "b\u02C8\u028C\u0294n"}}, {});
    }
};

TEST_F(ParadeeManagerTest, TheFrontEndSpeaksFlapsAndGlottalStopsAsTAndT) {
    cached();
    FlappingManager manager(ParadeeVariant::int8, models, MLComputeUnits::cpuOnly);
    manager.initialize();
    const std::string phonemes = manager.phonemes("butter button");
    EXPECT_EQ(phonemes, "b\u02C8\u028CT\u025A b\u02C8\u028Ctn");
    EXPECT_EQ(phonemes.find("\u027E"), std::string::npos);
    EXPECT_EQ(phonemes.find("\u0294"), std::string::npos);
}

TEST_F(ParadeeManagerTest, CancellingBetweenPiecesGivesNoSamples) {
    const auto manager = ready();
    std::stop_source stop;
    recorder.onAcoustic = [&stop] { stop.request_stop(); };
    const std::string phonemes = std::string(300, 'a') + " " + std::string(300, 'b');
    EXPECT_TRUE(vocalith::test::catchError<platform::CancellationError>(
        [&] { manager->synthesizePhonemes(phonemes, 1.0f, 1, stop.get_token()); }));
    EXPECT_EQ(recorder.acousticCalls(), 1u);
    recorder.onAcoustic = nullptr;
}

// The shared G2P model stays loaded for the life of a process once any test has loaded it, so the
// case runs in a fresh process of its own (the binary run again for this test alone).
TEST_F(ParadeeManagerTest, AG2PModelThatCannotLoadFailsInitializeUntilItCan) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // "CI" is cleared: the load failure is thrown, not turned into silent empty pronunciations.
            hub.writeFile("Quenmar/kokoro-82m-coreml", "G2PEncoder.mlmodelc/model.json", "{}");
            cached();
            ParadeeManager manager(ParadeeVariant::int8, models, MLComputeUnits::cpuOnly);
            for (int attempt = 0; attempt < 2; ++attempt) {  // the front end is tried again each time
                try {
                    manager.initialize();
                    ADD_FAILURE() << "initialize() succeeded";
                } catch (const std::exception& e) {
                    EXPECT_NE(std::string(e.what()).find("G2PEncoder.mlmodelc"), std::string::npos) << e.what();
                }
            }
            EXPECT_TRUE(manager.isAvailable());  // the models loaded before the front end failed
            EXPECT_EQ(failure([&] { manager.phonemes("Hello."); }).errorCase(), ParadeeError::Case::notInitialized);
            std::_Exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ParadeeManagerTest, CleanupKeepsTheFrontEndAndReloadsWithoutFetching) {
    const auto manager = ready();
    const std::string hello = manager->phonemes("Hello world.");
    const auto g2pRequests = requestsTo("G2PEncoder");
    EXPECT_GT(g2pRequests, 0u);
    manager->initialize();  // a second initialize() fetches nothing
    EXPECT_EQ(requestsTo("G2PEncoder"), g2pRequests);

    manager->cleanup();
    EXPECT_FALSE(manager->isAvailable());
    EXPECT_EQ(failure([&] { manager->synthesizePhonemes("a"); }).errorCase(), ParadeeError::Case::notInitialized);
    // Without a vocabulary the phonemizer has no tables: the words go to the G2P model, which fails.
    log.sink().clear();
    EXPECT_ANY_THROW(manager->phonemes("Hello world."));
    const auto warnings = log.messages("ParadeeManager");
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.front(), "English lexicon unavailable (Paradee backend is not initialized; call "
                                "initialize() first.); using BART G2P only");

    manager->initialize();
    EXPECT_EQ(manager->phonemes("Hello world."), hello);
    EXPECT_EQ(requestsTo("G2PEncoder"), g2pRequests);
}

}  // namespace
}  // namespace paradee_test
