#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "SceneFixture.h"
#include "Vocalith/recognition/rescoring/VocabularyBoostingSession.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"

using namespace vocalith;
using namespace vocalith::testing;
namespace fs = std::filesystem;

namespace {

// A stand-in CTC model set in the variant's default folder, speaking the letter tokenizer: each
// 1280-sample block (one encoder frame, 80 ms) holding a token id makes that token stand out.
class Session : public ::testing::Test {
protected:
    // The prefix and vocabulary size are set before registering the scripts. The counter is shared
    // by the tests in the process, so each setup gets a prefix of its own.
    void SetUp() override {
        scripts.prefix = "boosting-" + std::to_string(counter++);
        scripts.vocabularySize = LetterTokenizer::width;
        scripts.registerAll();
        std::map<int, std::string> pieces;
        const auto all = LetterTokenizer::pieces();
        for (std::size_t i = 0; i < all.size(); ++i) pieces[static_cast<int>(i)] = all[i];
        // The folder is the variant's default location and the same for each test here, so its
        // contents are deleted first. Otherwise a test that removes a file could affect the next
        // one.
        fs::remove_all(folder);
        testkit::writeCtcModelSet(folder, scripts, pieces,
                                  testkit::bpeTokenizerJson(LetterTokenizer::pieces(), LetterTokenizer::merges()));
        models = CtcModels::loadDirect(folder, CtcModelVariant::ctc110m);
    }

    static std::vector<float> audioOf(const Scene& s) {
        std::vector<float> samples;
        for (const auto& row : s.logProbs) {
            const auto top = std::max_element(row.begin(), row.end()) - row.begin();
            samples.insert(samples.end(), 1280, static_cast<float>(top));
        }
        return samples;
    }

    CustomVocabularyContext vocabularyOf(std::vector<CustomVocabularyTerm> terms) const {
        CustomVocabularyContext v;
        v.terms = std::move(terms);
        return v;
    }

    static inline int counter = 0;
    const fs::path folder = CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m);
    testkit::CtcStandInScripts scripts;
    CtcModels models;
    SceneFixture f;
};

// Scenes meant for audioOf() need this frame length. With the scene's default of 0.04 s the word
// times would run at half the pace of the audio, and detections would land on the wrong words.
constexpr double encoderFrame = 0.08;

}  // namespace

