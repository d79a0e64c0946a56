#pragma once
// Paradee's public entry: English text (through Kokoro's English front end) or phonemes in
// Kokoro's alphabet, spoken as 24 kHz mono samples, piece by piece. Calls may come from several
// threads: the fields are read and set under one lock, the front end and the models run outside
// it, and a cleanup() during a synthesis makes it fail with notInitialized at its next model
// look-up.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/g2p/english/KokoroAneEnglishPhonemizer.h"
#include "Vocalith/synthesis/paradee/ParadeeConstants.h"
#include "Vocalith/synthesis/paradee/ParadeeModelStore.h"
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

class ParadeeManager {
public:
    ParadeeManager(ParadeeVariant variant, std::optional<std::filesystem::path> directory,
                   platform::ml::MLComputeUnits computeUnits);
    virtual ~ParadeeManager() = default;

    // A manager made and initialised in one call.
    static std::shared_ptr<ParadeeManager> downloadAndCreate(ParadeeVariant variant,
                                                             std::optional<std::filesystem::path> directory,
                                                             platform::ml::MLComputeUnits computeUnits);

    // Loads the models, then (once) the shared G2P assets, the BART model and the US lexicon.
    virtual void initialize();
    virtual bool isAvailable() const;
    // Sentence by sentence through the front end, each cut into pieces of at most 510 scalars.
    // Cancellation (`stop`) is checked before each piece and ends the call with CancellationError.
    virtual std::vector<float> synthesize(std::string_view text, float speed = ParadeeConstants::defaultSpeed,
                                          std::uint64_t noiseSeed = 0, std::stop_token stop = {});
    // Phonemes in the vocabulary's alphabet, cut into pieces; no front end.
    virtual std::vector<float> synthesizePhonemes(std::string_view phonemes,
                                                  float speed = ParadeeConstants::defaultSpeed,
                                                  std::uint64_t noiseSeed = 0, std::stop_token stop = {});
    // The front end's phonemes for the whole text at once.
    virtual std::string phonemes(std::string_view text);
    // Drops the models, the vocabulary and the phonemizer; the front end stays prepared.
    virtual void cleanup();

    // Sentences: ended by a line break, or by white space right after ".", "!", "?" or "…" (which
    // stays); trimmed of spaces and tabs, empty ones dropped.
    static std::vector<std::string> splitIntoSentences(std::string_view text);

    // One text through a phonemizer as the front end runs it: normalised, phonemized, the flap
    // and the glottal stop written "T" and "t".
    static std::string englishPhonemes(const KokoroAneEnglishPhonemizer& phonemizer, std::string_view text);

    const std::shared_ptr<ParadeeModelStore>& store() const noexcept { return store_; }

protected:
    virtual std::vector<float> synthesizePhonemeChunks(const std::vector<std::string>& pieces, float speed,
                                                       std::uint64_t noiseSeed, const std::stop_token& stop);
    virtual KokoroAneEnglishPhonemizer resolveEnglishPhonemizer();

private:
    std::string frontEnd(std::string_view text);

    AppLogger logger_;
    std::shared_ptr<ParadeeModelStore> store_;
    LexiconAssetCache englishLexiconCache_;
    std::mutex initializeMutex_;  // one initialize() at a time
    mutable std::mutex mutex_;    // the two fields below
    std::optional<KokoroAneEnglishPhonemizer> englishPhonemizer_;
    bool englishFrontendReady_ = false;
};

}  // namespace vocalith
