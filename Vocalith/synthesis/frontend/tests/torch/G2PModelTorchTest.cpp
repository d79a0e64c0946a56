// The grapheme-to-phoneme models over the whole road: the TorchScript stand-ins published on a
// local hub, fetched into the synthesis models folder as the Kokoro downloader fetches them, loaded
// and run; scripted twins for the faults a working model does not show.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/synthesis/frontend/G2PModel.h"
#include "Vocalith/synthesis/frontend/MultilingualG2PModel.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/frontend/G2PRoadFixture.h"
#include "Vocalith/testkit/synthesis/frontend/G2PStandIns.h"
#include "platform/log/Log.h"
#include "platform/ml/torch/TorchScriptBackend.h"

using namespace vocalith;
namespace fs = std::filesystem;
using Phonemes = std::optional<std::vector<std::string>>;
using G2PError = G2PModel::G2PModelError;
using testsupport::catchError;

namespace {

// CI runs with CI=true, which turns a model that cannot load into a silent "no pronunciation";
// cleared for the whole binary so that a load failure is thrown and checked. Only the cases about
// that switch set it, in a scoped guard.
[[maybe_unused]] const bool ciCleared = (::unsetenv("CI"), true);

}  // namespace

class G2PRoad : public test::G2PRoadTest {
protected:
    G2PRoad() : G2PRoadTest(G2P_STANDINS) {}
};

TEST_F(G2PRoad, EnglishWordsFromTheHubThroughTheCache) {
    fetchEnglish();
    ASSERT_TRUE(fs::exists(kokoro() / "G2PDecoder.mlmodelc/model.pt"));
    G2PModel model;
    platform::log::ScopedCapture capture;
    // The stand-in answers each letter's phoneme in turn; a wrong "position_ids" or "causal_mask"
    // would answer "!" instead.
    const std::vector<std::pair<std::string, Phonemes>> cases{
        {"cab", std::vector<std::string>{"k", "æ", "b"}},
        {"", std::nullopt},                                        // [bos, eos]: the end comes first
        {"Cab", std::vector<std::string>{"æ", "b"}},               // "C" has no entry: the unknown id
        {"ÇÉ!", std::nullopt},                                     // unknown ids only
        {"ch", std::vector<std::string>{"k", "h"}},                // the two-letter key "ch" is not read
        {"e\xCC\x81z", std::vector<std::string>{"z"}},             // "é" as e + accent is one unknown character
        {std::string(70, 'a'), std::vector<std::string>(64, "æ")},  // 64 appended ids, then no more
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(model.phonemize(word), expected) << word;
    const auto messages = capture.messages("G2PModel");
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Loaded G2P vocab (26 graphemes, 27 phonemes)"), 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Loaded G2P CoreML models"), 1);

    // Loaded once: the folder's removal does not reach a loaded model.
    fs::remove_all(kokoro());
    EXPECT_NO_THROW(model.loadModels());
    EXPECT_EQ(model.phonemize("ab"), Phonemes({"æ", "b"}));
}

