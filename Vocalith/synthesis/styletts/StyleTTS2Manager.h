#pragma once
// StyleTTS2's public entry: English text, IPA or token ids spoken in the voice of a short
// reference recording, as 24 kHz mono samples. Calls may come from several threads: the fields
// are read and set under one lock, syntheses run outside it, and a cleanup() during a synthesis
// makes that synthesis fail with notInitialized at its next model look-up.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/styletts/StyleTTS2MelExtractor.h"
#include "Vocalith/synthesis/styletts/StyleTTS2ModelStore.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Phonemizer.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Synthesizer.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

class StyleTTS2Manager {
public:
    StyleTTS2Manager(std::optional<std::filesystem::path> directory, platform::ml::MLComputeUnits computeUnits);

    // A manager made and initialised in one call.
    static std::shared_ptr<StyleTTS2Manager> downloadAndCreate(std::optional<std::filesystem::path> cacheDirectory,
                                                               platform::ml::MLComputeUnits computeUnits);

    bool isAvailable() const;
    void initialize();

    std::vector<float> synthesize(const std::string& text, const std::filesystem::path& referenceAudioURL, float alpha,
                                  float beta, std::uint64_t noiseSeed);
    std::vector<float> synthesizeIPA(const std::string& ipa, const std::filesystem::path& referenceAudioURL,
                                     float alpha, float beta, std::uint64_t noiseSeed);
    std::vector<float> synthesize(const std::vector<std::int32_t>& tokenIds,
                                  const std::filesystem::path& referenceAudioURL, float alpha, float beta,
                                  std::uint64_t noiseSeed);
    std::vector<float> synthesize(const std::vector<std::int32_t>& tokenIds, const std::vector<float>& referenceMel,
                                  std::int64_t referenceMelFrames, float alpha, float beta, std::uint64_t noiseSeed);

    // The reference's mel as it is, also with no frames.
    StyleTTS2MelExtractor::Mel referenceMel(const std::filesystem::path& url);

    void cleanup();

    // The mel of the reference file, or unsupportedReferenceAudio when it has no frame.
    static StyleTTS2MelExtractor::Mel loadReference(const StyleTTS2MelExtractor& extractor,
                                                    const std::filesystem::path& url);

private:
    struct Ready {
        std::shared_ptr<const StyleTTS2Phonemizer> phonemizer;
        std::shared_ptr<const StyleTTS2MelExtractor> melExtractor;
        std::shared_ptr<const StyleTTS2Synthesizer> synthesizer;
    };
    Ready current() const;
    static std::vector<float> loadReferenceAudio(const std::filesystem::path& url);

    AppLogger logger_;
    const std::optional<std::filesystem::path> directory_;
    const platform::ml::MLComputeUnits computeUnits_;
    std::mutex initializeMutex_;  // one initialize() at a time
    mutable std::mutex mutex_;    // the four fields below
    std::shared_ptr<StyleTTS2ModelStore> store_;
    std::shared_ptr<const StyleTTS2Phonemizer> phonemizer_;
    std::shared_ptr<const StyleTTS2MelExtractor> melExtractor_;
    std::shared_ptr<const StyleTTS2Synthesizer> synthesizer_;
};

}  // namespace vocalith
