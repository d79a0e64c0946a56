#include <gtest/gtest.h>

#include <string>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoTokenizer.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxTokenizer.h"

#include "platform/testsupport/AllocationCount.h"

using namespace vocalith;

namespace {

TEST(TokenizerFiles, ValuesNotKeptAreNotBuilt) {
    ASSERT_NE(testsupport::allocationHookInstalled, 0) << "the sanitizer took no allocation hook";
    // Four million empty objects, just under the value bound, where no table keeps them: their
    // tree took 40 times the file.
    std::string text = R"({"model": {"vocab": {"a": 0}, "merges": [)";
    for (int i = 0; i < 2'000'000; ++i) text += "{},";
    text += R"("a b"]}, "other": [)";
    for (int i = 0; i < 2'000'000; ++i) text += "{},";
    text += "{}]}";
    testsupport::allocatedBlocks = 0;
    testsupport::countingAllocations = true;
    const auto tokenizer = ChatterboxTokenizer::fromJson(text);
    testsupport::countingAllocations = false;
    EXPECT_LT(testsupport::allocatedBlocks, 1000u);
    EXPECT_EQ(tokenizer.mergeRank(), (BpeMergeRanks{{"a b", 2'000'000}}));

    // The same in a vocabulary of the byte-level tokenizer, just under its bound.
    std::string vocab = R"({"a": 0, "x": [)";
    for (int i = 0; i < 1'000'000; ++i) vocab += "{},";
    vocab += "{}]}";
    testsupport::allocatedBlocks = 0;
    testsupport::countingAllocations = true;
    EXPECT_THROW(ChatterboxNanoTokenizer({"vocab.json", vocab, "merges.txt", "", "added_tokens.json", "{}"}),
                 ChatterboxError);
    testsupport::countingAllocations = false;
    EXPECT_LT(testsupport::allocatedBlocks, 1000u);
}

}  // namespace
