/*
 * Small tokenizer.json documents, mostly built in memory, go through NeuTtsBpeTokenizer::fromJson,
 * and the tests check what is refused, what is ignored and which ids come out. Nearly all of them
 * start from a vocabulary whose ids equal the byte values, so an expected id can be written as a
 * character literal such as 'x'. Errors of shape are compared by their detail text, while JSON,
 * size and regex failures are told apart by exception type. The later tests follow the path from
 * the chosen split pattern to pieces and then ids, including a pattern that fails only while
 * encoding.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"
#include "Vocalith/synthesis/neutts/NeuTtsBpeTokenizer.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using Ids = std::vector<std::int64_t>;
using json = nlohmann::json;

namespace {

// Every byte character with its byte value as id, plus the extra entries.
json byteVocab(const json& extra = json::object()) {
    json vocab = json::object();
    const auto chars = bytesToUnicode();
    for (int b = 0; b < 256; ++b) vocab[chars[static_cast<std::size_t>(b)]] = b;
    // Extra entries go in last, so one that names a single byte character would replace that
    // byte's id.
    for (const auto& [k, v] : extra.items()) vocab[k] = v;
    return vocab;
}

// Returns the detail of the TokenizerError that f throws, or an empty string when f returns
// normally. An exception of another type passes through and fails the test.
std::string detail(const std::function<void()>& f) {
    try {
        f();
    } catch (const NeuTtsBpeTokenizer::TokenizerError& e) {
        EXPECT_EQ(e.errorDescription(), "Malformed tokenizer.json: " + e.detail());
        return e.detail();
    }
    return "";
}

TEST(NeuTtsBpeTokenizer, ShapeErrors) {
    // The inner lambda holds its own copy of the text, because the temporary string bound to the
    // reference may be gone by the time detail() runs it.
    const auto load = [](const std::string& text) { return [text] { NeuTtsBpeTokenizer::fromJson(text); }; };
    EXPECT_EQ(detail(load("[1]")), "root is not an object");
    EXPECT_EQ(detail(load(R"({"model": {"vocab": {}}})")), "missing model.merges");
    EXPECT_EQ(detail(load(R"({"model": {"vocab": {}, "merges": {}}})")), "missing model.merges");
    // Tables at the root do not count: both are looked up under "model". With both absent there,
    // the vocabulary is the one reported.
    EXPECT_EQ(detail(load(R"({"vocab": {}, "merges": []})")), "missing model.vocab");
    EXPECT_EQ(detail(load(R"({"model": {"vocab": [], "merges": []}})")), "missing model.vocab");
    EXPECT_EQ(detail(load(R"({"model": [], "merges": []})")), "missing model.vocab");
    // A fractional id does not make the file malformed, so no TokenizerError arises.
    EXPECT_EQ(detail(load(R"({"model": {"vocab": {"a": 1.5, "b": 2}, "merges": []}})")), "");
    EXPECT_THROW(NeuTtsBpeTokenizer::fromJson("{"), nlohmann::json::parse_error);
    // Millions of small values are refused before their tree is built: 15 MB of empty objects
    // took 600 MB.
    std::string many = "[";
    while (many.size() < (15u << 20)) many += "{},";
    // The closing "{}]" makes the text valid JSON, so the exception comes from the bound and not
    // from a syntax error. At three bytes per "{},", the array holds over five million empty
    // objects.
    EXPECT_THROW(NeuTtsBpeTokenizer::fromJson(many + "{}]"), OutsideJsonBoundExceeded);
    // The unbalanced "(" is reported while loading, before any text is encoded.
    EXPECT_THROW(NeuTtsBpeTokenizer::fromJson(
                     R"({"model": {"vocab": {}, "merges": []}, "pre_tokenizer": {"type": "Split", "pattern": {"Regex": "("}}})"),
                 platform::Error);
}

TEST(NeuTtsBpeTokenizer, MergesAndAddedTokens) {
    json file = {{"model", {{"vocab", byteVocab({{"ab", 300}, {"cd", 301}, {"xy", 302}, {"abcd", 303}})},
                            {"merges", json::array({json::array({"a", "b"}), json::array({"x", "y", "z"}), 7,
                                                    "c d", json::array({"ab", "cd"})})}}},
                 {"added_tokens", json::array({{{"content", "<|a|>"}, {"id", 900}},
                                               {{"content", "<|b|>"}},
                                               {{"content", "<|a|>"}, {"id", 901}},
                                               {{"id", 5}}})}};
    const auto t = NeuTtsBpeTokenizer::fromJson(file.dump());
    // A rank is the entry's position in the file's list, and unusable entries still take up
    // theirs. The three-part entry sits at 1 and the number 7 at 2, so "c d" gets 3 and "ab cd"
    // gets 4. Both the array form and the "c d" string form are accepted.
    EXPECT_EQ(t.mergeRank(), (BpeMergeRanks{{"a b", 0}, {"c d", 3}, {"ab cd", 4}}));
    // The merges run a+b to ab, c+d to cd, then ab+cd to abcd, which is id 303. "xy" has id 302 in
    // the vocabulary, but its three-part rule was dropped, so x and y stay apart.
    EXPECT_EQ(t.encode("abcd xy"), (Ids{303, ' ', 'x', 'y'}));
    // Entries lacking an id or a content are skipped, and for a repeated content the later id,
    // 901, replaces 900.
    EXPECT_EQ(t.addedTokens(), (std::unordered_map<std::string, std::int64_t>{{"<|a|>", 901}}));
    EXPECT_EQ(t.encode(""), Ids{});

    // A list mixing objects with other values is of another shape: an empty table, not a part.
    for (const json& other : {json(7), json("<|c|>"), json(nullptr), json::array({"<|c|>", 8})}) {
        // The first entry is well formed and would be kept on its own, so an empty table can only
        // be due to the second value.
        file["added_tokens"] = json::array({{{"content", "<|a|>"}, {"id", 900}}, other});
        EXPECT_TRUE(NeuTtsBpeTokenizer::fromJson(file.dump()).addedTokens().empty()) << other.dump();
    }
}

TEST(NeuTtsBpeTokenizer, SplitPatternLookups) {
    const json split = {{"type", "Split"}, {"pattern", {{"Regex", "[a-z]+"}}}};
    const json byteLevel = {{"type", "ByteLevel"}};
    // An expected nullopt means that no usable pattern was found, in which case the tokenizer
    // falls back to its default.
    struct Case {
        json pre;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {split, "[a-z]+"},
        {{{"type", "Sequence"}, {"pretokenizers", json::array({byteLevel, split})}}, "[a-z]+"},
        {{{"type", "Split"}, {"pattern", "[a-z]+"}}, std::nullopt},
        {{{"type", "Sequence"}, {"pretokenizers", json::array({byteLevel, {{"type", "Split"}, {"pattern", "x"}}})}},
         std::nullopt},
        {json::array({split}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NeuTtsBpeTokenizer::splitPattern(json{{"pre_tokenizer", c.pre}}), c.expected) << c.pre.dump();

    // A plain-string Split pattern is not used: the default pattern cuts digits one by one.
    json file = {{"model", {{"vocab", byteVocab()}, {"merges", json::array()}}}, {"pre_tokenizer", cases[2].pre}};
    const auto t = NeuTtsBpeTokenizer::fromJson(file.dump());
    EXPECT_EQ(t.splitRegex().pattern(), NeuTtsBpeTokenizer::defaultSplitPattern);
    EXPECT_EQ(NeuTtsBpeTokenizer::defaultSplitPattern.size(), 110u);
    // Joined together, the pieces give back the input, so nothing is lost. Digits take no leading
    // space, which leaves " " as a piece of its own before "2", while " DON" keeps its space. The
    // contraction matches in upper case too, and "!" takes the newline after it.
    EXPECT_EQ(t.splitRegex().pieces("In 2024, DON'T\n\nstop!\n"),
              (std::vector<std::string>{"In", " ", "2", "0", "2", "4", ",", " DON", "'T", "\n\n", "stop", "!\n"}));
}

TEST(NeuTtsBpeTokenizer, SpecialTokenTextIsOrdinaryText) {
    json file = {{"model", {{"vocab", byteVocab({{"<|speech_0|>", 5000}})}, {"merges", json::array()}}},
                 {"added_tokens", json::array({{{"content", "<|speech_0|>"}, {"id", 5000}}})}};
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "tokenizer.json", file.dump());
    const NeuTtsBpeTokenizer t(dir / "tokenizer.json");
    const Ids ids = t.encode("<|speech_0|>");
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 5000), 0);
    // With no merge rules each of the 12 bytes becomes one id, so the marker is spelled out
    // although both tables list it whole.
    EXPECT_EQ(ids.size(), std::string("<|speech_0|>").size());
    EXPECT_THROW(NeuTtsBpeTokenizer(dir / "absent.json"), platform::Error);
}

}  // namespace

namespace {

TEST(NeuTtsBpeTokenizer, APathologicalPatternFailsTheSplitAndDropsNothing) {
    // Nested repetition backtracks exponentially on a run of "a" that ends in "b": the engine's
    // step limit stops it, and the encoding fails rather than keep the "x" and drop the rest.
    json file = {{"model", {{"vocab", byteVocab()}, {"merges", json::array()}}},
                 {"pre_tokenizer", {{"type", "Split"}, {"pattern", {{"Regex", "x|(a+)+$"}}}}}};
    // The pattern itself is valid, so loading succeeds and the failure can only appear in
    // encode().
    const auto t = NeuTtsBpeTokenizer::fromJson(file.dump());
    EXPECT_THROW(t.encode("x" + std::string(40, 'a') + "b"), platform::Error);
    // The same tokenizer still works on text that does not backtrack, even after the failed call.
    EXPECT_EQ(t.encode("xx"), (Ids{'x', 'x'}));
}

}  // namespace
