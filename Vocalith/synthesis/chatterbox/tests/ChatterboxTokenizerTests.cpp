#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxTokenizer.h"
#include "Vocalith/synthesis/chatterbox/tests/AssetFailure.h"
#include "platform/core/Error.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using Ids = std::vector<std::int64_t>;
using json = nlohmann::json;

namespace {


// Letters a-z as 10..35, "[UNK]" 2, the given extra vocabulary, merges and added tokens.
ChatterboxTokenizer graphemeTokenizer(json merges = nullptr, json added = nullptr, json extraVocab = json::object()) {
    json vocab = {{"[UNK]", 2}};
    for (char c = 'a'; c <= 'z'; ++c) vocab[std::string(1, c)] = 10 + (c - 'a');
    for (const auto& [k, v] : extraVocab.items()) vocab[k] = v;
    json file = {{"model", {{"vocab", vocab}}}};
    if (!merges.is_null()) file["model"]["merges"] = merges;
    if (!added.is_null()) file["added_tokens"] = added;
    return ChatterboxTokenizer::fromJson(file.dump());
}

json addedToken(const std::string& content, int id) { return {{"content", content}, {"id", id}}; }

TEST(ChatterboxTokenizer, Normalisation) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"hello   world", "Hello world."},
        {"  hello   world  ", "hello world."},
        {"wait...", "Wait,"},
        {"a;b", "A, b."},
        {"   ", "."},
        {"", "You need to add some text for me to talk."},
        {"Why\uFF1F", "Why\uFF1F"},
        {"Yes\u3001", "Yes\u3001"},
        {"He said \u201Cno\u201D", "He said \"no\"."},
        {"x - y\u2014z \u2018q\u2019", "X, y-z 'q'."},
        {"tab\there\nnow", "Tab here now."},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ChatterboxTokenizer::normalizePunctuation(in), out) << in;
}

TEST(ChatterboxTokenizer, Encoding) {
    const auto t = graphemeTokenizer(json::array({"b o", "bo n"}),
                             json::array({addedToken("[fr]", 700), addedToken("[SPACE]", 701), addedToken("[x]", 702), addedToken("[x]y", 703),
                                          addedToken("", 704), addedToken("[sp", 705)}),
                             {{"bon", 600}, {"[", 601}, {"]", 602}, {"e", 14}, {"\u0301", 603}});
    // The language tag, the lower-cased word merged, "[SPACE]" after lower-casing.
    EXPECT_EQ(t.encode("Bonjour x", "FR"), (Ids{700, 600, 19, 24, 30, 27, 701, 33}));
    // NFKD: the accent is a symbol of its own.
    EXPECT_EQ(t.encode("\u00C9", "fr"), (Ids{700, 14, 603}));
    // A literal "[SPACE]" is lower-cased first and is no longer the space token.
    EXPECT_EQ(t.encode("[SPACE]", "fr"), (Ids{700, 705, 10, 12, 14, 602}));
    // Longest first wherever both match; tabs are dropped by the piece pattern.
    EXPECT_EQ(t.encode("[x]y[x]\ta", "fr"), (Ids{700, 703, 702, 10}));
    // Without added tokens the tag is ordinary text; unknown scalars give [UNK].
    EXPECT_EQ(graphemeTokenizer().encode("a?", "EN"), (Ids{2, 14, 23, 2, 10, 2}));
    EXPECT_EQ(graphemeTokenizer().unkId(), 2);
}

TEST(ChatterboxTokenizer, MergeRanks) {
    // "a b" twice: ranked by its later position, after "b c"; the three-element entry keeps its place.
    const auto t = graphemeTokenizer(json::array({"a b", json::array({"x", "y", "z"}), json::array({"b", "c"}), "a b"}));
    EXPECT_EQ(t.mergeRank(), (BpeMergeRanks{{"a b", 3}, {"b c", 2}}));
    const auto merged = graphemeTokenizer(json::array({"a b", json::array({"b", "c"}), "a b"}), nullptr, {{"bc", 50}});
    EXPECT_EQ(merged.encode("abc", "zz"), (Ids{2, 35, 35, 2, 10, 50}));
}

TEST(ChatterboxTokenizer, LoadAndValidation) {
    const auto load = [](const std::string& text) { return [text] { ChatterboxTokenizer::fromJson(text); }; };
    EXPECT_EQ(testing_support::malformedAssetMessage(load("[]")), "tokenizer json missing model.vocab");
    EXPECT_EQ(testing_support::malformedAssetMessage(load(R"({"model": {}})")), "tokenizer json missing model.vocab");
    EXPECT_EQ(testing_support::malformedAssetMessage(load(R"({"model": {"vocab": {"a": "1"}}})")), "tokenizer json: non-integer id for vocab entry 'a'");
    for (const char* entry : {R"({})", R"({"content": "x"})", R"({"content": 1, "id": 1})", R"({"content": "x", "id": 1.5})"})
        EXPECT_EQ(testing_support::malformedAssetMessage(load(std::string(R"({"model": {"vocab": {}}, "added_tokens": [)") + entry + "]}")),
                  "tokenizer json: malformed added_tokens entry")
            << entry;
    EXPECT_EQ(testing_support::malformedAssetMessage(load(R"({"model": {"vocab": {}}, "added_tokens": [1, {}]})")), "");  // not all objects: ignored
    EXPECT_THROW(ChatterboxTokenizer::fromJson("{"), nlohmann::json::parse_error);
    // Millions of small values are refused before their tree is built: 15 MB of empty objects
    // took 600 MB.
    std::string many = "[";
    while (many.size() < (15u << 20)) many += "{},";
    EXPECT_THROW(ChatterboxTokenizer::fromJson(many + "{}]"), OutsideJsonBoundExceeded);

    const auto noUnk = ChatterboxTokenizer::fromJson(R"({"model": {"vocab": {"a": 0}}})");
    EXPECT_EQ(noUnk.unkId(), 1);
    EXPECT_EQ(testing_support::malformedAssetMessage([&] { noUnk.validate(1); }), "tokenizer [UNK] id 1 out of range");
    EXPECT_EQ(testing_support::malformedAssetMessage([&] { noUnk.validate(2); }), "");
    EXPECT_EQ(testing_support::malformedAssetMessage([] { graphemeTokenizer().validate(35); }), "tokenizer vocab id 35 for 'z' outside 0..<35");
    EXPECT_EQ(testing_support::malformedAssetMessage([] { graphemeTokenizer(nullptr, json::array({addedToken("[q]", 36)})).validate(36); }),
              "tokenizer added-token id 36 for '[q]' outside 0..<36");

    testsupport::TempDir dir;
    testsupport::writeFile(dir / "t.json", R"({"model": {"vocab": {"a": 0, "[UNK]": 1}}})");
    EXPECT_EQ(ChatterboxTokenizer(dir / "t.json").encode("a", "en"), (Ids{1, 1, 1, 1, 0}));
    EXPECT_THROW(ChatterboxTokenizer(dir / "absent.json"), platform::Error);
    // Only a regular file is read: a pipe nobody writes to fails at once instead of blocking, and
    // a folder or a device fails too.
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    for (const std::filesystem::path& path : {dir / "pipe.json", dir.path(), std::filesystem::path("/dev/zero")})
        EXPECT_THROW(ChatterboxTokenizer{path}, platform::Error) << path;
}

}  // namespace
