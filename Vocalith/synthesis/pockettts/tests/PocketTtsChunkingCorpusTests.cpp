/*
 * Checks text chunking on runs of words taken from a real corpus rather than hand-made sentences.
 * Seeded helpers cut the texts and pair each with a token budget and a voice position; the first
 * test chunks them and compares token counts with the spm_encode program. The second follows one
 * text from a written constants pack through chunking and encoding to its embedding rows. The last
 * chunks the same cases on eight threads that share one bundle and expects the single-threaded
 * results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/synthesis/pockettts/PocketTtsConstants.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstantsLoader.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace S = vocalith::PocketTtsSynthesizer;
namespace kit = vocalith::testkit::pockettts;

namespace {

// Splits on whitespace and keeps order and repeats, so a run of neighbouring words reads like the
// corpus, with punctuation still attached to its word.
std::vector<std::string> corpusWords() {
    std::vector<std::string> words;
    for (const auto& path : kit::corpusPaths()) {
        std::ifstream in(path);
        for (std::string word; in >> word;) words.push_back(word);
    }
    return words;
}

// Loaded on the first call and shared by the later ones, so the model file is parsed once however
// many cases run.
const SentencePieceTokenizer& tokenizer() {
    static const SentencePieceTokenizer instance(testsupport::readFile(kit::tokenizerModelPath()));
    return instance;
}

// Splits at the space character alone, so a tab or line break stays inside a word. Empty pieces
// are not counted: "a  b" gives 2.
std::size_t spaceWordCount(const std::string& s) {
    std::istringstream in(s);
    std::size_t n = 0;
    for (std::string w; std::getline(in, w, ' ');) n += !w.empty();
    return n;
}

std::string withoutSpaces(std::string s) {
    std::erase(s, ' ');
    return s;
}

// The budget here has already been through tokenBudget for this position; it is not the number
// first drawn.
struct TextCase {
    std::string text;
    std::int64_t budget, position;
};

// The same seed gives the same cases in a build, so a failure can be repeated. The corpus must
// hold at least 400 words: the start is drawn from 0 to words.size() - length, an unsigned
// difference that would wrap for a shorter corpus. With 1000 words and a length of 400, start lies
// in 0 to 600.
std::vector<TextCase> randomCases(int count, unsigned seed) {
    static const auto words = corpusWords();
    std::mt19937 rng(seed);
    std::vector<TextCase> cases;
    for (int i = 0; i < count; ++i) {
        const auto length = std::uniform_int_distribution<std::size_t>(1, 400)(rng);
        const auto start = std::uniform_int_distribution<std::size_t>(0, words.size() - length)(rng);
        std::string text;
        for (std::size_t w = start; w < start + length; ++w) text += (w > start ? " " : "") + words[w];
        const auto position = std::uniform_int_distribution<std::int64_t>(0, 480)(rng);
        const auto requested = std::uniform_int_distribution<std::int64_t>(1, 512)(rng);
        cases.push_back({text, S::tokenBudget(requested, position), position});
    }
    return cases;
}

std::vector<S::TextChunk> chunkCase(const TextCase& c) {
    // The fourth argument may not exceed the budget, so a budget of 20 passes 20 and a budget of
    // 300 passes 50.
    return S::chunkText(c.text, tokenizer(), c.budget, std::min<std::int64_t>(c.budget, 50), c.position,
                        PocketTtsLanguage::english);
}

// spm_encode's ids for each line (no line may hold a line break).
std::vector<std::vector<int>> spmEncode(const std::vector<std::string>& lines) {
    testsupport::TempDir dir("spm");
    {
        // The inner block closes the stream, which flushes it, before spm_encode opens the file.
        std::ofstream out(dir / "in.txt");
        for (const auto& line : lines) out << line << '\n';
    }
    const auto result = testsupport::runProcess({"spm_encode", "--model=" + kit::tokenizerModelPath().string(),
                                                 "--output_format=id", "--output=" + (dir / "ids.txt").string(),
                                                 (dir / "in.txt").string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::vector<int>> ids;
    std::ifstream in(dir / "ids.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream numbers(line);
        // The list is added before any number is parsed, so an empty output line still yields an
        // empty list and later lines keep the index of their input.
        ids.emplace_back();
        for (int id; numbers >> id;) ids.back().push_back(id);
    }
    return ids;
}

}  // namespace

TEST(PocketTtsChunkingCorpus, RandomTextsBudgetsAndVoicePositions) {
    if (!testsupport::haveProgram("spm_encode")) GTEST_FAIL() << "spm_encode missing (package sentencepiece)";
    std::vector<std::string> prepared;  // every chunk, sentence and clause as a fit test prepares it
    for (const auto& c : randomCases(150, 87)) {
        SCOPED_TRACE("budget " + std::to_string(c.budget) + " position " + std::to_string(c.position) + ": " + c.text);
        const auto chunks = chunkCase(c);
        // An assertion rather than an expectation, because front() on an empty list is undefined.
        ASSERT_FALSE(chunks.empty());
        EXPECT_FALSE(chunks.front().isMidSentence);
        std::string joined;
        for (const auto& chunk : chunks) {
            joined += chunk.text;
            const auto p = S::prepareText(chunk.text, chunk.isMidSentence, PocketTtsLanguage::english);
            prepared.push_back(p.text);
            const auto n = static_cast<std::int64_t>(tokenizer().encode(p.text).size());
            // Two limits hold at once: the prepared text's tokens stay within the budget, and the
            // voice position, those tokens and the estimated frames together stay within the cache
            // length.
            const bool fits = n <= c.budget &&
                              c.position + n + S::estimatedFrames(p.text) <= PocketTtsConstants::kvCacheMaxLen;
            // A chunk of one word may break the limits.
            EXPECT_TRUE(fits || spaceWordCount(chunk.text) == 1) << '"' << chunk.text << "\" " << n;
            if (chunk.isMidSentence) {
                // Pieces of one sentence only: never merged with an item that begins a sentence.
                const auto sentences = S::splitIntoSentences(chunk.text, PocketTtsLanguage::english);
                // Sentences with no letter or digit are left out of the count, so a stray piece of
                // punctuation beside a sentence does not fail the check.
                EXPECT_LE(std::count_if(sentences.begin(), sentences.end(),
                                        [](const std::string& s) {
                                            return std::any_of(s.begin(), s.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); });
                                        }),
                          1)
                    << chunk.text;
            }
        }
        // Chunking may change spacing at the joints but must not lose, repeat or reorder any other
        // character of the normalized text.
        EXPECT_EQ(withoutSpaces(joined), withoutSpaces(S::normalizeText(c.text, PocketTtsLanguage::english)));
        for (const auto& sentence : S::splitIntoSentences(S::normalizeText(c.text, PocketTtsLanguage::english),
                                                          PocketTtsLanguage::english)) {
            prepared.push_back(S::prepareText(sentence, false, PocketTtsLanguage::english).text);
            for (const auto& clause : S::splitIntoClauses(sentence))
                prepared.push_back(S::prepareText(clause, false, PocketTtsLanguage::english).text);
        }
    }
    // The texts are collected first and encoded together, so the program starts once instead of
    // once per chunk.
    const auto expected = spmEncode(prepared);
    // Guards the indexing below: a line break inside a prepared text would shift every later
    // result.
    ASSERT_EQ(expected.size(), prepared.size());
    // The counts decide every fit; where two segmentations score exactly alike ("ww" + "w" or
    // "w" + "ww") the ids may differ in order, never in number.
    for (std::size_t i = 0; i < prepared.size(); ++i)
        ASSERT_EQ(tokenizer().encode(prepared[i]).size(), expected[i].size()) << '"' << prepared[i] << '"';
}

// The written pack stores each row's index in its first column, so a row that starts with the
// token's id proves the right row was picked.
TEST(PocketTtsChunkingCorpus, FromThePackToTheEmbeddingRows) {
    testsupport::TempDir dir("road");
    kit::writeConstantsPack(dir / "english");
    const auto bundle = PocketTtsConstantsLoader::load(dir / "english");
    const auto text = randomCases(1, 5).front().text + " I saw it... Really? He said \"yes.\"";
    const auto budget = S::tokenBudget(512, 126);
    const auto chunks = S::chunkText(text, bundle.tokenizer, budget, 50, 126, PocketTtsLanguage::english);
    // With a single chunk the loop would say nothing about text that has been split.
    ASSERT_GT(chunks.size(), 1u);
    for (const auto& chunk : chunks) {
        const auto prepared = S::prepareText(chunk.text, chunk.isMidSentence, PocketTtsLanguage::english);
        const auto ids = bundle.tokenizer.encode(prepared.text);
        ASSERT_FALSE(ids.empty());
        const auto rows = S::embedTokens(ids, bundle);
        ASSERT_EQ(rows.size(), ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            ASSERT_EQ(rows[i][0], static_cast<float>(ids[i])) << chunk.text;
            ASSERT_EQ(rows[i][kit::embedRowMarker], 1.0f);
        }
    }
}

TEST(PocketTtsChunkingCorpus, ConcurrentChunkingSharesOneTokenizerAndBundle) {
    testsupport::TempDir dir("threads");
    kit::writeConstantsPack(dir / "english", {.tableRows = 1000});
    const auto bundle = PocketTtsConstantsLoader::load(dir / "english");
    const auto cases = randomCases(12, 8);
    std::vector<std::vector<S::TextChunk>> expected;
    for (const auto& c : cases)
        expected.push_back(S::chunkText(c.text, bundle.tokenizer, c.budget, std::min<std::int64_t>(c.budget, 50),
                                        c.position, PocketTtsLanguage::french24L));
    // Each thread writes its own element only, so the counters need no lock.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                // Each thread starts at a different case, so different texts overlap in time: of
                // the 12 cases, thread 3 begins with case 3 and ends with case 2.
                const auto& c = cases[(i + static_cast<std::size_t>(t)) % cases.size()];
                const auto chunks = S::chunkText(c.text, bundle.tokenizer, c.budget,
                                                 std::min<std::int64_t>(c.budget, 50), c.position,
                                                 PocketTtsLanguage::french24L);
                mismatches[static_cast<std::size_t>(t)] += chunks != expected[(i + static_cast<std::size_t>(t)) % cases.size()];
                for (const auto& chunk : chunks) {
                    const auto ids = bundle.tokenizer.encode(S::prepareText(chunk.text, chunk.isMidSentence,
                                                                            PocketTtsLanguage::french24L).text);
                    // The rows are dropped; the call is there to read the shared table while other
                    // threads chunk and encode.
                    S::embedTokens(ids, bundle);
                }
            }
        });
    }
    // The counters may be read only after every thread has ended.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}
