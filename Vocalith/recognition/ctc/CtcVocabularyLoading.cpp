/*
 * Resolves the model folder first, because the models and the tokenizer are both read from it,
 * then rebuilds the vocabulary's term list around the ids that tokenizer gives.
 */
#include "Vocalith/recognition/ctc/CtcVocabularyLoading.h"

#include "Vocalith/recognition/ctc/CtcTokenizer.h"

namespace vocalith {

CustomVocabularyWithCtcModels loadWithCtcTokens(const std::string& from, CtcModelVariant ctcVariant) {
    const auto folder = CtcModels::download(std::nullopt, ctcVariant, false);
    CtcModels models = CtcModels::load(folder, ctcVariant);
    const auto loaded = CustomVocabularyContext::loadVocabularyFile(from);
    const CtcTokenizer tokenizer(folder);

    CustomVocabularyContext vocab = loaded;
    // Only the terms are rebuilt; the context's other fields stay as loaded.
    vocab.terms.clear();
    for (const auto& term : loaded.terms) {
        auto ids = tokenizer.encode(term.text);
        if (ids.empty()) continue;
        vocab.terms.emplace_back(term.text, term.weight, term.aliases, std::nullopt, std::move(ids), term.minSimilarity);
    }
    return {std::move(vocab), std::move(models)};
}

}  // namespace vocalith
