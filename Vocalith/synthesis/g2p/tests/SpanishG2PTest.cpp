#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/lexicon/KokoroAneLexicon.h"
#include "Vocalith/synthesis/g2p/spanish/SpanishG2P.h"
#include "platform/testsupport/SourceTree.h"

namespace vocalith {
namespace {

namespace G = SpanishG2P;

std::string rules(const std::string& text) { return G::phonemize(text, KokoroAneLexicon::empty()); }

struct Case {
    const char* text;
    const char* phonemes;
};

TEST(SpanishG2P, WordsReadByTheLetterRules) {
    const Case cases[] = {
        // Glides, y and the diphthong symbols.
        {"y", "i"},
        {"hoy", "ˈoɪ"},
        {"muy", "mˈuj"},
        {"yo", "ʝˈo"},
        // ll, the trill and the tap.
        {"calle", "kˈaʎe"},
        {"carro", "kˈaro"},
        {"rosa", "rˈosa"},
        {"caro", "kˈaɾo"},
        {"honra", "ˈonra"},
        // u after q and g: silent, a glide, and ü; n before ɡ and the stop after a nasal.
        {"queso", "kˈeso"},
        {"guiso", "ɡˈiso"},
        {"guapo", "ɡwˈapo"},
        {"pingüino", "piŋɡwˈino"},
        {"cielo", "θjˈelo"},
        {"zapato", "θapˈato"},
        {"chico", "ʧˈiko"},
        {"gente", "xˈɛnte"},
        {"jota", "xˈota"},
        {"examen", "eksˈamen"},
        // A silent h between vowels keeps them apart; an accented i or u is a full vowel.
        {"ahora", "aˈoɾa"},
        {"día", "dˈia"},
        {"país", "paˈis"},
        // Hiatus after a cluster with l and after the initial trill.
        {"cliente", "kliˈɛnte"},
        {"riendo", "riˈɛndo"},
        // Adverbs: the adjective's own stress, then "mente"; six letters are not an adverb.
        {"claramente", "klˈaɾamˈente"},
        {"amente", "amˈɛnte"},
        // Letter names for acronyms without vowels; words with vowels, and lone capital vowels.
        {"PP", "pˌepˈe"},
        {"PSOE", "psˈoe"},
        {"ONU", "ˈonu"},
        {"A", "ˈa"},
        // Secondary stress on odd-numbered syllables before the stressed one; β and ð between
        // vowels; a final d stays unless a vowel follows in the same phrase.
        {"universidad", "ˌuniβˌeɾsiðˈad"},
        {"universidad entera", "ˌuniβˌeɾsiðˈað entˈeɾa"},
        {"universidad, entera", "ˌuniβˌeɾsiðˈad, entˈeɾa"},
        {"universidad grande", "ˌuniβˌeɾsiðˈad ɣɾˈande"},
    };
    for (const Case& c : cases) EXPECT_EQ(rules(c.text), c.phonemes) << c.text;
}

TEST(SpanishG2P, SentencesPhrasesAndMarks) {
    const Case cases[] = {
        {"", ""},
        {" 12 _ 3\t", ""},
        // "¿" glued to the first word, "?" to the last; the accented dónde is an ordinary word.
        {"¿Dónde estás?", "¿dˈonde estˈas?"},
        // donde is read with secondary stress, but primary before a pause or at the end.
        {"donde vives", "dˌonde βˈiβes"},
        {"donde", "dˈonde"},
        {"¿donde?", "¿dˈonde?"},
        // Across words: n before b and ɡ, and b after a nasal stays a stop; a comma ends the
        // phrase, so the b after it is a stop too.
        {"un beso", "ˈum bˈeso"},
        {"un gato", "ˈuŋ ɡˈato"},
        {"la boca", "la βˈoka"},
        {"la, boca", "lˈa, bˈoka"},
        // Guillemets read as curly quotes; apostrophes split words; other marks stand alone.
        {"«hola»", "“ˈola”"},
        {"“hola”", "“ˈola”"},
        {"dime 'hola'", "dˈime ˈola"},
        {"hola 👍🏽 amigo", "ˈola 👍🏽 amˈiɣo"},
        {"(sí) no", "(sˈi) nˈo"},
        // A word that spells to nothing leaves no gap between its neighbours.
        {"hola 你好 amigo", "ˈola amˈiɣo"},
    };
    for (const Case& c : cases) EXPECT_EQ(rules(c.text), c.phonemes) << c.text;
}

TEST(SpanishG2P, AcronymsAreCapitalsWithoutVowels) {
    const std::pair<const char*, bool> cases[] = {
        {"PP", true},  {"B", true},      {"Ñ", true},       {"BCDFG", true}, {"BCDFGH", false},
        {"ONU", false}, {"A", false},    {"Y", false},      {"PSY", false},  {"pp", false},
        {"Pp", false}, {"ÉT", false},    {"ΣΤ", false},
    };
    for (const auto& [word, acronym] : cases) EXPECT_EQ(G::isAcronym(word), acronym) << word;
    EXPECT_EQ(G::spellAcronym("BÑ"), "bˌeˈeɲe");
    EXPECT_EQ(G::spellAcronym("--"), "");
}

TEST(SpanishG2P, ShortWordsNeedNoThirdSegment) {
    // The syllable rules look two segments back and one ahead; words of one or two segments must
    // neither read outside the word nor lose their sound.
    const Case cases[] = {
        {"u", "ˈu"}, {"ay", "ˈI"}, {"ui", "wˈi"}, {"h", ""}, {"b", "b"}, {"rí", "rˈi"}, {"ll", "ʎ"},
    };
    for (const Case& c : cases) EXPECT_EQ(G::wordToPhonemes(c.text, G::Stress::primary), c.phonemes) << c.text;
    std::vector<G::Segment> none;
    EXPECT_TRUE(G::syllabify(none).empty());
}

TEST(SpanishG2P, LettersOutsideTheAlphabetLoseTheirMarksOrGo) {
    EXPECT_EQ(G::cleanLetters("àêçñüö"), "aecñüo");
    EXPECT_EQ(G::cleanLetters("e\u0302\u0323x"), "ex");
    EXPECT_EQ(G::cleanLetters("ßøæ你"), "");
}

class SpanishG2PSmallLexicon : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        lexicon_ = new KokoroAneLexicon(loadLexiconCache(testsupport::sourcePath("Vocalith/synthesis/g2p/tests/data/es_small_lexicon.json")));
    }
    static void TearDownTestSuite() {
        delete lexicon_;
        lexicon_ = nullptr;
    }
    static KokoroAneLexicon* lexicon_;
};
KokoroAneLexicon* SpanishG2PSmallLexicon::lexicon_ = nullptr;

