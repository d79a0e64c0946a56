/*
 * Pins down which JSON the tokenizer refuses and with what error, how it reads merges and added
 * tokens, and which ids a text encodes to. Most tokenizers are parsed from small JSON texts in
 * memory; loading from a folder is checked once. Expected ids are written by hand for small cases,
 * while for random merge tables they come from a slow, plain merge loop kept here as the
 * reference. The last test shares one tokenizer among threads and compares with ids computed
 * beforehand on a single thread.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/recognition/ctc/BpeTokenizer.h"
#include "Vocalith/testkit/recognition/ctc/CtcStandIns.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;
namespace fs = std::filesystem;

namespace {

// A piece's id is its position in `pieces` and a merge's priority its position in `merges`,
// earliest first, so expected ids can be counted off the lists.
std::shared_ptr<const BpeTokenizer> make(const std::vector<std::string>& pieces, const std::vector<std::string>& merges) {
    return BpeTokenizer::parse(testkit::bpeTokenizerJson(pieces, merges));
}

// The merge loop exactly as written: rescan every pair, merge every non-overlapping occurrence of
// the best one left to right, until no pair has a merge. Symbols are the characters of `text`.
std::vector<std::string> referenceMerge(std::vector<std::string> symbols,
                                        const std::vector<std::pair<std::string, std::string>>& merges) {
    while (symbols.size() >= 2) {
        // merges.size() stands for "no merge found". Searching only ranks below the best so far
        // lets the lowest rank win, and a pair listed twice counts at its first place.
        std::size_t best = merges.size();
        for (std::size_t i = 0; i + 1 < symbols.size(); ++i)
            for (std::size_t r = 0; r < best; ++r)
                if (merges[r].first == symbols[i] && merges[r].second == symbols[i + 1]) {
                    best = r;
                    break;
                }
        if (best == merges.size()) break;
        std::vector<std::string> next;
        // Stepping over both halves keeps merges from overlapping: with (a, a), "aaa" becomes
        // "aa", "a". Each pass joins at least one pair, so the outer loop ends.
        for (std::size_t i = 0; i < symbols.size();) {
            if (i + 1 < symbols.size() && symbols[i] == merges[best].first && symbols[i + 1] == merges[best].second) {
                next.push_back(symbols[i] + symbols[i + 1]);
                i += 2;
            } else {
                next.push_back(symbols[i++]);
            }
        }
        symbols = std::move(next);
    }
    return symbols;
}

}  // namespace

TEST(BpeTokenizer, LoadingRefusesWhatIsNotABpeTokenizer) {
    using Case = BpeTokenizer::Error::Case;
    // A field of the wrong type is reported as missing: a `model` that is an array, a vocabulary
    // id of "1" or 1.5, merges given as arrays.
    const struct {
        const char* json;
        Case errorCase;
        const char* text;
    } rows[] = {
        {"[1, 2]", Case::invalidJSON, "Invalid JSON: Root is not a dictionary"},
        {R"({"version": "1.0"})", Case::missingField, "Missing required field: model"},
        {R"({"model": []})", Case::missingField, "Missing required field: model"},
        {R"({"model": {"vocab": {}, "merges": []}})", Case::missingField, "Missing required field: model.type"},
        {R"({"model": {"type": "bpe", "vocab": {}, "merges": []}})", Case::unsupportedTokenizerType,
         "Unsupported tokenizer type: bpe. Only 'BPE' is supported."},
        {R"({"model": {"type": "WordPiece", "vocab": {}, "merges": []}})", Case::unsupportedTokenizerType,
         "Unsupported tokenizer type: WordPiece. Only 'BPE' is supported."},
        {R"({"model": {"type": "BPE", "merges": []}})", Case::missingField, "Missing required field: model.vocab"},
        {R"({"model": {"type": "BPE", "vocab": {"a": "1"}, "merges": []}})", Case::missingField,
         "Missing required field: model.vocab"},
        {R"({"model": {"type": "BPE", "vocab": {"a": 1.5}, "merges": []}})", Case::missingField,
         "Missing required field: model.vocab"},
        {R"({"model": {"type": "BPE", "vocab": {"a": 1}}})", Case::missingField, "Missing required field: model.merges"},
        {R"({"model": {"type": "BPE", "vocab": {"a": 1}, "merges": [["a", "b"]]}})", Case::missingField,
         "Missing required field: model.merges"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        const auto error = catchError<BpeTokenizer::Error>([&] { BpeTokenizer::parse(row.json); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), row.errorCase);
        EXPECT_EQ(error->errorDescription(), row.text);
    }
    EXPECT_THROW(BpeTokenizer::parse("{\"model\": "), nlohmann::json::parse_error);  // the parser's own error
    // Bytes after a NUL are no part of the file, and millions of small values are refused.
    EXPECT_THROW(BpeTokenizer::parse(testkit::bpeTokenizerJson({"a"}, {}) + '\0' + "junk"), nlohmann::json::parse_error);
    std::string many = "[";
    while (many.size() < (15u << 20)) many += "{},";
    // The closing bracket makes this complete JSON, over five million empty objects, so the error
    // comes from the bound and not from broken syntax.
    EXPECT_THROW(BpeTokenizer::parse(many + "{}]"), OutsideJsonBoundExceeded);

    testsupport::TempDir dir("bpe");
    const auto missing = catchError<BpeTokenizer::Error>([&] { BpeTokenizer::load(dir.path()); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorDescription(), "tokenizer.json not found at " + (dir.path() / "tokenizer.json").string());
    testsupport::writeFile(dir / "tokenizer.json", testkit::bpeTokenizerJson({"a"}, {}));
    EXPECT_EQ(BpeTokenizer::load(dir.path())->vocab().at("a"), 0);
    // A pipe fails at once rather than waiting for a writer.
    std::filesystem::remove(dir / "tokenizer.json");
    ASSERT_EQ(::mkfifo((dir / "tokenizer.json").c_str(), 0600), 0);
    const auto pipe = catchError<std::filesystem::filesystem_error>([&] { BpeTokenizer::load(dir.path()); });
    ASSERT_TRUE(pipe);
    EXPECT_EQ(pipe->code(), std::errc::invalid_argument);
}

TEST(BpeTokenizer, ReadsMergesAndAddedTokensAsWritten) {
    nlohmann::json root = nlohmann::json::parse(
        testkit::bpeTokenizerJson({"a", "b"}, {"a b", "a b c", "  x y", "nospace", "x ", "a b"}));
    // The entry without `content` is skipped, and for the repeated "a" the later id, 11, replaces
    // 9.
    root["added_tokens"] = {{{"content", "<unk>"}, {"id", 7}}, {{"content", "a"}, {"id", 9}},
                            {{"id", 3}},                       {{"content", "a"}, {"id", 11}}};
    const auto t = BpeTokenizer::parse(root.dump());
    // Leading spaces are dropped and the next space splits the line, so "a b c" gives ("a", "b
    // c"). Lines without two parts vanish; the repeated pair stays.
    const std::vector<std::pair<std::string, std::string>> merges{{"a", "b"}, {"a", "b c"}, {"x", "y"}, {"a", "b"}};
    EXPECT_EQ(t->merges(), merges);
    EXPECT_EQ(t->addedTokens(), (std::unordered_map<std::string, int>{{"<unk>", 7}, {"a", 11}}));

    // One element that is not an object discards the whole list, the valid "<unk>" entry included.
    root["added_tokens"] = {{{"content", "<unk>"}, {"id", 7}}, "not an object"};
    EXPECT_TRUE(BpeTokenizer::parse(root.dump())->addedTokens().empty());
}

TEST(BpeTokenizer, EncodesByMergePriority) {
    // ids:                  0       1    2    3    4     5     6     7      8
    const auto t = make({"\u2581", "a", "b", "c", "ab", "bc", "aa", "\u2581a", "\u2581ab"},
                        {"a b", "b c", "a a", "\u2581 a", "\u2581a b", "a b"});
    // The repeated "a b" must keep its first rank. At its last rank, "ab" with a boundary would
    // merge (▁, a) and then (▁a, b), giving 8 instead of 0, 4, and "abc" would give 1, 5.
    const struct {
        const char* text;
        // True puts a ▁ before the text, even before an empty one.
        bool boundary;
        std::vector<int> ids;
    } rows[] = {
        {"", false, {}},
        {"", true, {0}},
        {"abc", false, {4, 3}},          // (a, b) comes before (b, c)
        {"aaa", false, {6, 1}},          // one pass merges the first two and leaves the third
        {"aaaa", false, {6, 6}},
        {"ab", true, {0, 4}},          // (a, b) before (▁, a)
        {"b", true, {0, 2}},
        {"a  b", false, {1, 0, 0, 2}},   // two spaces, two markers
        {"a  b", true, {7, 0, 0, 2}},
        {"ba", true, {0, 2, 1}},
        {"AB", false, {4}},              // lower-cased first
        {"a\u00a0b", false, {1, 0, 2}},  // NFKC turns the no-break space into a space
        {"a\tb", false, {1, 0, 2}},      // a tab is no space: unknown, and the fallback is id 0
        {"\u00c4b", false, {0, 2}},      // "ä" is unknown
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(t->encode(row.text, false, row.boundary), row.ids);
        EXPECT_EQ(t->encode(row.text, true, row.boundary), row.ids);  // special tokens change nothing
    }
}

TEST(BpeTokenizer, UserPerceivedCharactersAndFallbacks) {
    // "e" + combining acute is one character, CR LF is one character.
    const auto t = make({"x", "e\u0301", "\r\n", "\u00e9", "<unk>"}, {});
    EXPECT_EQ(t->encode("e\u0301", false, false), (std::vector<int>{3}));  // NFKC composes it to "é"
    EXPECT_EQ(t->encode("x\r\nx", false, false), (std::vector<int>{0, 2, 0}));
    // With "<unk>" in the vocabulary, an unknown character gets its id, here 4, instead of falling
    // back to 0.
    EXPECT_EQ(t->encode("\u00c9\u2126q", false, false), (std::vector<int>{3, 4, 4}));  // É → é; Ω and q unknown

    nlohmann::json root = nlohmann::json::parse(testkit::bpeTokenizerJson({"a", "<unk>"}, {}));
    root["added_tokens"] = {{{"content", "a"}, {"id", 40}}, {{"content", "<unk>"}, {"id", 41}}};
    // The vocabulary alone would give "a" id 0 and "<unk>" id 1; the same two strings as added
    // tokens give 40 and 41.
    const auto added = BpeTokenizer::parse(root.dump());
    EXPECT_EQ(added->encode("az", false, false), (std::vector<int>{40, 41}));  // added tokens win over the vocabulary
}

TEST(BpeTokenizer, MatchesTheRescanningMergeLoop) {
    // Random merge tables over a small alphabet, random texts: the fast merge must give the pieces
    // the rescanning loop gives, in every case.
    std::mt19937 random(7);
    // Repeating a and b makes them twice as frequent as c or a space, so merges apply more often.
    const std::string alphabet = "abcab ";
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> pieces{"\u2581"};
        std::vector<std::pair<std::string, std::string>> merges;
        std::vector<std::string> mergeLines;
        // Grows with each merge, so later merges can build on earlier results, such as "ab" with
        // "c".
        std::vector<std::string> known{"a", "b", "c", "\u2581"};
        const int mergeCount = 1 + static_cast<int>(random() % 12);
        for (int m = 0; m < mergeCount; ++m) {
            const auto& l = known[random() % known.size()];
            const auto& r = known[random() % known.size()];
            merges.emplace_back(l, r);
            mergeLines.push_back(l + " " + r);
            // `l` and `r` refer into `known`. The sum is built before push_back can move the
            // storage, but neither may be used after this line.
            known.push_back(l + r);
        }
        for (const auto& k : known) pieces.push_back(k);
        const auto t = make(pieces, mergeLines);
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];

        // The leading marker matches the `true` boundary argument passed to encode below.
        std::vector<std::string> symbols{"\u2581"};
        for (const char c : text) symbols.push_back(c == ' ' ? "\u2581" : std::string(1, c));
        std::vector<int> expected;
        // Ids are looked up in the tokenizer because `pieces` holds duplicates, "▁" at least. The
        // lookup finds every merged piece, since each merge result was added to `known`.
        for (const auto& piece : referenceMerge(symbols, merges)) expected.push_back(t->vocab().at(piece));
        ASSERT_EQ(t->encode(text, false, true), expected) << "text '" << text << "' round " << round;
    }
}

TEST(BpeTokenizer, EncodesFromManyThreadsAtOnce) {
    const auto t = make({"\u2581", "a", "b", "\u2581a", "ab", "\u00e9"}, {"\u2581 a", "a b"});
    const std::vector<std::string> texts{"ab ab", "\u00c9ab a", "", "b a b a", "x\u00a0ab"};
    std::vector<std::vector<int>> expected;
    // Must be complete before the threads start, as they read it without a lock.
    for (const auto& text : texts) expected.push_back(t->encode(text, false, true));
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round)
                for (std::size_t i = 0; i < texts.size(); ++i)
                    if (t->encode(texts[i], false, true) != expected[i]) ++mismatches;
        });
    // The threads hold references to the locals above, so they must finish before the count is
    // read and the test returns.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
}
