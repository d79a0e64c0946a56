#pragma once
// Supertonic-3's public entry: text in one of 32 languages spoken with a voice style, as mono
// samples at the configuration's rate (44.1 kHz unless "tts.json" says otherwise). Long text is cut
// into chunks the models take whole, synthesised one after the other and joined with short
// silences. Calls may come from several threads: the fields are read and set under one lock,
// syntheses run outside it, and a cleanup() during a synthesis makes its next model look-up fail
// with notInitialized.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Config.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Constants.h"
#include "Vocalith/synthesis/supertonic/Supertonic3ModelStore.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Synthesizer.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Voice.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

class Supertonic3Manager {
public:
    struct Result {
        std::vector<float> samples;
        float duration = 0;  // the sum of the chunks' predicted durations and the silences between them
    };

    Supertonic3Manager(std::optional<std::filesystem::path> directory, platform::ml::MLComputeUnits computeUnits,
                       Supertonic3VectorEstimator vectorEstimator = Supertonic3VectorEstimator::defaultEstimator());

    // A manager made and initialised in one call; none when initialize() fails (its error passes).
    static std::shared_ptr<Supertonic3Manager> downloadAndCreate(
        std::optional<std::filesystem::path> cacheDirectory, platform::ml::MLComputeUnits computeUnits,
        Supertonic3VectorEstimator vectorEstimator = Supertonic3VectorEstimator::defaultEstimator());

    bool isAvailable() const;
    // Downloads and loads what is missing; nothing when ready already.
    void initialize();

    // Throws Supertonic3Error; a NaN silence counts as none, an infinite one or one of more than
    // 2^31 - 1 samples is refused before any model runs.
    Result synthesize(const std::string& text, const std::string& language, const Supertonic3VoiceStyle& style,
                      std::int64_t totalSteps = Supertonic3Constants::defaultTotalSteps,
                      float speed = Supertonic3Constants::defaultSpeed,
                      float silenceDuration = Supertonic3Constants::defaultSilenceDuration);

    void cleanup();

    // The chunks of `text` the models take whole: chunkText's cut at the language's limit, and any
    // chunk whose tagged form passes the models' 128 positions cut again (at a lower limit, a
    // single word at grapheme boundaries) until every piece fits or is one grapheme cluster.
    static std::vector<std::string> chunksFor(const std::string& text, const std::string& language);

private:
    AppLogger logger_;
    const std::optional<std::filesystem::path> directory_;
    const platform::ml::MLComputeUnits computeUnits_;
    const Supertonic3VectorEstimator vectorEstimatorOption_;
    std::mutex initializeMutex_;  // one initialize() at a time
    mutable std::mutex mutex_;    // the two fields below
    std::shared_ptr<Supertonic3ModelStore> store_;
    std::shared_ptr<const Supertonic3Synthesizer> synthesizer_;
};

}  // namespace vocalith
