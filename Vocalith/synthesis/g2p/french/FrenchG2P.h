#pragma once
// The French front end of the Kokoro engine: text to the phoneme string of its French voices, from
// a fixed table, the French lexicon and, for words neither holds, an injected fallback whose
// answers are kept for the life of the object.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Vocalith/synthesis/g2p/lexicon/KokoroAneLexicon.h"

namespace vocalith {

class FrenchG2P {
public:
    // Pronounces one lower-case word made of letters, or answers nothing; may throw. Called from
    // any thread, never with this object's lock held.
    using Fallback = std::function<std::optional<std::string>(const std::string& word)>;

    FrenchG2P(KokoroAneLexicon lexicon, Fallback fallback);
    FrenchG2P(const FrenchG2P&) = delete;
    FrenchG2P& operator=(const FrenchG2P&) = delete;

    // Calls are serialised, except while one waits for the fallback: another may then run and
    // read or fill the cache. Throws only what the fallback throws; answers cached before the
    // error stay.
    std::string phonemize(std::string_view text);

private:
    const KokoroAneLexicon lexicon_;
    const Fallback fallback_;
    std::mutex mutex_;
    // Every word sent to the fallback, with its answer or "" for none.
    std::unordered_map<std::string, std::string> fallbackCache_;
};

// The fallback of the French store: the shared multilingual model with the French tag, its
// phoneme pieces joined.
FrenchG2P::Fallback multilingualFrenchFallback();

}  // namespace vocalith
