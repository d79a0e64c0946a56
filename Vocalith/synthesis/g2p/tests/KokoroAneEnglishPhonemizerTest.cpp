#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/english/KokoroAneEnglishPhonemizer.h"
#include "Vocalith/synthesis/frontend/EnglishTextNormalizer.h"
#include "Vocalith/synthesis/frontend/G2PModel.h"
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "Vocalith/testkit/synthesis/frontend/G2PStandIns.h"
#include "Vocalith/testkit/synthesis/frontend/UsLexicon.h"
#include "platform/log/Log.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
using Phonemizer = KokoroAneEnglishPhonemizer;
using Words = std::vector<std::string>;
using testsupport::catchError;

// CI runs with CI=true, which would turn a model that cannot load into a silent "no
// pronunciation"; cleared for the whole binary so that a load failure is thrown.
[[maybe_unused]] const bool ciCleared = (::unsetenv("CI"), true);

std::string join(const Words& pieces) {
    std::string out;
    for (const auto& p : pieces) out += p;
    return out;
}

// Pieces of more than one character show that a pronunciation is its pieces joined as they are.
const Phonemizer::Lexicon lower{
    {"hello", {"h", "ə", "l", "ˈo", "ʊ"}}, {"world", {"w", "ˈɜ", "ɹ", "l", "d"}},
    {"don't", {"d", "ˈo", "ʊ", "n", "t"}}, {"'twas", {"t", "w", "ˈʌ", "z"}},
    {"tween", {"t", "w", "ˈi", "n"}},      {"rock", {"ɹ", "ˈɑ", "k"}},
    {"n", {"ˈɛ", "n"}},                    {"roll", {"ɹ", "ˈo", "ʊ", "l"}},
    {"mother", {"m", "ˈʌ", "ð", "ə", "ɹ"}}, {"in", {"ˈɪ", "n"}},
    {"law", {"l", "ˈɔ"}},                  {"x-ray", {"ˈɛ", "k", "s", "ɹ", "ˌe", "ɪ"}},
    {"ai", {"ˈa", "ɪ"}},                   {"us", {"ˈʌ", "s"}},
    {"nasa", {"n", "ˈæ", "s", "ə"}},       {"empty", {"ˈɛ", "m", "p", "t", "i"}},
    {"cat", {"k", "ˈæ", "t"}},             {"s", {"ˈɛ", "s"}},
    {"one", {"w", "ˈʌ", "n"}},             {"three", {"θ", "ɹ", "ˈi"}},
    {"four", {"f", "ˈɔ", "ɹ"}},            {"seven", {"s", "ˈɛ", "v", "ə", "n"}},
    {"forty", {"f", "ˈɔ", "ɹ", "t", "i"}}, {"file", {"f", "ˈa", "ɪ", "l"}},
};
const Phonemizer::Lexicon caseSensitive{
    {"A", {"ˈe", "ɪ"}}, {"I", {"ˈa", "ɪ"}}, {"U", {"j", "ˈu"}},  {"S", {"ˈɛ", "s"}},
    {"B", {"b", "ˈi"}}, {"C", {"s", "ˈi"}}, {"Empty", {}},         {"Rock", {"ɹ", "ˈɔ", "k"}},
    {"D", {"d", "ˈi"}},
};

Phonemizer make(Phonemizer::CustomLexicon custom = {}, Phonemizer::CharacterSet punctuation = {",", ".", "!"},
                Phonemizer::Lexicon cs = caseSensitive) {
    return Phonemizer(lower, std::move(cs), std::move(custom), std::move(punctuation));
}

std::string pron(const std::string& word) { return join(lower.at(word)); }
std::string letters(const std::string& word) {
    std::string out;
    for (char c : word) out += (out.empty() ? "" : " ") + join(caseSensitive.at(std::string(1, c)));
    return out;
}

std::string errorText(const Phonemizer& p, const std::string& text) {
    const auto e = catchError<KokoroAneError>([&] { p.phonemize(text); });
    if (!e) return "no error";
    EXPECT_EQ(e->errorCase(), KokoroAneError::Case::inputProcessingFailed);
    return e->errorDescription();
}

TEST(KokoroAneEnglishPhonemizer, BlankTextAndTextWithoutPhonemesFail) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "(empty input)"},
        {" \t\n\r\n ", "(empty input)"},
        {"  ?; ", "produced no phonemes for input '?;'"},       // neither mark is allowed
        {" - ' ", "produced no phonemes for input '- ''"},      // lone "-" and "'" are punctuation
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(errorText(make(), text), "KokoroAne input processing failed: " + message) << text;
}

