/*
 * Prepares a vocabulary for CTC rescoring and then applies it to finished transcripts.
 * Construction first reduces the vocabulary to terms with CTC token ids, then builds the spotter
 * and the rescorer on that reduced vocabulary. A rescore call spots the terms in the samples and
 * hands the resulting log probabilities to the rescorer, so both steps judge the same frames. The
 * spotted terms are returned with the result, even when the text did not change.
 */
#include "Vocalith/recognition/rescoring/VocabularyBoostingSession.h"

#include <algorithm>
#include <unordered_set>

namespace vocalith {

namespace {

constexpr double marginSeconds = 0.5;

}  // namespace

// Static and run before any member exists, so that the members can be built from its result. It
// returns the filtered vocabulary together with the tokenizer meant for the rescorer.
VocabularyBoostingSession::Usable VocabularyBoostingSession::usableTerms(const CustomVocabularyContext& given,
                                                                         const CtcModels& models) {
    const AppLogger logger("VocabBoosting");
    // The variant's default folder, whatever folder the models were loaded from.
    const auto folder = CtcModels::defaultCacheDirectory(models.variant);
    Usable p;
    auto& vocabulary = p.first;
    vocabulary = given;
    // Also true for an empty vocabulary, which then skips the encoding and only gets the warning
    // below.
    const bool allEncoded = std::all_of(given.terms.begin(), given.terms.end(),
                                        [](const auto& t) { return t.ctcTokenIds && !t.ctcTokenIds->empty(); });
    if (!allEncoded) {
        const CtcTokenizer tokenizer(folder);
        // Only the terms are rebuilt; the other settings copied from `given` stay. The loop reads
        // `given`, so clearing loses nothing, and the kept terms stay in their order.
        vocabulary.terms.clear();
        std::vector<std::string> dropped;
        int encoded = 0;
        for (const auto& term : given.terms) {
            if (term.ctcTokenIds && !term.ctcTokenIds->empty()) {
                vocabulary.terms.push_back(term);
                continue;
            }
            // Only the term's text is encoded here; its aliases are carried over as they are.
            auto ids = tokenizer.encode(term.text);
            // Counts attempts, including terms dropped just below: three terms encoded and one
            // dropped still logs 3.
            ++encoded;
            if (ids.empty()) {
                dropped.push_back(term.text);
                continue;
            }
            vocabulary.terms.emplace_back(term.text, term.weight, term.aliases, term.tokenIds, std::move(ids),
                                            term.minSimilarity);
        }
        logger.info("Tokenized " + std::to_string(encoded) + " vocabulary term(s) with the CTC tokenizer");
        for (const auto& text : dropped)
            logger.warning("Vocabulary term '" + text + "' produced no CTC tokens; dropped");
    }
    if (vocabulary.terms.empty())
        logger.warning("Vocabulary boosting configured with no usable terms; rescoring will be a no-op");
    // The rescorer's own tokenizer, loaded even when every term came with its ids.
    p.second = std::make_shared<const CtcTokenizer>(folder);
    return p;
}

VocabularyBoostingSession::VocabularyBoostingSession(const CustomVocabularyContext& given, const CtcModels& ctcModels,
                                                     const std::optional<VocabularyRescorer::Config>& config)
    : VocabularyBoostingSession(usableTerms(given, ctcModels), ctcModels, config) {}

// Members are initialized in the order the header declares them, not in the order written here.
// The rescorer reads `spotter` and `vocabulary`, and vocabSizeConfig counts the terms left after
// filtering, so those two must stay declared first.
VocabularyBoostingSession::VocabularyBoostingSession(Usable usable, const CtcModels& ctcModels,
                                                     const std::optional<VocabularyRescorer::Config>& config)
    : vocabulary(std::move(usable.first)),
      spotter(ctcModels, static_cast<int>(ctcModels.vocabulary.size())),
      rescorer{AppLogger("VocabularyRescorer"),
               spotter,
               vocabulary,
               std::move(usable.second),
               false,
               false,
               std::nullopt,
               3,
               config.value_or(VocabularyRescorer::Config::defaults())},
      vocabSizeConfig(ContextBiasingConstants::rescorerConfig(static_cast<std::int64_t>(vocabulary.terms.size()))) {}

std::optional<VocabularyRescorer::RescoreOutput> VocabularyBoostingSession::rescore(
    const std::string& text, const std::vector<TokenTiming>& tokenTimings, std::span<const float> audioSamples) const {
    // Checked before the spotter runs, so an empty input costs no model run.
    if (tokenTimings.empty() || audioSamples.empty()) return std::nullopt;
    CtcKeywordSpotter::SpotKeywordsResult spotted;
    // An exception derived from std::exception during spotting is logged and ends in the same
    // empty result as having nothing to change.
    try {
        spotted = spotter.spotKeywordsWithLogProbs(audioSamples, vocabulary, std::nullopt);
    } catch (const std::exception& e) {  // the project's errors give their description here
        logger.warning("Vocabulary rescoring failed: " + std::string(e.what()));
        return std::nullopt;
    }
    if (spotted.logProbs.empty()) {
        logger.debug("Vocabulary rescoring skipped: no log probs from CTC");
        return std::nullopt;
    }

    // The vocabulary can raise the similarity limit chosen for its size but not lower it: 0.5 by
    // size and 0.6 by vocabulary gives 0.6.
    auto output = rescorer.ctcTokenRescore(text, tokenTimings, spotted.logProbs, spotted.frameDuration,
                                           vocabSizeConfig.cbw, marginSeconds,
                                           std::max(vocabSizeConfig.minSimilarity, vocabulary.minSimilarity));

    auto detections = spotted.detections;
    // Sorted by start time so that the list below follows the order in which terms were first
    // heard. A term spotted at 1.0 s and 4.0 s is listed once, at its first place, and letter case
    // does not make it a different term.
    std::stable_sort(detections.begin(), detections.end(),
                     [](const auto& a, const auto& b) { return a.startTime < b.startTime; });
    std::vector<std::string> detected;
    std::unordered_set<std::string> seen;
    for (const auto& d : detections)
        if (seen.insert(d.term.textLowercased).second) detected.push_back(d.term.text);

    if (output.wasModified) {
        logger.info("Vocabulary rescoring applied " + std::to_string(output.replacements.size()) + " replacement(s)");
        for (const auto& r : output.replacements)
            if (r.shouldReplace)
                logger.debug("  '" + r.originalWord + "' \u2192 '" + r.replacementWord.value_or("") + "'");
        output.detectedTerms = std::move(detected);
        return output;
    }
    // The text is unchanged but terms were heard: the caller gets its own text back with
    // wasModified false and the detected terms filled in.
    if (!detected.empty())
        return VocabularyRescorer::RescoreOutput{text, std::move(output.replacements), false, std::move(detected)};
    return std::nullopt;
}

// Built on the first call and shared afterwards, so later changes to the environment have no
// effect. Unlike Config::defaults(), the two rescue similarities cannot be set from the
// environment; the taper and the rescue switch can.
const VocabularyRescorer::Config& VocabularyBoostingSession::itnDefaultConfig() {
    static const VocabularyRescorer::Config config = [] {
        VocabularyRescorer::Config c;
        c.shortTermCbwTaperPivot = static_cast<int>(environmentInt("VOLTH_CBW_TAPER_PIVOT").value_or(1));
        c.shortTermCbwTaperExponent = environmentFloat("VOLTH_CBW_TAPER_EXP").value_or(2.0f);
        c.spotterRescueMinSimilarity = 0.3f;
        c.spotterRescueMultiWordMinSimilarity = 0.5f;
        c.spotterRescueEnabled = environmentBool("VOLTH_SPOTTER_RESCUE").value_or(true);
        return c;
    }();
    return config;
}

}  // namespace vocalith
