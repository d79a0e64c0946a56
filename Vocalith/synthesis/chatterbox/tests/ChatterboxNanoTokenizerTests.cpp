/*
 * Checks byte-level BPE and the tokenizer built on it, from the byte table up to files on disk.
 * The BPE tests call the table, symbol and merge functions directly, and one compares the merge
 * with a plain reference loop on seeded random words. Most tokenizer tests go through one helper
 * that turns in-memory JSON and merge text into a tokenizer, then look at ids or at the message of
 * a failure. Malformed content fails on construction, while id ranges are checked only by a
 * separate validate call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoTokenizer.h"
#include "Vocalith/synthesis/chatterbox/tests/AssetFailure.h"
#include "platform/core/Error.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using Ids = std::vector<std::int64_t>;
using Symbols = std::vector<std::string>;

namespace {

// A tokenizer over the given files' contents; the vocabulary gives every byte character its byte
// value as id, plus the extra entries.
ChatterboxNanoTokenizer tokenizer(const std::string& merges, const nlohmann::json& extraVocab = nlohmann::json::object(),
                                  const std::string& added = "{}", bool byteVocab = true) {
    nlohmann::json vocab = nlohmann::json::object();
    if (byteVocab) {
        const auto chars = bytesToUnicode();
        // Single bytes get ids 0 to 255, so expected ids can be written as character literals: 'y'
        // stands for id 121.
        for (int b = 0; b < 256; ++b) vocab[chars[static_cast<std::size_t>(b)]] = b;
    }
    // Written after the byte entries, so an extra key such as "q" replaces its byte id.
    for (const auto& [k, v] : extraVocab.items()) vocab[k] = v;
    // Each content travels with a file name, which load errors put in front of their message.
    return ChatterboxNanoTokenizer(
        {"vocab.json", vocab.dump(), "merges.txt", merges, "added_tokens.json", added});
}


TEST(ByteLevelBpe, ByteTable) {
    const auto chars = bytesToUnicode();
    ASSERT_EQ(chars.size(), 256u);
    // Bytes without a printable character of their own are numbered upwards from U+0100 in byte
    // order. Bytes 0 to 32 take the first 33 places, so space lands on U+0120. Bytes 127 to 160
    // take the next 34, which leaves place 67, U+0143, for byte 173.
    EXPECT_EQ(chars[0], "\u0100");
    EXPECT_EQ(chars[' '], "\u0120");
    EXPECT_EQ(chars['\n'], "\u010A");
    EXPECT_EQ(chars[173], "\u0143");
    EXPECT_EQ(chars['a'], "a");
    EXPECT_EQ(chars[255], "\u00FF");
    // Symbols stand for bytes, not characters: the two UTF-8 bytes of one accented letter give two
    // symbols.
    EXPECT_EQ(byteLevelSymbols(" \xC3\xA9", chars), (Symbols{"\u0120", "\u00C3", "\u00A9"}));
}

TEST(ByteLevelBpe, MergeLoop) {
    struct Case {
        BpeMergeRanks ranks;
        Symbols in, out;
    };
    // Rank goes before position: in the second case "b c" at 5 is merged ahead of "a b" at 7, and
    // "a bc" has no rule, so "a" stays alone. In the fourth, the first merge leaves "aa", "a",
    // which the rule "a aa" does not match because order counts.
    const std::vector<Case> cases{
        {{{"a b", 0}}, {"a", "b", "a", "b"}, {"ab", "ab"}},
        {{{"b c", 5}, {"a b", 7}}, {"a", "b", "c"}, {"a", "bc"}},
        {{{"a a", 0}, {"aa a", 1}}, {"a", "a", "a"}, {"aaa"}},          // leftmost among equal ranks
        {{{"a a", 0}, {"a aa", 1}}, {"a", "a", "a"}, {"aa", "a"}},
        {{}, {"x", "y"}, {"x", "y"}},
        {{{"a b", 0}}, {"a"}, {"a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(bpeMerge(c.in, c.ranks), c.out);
}

// The merge agrees with the definition (one lowest-rank, leftmost pair per round) on random words
// over three letters and random merge tables, where ties, overlaps and runs of one letter abound.
TEST(ByteLevelBpe, MergeAgreesWithRoundByRoundMerging) {
    const auto rounds = [](Symbols symbols, const BpeMergeRanks& ranks) {
        while (symbols.size() >= 2) {
            std::size_t best = 0;
            std::int64_t bestRank = 0;
            bool found = false;
            for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
                const auto rank = ranks.find(symbols[i] + " " + symbols[i + 1]);
                // The strict comparison keeps the earlier pair on equal ranks, which is the
                // leftmost rule.
                if (rank != ranks.end() && (!found || rank->second < bestRank)) {
                    best = i, bestRank = rank->second, found = true;
                }
            }
            if (!found) break;
            symbols[best] += symbols[best + 1];
            symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        }
        return symbols;
    };
    // A fixed seed and plain remainders, with no library distribution, make each run draw the same
    // cases.
    std::mt19937 random(3);
    for (int trial = 0; trial < 400; ++trial) {
        Symbols known{"a", "b", "c"};
        BpeMergeRanks ranks;
        const int rules = static_cast<int>(random() % 12);
        for (int r = 0; r < rules; ++r) {
            const std::string left = known[random() % known.size()], right = known[random() % known.size()];
            ranks.insert_or_assign(left + " " + right, static_cast<std::int64_t>(random() % 6));  // equal ranks too
            // Merged results become candidates for later rules, so chains such as "a b" followed
            // by "ab c" can arise.
            known.push_back(left + right);
        }
        // Lengths run from 0 to 39, so empty and one-symbol words are covered too.
        Symbols word(random() % 40);
        for (auto& s : word) s = std::string(1, static_cast<char>('a' + random() % 3));
        ASSERT_EQ(bpeMerge(word, ranks), rounds(word, ranks)) << "trial " << trial;
    }
}

TEST(ByteLevelBpe, MergesFile) {
    // The version line takes no rank; the first rule after it has rank 0.
    EXPECT_EQ(ChatterboxNanoTokenizer::parseMerges("#version: 0.2\na b\nc d\n"),
              (BpeMergeRanks{{"a b", 0}, {"c d", 1}}));
    // CR LF line ends keep every rule; other trailing blanks stay in the key.
    EXPECT_EQ(ChatterboxNanoTokenizer::parseMerges("#version: 0.2\r\na b\r\nc d \r\n\r\ne f\r"),
              (BpeMergeRanks{{"a b", 0}, {"c d ", 1}, {"e f\r", 2}}));
    // Without a version line the first line is already a rule. The blank line uses up no rank, and
    // the repeated "a b" keeps its later rank, 2 instead of 0.
    EXPECT_EQ(ChatterboxNanoTokenizer::parseMerges("a b\n\nc d\na b\n"), (BpeMergeRanks{{"a b", 2}, {"c d", 1}}));
    EXPECT_TRUE(ChatterboxNanoTokenizer::parseMerges("").empty());
    // Rules over "#" characters are rules, not comments.
    EXPECT_EQ(ChatterboxNanoTokenizer::parseMerges("#version: 0.2\n# #\na b\n## ##\n"),
              (BpeMergeRanks{{"# #", 0}, {"a b", 1}, {"## ##", 2}}));
}

TEST(ChatterboxNanoTokenizer, Normalisation) {
    // Empty input gets a stock sentence, but input of blanks alone ends up empty. Leading blanks
    // leave the first letter in lower case, as in "ok,". A closing comma counts as an ending,
    // while a full stop with a combining accent does not, so another is added.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "You need to add some text for me to talk."},
        {"hello world", "Hello world."},
        {"  ok\u2026  ", "ok,"},
        {" \t\n ", ""},
        {"\u00DFtra\u00DFe", "SStra\u00DFe."},
        {"ready: set\u2014go \u2013 \u201Cnow\u201D \u2018ok\u2019 , fine", "Ready, set-go - \"now\" 'ok', fine."},
        {"Why?", "Why?"},
        {"e\u0301", "E\u0301."},  // the whole first Character is upper-cased
        {"done.\u0301", "Done.\u0301."},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ChatterboxNanoTokenizer::normalizePunctuation(in), out) << in;
}

TEST(ChatterboxNanoTokenizer, Encoding) {
    const auto t = tokenizer("#version: 0.2\nH a\nh a\n\u0120 w\n", {{"Ha", 300}, {"ha", 301}, {"\u0120w", 302}},
                             R"({"[laugh]": 400, "<tag>": 401, "<tag>x": 402, "": 403})");
    // Added tokens are cut out first, and the text on either side is encoded by itself.
    EXPECT_EQ(t.encode("Ha[laugh]ha"), (Ids{300, 400, 301}));
    // The longer of two tokens starting at the same place wins; with "y" next, only "<tag>" fits
    // and the rest is ordinary text.
    EXPECT_EQ(t.encode("<tag>x"), (Ids{402}));
    EXPECT_EQ(t.encode("<tag>y"), (Ids{401, 'y'}));
    EXPECT_EQ(t.encode(" w"), (Ids{302}));
    EXPECT_EQ(t.encode("a  b"), (Ids{'a', ' ', ' ', 'b'}));  // "\s+(?!\S)" leaves the last space to " b"
    EXPECT_EQ(t.encode(""), Ids{});
    // The empty added token is never matched: encoding ends.
    EXPECT_EQ(t.encode("x"), (Ids{'x'}));
    // Four entries go in and three remain, since the empty one is left out.
    EXPECT_EQ(t.addedTokens().size(), 3u);
    EXPECT_EQ(t.addedTokens()[1].content, "<tag>x");  // after the 7-Character "[laugh]"
}

TEST(ChatterboxNanoTokenizer, MissingMergedSymbolsAreDropped) {
    // "ab" merges but is not in the vocabulary; the other piece is kept.
    const auto t = tokenizer("a b\n", {}, "{}");
    // The missing "ab" does not fall back to the ids of "a" and "b", and it raises no error.
    EXPECT_EQ(t.encode("ab c"), (Ids{' ', 'c'}));
    // Keys are not trimmed: "x y " never matches the pair "x y".
    const auto untrimmed = tokenizer("x y \n", {{"xy", 500}});
    EXPECT_EQ(untrimmed.encode("xy"), (Ids{'x', 'y'}));
    // No vocabulary at all: only added tokens give ids.
    const auto empty = tokenizer("", {}, R"({"[s]": 7})", false);
    EXPECT_EQ(empty.encode("hi [s] there"), (Ids{7}));
    // An empty message means nothing failed: id 7 is the largest that a limit of 8 allows.
    EXPECT_EQ(testing_support::malformedAssetMessage([&] { empty.validate(8); }), "");
}

TEST(ChatterboxNanoTokenizer, LoadAndValidationFailures) {
    // The limit is exclusive, so 50276 is the first id refused.
    EXPECT_EQ(testing_support::malformedAssetMessage([] { tokenizer("", {{"big", 50276}}).validate(50276); }),
              "vocab id 50276 for 'big' outside 0..<50276");
    EXPECT_EQ(testing_support::malformedAssetMessage([] { tokenizer("", {}, R"({"[x]": -1})").validate(50276); }),
              "added-token id -1 for '[x]' outside 0..<50276");
    // No validate call is needed here: the constructor itself refuses the wrong JSON shape.
    EXPECT_EQ(testing_support::malformedAssetMessage([] { tokenizer("", {}, "[]"); }), "added_tokens.json: not an object");
    EXPECT_EQ(testing_support::malformedAssetMessage([] { tokenizer("", {{"q", 1.5}}); }), "vocab.json: non-integer id for 'q'");
    EXPECT_EQ(testing_support::malformedAssetMessage([] { tokenizer("", {}, R"({"[x]": "1"})"); }), "added_tokens.json: non-integer id for '[x]'");
    // A float with a whole value passes as an id, unlike 1.5 above.
    EXPECT_EQ(testing_support::malformedAssetMessage([] { tokenizer("", {{"q", 2.0}}).validate(300); }), "");
    // The byte FF can't occur in UTF-8.
    EXPECT_THROW(tokenizer("a\xFF b\n"), platform::Error);
    EXPECT_THROW(tokenizer("", {}, "{"), nlohmann::json::parse_error);
    // A member named twice counts by its last value; bytes after a NUL are no part of the file.
    EXPECT_EQ(testing_support::malformedAssetMessage([] { tokenizer("", {}, R"({"[x]": 1, "[x]": [2]})"); }),
              "added_tokens.json: non-integer id for '[x]'");
    EXPECT_EQ(tokenizer("", {}, R"({"[x]": [2], "[x]": 1})").addedTokens().size(), 1u);
    // Joined in pieces because a literal converted to a string would end at the NUL.
    EXPECT_THROW(tokenizer("", {}, std::string("{}") + '\0' + "junk"), nlohmann::json::parse_error);
}

TEST(ChatterboxNanoTokenizer, ReadsTheThreeFiles) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "vocab.json", R"({"h": 1, "i": 2, "hi": 3})");
    testsupport::writeFile(dir / "merges.txt", "#version: 0.2\r\nh i\r\n");
    testsupport::writeFile(dir / "added_tokens.json", R"({"[x]": 9})");
    const ChatterboxNanoTokenizer t(dir / "vocab.json", dir / "merges.txt", dir / "added_tokens.json");
    // Id 3 shows that the rule survived its CR LF line end; with the CR left in the key, the ids
    // would be 1, 2 and 9.
    EXPECT_EQ(t.encode("hi[x]"), (Ids{3, 9}));
    EXPECT_THROW(ChatterboxNanoTokenizer(dir / "none.json", dir / "merges.txt", dir / "added_tokens.json"),
                 platform::Error);
}

}  // namespace
