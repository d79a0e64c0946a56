#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Vocalith/recognition/recognizers/canary/CanaryKeywordBooster.h"
#include "Vocalith/recognition/recognizers/canary/CanaryManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/ctc/CtcStandIns.h"
#include "Vocalith/testkit/recognition/ctc/LetterTokenizer.h"
#include "Vocalith/testkit/recognition/recognizers/RecognizerStandIns.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace fs = std::filesystem;
using Detection = CtcKeywordSpotter::KeywordDetection;
using Texts = std::vector<std::string>;

namespace {

// The one-element list is filler: the results expected below depend only on text, score and start
// time.
CustomVocabularyTerm termOf(const std::string& text) {
    return CustomVocabularyTerm(text, std::nullopt, std::nullopt, std::nullopt, std::vector<int>{1}, std::nullopt);
}

Detection detection(const std::string& text, float score, double start) {
    Detection d{termOf(text)};
    d.score = score;
    d.startTime = start;
    return d;
}

// The models are empty and the tokenizer is null, so this booster serves applyDetections and
// cannot run boost. The table relies on its limits: a detection below -10 is ignored, a stretch is
// replaced from a similarity of 0.7, and a missed term is inserted only from a score of -8.
CanaryKeywordBooster editor(bool insertOnMiss = true) {
    return CanaryKeywordBooster{CtcKeywordSpotter(CtcModels{}, 1024), nullptr, -10.0f, 0.7f, 0.97f, insertOnMiss, -8.0f};
}

// In samples at 16 kHz. The insertion places in the table follow from this length.
constexpr std::size_t tenSeconds = 160000;

}  // namespace

namespace vocalith {
// Has to stand in the namespace of Result, where GoogleTest finds it by argument-dependent lookup;
// without it a failed comparison would print raw bytes.
void PrintTo(const CanaryKeywordBooster::Result& r, std::ostream* os) {
    *os << "text \"" << r.text << "\" detected " << ::testing::PrintToString(r.detected) << " applied "
        << ::testing::PrintToString(r.applied);
}
}  // namespace vocalith

TEST(CanaryKeywordBooster, PunctuationIsRemovedByCategory) {
    EXPECT_EQ(normalizedWindowText("Ostr.el!"), "ostrel");
    // Only the dash goes, and the spaces on both sides of it stay, hence the two spaces in a row.
    // The accented letter is kept.
    EXPECT_EQ(normalizedWindowText("\u00bfQu\u00e9? \u2014 \u300cX\u300d"), "qu\u00e9  x");
}

// Each expected result lists the text, the detected terms sorted by text, and the applied terms in
// the order they were applied. An insertion goes before word round(start / duration x words),
// capped at the word count: 2.5 s of 10 s over 7 words is 1.75, so word 2, while 30 s over 3 words
// is 9, capped to 3. In the "beta gama" case the longer term is applied first, which leaves
// "Gamma" already present.
TEST(CanaryKeywordBooster, PresenceReplacementAndInsertion) {
    const auto booster = editor();
    struct Case {
        const char* name;
        std::string transcript;
        std::vector<Detection> detections;
        CanaryKeywordBooster::Result expected;
    } cases[] = {
        {"present in another letter case: words re-joined",
         "  Hello   OSTREL  world ",
         {detection("Ostrel", -2, 1)},
         {"Hello OSTREL world", {"Ostrel"}, {}}},
        {"a close stretch is replaced",
         "we met ostrol today",
         {detection("Ostrel", -2, 1)},
         {"we met Ostrel today", {"Ostrel"}, {"Ostrel"}}},
        {"equal once its punctuation is gone: present, not inserted again",
         "we use ostr.el daily",
         {detection("ostrel", -2, 1)},
         {"we use ostr.el daily", {"ostrel"}, {}}},
        {"of -5 and -3 the -3 is kept (its time inserts at the end)",
         "a b c d",
         {detection("zzzz", -5, 0), detection("zzzz", -3, 10)},
         {"a b c d zzzz", {"zzzz"}, {"zzzz"}}},
        {"of equal scores the first is kept",
         "a b c d",
         {detection("zzzz", -3, 0), detection("zzzz", -3, 10)},
         {"zzzz a b c d", {"zzzz"}, {"zzzz"}}},
        {"a two-word term goes first whatever the scores",
         "beta gama",
         {detection("Gamma", -1, 0), detection("beta gamma", -5, 0)},
         {"beta gamma", {"Gamma", "beta gamma"}, {"beta gamma"}}},
        {"tied on words and score: in the order detected",
         "a b c d",
         {detection("yy", -3, 10), detection("xx", -3, 10)},
         {"a b c d yy xx", {"xx", "yy"}, {"yy", "xx"}}},
        {"2.5 s of 10 s over 7 words: before word 2 (1.75)",
         "a b c d e f g",
         {detection("zzzz", -3, 2.5)},
         {"a b zzzz c d e f g", {"zzzz"}, {"zzzz"}}},
        {"half way over 5 words: before word 3 (2.5 rounds up)",
         "a b c d e",
         {detection("zzzz", -3, 5.0)},
         {"a b c zzzz d e", {"zzzz"}, {"zzzz"}}},
        {"after the end of the audio: at the end",
         "a b c",
         {detection("zzzz", -3, 30.0)},
         {"a b c zzzz", {"zzzz"}, {"zzzz"}}},
        {"below the insertion floor: nothing",
         "a b c",
         {detection("zzzz", -9, 1.0)},
         {"a b c", {"zzzz"}, {}}},
        {"an empty transcript is never filled",
         "",
         {detection("zzzz", -3, 1.0)},
         {"", {"zzzz"}, {}}},
        {"nothing counts: the transcript as it came",
         "  a  b ",
         {detection("zzzz", -11, 1.0)},
         {"  a  b ", {}, {}}},
    };
    // The case name is printed with a failure, since all cases share this one line.
    for (const auto& c : cases) EXPECT_EQ(booster.applyDetections(c.transcript, tenSeconds, c.detections), c.expected) << c.name;
}

