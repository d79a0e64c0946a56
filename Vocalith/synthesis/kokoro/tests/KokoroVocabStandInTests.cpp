#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/english/KokoroAneEnglishPhonemizer.h"
#include "Vocalith/synthesis/g2p/french/FrenchG2P.h"
#include "Vocalith/synthesis/g2p/lexicon/KokoroAneLexicon.h"
#include "Vocalith/synthesis/g2p/spanish/SpanishG2P.h"
#include "Vocalith/synthesis/kokoro/KokoroAneVocab.h"
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "Vocalith/testkit/synthesis/frontend/UsLexicon.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroVocabStandIns.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;

// Every stand-in file loads whole through the vocabulary, with ids 1 to at most 177, and each of
// its symbols encodes alone to its own id.
TEST(KokoroVocabStandIns, EveryVariantLoadsAndEncodesEachSymbol) {
    testsupport::TempDir dir;
    for (KokoroAneVariant variant : KokoroAneVariant::allCases()) {
        const auto& symbols = test::kokoroStandInSymbols(variant);
        const auto vocab = KokoroAneVocab::load(test::writeKokoroStandInVocab(dir / std::string(variant.rawValue()), variant));
        EXPECT_EQ(vocab.map().size(), symbols.size()) << variant.rawValue();
        std::set<std::int32_t> ids;
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            const auto id = static_cast<std::int32_t>(i + 1);
            EXPECT_EQ(vocab.encode(symbols[i]), (std::vector<std::int32_t>{0, id, 0})) << variant.rawValue() << " " << symbols[i];
            ids.insert(id);
        }
        EXPECT_EQ(*ids.begin(), 1);
        EXPECT_LE(*ids.rbegin(), test::kokoroStandInMaxId) << variant.rawValue();
        for (const char* shared : {" ", "ˈ", "T", "t"})
            EXPECT_EQ(vocab.map().count(shared), 1u) << variant.rawValue() << " lacks " << shared;
    }
    // A few symbols the front ends write that a look-alike would miss.
    const auto english = KokoroAneVocab::load(test::writeKokoroStandInVocab(dir / "en", KokoroAneVariant::english));
    EXPECT_EQ(english.encode("ˈɡʊd, ˈwɝld").size(), 2u + 11u - 1u) << "only U+025D is missing";
    const auto french = KokoroAneVocab::load(test::writeKokoroStandInVocab(dir / "fr", KokoroAneVariant::french));
    EXPECT_EQ(french.encode("tulmˈɔ̃d").size(), 2u + 8u);
    const auto mandarin = KokoroAneVocab::load(test::writeKokoroStandInVocab(dir / "zh", KokoroAneVariant::mandarin));
    EXPECT_EQ(mandarin.encode("ㄏ穵ㄦ1 我3").size(), 2u + 7u);
}

namespace {

std::vector<std::string> linesOf(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::readFile(file));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Sentences of eight words each, with a comma after the fourth and a full stop at the end.
std::vector<std::string> sentencesOf(const std::vector<std::string>& words) {
    std::vector<std::string> sentences;
    for (std::size_t i = 0; i + 8 <= words.size(); i += 8) {
        std::string s;
        for (std::size_t k = 0; k < 8; ++k) s += (k ? (k == 4 ? ", " : " ") : "") + words[i + k];
        sentences.push_back(s + ".");
    }
    return sentences;
}

// The scalars of `phonemes` the vocabulary does not hold, or "" when it holds them all.
std::string missingSymbols(const KokoroAneVocab& vocab, const std::string& phonemes) {
    std::string missing;
    for (const char32_t c : decodeScalars(phonemes)) {
        std::string scalar;
        appendUtf8(scalar, c);
        if (vocab.encode(scalar).size() != 3 && missing.find(scalar) == std::string::npos) missing += scalar + " ";
    }
    return missing;
}

}  // namespace

// What the Latin-script front ends write for sentences of their real lexicons' words, the
// generated Spanish and French ones and the CMU-derived English one, is encoded whole by the
// variant's stand-in vocabulary: no symbol is dropped on its way to the stand-in models.
TEST(KokoroVocabStandIns, TheLatinFrontEndsWriteOnlySymbolsTheirVocabularyHolds) {
    testsupport::TempDir dir;
    const auto vocabOf = [&](KokoroAneVariant variant) {
        return KokoroAneVocab::load(test::writeKokoroStandInVocab(dir / std::string(variant.rawValue()), variant));
    };

    const auto spanishVocab = vocabOf(KokoroAneVariant::spanish);
    const std::filesystem::path spanish = G2P_ES_LEXICON_DIR;
    const auto spanishLexicon = loadLexiconCache(spanish / "es_lexicon_cache.json");
    for (const auto& sentence : sentencesOf(linesOf(spanish / "es_words.txt"))) {
        for (const KokoroAneLexicon* lexicon : {&spanishLexicon, &KokoroAneLexicon::empty()}) {
            const auto phonemes = SpanishG2P::phonemize(sentence, *lexicon);
            EXPECT_EQ(missingSymbols(spanishVocab, phonemes), "") << sentence << " -> " << phonemes;
        }
    }

    const auto frenchVocab = vocabOf(KokoroAneVariant::french);
    const std::filesystem::path frenchFile = FR_LEXICON_CACHE;
    FrenchG2P french(loadLexiconCache(frenchFile), [](const std::string&) { return std::optional<std::string>(); });
    for (const auto& sentence : sentencesOf(linesOf(frenchFile.parent_path() / "fr_words.txt"))) {
        const auto phonemes = french.phonemize(sentence);
        EXPECT_EQ(missingSymbols(frenchVocab, phonemes), "") << sentence << " -> " << phonemes;
    }

    const auto englishVocab = vocabOf(KokoroAneVariant::english);
    LexiconAssetCache cache;
    cache.ensureLoaded(US_LEXICON_FOLDER, test::usLexiconSymbols());
    const auto lexicons = cache.lexicons();
    std::vector<std::string> words;
    for (const auto& [word, pieces] : lexicons.word)
        if (words.size() < 4000 && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
            words.push_back(word);
    const KokoroAneEnglishPhonemizer english(lexicons.word, lexicons.caseSensitive, {}, {",", "."});
    for (const auto& sentence : sentencesOf(words)) {
        const auto phonemes = english.phonemize(sentence);
        EXPECT_EQ(missingSymbols(englishVocab, phonemes), "") << sentence << " -> " << phonemes;
    }
}
