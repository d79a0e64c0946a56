/*
 * Checks how tokenizer files and plain id tables are read from JSON text into vocabularies, merges
 * and added tokens. The input is deliberately irregular, with repeated members, wrong types and
 * trailing bytes, to fix what is overwritten, what is recorded as malformed and what throws.
 * Options can replace the id rule and ask for merges as an ordered list instead of ranks.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Vocalith/foundation/TokenizerJson.h"

using namespace vocalith;

namespace {

// The second "model" replaces the first as a whole, so the merge "x y" is gone. Within its vocab,
// "c" is first a string and then 5, and only the 5 counts.
TEST(TokenizerJson, MembersNamedTwiceCountByTheirLastValue) {
    const auto t = readTokenizerJson(R"({"model": {"vocab": {"a": 1, "b": {}, "c": 3}, "merges": ["x y"]},
        "model": {"vocab": {"a": 2, "b": 4, "c": "3", "c": 5, "d": [1]}, "merges": [{}, ["p", "q"], ["p", 1], "r s", ["p", "q"]]},
        "added_tokens": [{"content": "<a>", "id": 1}],
        "added_tokens": [{"content": "<b>", "id": 2, "content": 3}, {"id": 3.0, "content": "<c>", "extra": [{"id": 1}]}],
        "pre_tokenizer": 1, "pre_tokenizer": {"type": "Split", "pattern": {"Regex": "a"}, "list": [1, [2], {"x": null}]}})");
    EXPECT_TRUE(t.rootIsObject && t.modelIsObject && t.vocabIsObject && t.mergesIsArray);
    EXPECT_EQ(t.vocab, (std::unordered_map<std::string, std::int64_t>{{"a", 2}, {"b", 4}, {"c", 5}}));
    EXPECT_EQ(t.nonIntegerVocab, (std::set<std::string>{"d"}));
    // A rank is the position in the merges array, and unusable entries still take up a position:
    // "r s" is at index 3. "p q" stands at 1 and 4, and the later one wins.
    EXPECT_EQ(t.mergeRanks, (std::unordered_map<std::string, std::int64_t>{{"p q", 4}, {"r s", 3}}));
    EXPECT_TRUE(t.addedTokensAreObjects);
    EXPECT_TRUE(t.malformedAddedToken);
    // The first list is replaced, dropping "<a>". The entry with id 2 ends with the content 3,
    // which is no string, so it is flagged and left out; 3.0 is accepted as the integer 3.
    EXPECT_EQ(t.addedTokens, (std::vector<std::pair<std::string, std::int64_t>>{{"<c>", 3}}));
    EXPECT_EQ(t.preTokenizer, nlohmann::json::parse(R"({"type": "Split", "pattern": {"Regex": "a"}, "list": [1, [2], {"x": null}]})"));

    const auto other = readTokenizerJson(R"({"model": {"vocab": [], "merges": {}}, "added_tokens": [{}, []]})");
    EXPECT_TRUE(other.modelIsObject);
    EXPECT_FALSE(other.vocabIsObject || other.mergesIsArray || other.addedTokensAreObjects);
    EXPECT_FALSE(readTokenizerJson("[{}]").rootIsObject);
    // The explicit std::string keeps the zero byte inside the input, so reading must not stop
    // there and must reject what follows.
    EXPECT_THROW(readTokenizerJson(std::string(R"({"model": {}})") + '\0' + "junk"), nlohmann::json::parse_error);
}

TEST(TokenizerJson, MergesInOrderAndOtherIds) {
    // This id rule turns every unsigned number into 1, so the 5 for "a" arriving as 1 proves that
    // the rule is used. -1 is not unsigned and lands among the non-integer entries.
    constexpr TokenizerJsonOptions options{
        .id = [](const nlohmann::json& v) { return v.is_number_unsigned() ? std::optional<std::int64_t>(1) : std::nullopt; },
        .mergesInOrder = true,
    };
    const auto t = readTokenizerJson(R"({"model": {"type": 1, "type": "BPE", "vocab": {"a": 5, "b": -1}, "merges": ["a b", "a b", "c d"]}})", options);
    EXPECT_EQ(t.modelType, "BPE");
    EXPECT_EQ(t.vocab, (std::unordered_map<std::string, std::int64_t>{{"a", 1}}));
    EXPECT_EQ(t.nonIntegerVocab, (std::set<std::string>{"b"}));
    // Unlike ranks, the ordered list keeps duplicates.
    EXPECT_EQ(t.mergeStrings, (std::vector<std::string>{"a b", "a b", "c d"}));
    EXPECT_TRUE(t.mergesAreStrings);
    EXPECT_FALSE(readTokenizerJson(R"({"model": {"merges": ["a b", ["c", "d"]]}})", options).mergesAreStrings);
}

TEST(TokenizerJson, IdTables) {
    using Table = std::map<std::string, std::optional<std::int64_t>>;
    // Keys whose value is no integer stay in the table without an id, while 2.0 counts as 2.
    EXPECT_EQ(readTokenIdTable(R"({"b": 1, "a": 2.0, "c": "3", "d": [4, {"e": 5}], "b": 6, "f": null})"),
              (Table{{"a", 2}, {"b", 6}, {"c", std::nullopt}, {"d", std::nullopt}, {"f", std::nullopt}}));
    // A root that is not an object gives no table, whereas bytes after the document throw.
    EXPECT_EQ(readTokenIdTable("[1]"), std::nullopt);
    EXPECT_EQ(readTokenIdTable("1"), std::nullopt);
    EXPECT_THROW(readTokenIdTable(std::string("{}") + '\0'), nlohmann::json::parse_error);
    std::string many = "{\"a\": [";
    // More than a million array elements under one key go past the reader's bound, although valid
    // as JSON.
    for (int i = 0; i < 1'100'000; ++i) many += "1,";
    EXPECT_THROW(readTokenIdTable(many + "1]}"), OutsideJsonBoundExceeded);
}

}  // namespace
