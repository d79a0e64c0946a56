// Vocabulary boosting while streaming: the CTC stand-ins spell what was said at the first sample
// of every encoder frame, while the tone-coded recognizer hears a near miss.

#include "RecognizerFixture.h"
#include "Vocalith/recognition/ctc/CtcTokenizer.h"
#include "Vocalith/testkit/recognition/ctc/CtcStandIns.h"
#include "Vocalith/testkit/recognition/ctc/LetterTokenizer.h"

using namespace vocalith;
using namespace vocalith::testing;
using platform::log::Type;
namespace fs = std::filesystem;

namespace {

// The ids are those recording() puts into its segments. Id 4 is deliberately misspelt "kestral",
// the near miss that boosting has to correct; U+2581 marks the start of a word.
AsrVocabulary spokenWords() {
    return {{1, "\u2581we"}, {2, "\u2581saw"}, {3, "\u2581a"}, {4, "\u2581kestral"}, {5, "\u2581today"}};
}

// Gives each test a recognizer over spokenWords() plus a CTC model set and tokenizer, written to
// disk and loaded afresh, so a test may damage the files without affecting the next one.
class Boosted : public Recognizer {
protected:
    Boosted() : Recognizer(spokenWords()) {}

    void SetUp() override {
        using testkit::LetterTokenizer;
        static int sets = 0;
        scripts.prefix = "sliding-ctc-" + std::to_string(++sets);
        scripts.vocabularySize = LetterTokenizer::width;
        scripts.registerAll();
        std::map<int, std::string> pieces;
        const auto all = LetterTokenizer::pieces();
        for (std::size_t i = 0; i < all.size(); ++i) pieces[static_cast<int>(i)] = all[i];
        // The folder is the same for every test, so what an earlier one left, such as a set
        // without its tokenizer, has to go before the new set is written.
        fs::remove_all(folder);
        testkit::writeCtcModelSet(folder, scripts, pieces,
                                  testkit::bpeTokenizerJson(LetterTokenizer::pieces(), LetterTokenizer::merges()));
        ctcModels = CtcModels::loadDirect(folder, CtcModelVariant::ctc110m);
        tokenizer = CtcTokenizer::load(folder);
    }

    static CustomVocabularyContext vocabularyOf(const std::vector<std::string>& texts) {
        CustomVocabularyContext v;
        for (const auto& t : texts)
            v.terms.emplace_back(t, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        return v;
    }

    // 12 s: "we saw a today" cycling, then "kestral" heard at frames 110 to 126 where the CTC
    // frames spell "kestrel", then "today".
    std::vector<float> recording() const {
        std::vector<tonecoded::Segment> segments;
        const std::int64_t cycle[] = {1, 2, 3, 5};
        // Segment lengths are in frames: nine words of 10 + 2 make 108, and the next gap brings
        // "kestral" to frame 110. The rest adds 16 + 2 + 10 + 12, so the recording has 150 frames,
        // or 192000 samples.
        for (int i = 0; i < 9; ++i) segments.insert(segments.end(), {{cycle[i % 4], 10}, {0, 2}});
        segments.insert(segments.end(), {{0, 2}, {4, 16}, {0, 2}, {5, 10}, {0, 12}});
        auto samples = tonecoded::synthesize(segments).samples;
        // Every frame starts out as blank for the CTC side; the loop below then overwrites only
        // the frames that spell the word.
        for (std::size_t f = 0; f * 1280 < samples.size(); ++f) samples[f * 1280] = float(testkit::LetterTokenizer::blank);
        std::size_t f = 111;
        for (const int id : tokenizer->encode("kestrel")) {
            samples[f * 1280] = float(id);
            // Pieces go to frames 111, 113, 115 and so on. The blank left between them keeps CTC
            // decoding from merging two equal neighbours.
            f += 2;
        }
        return samples;
    }

    // 4 s chunks, 2 s left context, no right context: windows [0, 4 s), [2, 8 s), [6, 12 s); the
    // last confirms (12 s of context).
    static SlidingWindowAsrConfig config() { return SlidingWindowAsrConfig(4.0, 1.0, 2.0, 0.0, 10.0, 0.85); }

    testkit::CtcStandInScripts scripts;
    const fs::path folder = CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m);
    CtcModels ctcModels;
    std::shared_ptr<const CtcTokenizer> tokenizer;
};

}  // namespace