TEST(KokoroAneEnglishPhonemizer, PunctuationAttachesToTheWordBefore) {
    struct Row {
        std::string text;
        Phonemizer::CharacterSet allowed;
        std::string expected;
    };
    const std::vector<Row> rows{
        {"!!!", {"!"}, "!!!"},  // the first starts the list, the others attach to it
        {"Hello, world.", {",", "."}, pron("hello") + ", " + pron("world") + "."},
        {"Hello, world.", {}, pron("hello") + " " + pron("world")},
        {"Hello ,world !", {",", "!"}, pron("hello") + ", " + pron("world") + "!"},
        {"hello\u3000\u00A0world", {}, pron("hello") + " " + pron("world")},  // Unicode white space
    };
    for (const auto& r : rows) EXPECT_EQ(make({}, r.allowed).phonemize(r.text), r.expected) << r.text;
}

TEST(KokoroAneEnglishPhonemizer, TokenizerKeepsApostrophesOnlyInsideAndBeforeKnownWords) {
    const std::vector<std::pair<std::string, Words>> cases{
        {"don\u2019t", {"don't"}},
        {"don\u2018t don\u02BCt", {"don't", "don't"}},
        {"rock 'n' roll", {"rock", "'", "n", "'", "roll"}},
        {"'twas", {"'twas"}},
        {"'TWAS 'Cause", {"'TWAS", "'Cause"}},  // the run is compared lower-cased
        {"'tween", {"'", "tween"}},
        {"'twas's", {"'twas's"}},
        {"rock'", {"rock", "'"}},
        {"rock'5", {"rock'5"}},
        {"mother-in-law, x.", {"mother-in-law", ",", "x", "."}},
        {"a\u0301b\u00BDc", {"a\u0301b\u00BDc"}},  // a mark stays in its character; "½" is a number
        {"e\xFF" "f", {"e", "\xEF\xBF\xBD", "f"}},  // a malformed byte is read as U+FFFD
    };
    for (const auto& [text, tokens] : cases) EXPECT_EQ(Phonemizer::tokenizeEnglish(text), tokens) << text;
    EXPECT_EQ(make().phonemize("Don\u2019t 'twas 'tween rock 'n' roll"),
              pron("don't") + " " + pron("'twas") + " " + pron("tween") + " " + pron("rock") + " " + pron("n") + " " +
                  pron("roll"));
}

TEST(KokoroAneEnglishPhonemizer, NormalizedWordKeepsLettersMarksDecimalDigitsAndTheApostrophe) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Don't", "don't"},
        {"Ça-Va!", "çava"},
        {"e\u0301t\u00E9", "e\u0301t\u00E9"},     // marks (M) stay
        {"x\u00B2\u00BD7\u0663", "x7\u0663"},     // "²" and "½" are not decimal digits; Arabic-Indic 3 is
        {"\u2160\u2161", ""},                     // roman numerals are letter numbers (Nl)
        {"it\u2019s", "its"},                     // only U+0027 is kept
        {"\xC3", ""},                             // malformed
        {"ÀÉÎ", "àéî"},
    };
    for (const auto& [word, normalized] : cases) EXPECT_EQ(Phonemizer::normalizeWordCharacters(word), normalized) << word;
}

TEST(KokoroAneEnglishPhonemizer, LexiconProbesTheExactSpellingFirstAndAnEmptyHitEndsTheSearch) {
    const auto p = make();
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"Rock", join(caseSensitive.at("Rock"))},  // the case-sensitive entry beats "rock"
        {"ROCK", pron("rock")},                    // lower-cased probe
        {"Hel-lo", pron("hello")},                 // the normalised form, before any compound rule
        {"Empty", std::nullopt},                   // the case-sensitive hit has no pieces
        {"empty", pron("empty")},
        {"Nasa", pron("nasa")},
        {"NASA", pron("nasa")},   // the lexicon comes before spelling
        {"AB", letters("AB")},
        {"CAB", letters("CAB")},
        {"ABCABC", std::nullopt},  // six letters are never spelled
        {"AB1", letters("AB") + " " + pron("one")},  // not by spelling the word: by its letter and digit runs
        {"Ab", std::nullopt},
        {"ABX", std::nullopt},     // "X" has no letter name
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(p.phonemizeWord(word, false), expected) << word;
    // Spelling needs the case-sensitive map.
    EXPECT_EQ(make({}, {}, {}).phonemizeWord("AB", false), std::nullopt);
}

