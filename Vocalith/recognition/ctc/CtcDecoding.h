#pragma once
// Turning CTC log-probabilities (one row per frame, one column per token) into text: the best
// token of every frame, or a prefix beam search that can add the scores of a word bigram model
// at word boundaries. Token pieces that begin a word start with "▁" (U+2581).

#include <optional>
#include <string>
#include <vector>

#include "Vocalith/recognition/ctc/ARPALanguageModel.h"
#include "Vocalith/recognition/ctc/CtcDPAlgorithm.h"
#include "Vocalith/recognition/ctc/CtcModels.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

// One hypothesis of the beam search.
struct CtcBeam {
    std::vector<int> prefix;  // emitted ids, repeats collapsed, blanks removed
    float pBlank = 0;         // paths that produce `prefix` and end in a blank
    float pNonBlank = 0;      // paths that produce `prefix` and end in its last token
    float lmScore = 0;        // weighted language-model contribution so far
    std::vector<std::string> wordPieces;  // the word under construction, without the word mark
    std::optional<std::string> prevWord;  // the last completed word

    float totalAcoustic() const;
    float total() const { return totalAcoustic() + lmScore; }
    std::optional<int> lastToken() const;
    bool operator==(const CtcBeam&) const = default;
};

// log(exp(a) + exp(b)) without overflow.
float logAddExp(float a, float b);

// The pieces of the ids run together, "▁" made a space, spaces and tabs trimmed at both ends;
// ids without a piece are skipped.
std::string decodeCtcTokenIds(const std::vector<int>& ids, const CtcVocabulary& vocabulary);

std::string ctcGreedyDecode(const CtcLogProbs& logProbs, const CtcVocabulary& vocabulary, int blankId);
// A float32 array of shape [1, T, V]; only its first batch item is read.
std::string ctcGreedyDecode(const platform::ml::MLMultiArray& logProbs, const CtcVocabulary& vocabulary, int blankId);

// Prefix beam search. Rows must all be as long as the first, and the counts not negative
// (std::invalid_argument otherwise). The result does not depend on hash or memory order; see
// the tie rule in the source.
std::string ctcBeamSearch(const CtcLogProbs& logProbs, const CtcVocabulary& vocabulary, const ARPALanguageModel* lm,
                          int beamWidth, float lmWeight, float wordBonus, int blankId, int tokenCandidates);
std::string ctcBeamSearch(const platform::ml::MLMultiArray& logProbs, const CtcVocabulary& vocabulary,
                          const ARPALanguageModel* lm, int beamWidth, float lmWeight, float wordBonus, int blankId,
                          int tokenCandidates);

}  // namespace vocalith