TEST_F(Session, KeepsEncodableTermsAndSizesItsConfiguration) {
    platform::log::ScopedCapture capture;
    // The first term brings its own ids and is kept as it is; the other two are encoded, hence the
    // 2 in the log line. The term with empty text still gets one id and so remains in the
    // vocabulary.
    const VocabularyBoostingSession s(
        vocabularyOf({f.term("Kestrel"), CustomVocabularyTerm("Open AI", 2.0f, std::vector<std::string>{"openai"},
                                                              std::nullopt, std::nullopt, 1.5f),
                      CustomVocabularyTerm("", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)}),
        models, std::nullopt);
    ASSERT_EQ(s.vocabulary.terms.size(), 3u);
    EXPECT_EQ(s.vocabulary.terms[0], f.term("Kestrel"));
    EXPECT_EQ(s.vocabulary.terms[1].ctcTokenIds, f.ids("Open AI"));
    EXPECT_EQ(s.vocabulary.terms[1].minSimilarity, 1.0f);  // clamped
    EXPECT_EQ(s.vocabulary.terms[1].weight, 2.0f);
    EXPECT_EQ(s.vocabulary.terms[2].ctcTokenIds, std::vector<int>{0});  // just the word boundary
    EXPECT_EQ(capture.sink().matching("Tokenized 2 vocabulary term(s) with the CTC tokenizer").size(), 1u);

    EXPECT_EQ(s.spotter.blankId, LetterTokenizer::width - 1);
    // The size counts the three terms that were kept, including the one with empty text.
    EXPECT_EQ(s.vocabSizeConfig, ContextBiasingConstants::rescorerConfig(3));
    // The rescorer must get the vocabulary with the ids filled in, not the one passed by the
    // caller.
    EXPECT_EQ(s.rescorer.vocabulary, s.vocabulary);
    EXPECT_EQ(s.rescorer.config, VocabularyRescorer::Config::defaults());
    EXPECT_FALSE(s.rescorer.useBKTree || s.rescorer.debugMode || s.rescorer.bkTree);
    EXPECT_EQ(s.rescorer.bkTreeMaxDistance, 3);
    EXPECT_TRUE(s.rescorer.ctcTokenizer);
    EXPECT_EQ(s.logger.category(), "VocabBoosting");
    EXPECT_EQ(s.rescorer.logger.category(), "VocabularyRescorer");

    // Every term with ids: no tokenizing, but the rescorer still has its tokenizer; a given
    // configuration is kept.
    capture.sink().clear();
    VocabularyRescorer::Config config;
    config.spotterRescueEnabled = false;
    // Passing a configuration bypasses the environment defaults, which a session given
    // std::nullopt uses.
    const VocabularyBoostingSession t(vocabularyOf({f.term("Kestrel")}), models, config);
    EXPECT_TRUE(capture.sink().matching("Tokenized").empty());
    EXPECT_TRUE(t.rescorer.ctcTokenizer);
    EXPECT_EQ(t.rescorer.config, config);

    // An empty vocabulary is not an error: the session is built and logs that it will do nothing.
    const VocabularyBoostingSession empty(vocabularyOf({}), models, std::nullopt);
    EXPECT_EQ(capture.sink()
                  .matching("Vocabulary boosting configured with no usable terms; rescoring will be a no-op")
                  .size(),
              1u);
}

TEST_F(Session, VocabularySizeChoosesTheSimilarity) {
    // The counts sit on both sides of each step: up to 10 terms give 0.5, 11 to 100 give 0.55, and
    // 101 gives 0.6. The boost weight stays the same throughout.
    for (const auto& [count, similarity] : std::vector<std::pair<int, float>>{{10, 0.5f}, {11, 0.55f}, {100, 0.55f}, {101, 0.6f}}) {
        std::vector<CustomVocabularyTerm> terms;
        // The letters repeat after 26 terms, so 101 entries hold just 26 different texts. The size
        // therefore goes by entries, not by distinct terms.
        for (int i = 0; i < count; ++i) terms.push_back(f.term("term" + std::string(1, static_cast<char>('a' + i % 26))));
        const VocabularyBoostingSession s(vocabularyOf(terms), models, std::nullopt);
        EXPECT_EQ(s.vocabSizeConfig.minSimilarity, similarity) << count;
        EXPECT_EQ(s.vocabSizeConfig.cbw, 4.5f);
    }
}

TEST_F(Session, WithoutTokenizerFileItFails) {
    // The models were loaded during setup, so the error comes from building the session. The term
    // already has ids, which shows that the rescorer needs the tokenizer even when there is
    // nothing to encode.
    fs::remove(folder / "tokenizer.json");
    const auto error = testsupport::catchError<CtcTokenizer::Error>(
        [&] { VocabularyBoostingSession(vocabularyOf({f.term("Kestrel")}), models, std::nullopt); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), CtcTokenizer::Error::Case::tokenizerNotFound);
}

