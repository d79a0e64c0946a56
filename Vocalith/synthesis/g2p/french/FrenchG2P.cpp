#include "Vocalith/synthesis/g2p/french/FrenchG2P.h"

#include <algorithm>
#include <vector>

#include "Vocalith/synthesis/g2p/french/FrenchPhonology.h"
#include "Vocalith/synthesis/g2p/french/FrenchText.h"
#include "Vocalith/synthesis/frontend/MultilingualG2PModel.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith {

namespace {

// Every character's first scalar is a letter (the marks after it belong to the character).
bool isAllLetters(const std::string& word) {
    const auto characters = FrenchPhonology::detail::characters(FrenchPhonology::detail::scalars(word));
    return std::all_of(characters.begin(), characters.end(),
                       [](const std::u32string& c) { return synthesis::isLetter(static_cast<UChar32>(c[0])); });
}

}  // namespace

FrenchG2P::FrenchG2P(KokoroAneLexicon lexicon, Fallback fallback)
    : lexicon_(std::move(lexicon)), fallback_(std::move(fallback)) {}

std::string FrenchG2P::phonemize(std::string_view text) {
    namespace FP = FrenchPhonology;
    const auto isKnown = [this](const std::string& word) { return FP::isKnownWord(word, lexicon_); };
    std::unique_lock lock(mutex_);

    // Pass 1 only collects the words no table knows; its phonemes are thrown away.
    std::vector<std::string> missing;
    FP::phonemize(text, isKnown, [&](const std::string& word) {
        auto entry = FP::lexiconEntry(word, lexicon_);
        if (!entry) missing.push_back(word);
        return entry;
    });

    for (const auto& word : missing) {
        // The cache is read afresh for each word: another call may have filled it meanwhile.
        if (fallbackCache_.contains(word) || !isAllLetters(word)) continue;
        lock.unlock();
        auto answer = fallback_(word);  // an error leaves the lock released and ends the call
        lock.lock();
        fallbackCache_[word] = answer.value_or("");
    }

    return FP::phonemize(text, isKnown, [&](const std::string& word) -> std::optional<FP::Entry> {
        if (auto entry = FP::lexiconEntry(word, lexicon_)) return entry;
        if (const auto it = fallbackCache_.find(word); it != fallbackCache_.end() && !it->second.empty())
            return FP::Entry::unadapted(it->second);
        return std::nullopt;
    });
}

FrenchG2P::Fallback multilingualFrenchFallback() {
    return [](const std::string& word) -> std::optional<std::string> {
        const auto pieces = MultilingualG2PModel::shared().phonemize(word, MultilingualG2PLanguage::french);
        if (!pieces) return std::nullopt;
        std::string joined;
        for (const auto& p : *pieces) joined += p;
        return joined;
    };
}

}  // namespace vocalith
