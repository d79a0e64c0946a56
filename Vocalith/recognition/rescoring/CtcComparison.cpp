// The constrained CTC comparison that decides every candidate, and the small rules the passes
// and the evidence log share with it.

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/recognition/rescoring/RescorerText.h"
#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"
#include "Vocalith/recognition/vocabulary/ContextBiasingConstants.h"

namespace vocalith {

namespace {

// Infinities and NaN become an absent value, so a result can tell a missing score from a real one.
std::optional<float> finite(float value) {
    return std::isfinite(value) ? std::optional<float>(value) : std::nullopt;
}

// Leading spaces are skipped and only the space character ends the word. A phrase made only of
// spaces comes back unchanged.
std::string firstWord(std::string_view phrase) {
    const auto begin = phrase.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::string(phrase);
    const auto end = phrase.find(' ', begin);
    return std::string(phrase.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
}

}  // namespace

// Carries a sentence-style capital over to the replacement: "aspirin" standing in for "Asprin
// today" becomes "Aspirin". A term that does not start with a lowercase letter keeps its own
// casing.
std::string matchLeadingCapital(std::string_view term, std::string_view originalPhrase) {
    const std::string source = firstWord(originalPhrase);
    const int s = rescoring::firstScalar(source), t = rescoring::firstScalar(term);
    // firstScalar is negative for empty or ill-formed text, so those cases leave the term as it
    // is.
    if (s < 0 || t < 0 || !u_isUUppercase(s) || !u_isULowercase(t)) return std::string(term);
    // The cut falls after the first whole grapheme cluster, so a letter followed by combining
    // marks is capitalised together with them.
    const auto boundaries = rescoring::characterBoundaries(term);
    const auto firstLength = static_cast<std::size_t>(boundaries.size() > 1 ? boundaries[1] : 0);
    icu::UnicodeString first =
        icu::UnicodeString::fromUTF8(icu::StringPiece(term.data(), static_cast<std::int32_t>(firstLength)));
    // The root locale keeps the result independent of the machine's language settings; Turkish
    // rules would turn "i" into a dotted capital. Upper-casing can also change the byte length,
    // which is why the text is rebuilt rather than edited in place.
    first.toUpper(icu::Locale::getRoot());
    std::string out;
    first.toUTF8String(out);
    out.append(term.substr(firstLength));
    return out;
}

std::string stopwordSpanMessage(const std::vector<std::string>& spanWords, float threshold) {
    std::string joined;
    for (const auto& w : spanWords) {
        if (!joined.empty()) joined += ' ';
        joined += w;
    }
    return "    [STOPWORD] span '" + joined + "' contains stopword, raising threshold to " +
           rescoring::format("%.2f", static_cast<double>(threshold));
}

std::string evidenceReason(std::string_view reason, bool comparisonWasPerformed, bool comparisonPassed) {
    // These operators, spaces included, are the ones compareCtcScores writes between its two
    // scores. A change to that wording must be made here too, or detailed reasons would be
    // replaced by the general texts below.
    if (reason.find(" > ") != std::string_view::npos || reason.find(" <= ") != std::string_view::npos)
        return std::string(reason);
    if (comparisonWasPerformed)
        return std::string("CTC comparison ") + (comparisonPassed ? "passed" : "rejected") +
               ": one or more finite diagnostic scores were unavailable";
    return "CTC comparison unavailable: required finite score evidence was missing";
}

// Demands more similarity from a short word set against a much longer term, where a few shared
// letters say little. A word of 3 characters against a term of 12 has a ratio of 0.25. The
// threshold is only ever raised or left alone.
float VocabularyRescorer::lengthRatioAdjustedThreshold(float similarity, float threshold, std::string_view word,
                                                       std::string_view termText) const {
    const auto wordLength = characterCount(word);
    const float ratio = static_cast<float>(wordLength) / static_cast<float>(characterCount(termText));
    // The negated comparison also catches a NaN ratio, which arises when both texts are empty, and
    // leaves the threshold unchanged.
    if (!(ratio < ContextBiasingConstants::lengthRatioThreshold) ||
        wordLength > static_cast<std::size_t>(ContextBiasingConstants::shortWordMaxLength))
        return threshold;
    const float raised = std::max(threshold, ContextBiasingConstants::shortWordSimilarity);
    // Logged only when the similarity met the old threshold, since otherwise raising it cannot
    // change the outcome. The precision argument is needed because a string_view need not end in a
    // null byte.
    if (similarity >= threshold)
        debugLog(rescoring::format("    [LENGTH] '%.*s' too short (ratio=%.2f), raising threshold to %.2f",
                                   static_cast<int>(word.size()), word.data(), static_cast<double>(ratio),
                                   static_cast<double>(raised)));
    return raised;
}

// Scores the term and the original phrase against the same audio frames, adds a boost to the term,
// and asks for a replacement only if the term then comes out ahead. Missing tokenizer or phrase
// tokens end it early with a result marked as not performed.
VocabularyRescorer::CTCMatchResult VocabularyRescorer::compareCtcScores(const CTCMatchCandidate& candidate,
                                                                        const CtcLogProbs& logProbs,
                                                                        double frameDuration, float cbw,
                                                                        double marginSeconds) const {
    // The span's frames with the margin on both sides, end exclusive. A frame duration that is
    // not positive or times that are not finite give an empty window rather than a wild cast.
    const auto frames = static_cast<double>(logProbs.size());
    const auto truncated = [&](double seconds) {
        const double f = std::trunc(seconds / frameDuration);
        // Seconds become whole frames by truncation: 1.0 s at 0.08 s per frame is 12. The clamp
        // keeps huge but finite times small enough for the later casts to int, while leaving room
        // outside the real range so that the window limits below still decide.
        return std::isfinite(f) && frameDuration > 0 ? std::clamp(f, -4.0 * frames - 4, 4.0 * frames + 4) : NAN;
    };
    const double margin = truncated(marginSeconds), start = truncated(candidate.spanStartTime),
                 end = truncated(candidate.spanEndTime);
    const bool valid = !std::isnan(margin) && !std::isnan(start) && !std::isnan(end);
    // With 100 frames, a start of 10, an end of 20 and a margin of 3, the window is frames 7 up to
    // but not including 23. The limits 0 and 100 cut off any margin that runs over the edge.
    const int windowStart = valid ? static_cast<int>(std::max(0.0, start - margin)) : 0;
    const int windowEnd = valid ? static_cast<int>(std::min(frames, end + margin)) : 0;
    const auto score = [&](const std::vector<int>& tokens) {
        // An empty window gives both sides negative infinity. A finite boost does not change that,
        // so the strict comparison below keeps the original.
        if (windowEnd <= windowStart) return negativeInfinity;
        return spotter.constrainedCtcScore(logProbs, tokens, windowStart, windowEnd).score;
    };

    std::vector<int> termTokens = candidate.vocabTokens;
    float vocabScore = score(termTokens);
    // Both flags are false here. The score is captured by reference, so it is the value at the
    // time of the call, and it is reported without a boost, unlike in a completed comparison.
    const auto unperformed = [&](std::string reason) {
        return CTCMatchResult{false,      false,      negativeInfinity, vocabScore,          finite(vocabScore),
                              std::nullopt, std::nullopt, candidate.vocabTerm, std::move(reason)};
    };
    if (!ctcTokenizer) {
        debugLog("  [WARN] No tokenizer - skipping CTC comparison for '" + candidate.originalPhrase + "'");
        return unperformed("No tokenizer available");
    }
    bool withoutBoundary = false;
    // The term is also tried with the tokens it has without a word boundary, and the
    // better-scoring form wins. Identical tokens are skipped, as scoring them again would give
    // nothing new, and a tie keeps the candidate's own tokens.
    if (auto second = ctcTokenizer->encodeWithoutBoundary(candidate.vocabTerm);
        !second.empty() && second != candidate.vocabTokens) {
        if (const float s = score(second); s > vocabScore) {
            vocabScore = s;
            termTokens = std::move(second);
            withoutBoundary = true;
        }
    }
    const auto phraseTokens = ctcTokenizer->encode(candidate.originalPhrase);
    if (phraseTokens.empty()) {
        debugLog("  [WARN] Empty tokens for '" + candidate.originalPhrase + "' - skipping");
        return unperformed("Empty tokens for original phrase");
    }
    const float originalScore = score(phraseTokens);
    // The count comes from whichever tokenization won, so the boost matches the tokens that
    // produced the score. Taking it before the choice above could pair a score with the wrong
    // boost.
    const auto tokenCount = static_cast<int>(termTokens.size());
    const float boost = config.adaptiveCbw(cbw, tokenCount);
    const float boosted = vocabScore + boost;
    // A tie keeps the original. A term at -6.0 with a boost of 3.0 reaches -3.0, which beats an
    // original at -4.0 but not one at -3.0.
    const bool shouldReplace = originalScore < boosted;
    const bool vocabAhead = boosted > originalScore;

    const auto f2 = [](float v) { return rescoring::format("%.2f", static_cast<double>(v)); };
    std::string reason = candidate.spanLength < 2 ? "CTC-vs-CTC" : "CTC-vs-CTC (multi-word)";
    // The sign comes from the unrounded scores, so two close values may print as the same number
    // on both sides of ">".
    reason += ": '" + candidate.vocabTerm + "'=" + f2(boosted) + " " + (vocabAhead ? ">" : "<=") + " '" +
              candidate.originalPhrase + "'=" + f2(originalScore);

    // The guard avoids building these strings for every candidate when debugging is off.
    if (debugMode) {
        debugLog(std::string("  ") + (candidate.spanLength >= 2 ? "[MULTI] " : "") + "'" + candidate.originalPhrase +
                 "' vs '" + candidate.vocabTerm + "' (sim=" + f2(candidate.similarity) +
                 ", span=" + std::to_string(candidate.spanLength) + ")");
        debugLog(rescoring::format("    TDT span: [%.2f-%.2fs]", candidate.spanStartTime, candidate.spanEndTime));
        debugLog("    CTC('" + candidate.originalPhrase + "'): " + f2(originalScore));
        const std::string boostText = config.useAdaptiveThresholds
                                          ? "adaptive=" + f2(boost) + " (base=" + decimalText(cbw) +
                                                ", tokens=" + std::to_string(tokenCount) + ")"
                                          : f2(cbw);
        debugLog("    CTC('" + candidate.vocabTerm + "' [" + (withoutBoundary ? "no-boundary" : "boundary") +
                 "]): " + f2(vocabScore) + " + cbw=" + boostText + " = " + f2(boosted));
        debugLog(std::string("    -> ") + (vocabAhead ? "REPLACE (vocab > original)" : "KEEP (vocab <= original)"));
    }

    // The plain scores may be infinite, while the optional ones are set only when finite. The
    // optional term score excludes the boost, which is given separately, whereas the plain one
    // includes it.
    return CTCMatchResult{shouldReplace,
                          true,
                          originalScore,
                          boosted,
                          finite(vocabScore),
                          finite(originalScore),
                          finite(boost),
                          matchLeadingCapital(candidate.vocabTerm, candidate.originalPhrase),
                          std::move(reason)};
}

}  // namespace vocalith
