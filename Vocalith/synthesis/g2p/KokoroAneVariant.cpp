/*
 * Maps each language variant to its repository, its default voice, its voice list and its voice
 * folder rule. The switches name every variant and have no default label, and the return after
 * each switch gives the English answer. A variant added without its own case would therefore
 * silently get English values.
 */
#include "Vocalith/synthesis/g2p/KokoroAneVariant.h"

#include "Vocalith/synthesis/g2p/KokoroAneConstants.h"

namespace vocalith {

Repo KokoroAneVariant::repo() const noexcept {
    switch (*this) {
        case mandarin: return Repo::kokoroAneZh;
        case japanese: return Repo::kokoroAneJa;
        // These three share one repository, which fits the English voice list carrying the voices
        // of all its languages.
        case english:
        case spanish:
        case french: break;
    }
    return Repo::kokoroAne;
}

// The reference is to a constant at namespace scope, so it does not depend on the life of the
// variant object.
const std::string& KokoroAneVariant::defaultVoice() const noexcept {
    switch (*this) {
        case mandarin: return KokoroAneConstants::defaultVoiceMandarin;
        case japanese: return KokoroAneConstants::defaultVoiceJapanese;
        case spanish: return KokoroAneConstants::defaultVoiceSpanish;
        case french: return KokoroAneConstants::defaultVoiceFrench;
        case english: break;
    }
    return KokoroAneConstants::defaultVoice;
}

const std::vector<std::string>& KokoroAneVariant::knownVoices() const noexcept {
    switch (*this) {
        case mandarin: return KokoroAneConstants::mandarinVoices();
        case japanese: return KokoroAneConstants::japaneseVoices();
        case spanish: return KokoroAneConstants::spanishVoices();
        case french: return KokoroAneConstants::frenchVoices();
        case english: break;
    }
    return KokoroAneConstants::englishVoices();
}

bool KokoroAneVariant::useVoicesSubdir() const noexcept { return *this == mandarin || *this == japanese; }

}  // namespace vocalith