TEST_F(SpanishG2PSmallLexicon, EntriesKeepTheirPronunciationButTheFirstSound) {
    const Case cases[] = {
        // Stored "b" between vowels stays (the rules would write β).
        {"lobo", "lˈobo"},
        // The first sound still follows the previous word; the stored d stays.
        {"la boda", "la βˈoda"},
        {"un boda", "ˈum bˈoda"},
        // The exact-case table is asked first, with the lower-cased word.
        {"México", "mˈexiko"},
        // Unstressed words are read by rule, never looked up.
        {"casa de lobo", "kˈasa ðe lˈobo"},
        // ...unless they end the text and so take primary stress.
        {"casa de", "kˈasa ðˈɛ"},
    };
    for (const Case& c : cases) EXPECT_EQ(G::phonemize(c.text, *lexicon_), c.phonemes) << c.text;
}

// ---- sentences over the lexicon espeak-ng made -------------------------------------------------

const KokoroAneLexicon& generatedLexicon() {
    static const KokoroAneLexicon lexicon = loadLexiconCache(std::string(G2P_ES_LEXICON_DIR) + "/es_lexicon_cache.json");
    return lexicon;
}

bool isStress(char32_t c) { return c == U'ˈ' || c == U'ˌ'; }
bool among(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// A stored pronunciation after the previous word of its phrase: only its first sound may change.
std::u32string entryAfter(std::u32string p, std::optional<char32_t> previous) {
    std::size_t i = 0;
    while (i < p.size() && isStress(p[i])) ++i;
    if (i == p.size()) return p;
    std::optional<char32_t> next;
    for (std::size_t j = i + 1; j < p.size() && !next; ++j)
        if (!isStress(p[j])) next = p[j];
    const bool stop = !previous || among(U"mnɲŋ", *previous);
    const bool lenites = next && among(U"aeiouɛIAWOɪʊɾlwjr", *next) && !stop;
    switch (p[i]) {
        case U'b': if (next != U't' && !stop) p[i] = U'β'; break;
        case U'd': if (lenites) p[i] = U'ð'; break;
        case U'ɡ': if (lenites) p[i] = U'ɣ'; break;
        case U'n':
            if (next && among(U"bpf", *next)) p[i] = U'm';
            else if (next && among(U"ɡx", *next)) p[i] = U'ŋ';
            break;
        case U'p': if (next == U't') p.insert(i + 1, 1, U'ː'); break;
        default: break;
    }
    return p;
}

// The phrase's words as the rules read them from their entries: each word's first sound after the
// last sound of the one before, and the end of the one before after the new word's first sound.
std::vector<std::u32string> phraseOf(const std::vector<std::string>& words) {
    const auto& lower = generatedLexicon().lower;
    std::vector<std::u32string> out;
    for (const std::string& w : words) {
        std::optional<char32_t> previous;
        if (!out.empty()) {
            const auto& last = out.back();
            for (auto it = last.rbegin(); it != last.rend() && !previous; ++it)
                if (!isStress(*it)) previous = *it;
        }
        std::u32string p = entryAfter(decodeScalars(lower.at(w)), previous);
        if (!out.empty()) {
            char32_t first = 0;
            for (char32_t c : p)
                if (!isStress(c)) {
                    first = c;
                    break;
                }
            char32_t& end = out.back().back();
            if (end == U'n' && (first == U'p' || first == U'b')) end = U'm';
            else if (end == U'n' && (first == U'ɡ' || first == U'x')) end = U'ŋ';
            else if (end == U'd' && among(U"aeiou", first)) end = U'ð';
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::string joined(const std::vector<std::u32string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + utf8Of(w);
    return out;
}

// Words of nine letters and more: none is one of the unstressed or secondary-stress words, so
// every one is looked up.
std::vector<std::string> sentenceWords() {
    std::map<std::string, std::string> sorted(generatedLexicon().lower.begin(), generatedLexicon().lower.end());
    std::vector<std::string> words;
    for (const auto& [word, _] : sorted)
        if (decodeScalars(word).size() >= 9) words.push_back(word);
    return words;
}

TEST(SpanishG2PGeneratedLexicon, SentencesReadTheEntriesWithTheirJoins) {
    const auto words = sentenceWords();
    ASSERT_GT(words.size(), 1200u);
    int changedFirstSounds = 0, changedEnds = 0;
    for (std::size_t s = 0; s + 6 <= words.size(); s += 6) {
        const std::vector<std::string> a(words.begin() + static_cast<std::ptrdiff_t>(s),
                                         words.begin() + static_cast<std::ptrdiff_t>(s + 3));
        const std::vector<std::string> b(words.begin() + static_cast<std::ptrdiff_t>(s + 3),
                                         words.begin() + static_cast<std::ptrdiff_t>(s + 6));
        const std::string text = a[0] + " " + a[1] + " " + a[2] + ", " + b[0] + " " + b[1] + " " + b[2] + ".";
        const auto first = phraseOf(a), second = phraseOf(b);
        for (std::size_t i = 0; i < 3; ++i) {
            changedFirstSounds += (first[i] != decodeScalars(generatedLexicon().lower.at(a[i])));
            changedEnds += (second[i] != decodeScalars(generatedLexicon().lower.at(b[i])));
        }
        EXPECT_EQ(G::phonemize(text, generatedLexicon()), joined(first) + ", " + joined(second) + ".") << text;
    }
    // The sentences exercise the joins, not only plain lookups.
    EXPECT_GT(changedFirstSounds, 20);
    EXPECT_GT(changedEnds, 20);
}

TEST(SpanishG2PGeneratedLexicon, EightThreadsShareOneLexicon) {
    const auto words = sentenceWords();
    std::vector<std::string> sentences;
    for (std::size_t s = 0; s + 8 <= words.size() && sentences.size() < 200; s += 8) {
        std::string text = "¿Y " + words[s];
        for (std::size_t i = 1; i < 8; ++i) text += (i == 4 ? ", la " : " de ") + words[s + i];
        sentences.push_back(text + "?");
    }
    std::vector<std::string> expected;
    for (const auto& s : sentences) expected.push_back(G::phonemize(s, generatedLexicon()));
    std::vector<std::vector<std::string>> results(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (const auto& s : sentences) results[t].push_back(G::phonemize(s, generatedLexicon()));
        });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

// ---- hostile text --------------------------------------------------------------------------------

TEST(SpanishG2P, HostileTextGivesWellFormedOutput) {
    std::mt19937 random(84);
    const std::vector<std::string> pieces{"a", "é", "ü", "ñ", "h", "y", "r", "ll", "gü", "mente", "MENTE", "PP",
                                          "\xCC\x81", "\xE2\x80\x8D", "\xF0\x9F\x91\x8D", "\xFF", "\xC3", "'", "«",
                                          "»", "¿", ",", " ", "\t", "7", "_", "İ", "ß", "ǅ", "\xE0\xA4\x95"};
    std::vector<std::string> texts{std::string(200'000, 'a'), "a" + [] {
                                       std::string s;
                                       for (int i = 0; i < 40'000; ++i) s += "mente";
                                       return s;
                                   }(), std::string(100'000, '\xCC'), std::string(50'000, ',')};
    for (int n = 0; n < 3000; ++n) {
        std::string text;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
        texts.push_back(text);
    }
    for (const auto& text : texts) {
        const std::string out = rules(text);
        EXPECT_TRUE(allScalars(out, [](UChar32) { return true; })) << "malformed output";
        EXPECT_EQ(out.find("  "), std::string::npos) << text.substr(0, 80);
        if (!out.empty()) {
            EXPECT_NE(out.front(), ' ');
            EXPECT_NE(out.back(), ' ');
        }
    }
    // Forty thousand "mente" are read one after another, without recursion.
    EXPECT_TRUE(rules(texts[1]).ends_with("mˈentemˈente"));
}

}  // namespace
}  // namespace vocalith