TEST(KokoroAneEnglishPhonemizer, AIAndUSAreSpelledUnlessTheCustomLexiconSaysOtherwise) {
    platform::log::ScopedCapture capture;
    auto p = make();
    EXPECT_EQ(p.phonemizeWord("AI", false), letters("AI"));  // although "ai" is in the lexicon
    EXPECT_EQ(p.phonemizeWord("US", false), letters("US"));
    EXPECT_EQ(p.phonemizeWord("ai", false), pron("ai"));
    EXPECT_EQ(p.phonemizeWord("Ai", false), pron("ai"));
    EXPECT_TRUE(capture.messages("KokoroAneEnglishPhonemizer").empty());

    // Without "U" the override warns on every occurrence and the ordinary lookups go on.
    auto noU = caseSensitive;
    noU.erase("U");
    EXPECT_EQ(make({}, {}, noU).phonemize("US US"), pron("us") + " " + pron("us"));
    const std::string warning =
        "Letter-name override 'US' unspellable (missing per-letter lexicon entries); falling back to the bundled "
        "pronunciation";
    EXPECT_EQ(capture.messages("KokoroAneEnglishPhonemizer"), (Words{warning, warning}));

    // The custom lexicon wins over everything, by the word as written, then by its normalised form.
    p = make({{"AI", "ɛɪ"}, {"don't", "dount"}, {"hello", ""}});
    EXPECT_EQ(p.phonemizeWord("AI", false), "ɛɪ");
    EXPECT_EQ(p.phonemizeWord("Don't", false), "dount");
    EXPECT_EQ(p.phonemizeWord("hello", false), "");  // an empty entry is a result
    EXPECT_EQ(p.phonemize("hello world, hello"), " " + pron("world") + ", ");
}

TEST(KokoroAneEnglishPhonemizer, CompoundsAndPossessives) {
    const auto p = make();
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"mother-in-law", pron("mother") + " " + pron("in") + " " + pron("law")},
        {"--mother--law-", pron("mother") + " " + pron("law")},  // empty parts are dropped
        {"mother-zzz-law", std::nullopt},                        // a part without a pronunciation
        {"-mother-", pron("mother")},                            // its normalised form is in the lexicon
        {"x-ray's", pron("x-ray") + "z"},                        // the whole stem, not its parts
        {"X-RAY'S", pron("x-ray") + "z"},
        {"mother-in-law's", pron("mother") + " " + pron("in") + " " + pron("law") + "z"},
        {"cat's", pron("cat") + "s"},
        {"Cat'S", pron("cat") + "s"},
        {"cat's's", pron("cat") + "s" + "ᵻz"},  // a possessive of a possessive
        {"cats'", std::nullopt},                // not a possessive
        {"cat''s", std::nullopt},               // the stem ends with "'"
        {"'s", std::nullopt},
        {"AB's", letters("AB") + "z"},
        {"in's", pron("in") + "z"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(p.phonemizeWord(word, false), expected) << word;
}

// Each "'s" of a chain reads the stem before it: the chain is walked without one stack frame per
// level, so a long run cannot exhaust the stack (checked on a thread with a 256 KiB stack).
TEST(KokoroAneEnglishPhonemizer, ALongChainOfPossessivesNeedsLittleStack) {
    std::string word = "cat", expected = pron("cat") + "s";
    for (int i = 0; i < 2000; ++i) word += "'s";
    for (int i = 1; i < 2000; ++i) expected += "ᵻz";
    const auto p = make();
    struct Job {
        const Phonemizer* p;
        const std::string* word;
        std::optional<std::string> result;
    } job{&p, &word, std::nullopt};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      auto* j = static_cast<Job*>(arg);
                      j->result = j->p->phonemizeWord(*j->word, false);
                      return nullptr;
                  },
                  &job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.result, expected);
}

