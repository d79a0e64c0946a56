#pragma once
// Inflect's public entry: English text or Inflect phonemes to 24 kHz mono samples. Phonemes are cut
// into chunks of at most 240 Unicode scalars, each synthesised with its own seed (noiseSeed + i),
// and joined with pauses chosen by the punctuation that ends the chunk before. The text front end
// is optional: when it cannot load, phoneme input still works.
//
// Calls may come from several threads: the fields are read and set under one lock, initialize()
// runs one at a time, and syntheses run outside the lock on the synthesizer they found when they
// started; a cleanup() meanwhile makes their next chunk fail with notInitialized.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/inflect/InflectModelStore.h"
#include "Vocalith/synthesis/inflect/InflectSynthesizer.h"
#include "Vocalith/synthesis/inflect/InflectVariant.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Phonemizer.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

class InflectManager {
public:
    static constexpr std::int64_t sampleRate = 24000;

    InflectManager(InflectVariant variant, std::optional<std::filesystem::path> directory,
                   platform::ml::MLComputeUnits computeUnits, float noiseScale, float speed);

    // A manager with the default noise scale and speed, initialised.
    static std::shared_ptr<InflectManager> downloadAndCreate(InflectVariant variant,
                                                             std::optional<std::filesystem::path> directory,
                                                             platform::ml::MLComputeUnits computeUnits);

    bool isAvailable() const;
    // Loads the models (failures pass on) and the English front end (a failure is logged and
    // leaves a phonemizer with empty tables).
    void initialize();
    std::vector<float> synthesize(std::string_view text, std::uint64_t noiseSeed);
    std::vector<float> synthesizeIPA(std::string_view ipa, std::uint64_t noiseSeed);
    void cleanup();

    // Zero samples put before a chunk, chosen by the last character of the chunk before it.
    static std::int64_t pauseSamples(std::string_view previousChunk);

    InflectVariant variant() const noexcept { return variant_; }
    float noiseScale() const noexcept { return noiseScale_; }
    float speed() const noexcept { return speed_; }

private:
    AppLogger logger_;
    const InflectVariant variant_;
    const std::optional<std::filesystem::path> directory_;
    const platform::ml::MLComputeUnits computeUnits_;
    const float noiseScale_;
    const float speed_;
    std::mutex initializeMutex_;  // one initialize() at a time
    mutable std::mutex mutex_;    // the three fields below
    std::shared_ptr<InflectModelStore> store_;
    std::shared_ptr<const InflectSynthesizer> synthesizer_;
    std::shared_ptr<const StyleTTS2Phonemizer> phonemizer_;
};

}  // namespace vocalith
