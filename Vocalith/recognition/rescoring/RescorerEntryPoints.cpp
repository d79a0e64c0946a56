// The rescorer's entry points: one pass over the word timings built from the token timings.

#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"

namespace vocalith {

// Chooses the pass by the flag alone. If the flag is on but no tree was built, the word-centric
// route still works, because findCandidates then falls back to scanning the vocabulary. The null
// collector means no evidence is gathered.
VocabularyRescorer::RescoreOutput VocabularyRescorer::ctcTokenRescore(std::string_view transcript,
                                                                      const std::vector<TokenTiming>& tokenTimings,
                                                                      const CtcLogProbs& logProbs,
                                                                      double frameDuration, float cbw,
                                                                      double marginSeconds, float minSimilarity) const {
    const auto words = buildWordTimings(tokenTimings);
    return useBKTree
               ? wordCentricPass(transcript, words, logProbs, frameDuration, cbw, marginSeconds, minSimilarity, nullptr)
               : termCentricPass(transcript, words, logProbs, frameDuration, cbw, marginSeconds, minSimilarity, nullptr);
}

// Runs the same pass as ctcTokenRescore, with the same arguments, but discards its rescored output
// and returns what the collector gathered. A change to how one entry point picks its pass belongs
// in both, or the evidence would describe different decisions.
VocabularyRescorer::CandidateEvidenceOutput VocabularyRescorer::ctcTokenEvaluateCandidates(
    std::string_view transcript, const std::vector<TokenTiming>& tokenTimings, const CtcLogProbs& logProbs,
    double frameDuration, float cbw, double marginSeconds, float minSimilarity) const {
    const auto words = buildWordTimings(tokenTimings);
    EvidenceCollector collector;
    collector.baseText = std::string(transcript);
    for (const auto& w : words) collector.baseWords.push_back(w.word);
    // The alignment needs the complete word list, so it follows the loop. All base fields are set
    // before the pass receives the collector.
    collector.baseWordRanges = alignWordsToText(transcript, collector.baseWords);
    if (useBKTree)
        wordCentricPass(transcript, words, logProbs, frameDuration, cbw, marginSeconds, minSimilarity, &collector);
    else
        termCentricPass(transcript, words, logProbs, frameDuration, cbw, marginSeconds, minSimilarity, &collector);
    // The collector is local and finished with, so its contents are moved out instead of copied.
    // The word ranges are not part of the output.
    return {std::move(collector.baseText), std::move(collector.baseWords), std::move(collector.candidates)};
}

}  // namespace vocalith