TEST(KokoroAneEnglishPhonemizer, PossessiveSuffixFollowsTheStemsLastSound) {
    struct Row {
        std::string final, suffix;
    };
    const std::vector<Row> rows{{"p", "s"},  {"t", "s"},  {"k", "s"},  {"f", "s"},  {"θ", "s"},  {"s", "ᵻz"},
                                {"z", "ᵻz"}, {"ʃ", "ᵻz"}, {"ʒ", "ᵻz"}, {"ʧ", "ᵻz"}, {"ʤ", "ᵻz"}, {"d", "z"},
                                {"ə", "z"},  {"ŋ", "z"},
                                {"t\u0303", "z"},   // a marked "t" is another character
                                {"\u0600s", "z"}};  // so is "s" after a prepended mark
    Phonemizer::CustomLexicon custom;
    for (std::size_t i = 0; i < rows.size(); ++i) custom["stem" + std::to_string(i)] = "ˈæ" + rows[i].final;
    custom["bare"] = "";
    const auto p = make(custom);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(p.phonemizeWord("stem" + std::to_string(i) + "'s", false), "ˈæ" + rows[i].final + rows[i].suffix)
            << rows[i].final;
    EXPECT_EQ(p.phonemizeWord("bare's", false), std::nullopt);  // an empty stem pronunciation
}

TEST(KokoroAneEnglishPhonemizer, CopiesShareTheirLexiconsAndKeepTheirFields) {
    const auto p = make({{"x", "y"}}, {"!"});
    const auto copy = p;
    EXPECT_EQ(&copy.wordToPhonemes(), &p.wordToPhonemes());
    EXPECT_EQ(copy.customLexicon().at("x"), "y");
    EXPECT_EQ(copy.allowedPunctuation(), Phonemizer::CharacterSet{"!"});
    EXPECT_EQ(copy.phonemize("x!"), "y!");
}

// The stand-in twin of the neural model, with its vocabulary, in the models folder.
void putG2PTwin(test::G2PTwin twin) {
    const auto kokoro = ensureTtsModelsDirectory() / "kokoro";
    fs::create_directories(kokoro);
    fs::copy_file(fs::path(G2P_STANDINS) / "g2p_vocab.json", kokoro / "g2p_vocab.json",
                  fs::copy_options::overwrite_existing);
    test::writeG2PTwin(kokoro, false, twin);
}

// A word nothing covers goes to the shared neural model; its failure ends the whole call, even when
// every other word was found. The stand-in twin whose encoder throws is put in the models folder.
TEST(KokoroAneEnglishPhonemizer, NeuralModelErrorEndsTheCall) {
    putG2PTwin(test::G2PTwin::encoderFails);

    platform::log::ScopedCapture capture;
    const auto p = make();
    const auto e = catchError<G2PModel::G2PModelError>([&] { p.phonemize("Hello zzyzx's world"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), G2PModel::G2PModelError::Case::encoderPredictionFailed);
    // The possessive's stem is never sent: the whole normalised word is.
    EXPECT_EQ(capture.messages("KokoroAneEnglishPhonemizer"),
              Words{"G2P failed on word 'zzyzx's': " + e->errorDescription()});
    // Without the fallback (a possessive's stem) the model is not asked.
    EXPECT_EQ(p.phonemizeWord("zzyzx", false), std::nullopt);
    // A word whose normalised form is empty is skipped without asking (letter numbers that NFKC
    // leaves as they are).
    EXPECT_EQ(make({}, {}).phonemize("hello \u3007\u2182"), pron("hello"));
    // Digits are read as numbers, never sent to the model.
    EXPECT_EQ(p.phonemize("3D 747s"), pron("three") + " " + letters("D") + " " + pron("seven") + " " +
                                          pron("forty") + " " + pron("seven") + " " + pron("s"));
}

// A word the lexicon lacks goes to the neural model once per call, however often it stands in the
// text; the next call asks again.
TEST(KokoroAneEnglishPhonemizer, RepeatedUnknownWordRunsTheModelOncePerCall) {
    putG2PTwin(test::G2PTwin::endless);
    static std::atomic<int> runs{0};
    const std::string encoder = "g2p-encoder-encoder_hidden_states";
    const auto inner = platform::ml::registeredScriptedModel(encoder);
    ASSERT_TRUE(inner);
    platform::ml::registerScriptedModel(encoder, [inner](platform::ml::ScriptedCall& call) {
        ++runs;
        (*inner)(call);
    });
    const auto p = make();
    std::string once;
    try {
        once = p.phonemize("zzyzx");
    } catch (const G2PModel::G2PModelError&) {
        // The model loads once per process: one test before this in the same process loaded a failing one.
        platform::ml::registerScriptedModel(encoder, *inner);
        GTEST_SKIP() << "a failing model was loaded earlier in this process";
    }
    ASSERT_EQ(runs.load(), 1);
    EXPECT_EQ(p.phonemize("zzyzx hello zzyzx, zzyzx"), once + " " + pron("hello") + " " + once + ", " + once);
    EXPECT_EQ(runs.load(), 2);
    platform::ml::registerScriptedModel(encoder, *inner);
}

// A word with digits that nothing covers as a whole is read run by run: digits as a number, the
// rest as words; a run that gives nothing is left out, the others are still read.
TEST(KokoroAneEnglishPhonemizer, DigitsInsideWordsAreReadRunByRun) {
    const auto p = make();
    const auto three = pron("three"), seven = pron("seven"), forty = pron("forty");
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"3D", three + " " + letters("D")},
        {"747s", seven + " " + forty + " " + seven + " " + pron("s")},
        {"B4", letters("B") + " " + pron("four")},
        {"A1B4", letters("A") + " " + pron("one") + " " + letters("B") + " " + pron("four")},
        {"3D's", three + " " + letters("D") + "z"},          // the possessive of the letter run
        {"cat-3", pron("cat") + " " + three},                // a part of a compound
        {"\u0663D", three + " " + letters("D")},             // any script's decimal digits
        {"zzq7", seven},                                     // "zzq" gives nothing here
        {"7", seven},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(p.phonemizeWord(word, false), expected) << word;
}

