// Run: build/bench/rescoring/bench_rescoring [words]
//   Candidate search (findCandidates, as the word-centric pass calls it: each word with up to
//   three following words, minimum similarity 0.6 as for vocabularies above 100 terms) for a
//   10,000-word transcript against a 5,000-term vocabulary. The BK-tree path (radius cap 3) is
//   measured against the same path with a linear scan of every term in the tree's place: the same
//   queries, radii and filters, so both must report the same candidates for every word before
//   their ratio is printed. Beside them, the rescorer's linear path (similarity against every
//   term's normalised text, no radius: a wider candidate definition, used for small vocabularies)
//   is timed, with how many words it finds something else for.
//   Terms are made-up words of 5 to 10 letters, a tenth of them two words; a quarter of the
//   transcript words are misheard terms (one or two edits), the rest filler words. One core.
//   A smaller word count (the argument) scales the run time down.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <tuple>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/recognition/ctc/CtcKeywordSpotter.h"
#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"
#include "BenchWords.h"

using namespace vocalith;
using vocalith::bench::madeUpWord;
using vocalith::bench::mishear;

namespace {

constexpr int termCount = 5000;
constexpr float minSimilarity = 0.6f;

using Found = std::vector<std::vector<VocabularyRescorer::CandidateMatch>>;
using Search = std::function<Found::value_type(std::string_view word, const std::vector<std::string>& following)>;

double secondsFor(const Search& search, const std::vector<std::string>& words, Found& found) {
    found.assign(words.size(), {});
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::vector<std::string> following;
        for (std::size_t k = i + 1; k < words.size() && k <= i + 3; ++k) following.push_back(words[k]);
        found[i] = search(words[i], following);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::size_t total(const Found& found) {
    std::size_t n = 0;
    for (const auto& f : found) n += f.size();
    return n;
}

// A word's candidates as a set: the paths visit terms in different orders, so equal similarities
// may come out in either order.
std::vector<std::tuple<std::string, float, int>> asSet(const std::vector<VocabularyRescorer::CandidateMatch>& found) {
    std::vector<std::tuple<std::string, float, int>> set;
    for (const auto& c : found) set.emplace_back(c.term.text, c.similarity, c.spanLength);
    std::sort(set.begin(), set.end());
    return set;
}

std::string listed(const std::vector<std::tuple<std::string, float, int>>& set) {
    std::string out;
    for (const auto& [text, similarity, span] : set)
        out += (out.empty() ? "" : ", ") + text + " " + std::to_string(similarity) + "/" + std::to_string(span);
    return "[" + out + "]";
}

}  // namespace

int main(int argc, char** argv) {
    const int wordCount = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::mt19937 random(7);
    std::vector<CustomVocabularyTerm> terms;
    std::vector<std::string> termTexts;
    for (int i = 0; i < termCount; ++i) {
        std::string text = madeUpWord(random, 5, 10);
        if (i % 10 == 0) text += " " + madeUpWord(random, 4, 7);
        termTexts.push_back(text);
        terms.emplace_back(text, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
    std::vector<std::string> filler;
    for (int i = 0; i < 300; ++i) filler.push_back(madeUpWord(random, 2, 7));
    std::vector<std::string> words;
    for (int i = 0; i < wordCount; ++i)
        words.push_back(i % 4 == 0 ? mishear(random, termTexts[random() % termTexts.size()].substr(0, 10))
                                   : filler[random() % filler.size()]);
    for (auto& w : words) w = normalizeForMatching(w);

    CustomVocabularyContext vocabulary;
    vocabulary.terms = terms;
    VocabularyRescorer rescorer{AppLogger("VocabularyRescorer"), CtcKeywordSpotter(CtcModels{}, 1024), vocabulary,
                                nullptr, false, true, BKTree(terms), 3, VocabularyRescorer::Config{}};
    const auto buildStart = std::chrono::steady_clock::now();
    const BKTree tree(terms);
    const double build = std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart).count();

    rescorer.useBKTree = true;
    const Search viaTree = [&](std::string_view word, const std::vector<std::string>& following) {
        return rescorer.findCandidates(word, following, minSimilarity);
    };
    const auto scan = [&](std::string_view query, int maxDistance) { return rescorer.bkTree->scan(query, maxDistance); };
    const Search viaScan = [&](std::string_view word, const std::vector<std::string>& following) {
        return rescorer.findCandidatesThrough(scan, word, following, minSimilarity);
    };
    const Search viaLinearPath = [&](std::string_view word, const std::vector<std::string>& following) {
        return rescorer.findCandidatesThrough(nullptr, word, following, minSimilarity);
    };

    // Alternating rounds, so that a change of load on a shared machine falls on both sides.
    constexpr int rounds = 3;
    double treeSeconds = 0, scanSeconds = 0, linearSeconds = 0;
    Found treeFound, scanFound, linearFound;
    for (int round = 0; round < rounds; ++round) {
        treeSeconds += secondsFor(viaTree, words, treeFound);
        scanSeconds += secondsFor(viaScan, words, scanFound);
        linearSeconds += secondsFor(viaLinearPath, words, linearFound);
    }
    std::printf("%d words x %d terms, %d rounds (times per round)\n", wordCount, termCount, rounds);

    const auto differingWords = [&](const Found& other, const char* otherName, bool show) {
        std::size_t differing = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const auto a = asSet(treeFound[i]), b = asSet(other[i]);
            if (a == b) continue;
            if (show && differing < 5)
                std::printf("  \"%s\": BK-tree %s, %s %s\n", words[i].c_str(), listed(a).c_str(), otherName,
                            listed(b).c_str());
            ++differing;
        }
        return differing;
    };
    // Times of two paths are compared only when they found the same.
    const std::size_t differing = differingWords(scanFound, "scan", true);
    std::printf("BK-tree build:                 %.3f s\n", build);
    std::printf("BK-tree path:                  %.3f s (%zu candidates)\n", treeSeconds / rounds, total(treeFound));
    std::printf("same search, linear scan:      %.3f s (%zu candidates)\n", scanSeconds / rounds, total(scanFound));
    std::printf("rescorer's linear path:        %.3f s (%zu candidates; its wider definition finds otherwise "
                "for %zu of %zu words)\n",
                linearSeconds / rounds, total(linearFound), differingWords(linearFound, "", false), words.size());
    if (differing) {
        std::printf("the BK-tree and its linear scan found different candidates for %zu of %zu words: their times "
                    "are not compared\n",
                    differing, words.size());
        return 1;
    }
    std::printf("candidates: the same from the BK-tree and the linear scan for every word (%zu in all)\n",
                total(treeFound));
    std::printf("ratio linear scan / BK-tree: %.1f\n", scanSeconds / treeSeconds);
    std::printf("ratio rescorer's linear path / BK-tree: %.1f\n", linearSeconds / treeSeconds);
    return 0;
}
