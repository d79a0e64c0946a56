/*
 * Checks which terms a BKTree returns for a query and a maximum edit distance, and with what
 * distance. Small hand-made vocabularies pin down letter case, aliases, spaces and the limits 0
 * and below. A randomised test then holds both `search` and `scan` to a plain comparison with
 * every term. Results are compared as sorted "text:distance" strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Vocalith/foundation/StringUtils.h"
#include "Vocalith/recognition/rescoring/BKTree.h"

using namespace vocalith;

namespace {

CustomVocabularyTerm vocabularyTerm(std::string text, std::optional<std::vector<std::string>> aliases = std::nullopt) {
    return CustomVocabularyTerm(std::move(text), std::nullopt, std::move(aliases), std::nullopt, std::nullopt,
                                std::nullopt);
}

// Sorting makes the comparison independent of the order in which results arrive. Repeats are kept,
// so a term returned twice or lost among duplicates still shows.
std::vector<std::string> texts(std::vector<BKTree::SearchResult> results) {
    std::vector<std::string> out;
    for (const auto& r : results) out.push_back(r.term.text + ":" + std::to_string(r.distance));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(BKTree, EmptyTreeFindsNothing) {
    const BKTree tree({});
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_EQ(tree.count(), 0);
    EXPECT_TRUE(tree.search("anything", 5).empty());
}

TEST(BKTree, ExactSearchFindsEveryCaseOfTheQuery) {
    // Two terms share one lower-cased text, and both must be counted and returned. "Ostrel" is two
    // edits from "kestrel" (drop the k, turn e into o), so it stays out even at distance 1.
    const BKTree tree({vocabularyTerm("Kestrel"), vocabularyTerm("kestrel"), vocabularyTerm("Ostrel"), vocabularyTerm("kestrels")});
    EXPECT_EQ(tree.count(), 4);
    EXPECT_FALSE(tree.isEmpty());
    const std::vector<std::string> both{"Kestrel:0", "kestrel:0"};
    EXPECT_EQ(texts(tree.search("KESTREL", 0)), both);
    EXPECT_EQ(texts(tree.search("kestrel", 0)), both);
    for (const auto& r : tree.search("kestrel", 0)) EXPECT_EQ(r.normalizedText, "kestrel");
    EXPECT_EQ(texts(tree.search("kestrel", 1)), (std::vector<std::string>{"Kestrel:0", "kestrel:0", "kestrels:1"}));
    // A negative limit excludes even an exact match.
    EXPECT_TRUE(tree.search("kestrel", -1).empty());
}

TEST(BKTree, AliasesAreNotSearchedAndPhrasesCountTheirSpaces) {
    const BKTree tree({vocabularyTerm("Zephyrine", std::vector<std::string>{"zef"}), vocabularyTerm("New York")});
    EXPECT_TRUE(tree.search("zef", 2).empty());
    // The missing space costs one edit, so the phrase is found at 1 and not at 0.
    EXPECT_EQ(texts(tree.search("newyork", 1)), (std::vector<std::string>{"New York:1"}));
    EXPECT_TRUE(tree.search("newyork", 0).empty());
}

// The tree, and its linear scan, must find exactly what comparing the query with every term finds.
TEST(BKTree, SearchEqualsBruteForceOnRandomVocabularies) {
    // The fixed seed makes the generator yield the same numbers on every run, so a failure can be
    // repeated with the same build.
    std::mt19937 random(20261214);
    const std::string alphabet = "abcde\u00e9";  // é takes two bytes but is one character
    const auto randomWord = [&](int maxLength) {
        std::uniform_int_distribution<int> length(0, maxLength), letter(0, 5);
        std::string w;
        for (int n = length(random); n > 0; --n) {
            const int l = letter(random);
            // Letter 5 is appended as a whole string, since indexing `alphabet` there would give
            // only the first of its two bytes.
            w += l == 5 ? std::string("\u00e9") : std::string(1, alphabet[static_cast<std::size_t>(l)]);
            if (l == 0 && random() % 4 == 0) w += ' ';
        }
        // The cast matters because `toupper` is undefined for negative char values, which the
        // first byte of é can be.
        if (random() % 5 == 0 && !w.empty()) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
        return w;
    };
    for (int round = 0; round < 40; ++round) {
        std::vector<CustomVocabularyTerm> terms;
        // A vocabulary has 0 to 59 terms; empty texts and duplicates can occur and are part of the
        // test.
        for (int n = static_cast<int>(random() % 60); n > 0; --n) terms.push_back(vocabularyTerm(randomWord(7)));
        const BKTree tree(terms);
        for (int q = 0; q < 25; ++q) {
            const std::string query = randomWord(8);
            const int k = static_cast<int>(random() % 5);
            std::vector<std::string> expected;
            for (const auto& t : terms) {
                // Both sides are lower-cased before measuring, so case adds no distance. Each
                // duplicate term adds its own expected entry.
                const auto d = static_cast<int>(StringUtils::levenshteinDistance(lowercasedText(query), t.textLowercased));
                if (d <= k) expected.push_back(t.text + ":" + std::to_string(d));
            }
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(texts(tree.search(query, k)), expected) << "query '" << query << "' k " << k;
            ASSERT_EQ(texts(tree.scan(query, k)), expected) << "scan of '" << query << "' k " << k;
        }
    }
}
