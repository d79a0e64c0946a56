#pragma once
// The Kokoro text-to-speech engine's front door: text of one language variant to phonemes through
// that variant's front end, cut into pieces of at most 510 scalars, encoded, given the voice's
// style row and run through the seven-stage synthesiser or the store's second-generation pipeline;
// 24 kHz audio out as WAV bytes or as a detailed result. The store loads models, voices and front
// ends; the manager keeps only the English front end, whose overrides the caller may change.
//
// Calls may come from any thread. The manager's state is under one mutex, never held while the
// store loads, a front end runs or a pipeline synthesises.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/g2p/KokoroAneVariant.h"
#include "Vocalith/synthesis/g2p/english/KokoroAneEnglishPhonemizer.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinCustomLexicon.h"
#include "Vocalith/synthesis/kokoro/KokoroAneStage.h"
#include "Vocalith/synthesis/kokoro/manager/KokoroAneModelStore.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneVersion.h"
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"

namespace vocalith {

class KokoroAneManager {
public:
    // The warning of initialize() on the systems whose BNNS can crash synthesis.
    static constexpr std::string_view bnnsWarning =
        "This OS build has a known Apple BNNS bug that can intermittently crash Kokoro synthesis (EXC_BAD_ACCESS "
        "in libBNNS) regardless of compute-unit routing. macOS 26.6 fixes it; on iOS the 26.6 line still crashes.";

    // Touches no file. A given store is used as it is (its own folder, units and generation); the
    // manager's variant still chooses the front end.
    KokoroAneManager(KokoroAneVariant variant, std::optional<std::string> defaultVoice = std::nullopt,
                     std::optional<std::filesystem::path> directory = std::nullopt,
                     std::optional<KokoroAneComputeUnits> computeUnits = std::nullopt,
                     std::shared_ptr<KokoroAneModelStore> modelStore = nullptr,
                     KokoroAneVersion version = KokoroAneVersion::legacy);

    // Loads the store, prepares the variant's front end and loads the voices given. The first
    // error ends the call; what was loaded stays.
    void initialize(const std::optional<std::set<std::string>>& preloadVoices = std::nullopt, std::stop_token stop = {});
    bool isAvailable() const;
    void setDefaultVoice(std::string voice);
    void setMandarinCustomLexicon(MandarinCustomLexicon lexicon);
    void setEnglishCustomLexicon(std::unordered_map<std::string, std::string> lexicon);
    std::string englishPhonemes(std::string_view text, std::stop_token stop = {});
    void prepareEnglishFrontend(std::stop_token stop = {});
    void cleanup();

    // 16-bit PCM WAV of synthesizeDetailed's samples; audioConversionFailed when it cannot be made.
    std::vector<std::uint8_t> synthesize(std::string_view text, const std::optional<std::string>& voice = std::nullopt,
                                         float speed = 1.0f, std::stop_token stop = {});
    KokoroAneSynthesisResult synthesizeDetailed(std::string_view text,
                                                const std::optional<std::string>& voice = std::nullopt,
                                                float speed = 1.0f, std::stop_token stop = {});
    std::string phonemes(std::string_view text, std::stop_token stop = {});
    // Phonemes as given: no normalisation, no front end, no cutting (above 510 scalars fails).
    std::vector<std::uint8_t> synthesizeFromPhonemes(const std::string& phonemes,
                                                     const std::optional<std::string>& voice = std::nullopt,
                                                     float speed = 1.0f, std::stop_token stop = {});
    KokoroAneSynthesisResult synthesizeFromPhonemesDetailed(const std::string& phonemes,
                                                            const std::optional<std::string>& voice = std::nullopt,
                                                            float speed = 1.0f, std::stop_token stop = {});

    const std::shared_ptr<KokoroAneModelStore>& store() const noexcept { return store_; }
    KokoroAneVariant variant() const noexcept { return variant_; }
    std::string defaultVoice() const;

    // The Japanese path's test for input that is already phonemes.
    static bool isPhonemeLike(std::string_view text);

private:
    std::pair<std::optional<std::string>, std::string> normalizeAndPhonemize(std::string_view text,
                                                                             const std::stop_token& stop);
    KokoroAneSynthesisResult synthesizePhonemes(const std::string& phonemes, std::optional<std::string> normalizedText,
                                                const std::optional<std::string>& voice, float speed,
                                                const std::stop_token& stop);
    KokoroAneEnglishPhonemizer resolveEnglishPhonemizer(const std::stop_token& stop);
    std::string englishPath(std::string_view normalized, const std::stop_token& stop);

    const AppLogger logger_;
    const std::shared_ptr<KokoroAneModelStore> store_;
    const KokoroAneVariant variant_;
    mutable std::mutex mutex_;
    std::string defaultVoice_;
    std::optional<KokoroAneEnglishPhonemizer> englishPhonemizer_;
    std::unordered_map<std::string, std::string> englishCustomLexicon_;
    LexiconAssetCache englishLexiconCache_;
    bool englishFrontendReady_ = false;
};

}  // namespace vocalith
