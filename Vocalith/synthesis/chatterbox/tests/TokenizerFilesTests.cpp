#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoTokenizer.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxTokenizer.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOKENIZER_FILES_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOKENIZER_FILES_SANITIZED 1
#endif

// Blocks allocated on a thread that counts them: through the sanitizers' allocation hook where
// they bring an allocator of their own, else through a replaced operator new.
namespace {
thread_local bool counting = false;
thread_local std::size_t blocks = 0;
}  // namespace

#ifdef TOKENIZER_FILES_SANITIZED
#include <sanitizer/allocator_interface.h>

namespace {
void countBlock(const volatile void*, std::size_t) {
    if (counting) ++blocks;
}
void noteFree(const volatile void*) {}
const int installed = __sanitizer_install_malloc_and_free_hooks(countBlock, noteFree);
}  // namespace
#else
// The replaced pair is malloc and free throughout, which the compiler cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (counting) ++blocks;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

using namespace vocalith;

namespace {

TEST(TokenizerFiles, ValuesNotKeptAreNotBuilt) {
#ifdef TOKENIZER_FILES_SANITIZED
    ASSERT_NE(installed, 0) << "the sanitizer took no allocation hook";
#endif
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
    counting = false;
    EXPECT_LT(blocks, 1000u);
    EXPECT_EQ(tokenizer.mergeRank(), (BpeMergeRanks{{"a b", 2'000'000}}));

    // The same in a vocabulary of the byte-level tokenizer, just under its bound.
    std::string vocab = R"({"a": 0, "x": [)";
    for (int i = 0; i < 1'000'000; ++i) vocab += "{},";
    vocab += "{}]}";
    blocks = 0;
    counting = true;
    EXPECT_THROW(ChatterboxNanoTokenizer({"vocab.json", vocab, "merges.txt", "", "added_tokens.json", "{}"}),
                 ChatterboxError);
    counting = false;
    EXPECT_LT(blocks, 1000u);
}

}  // namespace
