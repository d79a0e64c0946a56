#pragma once
// What a recognizer holds to pull its transcripts towards a custom vocabulary: the usable terms
// with CTC token ids, a keyword spotter over a loaded CTC model set, and a rescorer. Immutable
// once made; rescoring runs the CTC models over the samples once and replaces transcript words
// where the CTC evidence supports a term.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/recognition/asr/ASRResult.h"
#include "Vocalith/recognition/ctc/CtcKeywordSpotter.h"
#include "Vocalith/recognition/ctc/CtcModels.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"
#include "Vocalith/recognition/vocabulary/ContextBiasingConstants.h"
#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"

namespace vocalith {

struct VocabularyBoostingSession {
    AppLogger logger{"VocabBoosting"};
    CustomVocabularyContext vocabulary;
    CtcKeywordSpotter spotter;
    VocabularyRescorer rescorer;
    ContextBiasingConstants::VocabSizeConfig vocabSizeConfig;

    // Terms without CTC ids are encoded with the tokenizer of the variant's default model folder;
    // that folder's tokenizer errors pass unchanged (also when every term has ids: the rescorer
    // always loads it). `config` defaults to VocabularyRescorer::Config::defaults().
    VocabularyBoostingSession(const CustomVocabularyContext& vocabulary, const CtcModels& ctcModels,
                              const std::optional<VocabularyRescorer::Config>& config);

    // Nothing when there is nothing to say: no timings or samples, a spotting failure, no frames,
    // or no change and no term spotted. Never throws.
    std::optional<VocabularyRescorer::RescoreOutput> rescore(const std::string& text,
                                                             const std::vector<TokenTiming>& tokenTimings,
                                                             std::span<const float> audioSamples) const;

    // The unified recognizers' configuration: the defaults with fixed rescue similarities.
    static const VocabularyRescorer::Config& itnDefaultConfig();

private:
    using Usable = std::pair<CustomVocabularyContext, std::shared_ptr<const CtcTokenizer>>;
    VocabularyBoostingSession(Usable usable, const CtcModels& ctcModels,
                              const std::optional<VocabularyRescorer::Config>& config);
    static Usable usableTerms(const CustomVocabularyContext& vocabulary, const CtcModels& ctcModels);
};

}  // namespace vocalith
