// The English front end over the whole road to its neural fallback: the TorchScript stand-ins
// published on a local hub, fetched into the synthesis models folder, loaded by the shared model and
// run for the words that the CMU-derived lexicon lacks.

#include <gtest/gtest.h>

#include <cstdlib>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/synthesis/g2p/english/KokoroAneEnglishPhonemizer.h"
#include "Vocalith/synthesis/frontend/G2PModel.h"
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "Vocalith/testkit/synthesis/frontend/G2PRoadFixture.h"
#include "Vocalith/testkit/synthesis/frontend/UsLexicon.h"
#include "platform/log/Log.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

// CI runs with CI=true, which would turn a model that cannot load into a silent "no
// pronunciation"; cleared for the whole binary so that a load failure is thrown.
[[maybe_unused]] const bool ciCleared = (::unsetenv("CI"), true);

const fs::path standIns = G2P_STANDINS;
const fs::path lexiconFolder = US_LEXICON_FOLDER;

std::string join(const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& p : pieces) out += p;
    return out;
}

}  // namespace

class EnglishRoad : public test::G2PRoadTest {
protected:
    EnglishRoad() : G2PRoadTest(standIns) {}

    // What the English stand-in answers for a word: letter by letter, each letter's grapheme id
    // shifted by 40 into the phoneme ids; characters outside its vocabulary give nothing.
    static std::string standIn(const std::string& word) {
        static const auto vocabulary = G2PModel::parseVocabulary(testsupport::readFile(standIns / "g2p_vocab.json"));
        std::string out;
        for (char c : word)
            if (const auto g = vocabulary.graphemeToId.find(std::string(1, c)); g != vocabulary.graphemeToId.end())
                out += vocabulary.idToPhoneme.at(g->second + 40);
        return out;
    }
};

TEST_F(EnglishRoad, WordsTheLexiconLacksTakeTheNeuralModelsPronunciation) {
    ModelHub::download(Repo::kokoro, ensureTtsModelsDirectory(), "g2p-only", {}, {}, {});

    // The lexicon as the owner loads it, every symbol of the file allowed.
    LexiconAssetCache cache;
    cache.ensureLoaded(lexiconFolder, test::usLexiconSymbols());
    const auto lexicons = cache.lexicons();
    const auto& words = lexicons.word;
    const auto& cased = lexicons.caseSensitive;
    const KokoroAneEnglishPhonemizer p(words, cased, {}, {",", "."});
    const auto entry = [&](const std::string& word) { return join(words.at(word)); };

    platform::log::ScopedCapture capture;
    struct Row {
        std::string text, expected;
    };
    const std::vector<Row> rows{
        {"Hello qxzv world.", entry("hello") + " " + standIn("qxzv") + " " + entry("world") + "."},
        // A possessive whose stem no lexicon knows goes whole, apostrophe and all (the stand-in
        // drops the "'"): the stem alone would give the "z" suffix.
        {"the qxzv's", entry("the") + " " + standIn("qxzv's")},
        // A compound part without an answer sends the whole normalised word.
        {"mother-\u00C7\u00C7-law", standIn("motherlaw")},
        {"mother-qxzv-law", entry("mother") + " " + standIn("qxzv") + " " + entry("law")},
        // No answer at all: the word is skipped, and its comma goes to the word before.
        {"hello \u00C7\u00C9, world", entry("hello") + ", " + entry("world")},
    };
    for (const auto& r : rows) EXPECT_EQ(p.phonemize(r.text), r.expected) << r.text;
    EXPECT_NE(standIn("qxzv's"), standIn("qxzv") + "z");
    EXPECT_EQ(capture.messages("KokoroAneEnglishPhonemizer"),
              (std::vector<std::string>{"G2P returned nil for word '\u00E7\u00E7' — skipping",
                                        "G2P returned nil for word '\u00E7\u00E9' — skipping"}));
}
