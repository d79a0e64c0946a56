/*
 * Gives tests a rescorer whose vocabulary is small enough to work out token ids by hand. A token's
 * id is its position in the piece table, and the blank follows directly after the last piece. The
 * fixture writes both tables to tokenizer.json once, and its rescorer() then loads that file on
 * each call.
 */
#pragma once
// A small BPE tokenizer written to a temporary model folder, and CTC log-probability matrices in
// which chosen tokens dominate chosen frames.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"
#include "Vocalith/testkit/recognition/ctc/CtcStandIns.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::testing {

// encode("kestrel") = {10, 13}; encodeWithoutBoundary("kestrel") = {1, 2, 3, 13};
// encode("kes troll") = {10, 17}.
inline const std::vector<std::string> pieces{"\u2581",  "k",       "e",  "s",   "t",  "r",
                                             "l",       "o",       "\u2581k", "\u2581ke", "\u2581kes", "tr",
                                             "el",      "trel",    "\u2581tr", "ol", "oll", "\u2581troll"};
// Order matters, since earlier merges have priority. Merge i produces piece 8 + i, so the two
// tables must change together. Without the boundary mark "k", "e" and "s" have no merge and stay
// single.
inline const std::vector<std::string> merges{"\u2581 k", "\u2581k e", "\u2581ke s", "t r",    "e l",
                                             "tr el",    "\u2581 tr", "o l",        "ol l",   "\u2581tr oll"};
inline constexpr int blankId = 18;
inline constexpr int width = 19;

// Every frame is blank (0.9) unless a token is set to dominate it.
inline CtcLogProbs matrix(int frames, const std::map<int, int>& dominant, float p = 0.9f) {
    CtcLogProbs rows;
    for (int f = 0; f < frames; ++f) {
        const auto it = dominant.find(f);
        const int top = it == dominant.end() ? blankId : it->second;
        // The other 18 tokens share what is left, about 0.0056 each at p = 0.9, so a row sums to
        // one before the logarithm. p must lie strictly between 0 and 1 to keep the logs finite.
        const float rest = (1.0f - p) / (width - 1);
        std::vector<float> row(width, std::log(rest));
        row[static_cast<std::size_t>(top)] = std::log(p);
        rows.push_back(row);
    }
    return rows;
}

inline CustomVocabularyTerm term(std::string text, std::optional<float> minSimilarity = std::nullopt,
                                 std::optional<std::vector<std::string>> aliases = std::nullopt) {
    return CustomVocabularyTerm(std::move(text), std::nullopt, std::move(aliases), std::nullopt, std::nullopt,
                                minSimilarity);
}

struct RescorerFixture {
    RescorerFixture() {
        ::testsupport::writeFile(dir / "tokenizer.json", testkit::bpeTokenizerJson(pieces, merges));
    }
    VocabularyRescorer rescorer(std::vector<CustomVocabularyTerm> terms = {}, bool withTokenizer = true) const {
        CustomVocabularyContext vocabulary;
        vocabulary.terms = std::move(terms);
        auto r = VocabularyRescorer::create(CtcKeywordSpotter(CtcModels{}, blankId), vocabulary,
                                            VocabularyRescorer::Config{}, dir.path());
        // create() needs the tokenizer file, so the case without a tokenizer is made by dropping
        // it afterwards.
        if (!withTokenizer) r.ctcTokenizer = nullptr;
        return r;
    }
    ::testsupport::TempDir dir{"rescoring"};
};

}  // namespace vocalith::testing