// Compatibility forms are folded before the text is read; the punctuation the model takes is not.
TEST(KokoroAneEnglishPhonemizer, CompatibilityFormsAreFoldedFirst) {
    struct Row {
        std::string text;
        Phonemizer::CharacterSet allowed;
        std::string expected;
    };
    const std::vector<Row> rows{
        {"\uFB01le", {}, pron("file")},                                      // the "fi" ligature
        {"\uFF28\uFF45\uFF4C\uFF4C\uFF4F\u3000\uFF37orld", {}, pron("hello") + " " + pron("world")},
        {"\uFF13\uFF24", {}, pron("three") + " " + letters("D")},           // full-width "3D"
        {"hello\u2026", {"\u2026", "."}, pron("hello") + "\u2026"},          // an allowed "…" stays one mark
        {"hello\u2026", {"."}, pron("hello") + "..."},                       // else it is three full stops
    };
    for (const auto& r : rows) EXPECT_EQ(make({}, r.allowed).phonemize(r.text), r.expected) << r.text;
}

TEST(KokoroAneEnglishPhonemizer, StopBetweenWords) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(make().phonemize("hello", stop.get_token()), platform::CancellationError);
}

// Sentences of CMU words through the English lexicon cache as the owner loads it: each word is its
// entry's pieces joined, the words spaced, punctuation glued on.
TEST(KokoroAneEnglishPhonemizer, SentencesOfDictionaryWords) {
    const fs::path folder = US_LEXICON_FOLDER;
    LexiconAssetCache cache;
    cache.ensureLoaded(folder, test::usLexiconSymbols());
    const auto lexicons = cache.lexicons();
    const auto& words = lexicons.word;
    const auto& cased = lexicons.caseSensitive;
    ASSERT_GT(words.size(), 100000u);
    const Phonemizer p(words, cased, {}, {",", ".", "?"});

    const auto entry = [&](const std::string& word) {
        std::string lowerWord = word;
        for (auto& c : lowerWord) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (const auto it = cased.find(word); it != cased.end()) return join(it->second);
        return join(words.at(lowerWord));
    };
    const std::vector<std::string> sentences{
        "The quick brown fox jumps over the lazy dog.",
        "Meanwhile, the committee reviewed seventeen proposals?",
        "Afrocentric scholars visited Antichrist exhibits, apparently.",
        "Zebras rarely understand quantum mechanics",
    };
    for (const auto& sentence : sentences) {
        std::string expected;
        std::istringstream in(sentence);
        for (std::string word; in >> word;) {
            std::string mark;
            if (std::string(",.?").find(word.back()) != std::string::npos) {
                mark = word.substr(word.size() - 1);
                word.pop_back();
            }
            expected += (expected.empty() ? "" : " ") + entry(word) + mark;
        }
        EXPECT_EQ(p.phonemize(sentence), expected) << sentence;
    }
    // Letters spelled from the 26 letter names.
    EXPECT_EQ(p.phonemize("AI FBI"), entry("A") + " " + entry("I") + " " + entry("F") + " " + entry("B") + " " + entry("I"));
}

