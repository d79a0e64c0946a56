#include <gtest/gtest.h>

#include "RescoringFixture.h"

using namespace vocalith;
using namespace vocalith::testing;

namespace {

struct Found {
    std::string term;
    float similarity;
    int span;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << f.term << "/" << f.similarity << "/" << f.span;
}

std::vector<Found> found(const std::vector<VocabularyRescorer::CandidateMatch>& matches) {
    std::vector<Found> out;
    for (const auto& m : matches) out.push_back({m.term.text, m.similarity, m.spanLength});
    return out;
}

// Both paths: the linear one, and the tree one over the same terms.
class CandidateSearch : public ::testing::TestWithParam<bool> {
protected:
    VocabularyRescorer make(std::vector<CustomVocabularyTerm> terms) const {
        auto r = fixture.rescorer(terms);
        if (GetParam()) {
            r.useBKTree = true;
            r.bkTree = BKTree(terms);
        }
        return r;
    }
    RescorerFixture fixture;
};

}  // namespace

TEST_P(CandidateSearch, EmptyWordFindsNothing) {
    EXPECT_TRUE(make({term("anything")}).findCandidates("", {"x"}, 0.0f).empty());
}

TEST_P(CandidateSearch, TermThresholdsAndEquality) {
    // Against "hallo": "hello" scores 0.8 but needs its own 0.9; "Hellu" (0.6) is judged against
    // the call's 0.55; "hallu" scores exactly its own 0.8, which is accepted.
    const auto r = make({term("hello", 0.9f), term("Hellu"), term("hallu", 0.8f)});
    const auto got = found(r.findCandidates("hallo", {}, 0.55f));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Found{"hallu", 0.8f, 1}));
    EXPECT_EQ(got[1].term, "Hellu");
    EXPECT_TRUE(r.findCandidates("hallo", {}, 0.65f).size() == 1);
}

TEST_P(CandidateSearch, RunTogetherWordsMatchOneWordTerms) {
    const auto r = make({term("Ostrel")});
    const auto got = found(r.findCandidates("ost", {"rel"}, 0.5f));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], (Found{"Ostrel", 1.0f, 2}));
    // The word alone ("ost" vs "ostrel" = 0.5) also qualifies, after the better span; the tree
    // path's radius for a three-letter word (1) does not reach it.
    if (!GetParam()) {
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1], (Found{"Ostrel", 0.5f, 1}));
    }
}

TEST_P(CandidateSearch, ThreeWordsRunTogetherNeedSixCharacters) {
    const auto r = make({term("abcde"), term("abcdef")});
    // "ab"+"c"+"de" has 5 characters: never tried as a span of 3.
    for (const auto& c : r.findCandidates("ab", {"c", "de"}, 0.99f)) EXPECT_NE(c.spanLength, 3);
    const auto got = found(r.findCandidates("ab", {"cd", "ef"}, 0.99f));
    EXPECT_EQ(got, (std::vector<Found>{{"abcdef", 1.0f, 3}}));
}

TEST_P(CandidateSearch, PhrasesAgainstMultiWordTerms) {
    const auto r = make({term("new york city")});
    std::vector<int> spans;
    for (const auto& c : r.findCandidates("new", {"york", "city", "hall"}, 0.0f)) spans.push_back(c.spanLength);
    if (!GetParam()) {  // the tree path also tries run-together texts of every term it finds
        std::sort(spans.begin(), spans.end());
        EXPECT_EQ(spans, (std::vector<int>{2, 3, 4}));
    }
    const auto best = found(r.findCandidates("new", {"york", "city", "hall"}, 0.9f));
    ASSERT_FALSE(best.empty());
    EXPECT_EQ(best[0], (Found{"new york city", 1.0f, 3}));
}

TEST_P(CandidateSearch, EqualCandidatesKeepDiscoveryOrder) {
    const auto r = make({term("cat"), term("cut")});
    const auto got = found(r.findCandidates("cot", {}, 0.5f));
    ASSERT_EQ(got.size(), 2u);
    if (!GetParam()) {  // the tree's order of discovery is not defined
        EXPECT_EQ(got[0].term, "cat");
        EXPECT_EQ(got[1].term, "cut");
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, CandidateSearch, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tree" : "Linear"; });

TEST(CandidateSearchTree, RadiusFollowsTheThresholdAndTheCap) {
    RescorerFixture fixture;
    // With r = 0.5 and a cap of 3, a one-letter word is searched with radius 0.5 x 3 = 1:
    // "ab" (distance 1) is found, "abc" (distance 2) is not, whatever the threshold allows.
    std::vector<CustomVocabularyTerm> terms{term("ab", 0.0f), term("abc", 0.0f)};
    auto r = fixture.rescorer(terms);
    r.useBKTree = true;
    r.bkTree = BKTree(terms);
    const auto got = found(r.findCandidates("a", {}, 0.5f));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].term, "ab");
    // The linear path has no radius.
    r.useBKTree = false;
    EXPECT_EQ(found(r.findCandidates("a", {}, 0.5f)).size(), 2u);
}

// The benchmark's reference: the tree path with a linear scan in the tree's place finds the same
// candidates (as a set: the two visit terms in different orders).
TEST(CandidateSearchTree, ALinearScanInTheTreesPlaceFindsTheSameCandidates) {
    RescorerFixture fixture;
    std::vector<CustomVocabularyTerm> terms{term("Ostrel"), term("kestrel"), term("New York"), term("Vocalith", 0.9f),
                                            term("ab"), term("New Yorker"), term("lexwright")};
    auto r = fixture.rescorer(terms);
    r.useBKTree = true;
    r.bkTree = BKTree(terms);
    const auto scan = [&](std::string_view query, int maxDistance) { return r.bkTree->scan(query, maxDistance); };
    const auto sorted = [](std::vector<Found> f) {
        std::sort(f.begin(), f.end(), [](const Found& a, const Found& b) {
            return std::tie(a.term, a.similarity, a.span) < std::tie(b.term, b.similarity, b.span);
        });
        return f;
    };
    const std::vector<std::pair<std::string, std::vector<std::string>>> queries{
        {"ostrell", {}}, {"new", {"york", "er"}}, {"kes", {"trel", "x"}}, {"vocalit", {"h"}}, {"a", {}},
        {"lex", {"right", "now", "then"}}};
    for (const auto& [word, following] : queries)
        for (const float minSimilarity : {0.5f, 0.6f, 0.8f})
            EXPECT_EQ(sorted(found(r.findCandidatesThrough(scan, word, following, minSimilarity))),
                      sorted(found(r.findCandidates(word, following, minSimilarity))))
                << word << " at " << minSimilarity;
}
