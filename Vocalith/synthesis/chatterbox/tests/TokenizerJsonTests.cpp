/*
 * Checks which values readTokenizerJson keeps from a tokenizer file, and that values no table
 * keeps cost almost no allocations. For the second check the global operator new is replaced by
 * one that counts blocks while a thread-local flag is set. A test builds its input first, zeroes
 * the counter, and sets the flag only around the call it measures. Under the address or thread
 * sanitizer the replacement is left out and that test is skipped.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoTokenizer.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxTokenizer.h"
#include "Vocalith/synthesis/chatterbox/TokenizerJson.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOKENIZER_JSON_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// For compilers that announce sanitizers by macro. Should both branches apply, the identical
// redefinition is allowed.
#define TOKENIZER_JSON_SANITIZED 1
#endif

#ifndef TOKENIZER_JSON_SANITIZED
// Blocks allocated on a thread that counts them; the sanitizers bring allocators of their own.
namespace {
// Per thread, so allocations on other threads do not disturb the count and no locking is needed.
thread_local bool counting = false;
thread_local std::size_t blocks = 0;
}  // namespace

// The replaced pair is malloc and free throughout, which the compiler cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (counting) ++blocks;
    // malloc(0) may return null, which would look like exhausted memory, so at least one byte is
    // requested.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call the sized form, so it has to be replaced along with the plain one.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

using namespace vocalith;

namespace {

TEST(TokenizerJson, MembersNamedTwiceCountByTheirLastValue) {
    const auto t = readTokenizerJson(R"({"model": {"vocab": {"a": 1, "b": {}, "c": 3}, "merges": ["x y"]},
        "model": {"vocab": {"a": 2, "b": 4, "c": "3", "c": 5, "d": [1]}, "merges": [{}, ["p", "q"], ["p", 1], "r s", ["p", "q"]]},
        "added_tokens": [{"content": "<a>", "id": 1}],
        "added_tokens": [{"content": "<b>", "id": 2, "content": 3}, {"id": 3.0, "content": "<c>", "extra": [{"id": 1}]}],
        "pre_tokenizer": 1, "pre_tokenizer": {"type": "Split", "pattern": {"Regex": "a"}, "list": [1, [2], {"x": null}]}})");
    EXPECT_TRUE(t.rootIsObject && t.modelIsObject && t.vocabIsObject && t.mergesIsArray);
    // The second model replaces the first entirely. Within it c is first "3" and then 5, so it
    // ends up valid and is absent from nonIntegerVocab.
    EXPECT_EQ(t.vocab, (std::unordered_map<std::string, std::int64_t>{{"a", 2}, {"b", 4}, {"c", 5}}));
    EXPECT_EQ(t.nonIntegerVocab, (std::set<std::string>{"d"}));
    // Ranks are positions in the array, and unusable entries still take one: "r s" is at 3, and "p
    // q", seen at 1 and 4, keeps 4.
    EXPECT_EQ(t.mergeRanks, (BpeMergeRanks{{"p q", 4}, {"r s", 3}}));
    EXPECT_TRUE(t.addedTokensAreObjects);
    // The first token ends with content 3, which is no string. It sets the flag, while <c> is
    // still kept and the id nested in "extra" does not touch its own.
    EXPECT_TRUE(t.malformedAddedToken);
    EXPECT_EQ(t.addedTokens, (std::vector<std::pair<std::string, std::int64_t>>{{"<c>", 3}}));
    EXPECT_EQ(t.preTokenizer, nlohmann::json::parse(R"({"type": "Split", "pattern": {"Regex": "a"}, "list": [1, [2], {"x": null}]})"));

    const auto other = readTokenizerJson(R"({"model": {"vocab": [], "merges": {}}, "added_tokens": [{}, []]})");
    EXPECT_TRUE(other.modelIsObject);
    // Containers of the wrong type only clear their flags here; nothing is thrown.
    EXPECT_FALSE(other.vocabIsObject || other.mergesIsArray || other.addedTokensAreObjects);
    EXPECT_FALSE(readTokenizerJson("[{}]").rootIsObject);
    EXPECT_THROW(readTokenizerJson(std::string(R"({"model": {}})") + '\0' + "junk"), nlohmann::json::parse_error);
}

TEST(TokenizerJson, ValuesNotKeptAreNotBuilt) {
#ifdef TOKENIZER_JSON_SANITIZED
    GTEST_SKIP() << "counts the blocks of the default allocator";
#else
    // Four million empty objects, just under the value bound, where no table keeps them: their
    // tree took 40 times the file.
    std::string text = R"({"model": {"vocab": {"a": 0}, "merges": [)";
    for (int i = 0; i < 2'000'000; ++i) text += "{},";
    text += R"("a b"]}, "other": [)";
    for (int i = 0; i < 2'000'000; ++i) text += "{},";
    text += "{}]}";
    blocks = 0;
    counting = true;
    const auto tokenizer = ChatterboxTokenizer::fromJson(text);
    // Switched off before the checks, which may allocate themselves.
    counting = false;
    EXPECT_LT(blocks, 1000u);
    // "a b" follows 2,000,000 skipped objects, so its rank shows that they were still counted.
    EXPECT_EQ(tokenizer.mergeRank(), (BpeMergeRanks{{"a b", 2'000'000}}));

    // The same in a vocabulary of the byte-level tokenizer, just under its bound.
    std::string vocab = R"({"a": 0, "x": [)";
    for (int i = 0; i < 1'000'000; ++i) vocab += "{},";
    vocab += "{}]}";
    blocks = 0;
    counting = true;
    // The macro catches the exception, so the next line still runs and stops the counting.
    EXPECT_THROW(ChatterboxNanoTokenizer({"vocab.json", vocab, "merges.txt", "", "added_tokens.json", "{}"}),
                 ChatterboxError);
    counting = false;
    EXPECT_LT(blocks, 1000u);
#endif
}

}  // namespace
