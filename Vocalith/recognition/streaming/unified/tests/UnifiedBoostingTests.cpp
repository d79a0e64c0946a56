// Vocabulary boosting on the unified recognizers: the CTC stand-ins spell "kestrel" where the
// unified stand-ins hear "kestral". Text waits for 15 s of audio and is rescored up to the last
// word, which may still grow; below 15 s only finish() rescores.

#include "UnifiedFixture.h"

#include "Vocalith/recognition/ctc/CtcModels.h"
#include "Vocalith/recognition/ctc/CtcTokenizer.h"
#include "Vocalith/testkit/recognition/ctc/CtcStandIns.h"
#include "Vocalith/testkit/recognition/ctc/LetterTokenizer.h"

using namespace vocalith;
using namespace vocalith::test;
using testkit::pcmBuffer;
namespace fs = std::filesystem;

namespace {

class UnifiedBoosting : public UnifiedTest {
protected:
    void SetUp() override {
        UnifiedTest::SetUp();
        using testkit::LetterTokenizer;
        // Each test registers its scripts under a new prefix, so they do not meet those of the
        // test before.
        static int sets = 0;
        ctcScripts.prefix = "unified-ctc-" + std::to_string(++sets);
        ctcScripts.vocabularySize = LetterTokenizer::width;
        ctcScripts.registerAll();
        std::map<int, std::string> pieces;
        const auto all = LetterTokenizer::pieces();
        for (std::size_t i = 0; i < all.size(); ++i) pieces[static_cast<int>(i)] = all[i];
        // The folder is the same for each test, so what an earlier one wrote has to go first.
        fs::remove_all(ctcFolder);
        testkit::writeCtcModelSet(ctcFolder, ctcScripts, pieces,
                                  testkit::bpeTokenizerJson(LetterTokenizer::pieces(), LetterTokenizer::merges()));
        ctcModels = CtcModels::loadDirect(ctcFolder, CtcModelVariant::ctc110m);
        ctcTokenizer = CtcTokenizer::load(ctcFolder);

        testkit::UnifiedModelSetOptions options;
        options.vocabularyJson = testkit::unifiedVocabularyJson(
            {{1, "\u2581we"}, {2, "\u2581saw"}, {3, "\u2581a"}, {4, "\u2581kestr"}, {5, "\u2581today"}, {6, "al"}});
        folder = writeSet("words", options);
        // we saw a kestr-al today, all inside the first window.
        emitAt({{5, 1}, {15, 2}, {25, 3}, {40, 4}, {41, 6}, {60, 5}});
    }

    static CustomVocabularyContext vocabularyOf(const std::vector<std::string>& texts) {
        CustomVocabularyContext v;
        for (const auto& t : texts)
            v.terms.emplace_back(t, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        return v;
    }

    // `seconds` of audio whose CTC frames are blank except "kestrel" from frame 40.
    std::vector<float> audio(double seconds) const {
        std::vector<float> samples(static_cast<std::size_t>(seconds * 16000), 0.0f);
        for (std::size_t f = 0; f * 1280 < samples.size(); ++f) samples[f * 1280] = float(testkit::LetterTokenizer::blank);
        std::size_t f = 40;
        for (const int id : ctcTokenizer->encode("kestrel")) samples[(f++) * 1280] = float(id);
        return samples;
    }

    std::size_t ctcCalls() const {
        std::lock_guard lock(ctcScripts.log->mutex);
        return ctcScripts.log->audioLengths.size();
    }

    testkit::CtcStandInScripts ctcScripts;
    const fs::path ctcFolder = CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m);
    CtcModels ctcModels;
    std::shared_ptr<const CtcTokenizer> ctcTokenizer;
    fs::path folder;
};

}  // namespace

TEST_F(UnifiedBoosting, BelowFifteenSecondsOnlyFinishRescores) {
    StreamingUnifiedAsrManager m(platform::ml::MLModelConfiguration{});
    m.loadModelsFrom(folder);
    m.configureVocabularyBoosting(vocabularyOf({"Kestrel"}), ctcModels);
    std::vector<std::string> partials;
    m.setPartialTranscriptCallback([&](const std::string& text) { partials.push_back(text); });
    const auto samples = audio(12.0);
    testkit::feed(m, samples, {16000});
    // With boosting configured, the partial text still has the spelling the unified models heard.
    EXPECT_EQ(m.getPartialTranscript(), "we saw a kestral today");
    // Shows that the CTC model was not run at all, not merely that it changed nothing.
    EXPECT_EQ(ctcCalls(), 0u);
    const auto text = m.finish();
    EXPECT_EQ(text, "we saw a Kestrel today");
    EXPECT_GT(ctcCalls(), 0u);
    ASSERT_FALSE(partials.empty());
    EXPECT_EQ(partials.back(), text);
    // The token timings are those decoded.
    const auto words = m.consumeWordTimings();
    ASSERT_EQ(words.size(), 5u);
    // Rescoring replaces words in the text only; the timings keep the decoded spelling.
    EXPECT_EQ(words[3].word, "kestral");
}

TEST_F(UnifiedBoosting, FifteenSecondsRescoreUpToTheLastWord) {
    StreamingUnifiedAsrManager m(platform::ml::MLModelConfiguration{});
    m.loadModelsFrom(folder);
    m.configureVocabularyBoosting(vocabularyOf({"Kestrel"}), ctcModels);
    // One second past the threshold, so the rescoring happens while audio is still coming in.
    const auto samples = audio(16.0);
    testkit::feed(m, samples, {16000});
    // "kestr" and "al" went together; "today" may still grow and waits.
    EXPECT_EQ(m.getPartialTranscript(), "we saw a Kestrel today");
    const auto calls = ctcCalls();
    EXPECT_GT(calls, 0u);
    m.finish();
    // finish() has to rescore once more, for the word that was held back.
    EXPECT_GT(ctcCalls(), calls);
    EXPECT_EQ(m.getPartialTranscript(), "we saw a Kestrel today");
}

TEST_F(UnifiedBoosting, OfflineRescoresTheText) {
    UnifiedAsrManager m(platform::ml::MLModelConfiguration{});
    m.loadModelsFrom(folder);
    const auto samples = audio(12.0);
    // The baseline before boosting is configured; the same recognizer then gives the boosted text.
    EXPECT_EQ(m.transcribe(samples), "we saw a kestral today");
    m.configureVocabularyBoosting(vocabularyOf({"Kestrel"}), ctcModels);
    const auto result = m.transcribeWithTimings(samples);
    EXPECT_EQ(result.text, "we saw a Kestrel today");
    ASSERT_EQ(result.tokenTimings.size(), 6u);
    // The tokens keep their pieces although the text now reads "Kestrel".
    EXPECT_EQ(result.tokenTimings[4].token, "al");
}