TEST_F(G2PRoad, MissingFilesFailWithTheirPath) {
    G2PModel model;
    const auto vocab = kokoro() / "g2p_vocab.json";
    auto e = catchError<G2PError>([&] { model.phonemize("cab"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), G2PError::Case::vocabLoadFailed);
    EXPECT_EQ(e->errorDescription(), "Failed to load G2P g2p_vocab.json: g2p_vocab.json not found at " + vocab.string());

    fetchEnglish();
    fs::remove_all(kokoro() / "G2PDecoder.mlmodelc");
    e = catchError<G2PError>([&] { model.phonemize("cab"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), G2PError::Case::modelLoadFailed);
    EXPECT_EQ(e->errorDescription(), "Failed to load G2P CoreML model: G2PDecoder.mlmodelc not found at " +
                                        (kokoro() / "G2PDecoder.mlmodelc").string());
    // The vocabulary is kept; the next call loads the models once they are there.
    fetchEnglish();
    EXPECT_EQ(model.phonemize("ab"), Phonemes({"æ", "b"}));
}

TEST_F(G2PRoad, WithCISetALoadFailureGivesNoPronunciation) {
    G2PModel model;
    platform::log::ScopedCapture capture;
    {
        test::ScopedEnv ci;
        ci.set("CI", "true");
        EXPECT_EQ(model.phonemize("cab"), std::nullopt);
        EXPECT_EQ(capture.messages("G2PModel"),
                  std::vector<std::string>{"G2P unavailable in CI, returning nil for word: cab"});
        const auto e = catchError<G2PError>([&] { model.loadModels(); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->errorCase(), G2PError::Case::vocabLoadFailed);
    }
    EXPECT_THROW(model.phonemize("cab"), G2PError);
}

TEST_F(G2PRoad, EnglishTwinsFaults) {
    fetchEnglish();  // the vocabulary; the twins take the bundles' place
    using T = test::G2PTwin;
    const std::vector<std::pair<T, G2PError::Case>> failing{
        {T::encoderFails, G2PError::Case::encoderPredictionFailed},
        {T::encoderLacksOutput, G2PError::Case::encoderPredictionFailed},
        {T::decoderFails, G2PError::Case::decoderPredictionFailed},
        {T::decoderLacksLogits, G2PError::Case::decoderPredictionFailed},
        {T::logitsRowsShort, G2PError::Case::decoderPredictionFailed},
        {T::logitsRankTwo, G2PError::Case::decoderPredictionFailed},
    };
    for (const auto& [twin, expected] : failing) {
        fs::remove_all(kokoro() / "G2PEncoder.mlmodelc");
        fs::remove_all(kokoro() / "G2PDecoder.mlmodelc");
        test::writeG2PTwin(kokoro(), false, twin);
        G2PModel model;
        const auto e = catchError<G2PError>([&] { model.phonemize("cab"); });
        ASSERT_TRUE(e) << static_cast<int>(twin);
        EXPECT_EQ(e->errorCase(), expected) << static_cast<int>(twin);
    }
    fs::remove_all(kokoro() / "G2PDecoder.mlmodelc");
    test::writeG2PTwin(kokoro(), false, T::endless);
    G2PModel model;
    EXPECT_EQ(model.phonemize("c"), Phonemes(std::vector<std::string>(64, "æ")));
}

TEST_F(G2PRoad, ConcurrentFirstUseOfTheSharedModels) {
    fetchEnglish();
    fetchMultilingual();
    std::vector<Phonemes> english(8), french(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < english.size(); ++i)
        threads.emplace_back([&, i] {
            english[i] = G2PModel::shared().phonemize(i % 2 ? "cab" : "ab");
            french[i] = MultilingualG2PModel::shared().phonemize(i % 2 ? "oui" : "été", MultilingualG2PLanguage::french);
        });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < english.size(); ++i) {
        EXPECT_EQ(english[i], i % 2 ? Phonemes({"k", "æ", "b"}) : Phonemes({"æ", "b"}));
        EXPECT_EQ(french[i], i % 2 ? Phonemes({"o", "u", "i"}) : Phonemes({"é", "t", "é"}));
    }
}

TEST_F(G2PRoad, MultilingualWordsFromTheHubThroughTheCache) {
    fetchMultilingual();
    ASSERT_TRUE(fs::exists(kokoro() / "MultilingualG2PDecoder.mlmodelc/model.pt"));
    MultilingualG2PModel model;
    platform::log::ScopedCapture capture;
    // The stand-in copies the bytes after a known "<tag>: " prefix and answers "#" for any other
    // prefix.
    const auto french = MultilingualG2PLanguage::french;
    const std::vector<std::pair<std::string, Phonemes>> cases{
        {"oui", Phonemes({"o", "u", "i"})},
        {"", std::nullopt},  // the 7 bytes of "<fra>: " alone: the end comes first
        {"a\xFF", std::nullopt},  // bytes that are not UTF-8
        {"   ", std::vector<std::string>{}},  // blanks only: an empty list, not absent
        {"a\tb\xC2\xA0" "c", Phonemes({"a", "b", "c"})},  // tab and no-break space dropped
        {"a\nb", Phonemes({"a", "\n", "b"})},  // line breaks kept
        {"e\xCC\x81t\xC3\xA9", Phonemes({"e\xCC\x81", "t", "\xC3\xA9"})},  // e + accent is one
        {std::string(130, 'x'), Phonemes(std::vector<std::string>(128, "x"))},  // 128 steps, then no more
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(model.phonemize(word, french), expected) << word;
    for (const auto language : MultilingualG2PLanguage::allCases())
        EXPECT_EQ(model.phonemize("ok", language), Phonemes({"o", "k"})) << language.rawValue();
    EXPECT_EQ(capture.messages("MultilingualG2PModel"),
              std::vector<std::string>{"Loaded multilingual G2P CoreML models from " + kokoro().string()});

    // Loaded once: a second load with the folder removed touches nothing.
    fs::remove_all(kokoro());
    EXPECT_NO_THROW(model.ensureModelsAvailable());
    EXPECT_EQ(model.phonemize("si", MultilingualG2PLanguage::spanish), Phonemes({"s", "i"}));
}

TEST_F(G2PRoad, MultilingualMissingBundleAndCI) {
    MultilingualG2PModel model;
    const auto encoder = kokoro() / "MultilingualG2PEncoder.mlmodelc";
    auto e = catchError<MultilingualG2PError>([&] { model.phonemize("oui", MultilingualG2PLanguage::french); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), MultilingualG2PError::Case::modelLoadFailed);
    EXPECT_EQ(e->errorDescription(),
              "Failed to load multilingual G2P CoreML model: MultilingualG2PEncoder.mlmodelc not found at " +
                  encoder.string());
    platform::log::ScopedCapture capture;
    {
        test::ScopedEnv ci;
        ci.set("CI", "1");
        EXPECT_EQ(model.phonemize("oui", MultilingualG2PLanguage::french), std::nullopt);
        EXPECT_EQ(capture.messages("MultilingualG2PModel"),
                  std::vector<std::string>{"Multilingual G2P unavailable in CI, returning nil for word: oui"});
        e = catchError<MultilingualG2PError>([&] { model.ensureModelsAvailable(); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->errorCase(), MultilingualG2PError::Case::modelLoadFailed);
    }
    fetchMultilingual();
    fs::remove_all(kokoro() / "MultilingualG2PDecoder.mlmodelc");
    e = catchError<MultilingualG2PError>([&] { model.ensureModelsAvailable(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorDescription(),
              "Failed to load multilingual G2P CoreML model: MultilingualG2PDecoder.mlmodelc not found at " +
                  (kokoro() / "MultilingualG2PDecoder.mlmodelc").string());
}

TEST_F(G2PRoad, MultilingualTwinsFaults) {
    using T = test::G2PTwin;
    using C = MultilingualG2PError::Case;
    const std::vector<std::pair<T, C>> failing{
        {T::encoderFails, C::encoderPredictionFailed},  {T::encoderLacksOutput, C::encoderPredictionFailed},
        {T::decoderFails, C::decoderPredictionFailed},  {T::decoderLacksLogits, C::decoderPredictionFailed},
        {T::logitsRowsShort, C::decoderPredictionFailed}, {T::logitsRankTwo, C::decoderPredictionFailed},
    };
    for (const auto& [twin, expected] : failing) {
        fs::remove_all(kokoro());
        test::writeG2PTwin(kokoro(), true, twin);
        MultilingualG2PModel model;
        const auto e = catchError<MultilingualG2PError>([&] { model.phonemize("oui", MultilingualG2PLanguage::french); });
        ASSERT_TRUE(e) << static_cast<int>(twin);
        EXPECT_EQ(e->errorCase(), expected) << static_cast<int>(twin);
    }
    fs::remove_all(kokoro());
    test::writeG2PTwin(kokoro(), true, T::endless);
    MultilingualG2PModel model;
    EXPECT_EQ(model.phonemize("x", MultilingualG2PLanguage::french), Phonemes(std::vector<std::string>(128, "a")));
}

TEST_F(G2PRoad, MegabyteWordsWithInvalidBytes) {
    fetchEnglish();
    fetchMultilingual();
    std::string word(1 << 20, 'a');
    for (std::size_t i = 1; i < word.size(); i += 2) word[i] = '\xFF';  // "a", then a byte that is not UTF-8
    G2PModel english;
    // Each invalid byte is one unknown character; the decoder stops at its 64 steps.
    EXPECT_EQ(english.phonemize(word), Phonemes(std::vector<std::string>(32, "æ")));
    MultilingualG2PModel multilingual;
    EXPECT_EQ(multilingual.phonemize(word, MultilingualG2PLanguage::french), std::nullopt);
}
