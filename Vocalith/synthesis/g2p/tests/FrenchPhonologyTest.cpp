// The French front end's rules over a small hand-written lexicon: phoneme classes and adaptation,
// the reading of one word and liaison, tokens and whole sentences.

#include <gtest/gtest.h>

#include "Vocalith/synthesis/g2p/french/FrenchPhonology.h"

namespace vocalith {
namespace {

namespace FP = FrenchPhonology;
using FP::Stress;

// Pronunciations as the French lexicon writes them (nasal vowels with U+0303).
KokoroAneLexicon handLexicon() {
    KokoroAneLexicon l;
    l.lower = {
        {"les", "le"},     {"amis", "ami"},   {"ami", "ami"},     {"le", "lə"},      {"homme", "ɔm"},
        {"à", "a"},        {"il", "il"},      {"ils", "il"},      {"donne", "dɔn"},  {"moi", "mwa"},
        {"a", "a"},        {"c'est", "sɛ"},   {"ça", "sa"},       {"deux", "dø"},    {"pommes", "pɔm"},
        {"onu", "ɔny"},    {"demain", "dəmɛ̃"}, {"porte", "pɔʁt"},  {"clé", "kle"},    {"vont", "vɔ̃"},
        {"héros", "eʁo"},  {"est", "ɛst"},    {"grand", "ɡʁɑ̃"},   {"enfants", "ɑ̃fɑ̃"}, {"aujourd'hui", "oʒuʁdɥˈi"},
        {"viens", "vjɛ̃"},  {"chez", "ʃe"},    {"nous", "nu"},
    };
    l.caseSensitive = {{"Paris", "paʁˈi"}, {"Héros", "eʁo"}};
    l.hAspireWords = {"héros"};
    return l;
}

const KokoroAneLexicon& lexicon() {
    static const KokoroAneLexicon l = handLexicon();
    return l;
}

FP::Entry lexiconWord(const std::string& p, bool h = false) { return FP::Entry::lexicon(p, h); }

std::string sentence(const std::string& text) {
    return FP::phonemize(
        text, [](const std::string& w) { return FP::isKnownWord(w, lexicon()); },
        [](const std::string& w) { return FP::lexiconEntry(w, lexicon()); });
}

TEST(FrenchPhonemes, StressPositionAndMarks) {
    const std::vector<std::pair<std::u32string, int>> index{
        {U"ə", 0}, {U"tabl", 1}, {U"pʁəmjə", 2}, {U"pst", -1}, {U"", -1}, {U"əsə", 0}};
    for (const auto& [s, k] : index) EXPECT_EQ(FP::stressIndex(s), k);

    struct Row {
        std::string in;
        Stress stress;
        std::string out;
    };
    const std::vector<Row> rows{
        {"pəti", Stress::primary, "pətˈi"},
        {"lə", Stress::secondary, "lˌə"},      // a lone schwa takes the stress
        {"tablə", Stress::primary, "tˈablə"},  // not the final schwa
        {"pst", Stress::primary, "pst"},
        {"pəti", Stress::unstressed, "pəti"},
        {"ˈaba", Stress::secondary, "ˈabˌa"},  // marks already there stay
        {"bɔ̃", Stress::primary, "bˈɔ̃"},       // before the vowel, its tilde after it
    };
    for (const auto& r : rows) EXPECT_EQ(FP::applyStress(r.in, r.stress), r.out) << r.in;
    EXPECT_EQ(FP::stripStress("ˌɛsˈɛf"), "ɛsɛf");

    for (const char* yes : {"ˈami", "wa", "ja", "ˌɔ̃"}) EXPECT_TRUE(FP::startsWithVowelSound(yes)) << yes;
    for (const char* no : {"lə", "ˈˌ", "", "ʁa"}) EXPECT_FALSE(FP::startsWithVowelSound(no)) << no;
}

TEST(FrenchPhonemes, CaptureGroups) {
    EXPECT_EQ(FP::captureGroups("belle terre", "e(ll|ss|tt|nn|mm|rr)"), (std::vector<std::string>{"ll", "rr"}));
    EXPECT_EQ(FP::captureGroups("ab", "a|(x)"), std::vector<std::string>{});  // group 1 absent: skipped
    EXPECT_EQ(FP::captureGroups("belle", "e(ll"), std::vector<std::string>{});  // does not compile
}

TEST(FrenchPhonemes, AdaptationOfRawPronunciations) {
    struct Row {
        std::string phonemes, spelling, adapted;
    };
    const std::vector<Row> rows{
        {"ʼaʁo", "", "aʁo"},
        {"gʁɑ̃", "", "ɡʁɑ̃"},
        {"pɥi", "", "pyi"},
        {"a‿b", "", "ab"},
        {"apsyʁd", "absurde", "absyʁd"},
        {"apt", "apte", "apt"},
        {"pɔpt", "obtus", "pɔbt"},  // the p before t, not the one before ɔ
        {"pti", "petit", "pəti"},
        {"stɛt", "cette", "stɛt"},
        {"pʁəmje", "premier", "pʁəmje"},
        {"bel", "belle", "bɛl"},
        {"teʁ", "terre", "tɛʁ"},
        {"ɔpital", "hôpital", "opital"},
        {"pɔm", "pomme", "pɔm"},
        {"sɔmɛ", "sommet", "sɔmɛ"},
        {"pɔʁte", "porter", "pɔʁte"},  // a closed ɔ stays
        {"ɔ̃bʁe", "ombré", "ɔ̃bʁe"},  // a nasal ɔ stays
        {"bœʁe", "", "bøʁe"},        // before the stressed vowel
        {"sœt", "", "søt"},          // stressed, before t
        {"sœt", "sœt", "sœt"},       // unless the spelling has œ
        {"œ̃di", "", "œ̃di"},
        {"samədi", "", "samdi"},
        {"aməbəda", "", "ambəda"},      // the first removal takes the vowel from before the second
        {"aməbaməda", "", "ambamda"},
        {"ɡelelel", "ellellell", "ɡɛlɛlɛl"},  // each pair opens the next closed e
        {"liɲ", "", "liɲ"},
        {"baɲ", "", "banj"},
        {"aɲo", "", "anjo"},
        {"tʁija", "", "tʁia"},
        {"kot", "côte", "koːt"},
        {"syʁ", "sûr", "syːʁ"},
    };
    for (const auto& r : rows) EXPECT_EQ(FP::adaptPhonemes(r.phonemes, r.spelling), r.adapted) << r.phonemes;
}

TEST(FrenchWords, LexiconEntriesAndTheirSource) {
    // The fixed table comes first, whatever the lexicon holds.
    EXPECT_EQ(FP::lexiconEntry("est", lexicon()), FP::Entry::unadapted("ɛ"));
    EXPECT_EQ(FP::phonemizeWord("est", Stress::primary, [](const std::string& w) { return FP::lexiconEntry(w, lexicon()); }),
              (FP::WordReading{"ˈɛ", false}));
    // h-aspiré whether the entry came from caseSensitive or lower.
    EXPECT_EQ(FP::lexiconEntry("Héros", lexicon()), lexiconWord("eʁo", true));
    EXPECT_EQ(FP::lexiconEntry("héros", lexicon()), lexiconWord("eʁo", true));
    EXPECT_EQ(FP::lexiconEntry("PARIS", lexicon()), std::nullopt);
    EXPECT_EQ(FP::lexiconEntry("Les", lexicon()), lexiconWord("le"));

    for (const char* known : {"c'est", "Paris", "LES"}) EXPECT_TRUE(FP::isKnownWord(known, lexicon())) << known;
    for (const char* unknown : {"paris", "six", "zut"}) EXPECT_FALSE(FP::isKnownWord(unknown, lexicon())) << unknown;
}

TEST(FrenchWords, OneWordUnderEachStress) {
    const std::map<std::string, FP::Entry> entries{
        {"paris", lexiconWord("paʁˈi")}, {"porte", lexiconWord("pɔʁt")}, {"clé", lexiconWord("ˈkle")},
        {"haro", FP::Entry::unadapted("ʼaʁo")}, {"gros", FP::Entry::unadapted("gʁo")},
    };
    const FP::Lookup lookup = [&](const std::string& w) -> std::optional<FP::Entry> {
        const auto it = entries.find(w);
        return it == entries.end() ? std::nullopt : std::optional(it->second);
    };
    struct Row {
        std::string word;
        Stress stress;
        FP::WordReading reading;
    };
    const std::vector<Row> rows{
        {"paris", Stress::primary, {"paʁˈi", false}},     // a stressed entry as it stands
        {"paris", Stress::secondary, {"paʁˌi", false}},   // re-stressed
        {"paris", Stress::unstressed, {"paʁi", false}},
        {"haro", Stress::primary, {"aʁˈo", true}},        // the raw marker gives h-aspiré
        {"gros", Stress::primary, {"ɡʁˈo", false}},       // adapted, then stressed
        {"porte-clé", Stress::primary, {"pɔʁtklˈe", false}},  // parts bare, the whole stressed once
        {"l'haro", Stress::primary, {"aʁˈo", false}},     // a part nothing pronounces adds nothing
        {"zut", Stress::primary, {"", false}},
    };
    for (const auto& r : rows) EXPECT_EQ(FP::phonemizeWord(r.word, r.stress, lookup), r.reading) << r.word;
}

TEST(FrenchWords, AcronymsAndTheirSpelling) {
    const std::vector<std::pair<std::string, bool>> rows{
        {"B", true},     {"A", false},     {"Y", false},    {"RER", false}, {"XYZW", false}, {"PTTQRS", false},
        {"SNCF", true},  {"ONU", false},   {"Sncf", false}, {"É", false},   {"42", false},   {"TGV", true},
    };
    for (const auto& [token, acronym] : rows) EXPECT_EQ(FP::isAcronym(token), acronym) << token;
    EXPECT_EQ(FP::spellLetters("sncf"), "ˌɛsˌɛnsˌeˈɛf");
    EXPECT_EQ(FP::spellLetters("b"), "bˈe");
    EXPECT_EQ(FP::spellLetters("é1'"), "");
}

TEST(FrenchWords, LiaisonConsonant) {
    struct Row {
        std::string word, phonemes, linked;
    };
    const std::vector<Row> rows{
        {"les", "le", "lez"},           {"amis", "ami", "ami"},           {"six", "sis", "siz"},
        {"dix", "dˈis", "dˈiz"},        {"grosses", "ɡʁos", "ɡʁosz"},     {"vous", "vus", "vus"},
        {"nous", "nu", "nuz"},          {"chez", "ʃe", "ʃez"},            {"neuf", "nœf", "nœv"},
        {"trop", "tʁo", "tʁop"},        {"trop", "tʁop", "tʁop"},         {"beaucoup", "bokˈu", "bokˈup"},
        {"un", "œ̃", "œ̃n"},              {"l'un", "lœ̃", "lœ̃n"},            {"bon", "bɔn", "bɔn"},
        {"parlent", "paʁl", "paʁlt"},   {"grand", "ɡʁɑ̃", "ɡʁɑ̃t"},         {"fort", "fɔʁt", "fɔʁt"},
        {"fort", "fɔʁ", "fɔʁt"},        {"avait", "avɛ", "avɛt"},         {"chat", "ʃa", "ʃa"},
        {"'", "le", "le"},              {"les", "ˈ", "ˈ"},                {"les", "", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(FP::applyLiaison(r.word, r.phonemes), r.linked) << r.word << " " << r.phonemes;
}

TEST(FrenchSentences, Tokens) {
    using T = FP::Token;
    const std::vector<std::pair<std::string, std::vector<T>>> rows{
        {"aujourd'hui, peut-être l' homme",
         {{"aujourd'hui", true, false}, {",", false, false}, {"peut-être", true, true}, {"l'", true, true},
          {"homme", true, true}}},
        {"c'est-à-dire", {{"c'est-à-dire", true, false}}},
        {"a- b", {{"a", true, false}, {"-", false, false}, {"b", true, true}}},
        {"x 3_4 y", {{"x", true, false}, {"y", true, true}}},
        {"'a", {{"'", false, false}, {"a", true, false}}},
        {" \t\n", {}},
    };
    for (const auto& [text, tokens] : rows) EXPECT_EQ(FP::tokenize(text), tokens) << text;
}

TEST(FrenchSentences, ExamplesOverTheHandLexicon) {
    const std::vector<std::pair<std::string, std::string>> rows{
        {"Les amis", "lez amˈi"},
        {"tout le monde", "tulmˈɔ̃d"},
        {"Tout le MONDE viens", "tulmˈɔ̃d vjˈɛ̃"},
        {"est-ce que", "ɛs kə"},
        {"C'est-à-dire", "sɛtadˈiʁ"},
        {"l'homme", "lˈɔm"},
        {"l' homme", "l ˈɔm"},
        {"jusqu'à", "ʒyskˈa"},
        {"jusqu'à demain", "ʒyska dəmˈɛ̃"},
        {"puisqu'il", "pyiskˈil"},
        {"c'est ça.", "sˈɛ sˈa."},         // a known elided word stays whole; "ça" before "." is stressed
        {"c’est ça", "sˈɛ sˈa"},           // the curly apostrophe too
        {"donne-moi", "dˈɔnmwˌa"},
        {"a-t-il", "atil"},
        {"vont-ils", "vˈɔ̃til"},
        {"SNCF", "ˌɛsˌɛnsˌeˈɛf"},
        {"ONU", "ɔnˈy"},
        {"deux 3 pommes", "dˈø pˈɔm"},
        {"les héros", "le eʁˈo"},          // no liaison into an aspirated h
        {"les enfants, les amis", "lez ɑ̃fˈɑ̃, lez amˈi"},
        {"les, amis", "lˈe, amˈi"},        // punctuation blocks liaison
        {"chez nous", "ʃe nˈu"},            // "nous" is stressed at the end; no vowel after "chez"
        {"aujourd'hui", "oʒuʁdɥˈi"},
        {"ami !", "amˈi !"},
        {"«ami»", "“amˈi”"},
        {"« ami »", "“ amˈi ”"},           // white space before a mark is kept
        {"... ?", "... ?"},
        {"", ""},
    };
    for (const auto& [text, phonemes] : rows) EXPECT_EQ(sentence(text), phonemes) << text;
}

}  // namespace
}  // namespace vocalith