// The whole road: Canary's transcript of a recording misspells one term and misses another; the
// CTC stand-ins hear both in the same recording, and the booster mends the transcript.
TEST(CanaryKeywordBooster, MendsACanaryTranscriptFromTheSpottersDetections) {
    using testkit::LetterTokenizer;
    testsupport::TempDir dir{"canary-boost"};
    testkit::CtcStandInScripts ctc;
    ctc.prefix = "canary-boost-ctc";
    ctc.vocabularySize = LetterTokenizer::width;
    ctc.registerAll();
    // A piece's position in the tokenizer's list is its token id, so the ids that encode gives
    // match the vocabulary written for the model.
    std::map<int, std::string> pieces;
    const auto all = LetterTokenizer::pieces();
    for (std::size_t i = 0; i < all.size(); ++i) pieces[static_cast<int>(i)] = all[i];
    const auto ctcFolder = dir / "ctc";
    testkit::writeCtcModelSet(ctcFolder, ctc, pieces, testkit::bpeTokenizerJson(LetterTokenizer::pieces(), LetterTokenizer::merges()));
    // The blank is passed explicitly because the letter tokenizer sets its own, unlike the 1024
    // used with the empty models above. Detection and insertion share the floor of -8 here, so a
    // missed term that is detected at all may also be inserted.
    const CanaryKeywordBooster booster{CtcKeywordSpotter(CtcModels::loadDirect(ctcFolder, CtcModelVariant::ctc110m),
                                                         LetterTokenizer::blank),
                                       CtcTokenizer::load(ctcFolder), -8.0f, 0.7f, 0.97f, true, -8.0f};

    testkit::CanaryStandIns canary;
    canary.prefix = "canary-boost";
    canary.vocabularySize = 64;
    canary.registerAll();
    const auto canaryFolder = dir / "canary";
    canary.writeModelSet(canaryFolder, "int4", testkit::wordVocabularyJson(64, {{10, "\u2581we"}, {11, "\u2581met"}, {12, "\u2581ostrol"},
                                                                             {13, "\u2581today"}, {14, "\u2581in"}, {15, "\u2581town"}}));
    CanaryManager manager(CanaryModels::load(canaryFolder, CanaryPrecision::int4),
                          {CanaryConfig::promptEnTranscribePnc.begin(), CanaryConfig::promptEnTranscribePnc.end()});

    // Canary hears "we met ostrol today in town", ten frames a word; the CTC frames spell
    // "ostrel" under the third word and "zebra" under the last.
    std::vector<std::int64_t> frames;
    // Six words of ten frames make 60 frames, 76,800 samples or 4.8 s. The third word covers
    // frames 20 to 29 and the last one 50 to 59.
    for (const std::int64_t word : {10, 11, 12, 13, 14, 15}) frames.insert(frames.end(), 10, word);
    auto audio = testkit::valueCodedAudio(frames, 1280);
    // Blanks go in before anything is spelled, as spell overwrites some of them. Only the first
    // sample of each frame changes, and the Canary words stay in the other 1279.
    for (std::size_t f = 0; f < frames.size(); ++f) audio[f * 1280] = float(LetterTokenizer::blank);
    // Writes one token per frame from the given frame on. The frame is a copy, so each call starts
    // where its caller says.
    const auto spell = [&](const std::string& text, std::size_t frame) {
        for (const int id : booster.tokenizer->encode(text)) audio[frame++ * 1280] = float(id);
    };
    // Frame 21 lies one frame into "ostrol", so the detection starts at 1.68 s, inside the word it
    // is to replace.
    spell("ostrel", 21);
    spell("zebra", 52);
    const auto transcript = manager.transcribe(audio);
    // Stops the test if the CTC tokens disturb Canary's reading, as the checks after it depend on
    // this exact text.
    ASSERT_EQ(transcript, "we met ostrol today in town");

    CustomVocabularyContext vocabulary;
    // "absent" is never spelled in the audio, so it must not turn up among the detected terms.
    for (const char* text : {"Ostrel", "zebra", "absent"})
        vocabulary.terms.emplace_back(text, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const auto boosted = booster.boost(transcript, audio, vocabulary);
    EXPECT_EQ(boosted.detected, (Texts{"Ostrel", "zebra"}));
    auto applied = boosted.applied;  // in score order, which the stand-ins' rows decide
    std::sort(applied.begin(), applied.end());
    EXPECT_EQ(applied, (Texts{"Ostrel", "zebra"}));
    // "zebra" starts at 4.16 s of 4.8 s: 0.867 x 6 words = 5.2, before the last word.
    EXPECT_EQ(boosted.text, "we met Ostrel today in zebra town");
}

// Loaded as a caller gets it: the 110M CTC set fetched from the hub into the models folder, its
// tokenizer beside it, a spotter whose blank is the head's last id (1024).
class CanaryKeywordBoosterLoad : public test::HubTest {
protected:
    // The base SetUp runs first because the directory, environment and hub used here come from it.
    // The data directory has to be redirected before anything loads, so that the fetched models
    // land in the temporary folder.
    void SetUp() override {
        HubTest::SetUp();
        env.set("XDG_DATA_HOME", (dir / "data").string());
        hub.setKeepAlive(false);
        using testkit::LetterTokenizer;
        scripts.prefix = "canary-boost-load";
        // Ids 0 to 1024, which makes 1024 the last one and so the blank.
        scripts.vocabularySize = 1025;
        scripts.registerAll();
        std::map<int, std::string> pieces;
        const auto all = LetterTokenizer::pieces();
        for (std::size_t i = 0; i < all.size(); ++i) pieces[static_cast<int>(i)] = all[i];
        const auto source = dir / "published";
        testkit::writeCtcModelSet(source, scripts, pieces,
                                  testkit::bpeTokenizerJson(LetterTokenizer::pieces(), LetterTokenizer::merges()));
        const auto repo = CtcModelVariant(CtcModelVariant::ctc110m).repo();
        // Publishes each file of the set under its path relative to the set's root, so bundles
        // keep their inner folders. generic_string gives forward slashes on every platform.
        for (const auto& e : fs::recursive_directory_iterator(source))
            if (e.is_regular_file())
                hub.writeFile(std::string(repo.remotePath()), fs::relative(e.path(), source).generic_string(),
                              testsupport::readFile(e.path()));
    }
    testkit::CtcStandInScripts scripts;
};

TEST_F(CanaryKeywordBoosterLoad, FetchesTheCtcSetAndCorrectsFromItsDetections) {
    const auto booster = CanaryKeywordBooster::load(-8.0f, 0.7f, true, -8.0f);
    // load takes no upper similarity, so this pins the value it fills in itself.
    EXPECT_EQ(booster.maxSimilarity, 0.97f);
    EXPECT_EQ(booster.spotter.blankId, 1024);
    // The set must be found below the redirected data directory, which shows that it was fetched
    // and stored there.
    EXPECT_TRUE(CtcModels::modelsExist(dir / "data/Vocalith/Models" / std::string(CtcModelVariant(CtcModelVariant::ctc110m).repo().folderName())));
    // 4 s of blank frames with "kestrel" spelled from frame 10.
    std::vector<float> audio(1280 * 50, 1024.0f);
    std::size_t frame = 10;
    // One token per frame from frame 10, which is 0.8 s. The rest of the audio holds 1024, the
    // blank.
    for (const int id : booster.tokenizer->encode("kestrel")) audio[frame++ * 1280] = float(id);
    CustomVocabularyContext vocabulary;
    vocabulary.terms.emplace_back("kestrel", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // The transcript is given by hand, so no Canary model is needed. "kestral" differs from the
    // term in one letter of seven and is replaced; an insertion would have left it standing beside
    // the new word.
    const auto boosted = booster.boost("we saw a kestral today", audio, vocabulary);
    EXPECT_EQ(boosted.detected, (Texts{"kestrel"}));
    EXPECT_EQ(boosted.applied, (Texts{"kestrel"}));
    EXPECT_EQ(boosted.text, "we saw a kestrel today");
}