// The first two windows lack the 10 s of context needed to confirm, so their text waits as
// volatile. The third confirms, which moves that text to confirmed and leaves its own as volatile,
// hence the two non-empty halves at the end.
TEST_F(Boosted, ANearMissIsCorrectedAndTheFinalTextJoinsConfirmedAndVolatile) {
    auto m = make(config());
    m->configureVocabularyBoosting(vocabularyOf({"Kestrel", "Osprey"}), ctcModels);
    EXPECT_EQ(logLines(Type::info, "Vocabulary boosting configured with 2 terms (isLargeVocab: false)").size(), 1u);
    m->startStreaming();
    const auto updates = m->transcriptionUpdates();
    feed(*m, recording());
    const auto text = m->finish();
    const auto seen = drain(*updates);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].isConfirmed || seen[1].isConfirmed);
    EXPECT_TRUE(seen[2].isConfirmed);
    EXPECT_EQ(seen[2].text.find("kestral"), std::string::npos);
    EXPECT_NE(seen[2].text.find("Kestrel"), std::string::npos);
    // "Osprey" is in the vocabulary but not in the recording, so it must be missing from both
    // lists.
    EXPECT_EQ(seen[2].ctcDetectedTerms, std::vector<std::string>{"Kestrel"});
    EXPECT_EQ(seen[2].ctcAppliedTerms, std::vector<std::string>{"Kestrel"});
    // The tokens stay as decoded; the text is what was said.
    EXPECT_EQ(std::count(seen[2].tokenIds.begin(), seen[2].tokenIds.end(), 4), 1);
    EXPECT_EQ(m->volatileTranscript(), seen[2].text);
    EXPECT_FALSE(m->confirmedTranscript().empty());
    EXPECT_EQ(text, m->confirmedTranscript() + " " + m->volatileTranscript());
}

// Tells the two kinds of nothing apart: the detected list is present but empty because boosting
// ran and found no term, while the applied list is absent because no text was changed.
TEST_F(Boosted, NothingToSayGivesAnEmptyDetectedListAndNoAppliedList) {
    auto m = make(config());
    m->configureVocabularyBoosting(vocabularyOf({"Zebrafinch"}), ctcModels);
    m->startStreaming();
    const auto updates = m->transcriptionUpdates();
    feed(*m, recording());
    m->finish();
    const auto seen = drain(*updates);
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& u : seen) {
        ASSERT_TRUE(u.ctcDetectedTerms);
        EXPECT_TRUE(u.ctcDetectedTerms->empty());
        EXPECT_FALSE(u.ctcAppliedTerms);
    }
    // Without a matching term the near miss stays as the recognizer heard it.
    EXPECT_NE(seen[2].text.find("kestral"), std::string::npos);
}

TEST_F(Boosted, AFailedSessionKeepsTheEarlierOne) {
    auto m = make(config());
    m->configureVocabularyBoosting(vocabularyOf({"Kestrel"}), ctcModels);
    // Without this file the second configuration throws. The first is already in place by then,
    // and "Kestrel" being applied below shows that the failed call did not replace it.
    fs::remove(folder / "tokenizer.json");
    EXPECT_ANY_THROW(m->configureVocabularyBoosting(vocabularyOf({"Osprey"}), ctcModels));
    m->startStreaming();
    const auto updates = m->transcriptionUpdates();
    feed(*m, recording());
    m->finish();
    const auto seen = drain(*updates);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].ctcAppliedTerms, std::vector<std::string>{"Kestrel"});
}