TEST_F(Session, RescoresWhatTheSpotterSupports) {
    VocabularyRescorer::Config noRescue;
    noRescue.spotterRescueEnabled = false;
    const VocabularyBoostingSession s(vocabularyOf({f.term("Kestrel"), f.term("KESTREL"), f.term("Zebra")}), models,
                                      noRescue);
    platform::log::ScopedCapture capture;

    // Only the middle segment differs: the transcript has "kestral" while the audio says
    // "kestrel". An empty second field means that the audio matches what was heard.
    const auto misheard = f.scene({{{"a"}, ""}, {{"kestral"}, "kestrel"}, {{"flew"}, ""}}, encoderFrame);
    const auto out = s.rescore(misheard.transcript, misheard.tokens, audioOf(misheard));
    ASSERT_TRUE(out);
    // Both spellings of the term fit equally well, and the one listed first is written into the
    // text.
    EXPECT_EQ(out->text, "a Kestrel flew");
    EXPECT_TRUE(out->wasModified);
    EXPECT_EQ(out->detectedTerms, std::vector<std::string>{"Kestrel"});  // the two spellings once
    EXPECT_EQ(capture.sink().matching("Vocabulary rescoring applied 1 replacement(s)").size(), 1u);
    EXPECT_EQ(capture.sink().matching("  'kestral' \u2192 'Kestrel'").size(), 1u);

    // Already right: the text as given, with the terms heard.
    const auto right = f.scene({{{"a", "kestrel", "flew"}, ""}}, encoderFrame);
    // A result comes back although the text is unchanged, because a term was detected. Callers
    // have to look at wasModified to tell the two cases apart.
    const auto kept = s.rescore(right.transcript, right.tokens, audioOf(right));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text, right.transcript);
    EXPECT_FALSE(kept->wasModified);
    EXPECT_EQ(kept->detectedTerms, std::vector<std::string>{"Kestrel"});

    // Nothing changed and nothing heard; no timings or no samples: nothing at all.
    const auto plain = f.scene({{{"a", "bird", "flew"}, ""}}, encoderFrame);
    EXPECT_FALSE(s.rescore(plain.transcript, plain.tokens, audioOf(plain)));
    const auto calls = scripts.log->audioLengths.size();
    EXPECT_FALSE(s.rescore(plain.transcript, {}, audioOf(plain)));
    EXPECT_FALSE(s.rescore(plain.transcript, plain.tokens, {}));
    EXPECT_EQ(scripts.log->audioLengths.size(), calls);  // the models were not run
}

namespace {

void checkItnDefaultConfig() {
    // The switch is read without regard to case, and a leading plus sign is accepted in the pivot.
    // The minimum similarity has no influence here: the expected value remains 0.3 despite the 0.9
    // set below.
    setenv("VOLTH_SPOTTER_RESCUE", "Off", 1);
    setenv("VOLTH_CBW_TAPER_PIVOT", "+4", 1);
    setenv("VOLTH_SPOTTER_MIN_SIM", "0.9", 1);
    const auto c = VocabularyBoostingSession::itnDefaultConfig();
    // Changing the variable after the first call must leave the second result equal to the first.
    setenv("VOLTH_SPOTTER_RESCUE", "on", 1);
    const auto later = VocabularyBoostingSession::itnDefaultConfig();
    const bool ok = !c.spotterRescueEnabled && c.shortTermCbwTaperPivot == 4 && c.spotterRescueMinSimilarity == 0.3f &&
                    c.spotterRescueMultiWordMinSimilarity == 0.5f && c.useAdaptiveThresholds &&
                    c.referenceTokenCount == 3 && c.shortTermCbwTaperExponent == 2.0f && later == c;
    std::exit(ok ? 0 : 1);
}

void checkItnDefaultConfigLeavesBadValues() {
    // Neither value can be read, as the pivot must be a whole number, so rescue stays on and the
    // pivot stays 1.
    setenv("VOLTH_SPOTTER_RESCUE", "maybe", 1);
    setenv("VOLTH_CBW_TAPER_PIVOT", "4.5", 1);
    const auto c = VocabularyBoostingSession::itnDefaultConfig();
    std::exit(c.spotterRescueEnabled && c.shortTermCbwTaperPivot == 1 ? 0 : 1);
}

}  // namespace

TEST(VocabularyBoostingSessionConfig, ItnDefaultsReadTheEnvironmentOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each check runs in its own new process. In a shared one, the second would get the values
    // already read by the first.
    EXPECT_EXIT(checkItnDefaultConfig(), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(checkItnDefaultConfigLeavesBadValues(), ::testing::ExitedWithCode(0), "");
}
