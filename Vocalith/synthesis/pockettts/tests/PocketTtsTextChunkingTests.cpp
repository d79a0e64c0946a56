/*
 * Checks how text becomes model input: token budgets, text preparation, sentence and clause
 * splitting, chunking, and the arrays fed to the models. Most tests are tables of inputs with
 * exact expected results. The chunker tests rest on a tokenizer with easily counted tokens, so
 * each limit can be worked out by hand. They depend on the earlier stages, since a chunk's cost is
 * that of its prepared text, padding and added full stop included, and the room left depends on
 * the voice's cache position.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/testkit/synthesis/pockettts/LetterTokenizer.h"
#include "platform/log/Log.h"

using namespace vocalith;
namespace S = vocalith::PocketTtsSynthesizer;
using L = PocketTtsLanguage;
using Chunks = std::vector<S::TextChunk>;
using Strings = std::vector<std::string>;

namespace {

// The eight spaces that preparation puts before a text of fewer than five words, unless it is a
// mid-sentence piece.
const std::string pad(8, ' ');

// n one-token words, the last followed by `end`.
std::string words(int n, const std::string& end = ".") {
    std::string out;
    // The space goes with the word after it and costs no token: words(19) is 19 words and a full
    // stop, 20 tokens.
    for (int i = 0; i < n; ++i) out += (i ? " a" : "a");
    return out + end;
}

// The defaults stand for an empty voice cache: 511 is what tokenBudget(512, 0) gives, and 50 is
// the target up to which neighbouring pieces are merged.
Chunks chunk(const std::string& text, std::int64_t budget = 511, std::int64_t preferred = 50,
             std::int64_t position = 0, PocketTtsLanguage language = L::english) {
    return S::chunkText(text, testkit::pockettts::letterTokenizer(), budget, preferred, position, language);
}

// Counts the text as given, without the padding or full stop that preparation may add.
std::size_t tokens(const std::string& text) { return testkit::pockettts::letterTokenizer().encode(text).size(); }

}  // namespace

namespace vocalith::PocketTtsSynthesizer {
// Has to stand in the namespace of TextChunk, because googletest finds it by argument-dependent
// lookup. Without it a failed comparison would not show the chunk's text and flag in readable
// form.
void PrintTo(const TextChunk& chunk, std::ostream* os) { *os << '"' << chunk.text << '"' << (chunk.isMidSentence ? " (mid)" : ""); }
}  // namespace vocalith::PocketTtsSynthesizer

TEST(PocketTtsTokenBudget, BudgetsAndTheirMessages) {
    // The budget is the smaller of the requested tokens and the room left in 512 positions with
    // one kept free: 512 - 0 - 1 = 511, then min(100, 211) = 100, then 512 - 510 - 1 = 1.
    EXPECT_EQ(S::tokenBudget(512, 0), 511);
    EXPECT_EQ(S::tokenBudget(100, 300), 100);
    EXPECT_EQ(S::tokenBudget(512, 510), 1);
    struct Row {
        std::int64_t tokens, position;
        const char* message;
    };
    // At position 511 the room left is 0, which is refused instead of being returned as a budget.
    // A negative position is refused too.
    const Row refused[] = {
        {512, 511, "PocketTTS voice conditioning uses 511 of 512 cache positions, leaving too little room for generation"},
        {0, 5, "PocketTTS maxTokensPerChunk must be greater than zero"},
        {5, -1, "PocketTTS voice cache position cannot be negative"},
    };
    for (const auto& row : refused) {
        try {
            S::tokenBudget(row.tokens, row.position);
            ADD_FAILURE() << row.message;
        } catch (const PocketTTSError& e) {
            EXPECT_EQ(e.errorCase(), PocketTTSError::Case::processingFailed);
            EXPECT_EQ(e.payload(), row.message);
        }
    }
}

TEST(PocketTtsTokenBudget, VoicePositions) {
    PocketTtsVoiceData prompt;
    prompt.promptLength = 125;
    // A prompt takes one position more than its length, 125 + 1 = 126, but an empty prompt takes
    // none.
    EXPECT_EQ(S::estimatedVoiceCachePosition(prompt), 126);
    prompt.promptLength = 0;
    EXPECT_EQ(S::estimatedVoiceCachePosition(prompt), 0);
    PocketTtsVoiceData stock;
    // The layers disagree here, and the furthest one counts: 210, not the snapshot's own length of
    // 125. That length is used only when there are no layers, as in the 77 below.
    stock.cacheSnapshot = PocketTtsVoiceCacheSnapshot{{{{}, 200}, {{}, 210}, {{}, 205}}, 125};
    EXPECT_EQ(S::estimatedVoiceCachePosition(stock), 210);
    stock.cacheSnapshot = PocketTtsVoiceCacheSnapshot{{}, 77};
    EXPECT_EQ(S::estimatedVoiceCachePosition(stock), 77);
}

TEST(PocketTtsPrepareText, Examples) {
    struct Row {
        std::string text;
        bool mid;
        PocketTtsLanguage language;
        std::string prepared;
        std::int64_t frames;
    };
    // A whole sentence gets a capital first letter and a full stop if it has no end mark, and
    // loses trailing commas, semicolons and colons. A mid-sentence piece keeps its case and ending
    // and gets no padding, however short. Guillemets become plain quotes in French but not in
    // German or English. Five words are enough to go without padding, and the frames after the end
    // of speech then drop from 3 to 1. Empty text turns into the padding alone, with no full stop.
    const Row rows[] = {
        {"hello world", false, L::english, pad + "Hello world.", 3},
        {"  hi,;:", false, L::english, pad + "Hi.", 3},
        {"this is a much longer sentence here", false, L::english, "This is a much longer sentence here.", 1},
        {"and then, more", true, L::english, "and then, more", 1},
        {"Il a dit \u00AB bonjour \u00BB", true, L::french24L, "Il a dit \" bonjour \"", 1},
        {"Il a dit \u00AB bonjour \u00BB", true, L::german, "Il a dit \u00AB bonjour \u00BB", 1},
        {"a\u00A0b\u202Fc", true, L::french24L, "a b c", 1},
        {"\u00ABl\u00E9an\u00BB", false, L::english, pad + "\u00ABl\u00E9an\u00BB.", 3},
        {"\u00DFa b c d e", false, L::english, "SSa b c d e.", 1},
        {"e\u0301t\u00E9 ici", false, L::english, pad + "E\u0301t\u00E9 ici.", 3},
        {"\u2018quoted\u2019 \u201Cwords\u201D\t\n  here ", true, L::english, "'quoted' \"words\" here", 1},
        {"", false, L::english, pad, 3},
        {"really?", false, L::english, pad + "Really?", 3},
    };
    for (const auto& row : rows) {
        const auto prepared = S::prepareText(row.text, row.mid, row.language);
        EXPECT_EQ(prepared.text, row.prepared) << row.text;
        EXPECT_EQ(prepared.framesAfterEos, row.frames) << row.text;
    }
}

TEST(PocketTtsPrepareText, FrameEstimates) {
    EXPECT_EQ(S::estimatedFrames(""), 25);
    // The values fit 25 frames plus 6.25 per word, rounded up: ten words give 87.5, so 88, and
    // three give 43.75, so 44.
    EXPECT_EQ(S::estimatedFrames("a b c d e f g h i j"), 88);
    EXPECT_EQ(S::estimatedFrames("a\tb\u2003c"), 44);  // any white space separates words here
    EXPECT_EQ(S::maxGenerationFrames(""), 25);
    // The cap fits 25 frames plus 12.5 per word, rounded down: one word gives 37.5, so 37, and
    // three give 62.5, so 62.
    EXPECT_EQ(S::maxGenerationFrames("one"), 37);
    EXPECT_EQ(S::maxGenerationFrames("one two three"), 62);
    EXPECT_EQ(S::maxGenerationFrames("one\ttwo"), 37);  // only U+0020 separates words here
}

TEST(PocketTtsSentences, SentenceAndClauseRules) {
    struct Row {
        std::string text;
        PocketTtsLanguage language;
        Strings sentences;
    };
    // A full stop does not end a sentence after a known abbreviation, after an initial, or inside
    // a number such as 3.14. Which abbreviations count depends on the language: "p." and "cf."
    // hold a French sentence together, while "p." ends an English one. Further marks in a row
    // become pieces of their own, and a closing quote falls to the next piece; the chunker puts
    // both back later.
    const Row rows[] = {
        {"Dr. Smith arrived. He sat.", L::english, {"Dr. Smith arrived.", "He sat."}},
        {"J. Smith won.", L::english, {"J. Smith won."}},
        {"Pi is 3.14 today.", L::english, {"Pi is 3.14 today."}},
        {"I saw it... Really?", L::english, {"I saw it.", ".", ".", "Really?"}},
        {"M. Dupont est l\u00E0.", L::french24L, {"M. Dupont est l\u00E0."}},
        {"M. Dupont est l\u00E0.", L::english, {"M. Dupont est l\u00E0."}},
        {"Voir p. 5 et cf. la suite. Fin.", L::french24L, {"Voir p. 5 et cf. la suite.", "Fin."}},
        {"Voir p. 5. Fin.", L::english, {"Voir p.", "5.", "Fin."}},
        {"Why?! No.", L::english, {"Why?", "!", "No."}},
        {"He said \"Hi!\" Then left", L::english, {"He said \"Hi!", "\" Then left"}},
        {"   ", L::english, {}},
        // The word before a full stop is its last piece between spaces: a tab stays inside it.
        {" \tDr. Who. x\tSt. y.", L::english, {"Dr. Who.", "x\tSt.", "y."}},
    };
    for (const auto& row : rows) EXPECT_EQ(S::splitIntoSentences(row.text, row.language), row.sentences) << row.text;
    // A comma between digits does not end a clause, so 1,000 and 2,000 stay whole.
    EXPECT_EQ(S::splitIntoClauses("The price was 1,000 dollars, not 2,000."),
              (Strings{"The price was 1,000 dollars,", "not 2,000."}));
    // A mark ends its clause even with no space after it, and a leading mark forms a clause by
    // itself.
    EXPECT_EQ(S::splitIntoClauses(",a; b:c,"), (Strings{",", "a;", "b:", "c,"}));
}

TEST(PocketTtsChunker, TextsThatFitStayWhole) {
    // Blank text still gives one empty chunk, not an empty list.
    EXPECT_EQ(chunk(""), (Chunks{{"", false}}));
    EXPECT_EQ(chunk(" \t\n "), (Chunks{{"", false}}));
    // White space between sentences, line breaks included, comes out as a single space.
    EXPECT_EQ(chunk("One.  Two!\nThree?"), (Chunks{{"One. Two! Three?", false}}));
    // Chunks compare by canonical equivalence.
    EXPECT_EQ((S::TextChunk{"\u00E9", false}), (S::TextChunk{"e\u0301", false}));
    // The texts are equivalent here, so it is the flag alone that makes the chunks differ.
    EXPECT_NE((S::TextChunk{"\u00E9", false}), (S::TextChunk{"e\u0301", true}));
}

TEST(PocketTtsChunker, NeighboursMergeWhileTheJoinedTextEncodesWithinTheTarget) {
    const std::string a = words(19), b = words(24), c = words(29);
    ASSERT_EQ(tokens(a), 20u);
    ASSERT_EQ(tokens(b), 25u);
    ASSERT_EQ(tokens(c), 30u);
    ASSERT_EQ(tokens(a + " " + b), 45u);
    // The first two join at 45 tokens, within the target of 50. Adding the third would make 75, so
    // it starts a new chunk.
    EXPECT_EQ(chunk(a + " " + b + " " + c), (Chunks{{a + " " + b, false}, {c, false}}));
}

TEST(PocketTtsChunker, TheCacheLimitSplitsASentenceWithinTheBudget) {
    // Ten words, 30 tokens: 400 + 30 + 88 = 518 positions, more than the cache holds.
    const std::string sentence = "abc abc abc abc ab, abc abc abc abc ab.";
    ASSERT_EQ(tokens(sentence), 30u);
    // The budget is 512 - 400 - 1 = 111, well above the sentence's 30 tokens, so the budget is not
    // what forces the split.
    const auto budget = S::tokenBudget(512, 400);
    EXPECT_EQ(chunk(sentence, budget, std::min<std::int64_t>(budget, 50), 400),
              (Chunks{{"abc abc abc abc ab,", false}, {"abc abc abc abc ab.", true}}));
    // Ten positions earlier the sum is 390 + 30 + 88 = 508, which fits in 512, and the sentence
    // stays whole.
    EXPECT_EQ(chunk(sentence, budget, std::min<std::int64_t>(budget, 50), 390), (Chunks{{sentence, false}}));
}

TEST(PocketTtsChunker, LongSentencesBecomeMidSentencePiecesThatNeverMergeAcross) {
    // A budget of 12 tokens; a prepared piece of under five words carries 8 padding spaces (8
    // tokens) and a full stop. "abc" alone fits (12), "abc abc" does not (15): every group of the
    // split is one word. Mid-sentence pieces are merged without preparation, and the last one
    // ("abc.", mid) does not merge with the next sentence's "Ab." although the two would fit.
    const auto chunks = chunk("abc abc, abc abc abc abc abc abc. Ab.", 12, 12);
    // The first piece is not mid-sentence, so it stays alone at its prepared 12 tokens. "abc, abc
    // abc" is 10 tokens and a further word would make 13, over the budget. "abc abc abc" is 9, and
    // "abc." would again make 13.
    const Chunks expected{{"abc", false}, {"abc, abc abc", true}, {"abc abc abc", true}, {"abc.", true}, {"Ab.", false}};
    EXPECT_EQ(chunks, expected);
    // One word longer than the budget stays whole.
    EXPECT_EQ(chunk("abcdefghijklmnopqrstuvwxyz", 5, 5), (Chunks{{"abcdefghijklmnopqrstuvwxyz", false}}));
}

TEST(PocketTtsChunker, ALoneLastWordJoinsTheGroupBeforeWhenBothStillFit) {
    // Budget 14: up to 13 one-token words fit (14 tokens with the full stop); 14 do not. The split
    // gives 13 + 1 words; moving one word over leaves 12 (13 tokens) and "a a" (8 + 2 + 1 = 11).
    const std::string sentence = words(14, "");
    EXPECT_EQ(chunk(sentence, 14, 14), (Chunks{{words(12, ""), false}, {"a a", true}}));
}

TEST(PocketTtsChunker, MarksAloneJoinTheirSentenceWithoutASpace) {
    // Comes to 41 tokens with its full stop.
    const std::string tail = words(40);  // too long to merge with anything under a target of 50
    EXPECT_EQ(chunk("I saw it... Really? " + tail), (Chunks{{"I saw it... Really?", false}, {tail, false}}));
    // Where merging is blocked the marks still never make a chunk of their own.
    EXPECT_EQ(chunk("I saw it... Really?", 511, 3), (Chunks{{"I saw it...", false}, {"Really?", false}}));
    // The closing quote was split off as a piece of its own, and it goes back to the sentence
    // before it.
    EXPECT_EQ(chunk(tail + " He said \"Hi!\""), (Chunks{{tail, false}, {"He said \"Hi!\"", false}}));
    // Marks at the very start have no sentence before them, so they join the one that follows.
    EXPECT_EQ(chunk("... a b c", 511, 3), (Chunks{{"...a b c", false}}));
    // With nothing but marks in the text they end up together in one chunk, even though the target
    // of 1 rules out ordinary merging.
    EXPECT_EQ(chunk("?! ...", 511, 1), (Chunks{{"?!...", false}}));
}

TEST(PocketTtsTextEmbedding, RowsForIdsAndClamping) {
    std::vector<float> table(4001 * 1024, 0.0f);
    // Row r starts with r, so the first value of a result tells which row was looked up.
    for (std::size_t r = 0; r < 4001; ++r) table[r * 1024] = static_cast<float>(r);
    PocketTtsConstantsBundle bundle{std::vector<float>(32, 0.0f), std::move(table), testkit::pockettts::letterTokenizer(),
                                    std::nullopt};
    // Must exist before the lookup, or the warnings checked below would not be captured.
    platform::log::ScopedCapture log;
    // Two ids are valid, 4000 being the last row, and one lies beyond each end. Those two are
    // clamped to rows 0 and 4000 with one warning apiece, in the order of the ids.
    const int ids[] = {5, -3, 4000, 4001};
    const auto rows = S::embedTokens(ids, bundle);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], 5.0f);
    EXPECT_EQ(rows[1][0], 0.0f);
    EXPECT_EQ(rows[2][0], 4000.0f);
    EXPECT_EQ(rows[3][0], 4000.0f);
    for (const auto& row : rows) EXPECT_EQ(row.size(), 1024u);
    EXPECT_EQ(log.messages("PocketTtsSynthesizer"),
              (Strings{"Token ID -3 out of range [0, 4001), clamping", "Token ID 4001 out of range [0, 4001), clamping"}));
    EXPECT_EQ(log.entries().front().type, platform::log::Type::error);  // warnings map to the journal's error level
    EXPECT_TRUE(S::embedTokens({}, bundle).empty());
}

TEST(PocketTtsTextEmbedding, FlowInputs) {
    // More values than the 32 needed are accepted; the first 32 are used, so the last one is 31 +
    // 0.5.
    std::vector<float> values(40);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) + 0.5f;
    const auto latent = S::makeLatentInput(values);
    EXPECT_EQ(latent->shape(), (std::vector<std::int64_t>{1, 1, 32}));
    EXPECT_EQ(latent->dataType(), platform::ml::MLMultiArrayDataType::float32);
    EXPECT_EQ(latent->data<float>()[31], 31.5f);
    const auto bos = S::makeBosEmbeddingArray(values);
    EXPECT_EQ(bos->shape(), (std::vector<std::int64_t>{32}));
    EXPECT_EQ(bos->data<float>()[0], 0.5f);
    const auto start = S::makeStartLatentInput();
    EXPECT_EQ(start->shape(), (std::vector<std::int64_t>{1, 1, 32}));
    // The start input is filled with NaN. A NaN never equals itself, so the bits are compared
    // instead of the floats.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(std::bit_cast<std::uint32_t>(start->data<float>()[i]), 0x7FC00000u);
    // One value short of 32 must throw in both functions, where a longer source did not.
    const std::vector<float> shortSource(31, 1.0f);
    EXPECT_THROW(S::makeLatentInput(shortSource), PocketTTSError);
    EXPECT_THROW(S::makeBosEmbeddingArray(shortSource), PocketTTSError);
}