// Everyday sentences through the road a caller takes (the English normaliser, then the phonemizer
// with the CMU-derived lexicon): each must come out as the pronunciations of the words a listener
// should hear, none dropped. Words this test lexicon lacks but the shipped one holds (contractions)
// and words that would go to the neural model are given by the custom lexicon.
TEST(KokoroAneEnglishPhonemizer, EverydaySentencesAreSpokenAsTheirWords) {
    LexiconAssetCache cache;
    cache.ensureLoaded(US_LEXICON_FOLDER, test::usLexiconSymbols());
    const auto lexicons = cache.lexicons();
    const Phonemizer::CustomLexicon custom{
        {"don't", "dˈoʊnt"}, {"i'm", "ˈaɪm"}, {"it's", "ˈɪts"}, {"o'clock", "əklˈɑk"},
        {"café", "kæfˈeɪ"}, {"москва", "mɐskvˈa"}, {"euros", "jˈʊɹoʊz"},
    };
    const Phonemizer p(lexicons.word, lexicons.caseSensitive, custom, {",", ".", ";", "?", "!"});

    // The spoken words, each from the custom lexicon, the exact spelling's entry or the lower-cased
    // one, punctuation glued to the word before it.
    const auto pronounced = [&](const std::string& words) {
        std::string out;
        std::istringstream in(words);
        for (std::string word; in >> word;) {
            std::string mark;
            while (!word.empty() && std::string(",.;?!").find(word.back()) != std::string::npos) {
                mark.insert(0, 1, word.back());
                word.pop_back();
            }
            auto lower = Phonemizer::normalizeWordCharacters(word);
            std::string entry;
            if (const auto it = custom.find(lower); it != custom.end()) entry = it->second;
            else if (const auto cased = lexicons.caseSensitive.find(word); cased != lexicons.caseSensitive.end())
                entry = join(cased->second);
            else entry = join(lexicons.word.at(lower));
            out += (out.empty() ? "" : " ") + entry + mark;
        }
        return out;
    };
    const std::vector<std::pair<std::string, std::string>> rows{
        {"Don't go, I'm late.", "Don't go, I'm late."},
        {"It's 1.05 km, not 0.05.", "It's one point zero five kilometers, not zero point zero five."},
        {"Call 555-0199 at 9:00 on 01/05/2024.",
         "Call five five five, zero one nine nine at nine o'clock on January fifth twenty twenty four."},
        {"3D, 5G and Q4, version 2.0.1.", "three D, five G and Q four, version two point zero point one."},
        {"Café in Москва.", "Café in Москва."},
        {"\uFB01le", "file"},
        {"½ of 2²", "one half of two squared"},
        {"He is 6'2\" tall; it is 20℃.", "He is six feet two inches tall; it is twenty degrees Celsius."},
        {"\uFF28\uFF45\uFF4C\uFF4C\uFF4F, 747s and A380.", "Hello, seven forty seven s and A three eighty."},
        {"It costs $3 billion.", "It costs three billion dollars."},
        {"It costs -5 €, or $3 billion.", "It costs minus five euros, or three billion dollars."},
        {"There were 50000 fans; 1 in 5 left.", "There were fifty thousand fans; one in five left."},
        {"Open 24/7, the 16:9 screen.", "Open twenty four seven, the sixteen to nine screen."},
        {"Dr. Smith met Henry VIII in World War II.", "Doctor Smith met Henry the eighth in World War two."},
        {"It costs $5.", "It costs five dollars."},
        {"Turn onto Main St. and park.", "Turn onto Main street and park."},
        {"Call 911 now.", "Call nine one one now."},
        {"My number is 5551234567, call me.", "My number is five five five, one two three, four five six seven, call me."},
        {"Rocky II was better.", "Rocky two was better."},
        {"I found a $100 bill at Smith & Sons.", "I found a one hundred dollar bill at Smith and Sons."},
        {"It is 50\u00A2, 3x faster, for ages 18-25.", "It is fifty cents, three times faster, for ages eighteen to twenty five."},
        {"Symphony No. 5 is 5'11\" long.", "Symphony number five is five feet eleven inches long."},
    };
    for (const auto& [sentence, words] : rows)
        EXPECT_EQ(p.phonemize(EnglishTextNormalizer::normalize(sentence)), pronounced(words)) << sentence;
    // Past the length Lexwright reads at once, each sentence still reads as it does alone.
    std::string longText, longWords;
    while (longText.size() < (9u << 10)) {
        longText += (longText.empty() ? "" : " ") + std::string("It costs $5 on 3/4/2025.");
        longWords += (longWords.empty() ? "" : " ") + std::string("It costs five dollars on March fourth twenty twenty five.");
    }
    EXPECT_EQ(p.phonemize(EnglishTextNormalizer::normalize(longText)), pronounced(longWords));
}

}  // namespace
}  // namespace vocalith
