/*
 * Holds the parts of the rescorer that the passes share. Tokens with times are joined into words,
 * spotter detections are snapped to those words, and the replacements the passes have accepted are
 * applied without letting two of them touch the same word. Word indices are the common currency:
 * words are blanked instead of erased while replacements are applied, so indices stay valid until
 * the text is put together. The rest covers the default configuration, the bias scaling by token
 * count, and the text names of the enums.
 */
#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <unicode/uchar.h>

#include "Vocalith/recognition/rescoring/RescorerText.h"
#include "Vocalith/recognition/vocabulary/ContextBiasingConstants.h"

namespace vocalith {

namespace {

// Three bytes in UTF-8, so the prefix is removed by its size and not as a single char.
constexpr std::string_view boundaryMark = "\u2581";

// Trimming stops at these although they are white space too: "word\n " loses its final space but
// keeps the line break.
bool isLineBreak(UChar32 c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// White space other than line breaks, trimmed from both ends.
std::string trimmedWord(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0, end = length;
    // `next` is moved by the macro, `begin` only once the character is known to be trimmable.
    // Malformed bytes give a negative `c` and end the trimming, so they stay in the word.
    while (begin < end) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c) || isLineBreak(c)) break;
        begin = next;
    }
    // Text made only of trimmable space was used up by the first loop, so this one does not run
    // and the result is empty.
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(s, 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c) || isLineBreak(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

}  // namespace

bool isWordBoundary(std::string_view piece) {
    return piece.starts_with(boundaryMark) || piece.starts_with(' ');
}

// Removes one marker at most; a second one stays in the piece.
std::string_view stripWordBoundaryPrefix(std::string_view piece) {
    if (piece.starts_with(boundaryMark)) return piece.substr(boundaryMark.size());
    if (piece.starts_with(' ')) return piece.substr(1);
    return piece;
}

// Reads the environment once, on the first call. The rescue floors default to 0, so unless a term
// sets its own minimum, similarity screens out no rescue. The default pivot of 1 leaves the
// short-term taper off, because adaptiveCbw needs at least 2.
const VocabularyRescorer::Config& VocabularyRescorer::Config::defaults() {
    static const Config config = [] {
        Config c;
        c.shortTermCbwTaperPivot = static_cast<int>(environmentInt("VOLTH_CBW_TAPER_PIVOT").value_or(1));
        c.shortTermCbwTaperExponent = environmentFloat("VOLTH_CBW_TAPER_EXP").value_or(2.0f);
        c.spotterRescueMinSimilarity = environmentFloat("VOLTH_SPOTTER_MIN_SIM").value_or(0.0f);
        c.spotterRescueMultiWordMinSimilarity = environmentFloat("VOLTH_SPOTTER_MIN_SIM_MULTI").value_or(0.0f);
        c.spotterRescueEnabled = environmentBool("VOLTH_SPOTTER_RESCUE").value_or(true);
        return c;
    }();
    return config;
}

// Weakens the bias for terms with few tokens and strengthens it for long ones. With pivot 4 and
// exponent 2, a term of 2 tokens gets (2/4)^2 = 0.25 of the base. A token count of 0 is treated as
// 1.
float VocabularyRescorer::Config::adaptiveCbw(float baseCbw, int tokenCount) const {
    if (!useAdaptiveThresholds) return baseCbw;
    if (shortTermCbwTaperPivot >= 2 && tokenCount < shortTermCbwTaperPivot) {
        const float ratio = static_cast<float>(std::max(tokenCount, 1)) / static_cast<float>(shortTermCbwTaperPivot);
        return baseCbw * std::pow(ratio, shortTermCbwTaperExponent);
    }
    // Grows with the logarithm of the length: twice the reference count gives 1.3 times the base,
    // four times gives 1.6.
    if (tokenCount > referenceTokenCount)
        return baseCbw *
               (1.0f + 0.3f * std::log2(static_cast<float>(tokenCount) / static_cast<float>(referenceTokenCount)));
    return baseCbw;
}

// The switch has no default branch; a new origin needs its case here, or its name comes out empty.
std::string_view VocabularyRescorer::rawValue(CandidateOrigin origin) {
    switch (origin) {
        case CandidateOrigin::wordCentric: return "wordCentric";
        case CandidateOrigin::termCentricSingleWord: return "termCentricSingleWord";
        case CandidateOrigin::termCentricMultiWord: return "termCentricMultiWord";
        case CandidateOrigin::spotterRescue: return "spotterRescue";
    }
    return {};
}

// Compares with rawValue, so each name is spelled in one place. A new origin must also join this
// list or its name will not be read back. Matching is exact, including case.
std::optional<VocabularyRescorer::CandidateOrigin> VocabularyRescorer::candidateOrigin(std::string_view raw) {
    for (const auto o : {CandidateOrigin::wordCentric, CandidateOrigin::termCentricSingleWord,
                         CandidateOrigin::termCentricMultiWord, CandidateOrigin::spotterRescue})
        if (rawValue(o) == raw) return o;
    return std::nullopt;
}

std::string_view VocabularyRescorer::rawValue(LegacyApplicationOutcome outcome) {
    switch (outcome) {
        case LegacyApplicationOutcome::applied: return "applied";
        case LegacyApplicationOutcome::rejectedByComparison: return "rejectedByComparison";
        case LegacyApplicationOutcome::unavailableEvidence: return "unavailableEvidence";
        case LegacyApplicationOutcome::supersededByOverlap: return "supersededByOverlap";
    }
    return {};
}

// Inverse of rawValue for outcomes, with the same duty to extend the list. An unknown name gives
// nullopt.
std::optional<VocabularyRescorer::LegacyApplicationOutcome> VocabularyRescorer::legacyApplicationOutcome(
    std::string_view raw) {
    for (const auto o : {LegacyApplicationOutcome::applied, LegacyApplicationOutcome::rejectedByComparison,
                         LegacyApplicationOutcome::unavailableEvidence, LegacyApplicationOutcome::supersededByOverlap})
        if (rawValue(o) == raw) return o;
    return std::nullopt;
}

VocabularyRescorer VocabularyRescorer::create(CtcKeywordSpotter spotter, CustomVocabularyContext vocabulary,
                                              Config config,
                                              const std::optional<std::filesystem::path>& ctcModelDirectory) {
    auto tokenizer = ctcModelDirectory ? CtcTokenizer::load(*ctcModelDirectory) : CtcTokenizer::load();
    // Initialized by position, so the order must follow the member declarations. The two
    // neighbouring flags would compile just as well if swapped.
    return VocabularyRescorer{AppLogger("VocabularyRescorer"),
                              std::move(spotter),
                              std::move(vocabulary),
                              std::move(tokenizer),
                              false,
                              ContextBiasingConstants::useBkTree,
                              std::nullopt,
                              ContextBiasingConstants::bkTreeMaxDistance,
                              config};
}

// The message is already built when the test is made, so callers with costly formatting check
// debugMode themselves first.
void VocabularyRescorer::debugLog(std::string_view message) const {
    if (debugMode) logger.debug(message);
}

std::vector<VocabularyRescorer::WordTiming> VocabularyRescorer::buildWordTimings(
    const std::vector<TokenTiming>& tokenTimings) {
    std::vector<WordTiming> words;
    std::string text;
    double start = 0, end = 0;
    int firstIndex = 0, lastIndex = 0;
    bool intact = true, skippedSinceKept = false;

    // Does nothing for empty text, so it can be called before the first word and after a marker
    // that had no letters.
    const auto close = [&] {
        std::string word = trimmedWord(text);
        text.clear();
        if (word.empty()) return;
        words.push_back({std::move(word), start, end,
                         intact ? std::optional<IndexRange>(IndexRange{firstIndex, lastIndex + 1}) : std::nullopt});
    };

    for (std::size_t i = 0; i < tokenTimings.size(); ++i) {
        const auto& token = tokenTimings[i];
        // A skipped token neither ends the current word nor moves its end time.
        if (token.token.empty() || token.token == "<blank>" || token.token == "<pad>") {
            skippedSinceKept = true;
            continue;
        }
        const int index = static_cast<int>(i);
        // The empty-text test lets a first token without a marker start a word. It also covers a
        // bare marker: the piece after it starts the word afresh, with its own start time and
        // index.
        if (isWordBoundary(token.token) || text.empty()) {
            close();
            text = std::string(stripWordBoundaryPrefix(token.token));
            start = token.startTime;
            end = token.endTime;
            firstIndex = lastIndex = index;
            intact = true;
        } else {
            text += token.token;
            end = token.endTime;
            lastIndex = index;
            if (skippedSinceKept) intact = false;
        }
        // Reset only after the flag was read above. Blanks in front of a new word do no harm,
        // since starting a word sets `intact` to true.
        skippedSinceKept = false;
    }
    // The last word has no following boundary to close it.
    close();
    return words;
}

// `claimed` and `results` carry over what an earlier step has already replaced. Claimed words are
// left alone, and any earlier result makes the text be rebuilt from `words` even if nothing from
// `pending` is applied.
VocabularyRescorer::RescoreOutput VocabularyRescorer::applyPendingReplacements(
    const std::vector<PendingReplacement>& pending, std::vector<WordTiming> words, std::set<int> claimed,
    std::vector<RescoringResult> results, EvidenceCollector* collector, std::string_view transcript) const {
    std::vector<const PendingReplacement*> ordered;
    ordered.reserve(pending.size());
    for (const auto& p : pending) ordered.push_back(&p);
    // Rounds similarity to steps of 0.05, so near-equal candidates are decided by span length.
    // 0.86 and 0.84 both fall into step 17, and the shorter span wins; the exact values count only
    // for equal spans. Comparing whole steps also keeps the order consistent, which a plain
    // "closer than 0.05" test would not.
    const auto bucket = [](float similarity) { return std::lround(similarity / 0.05f); };
    std::stable_sort(ordered.begin(), ordered.end(), [&](const PendingReplacement* a, const PendingReplacement* b) {
        const long ba = bucket(a->similarity), bb = bucket(b->similarity);
        if (ba != bb) return ba > bb;
        if (a->candidate.spanLength != b->candidate.spanLength) return a->candidate.spanLength < b->candidate.spanLength;
        return a->similarity > b->similarity;
    });

    std::set<int> applied;
    for (const PendingReplacement* p : ordered) {
        const auto& indices = p->candidate.spanIndices;
        // One claimed word rules out the whole candidate; it is never applied in part.
        if (std::any_of(indices.begin(), indices.end(), [&](int i) { return claimed.contains(i); })) continue;
        claimed.insert(indices.begin(), indices.end());
        // The first word takes the whole replacement and the others become empty. For indices 3
        // and 4, word 3 holds the term, word 4 is blank, and word 5 keeps its index for later
        // candidates.
        for (std::size_t k = 0; k < indices.size(); ++k) {
            const int i = indices[k];
            if (i < 0 || static_cast<std::size_t>(i) >= words.size()) continue;
            words[static_cast<std::size_t>(i)].word = k == 0 ? p->result.replacement : std::string();
        }
        results.push_back({p->candidate.originalPhrase, p->result.originalScore, p->result.replacement,
                           p->result.boostedVocabScore, true, p->result.reason});
        if (p->candidateID) applied.insert(*p->candidateID);
    }
    // Needs the complete set of applied ids, so it runs after the loop.
    if (collector) finalizeEvidenceOutcomes(collector->candidates, applied);

    std::string text;
    if (results.empty()) {
        // Nothing replaced: the transcript keeps its own spacing and punctuation.
        text = std::string(transcript);
    } else {
        // Words are joined by single spaces and blanked ones skipped, so the transcript's original
        // spacing is not kept once something was replaced.
        for (const auto& w : words) {
            if (w.word.empty()) continue;
            if (!text.empty()) text += ' ';
            text += w.word;
        }
    }
    debugLog("Final: " + text);
    debugLog("Replacements: " + std::to_string(results.size()));
    debugLog(std::string(43, '='));
    // Read before `results` is moved into the output, after which its emptiness would mean
    // nothing.
    const bool modified = !results.empty();
    return RescoreOutput{std::move(text), std::move(results), modified, {}};
}

// Returns consecutive word indices, or none. The words must be in time order, because the search
// stops at the first one that starts after the detection. A detection with a NaN time, no length
// or reversed times gives none.
std::vector<int> VocabularyRescorer::nearestWordForDetection(const std::vector<WordTiming>& words, double startTime,
                                                             double endTime, double maxDistance) const {
    if (words.empty() || std::isnan(startTime) || std::isnan(endTime) || !(startTime < endTime)) return {};
    std::vector<int> overlapping;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Touching counts as overlap. A detection from 1.4 s to 1.8 s takes both a word ending at
        // 1.4 s and the one starting there.
        if (words[i].endTime < startTime) continue;
        if (words[i].startTime > endTime) break;
        overlapping.push_back(static_cast<int>(i));
    }
    if (!overlapping.empty()) {
        // Keeps only the first unbroken run, because callers treat the result as one span given by
        // its first index and length.
        std::size_t run = 1;
        while (run < overlapping.size() && overlapping[run] == overlapping[run - 1] + 1) ++run;
        overlapping.resize(run);
        return overlapping;
    }
    // With no overlap, middles are compared. A detection from 2.0 s to 2.4 s has its middle at 2.2
    // s; a word from 1.6 s to 1.9 s has 1.75 s and is 0.45 s away, within a limit of 0.5 s. Of two
    // equally near words the earlier is kept.
    const double middle = (startTime + endTime) / 2;
    std::size_t nearest = 0;
    double nearestDistance = std::abs((words[0].startTime + words[0].endTime) / 2 - middle);
    for (std::size_t i = 1; i < words.size(); ++i) {
        const double d = std::abs((words[i].startTime + words[i].endTime) / 2 - middle);
        if (d < nearestDistance) nearest = i, nearestDistance = d;
    }
    const auto& word = words[nearest].word;
    if (nearestDistance <= maxDistance) {
        debugLog(rescoring::format("  [SPOTTER-RESCUE] detection %.2f\u2013%.2fs overlaps no word; using nearest '%s' "
                                   "(%.2fs away)",
                                   startTime, endTime, word.c_str(), nearestDistance));
        return {static_cast<int>(nearest)};
    }
    debugLog(rescoring::format("  [SPOTTER-RESCUE] detection %.2f\u2013%.2fs overlaps no word; nearest '%s' is %.2fs "
                               "away (> %.2fs), skipped",
                               startTime, endTime, word.c_str(), nearestDistance, maxDistance));
    return {};
}

}  // namespace vocalith
