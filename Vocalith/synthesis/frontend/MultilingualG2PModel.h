#pragma once
// The multilingual grapheme-to-phoneme model: a byte-level encoder-decoder that gives the
// phoneme characters of one word of nine languages, the word preceded by its language tag. One
// instance per process; calls into it run one at a time.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "platform/core/Error.h"
#include "platform/core/RawEnum.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}

namespace vocalith {

namespace cases {
enum class MultilingualG2PLanguage {
    americanEnglish,
    britishEnglish,
    spanish,
    french,
    hindi,
    italian,
    japanese,
    brazilianPortuguese,
    mandarinChinese,
};
}

class MultilingualG2PLanguage : public platform::RawEnum<MultilingualG2PLanguage, cases::MultilingualG2PLanguage, 9> {
public:
    using RawEnum::RawEnum;
    using enum cases::MultilingualG2PLanguage;
    static constexpr std::array<std::string_view, 9> rawValues{"eng-us", "eng-uk", "spa", "fra",   "hin",
                                                               "ita",    "jpn",    "por-bz", "cmn"};

    std::string_view charsiuCode() const noexcept { return rawValue(); }
    // "<" + code + ">: ", the tag the model expects before the word.
    std::string prefix() const;
    // The language of a Kokoro voice by its first two characters ("ff_siwis": french); none for a
    // shorter name or other characters.
    static std::optional<MultilingualG2PLanguage> fromKokoroVoice(std::string_view voice);
};

class MultilingualG2PError : public platform::ErrorKind<MultilingualG2PError> {
public:
    enum class Case { modelLoadFailed, encoderPredictionFailed, decoderPredictionFailed };
    static constexpr const char* domainName = "Vocalith.MultilingualG2PError";

    static MultilingualG2PError modelLoadFailed(std::string text);
    static MultilingualG2PError encoderPredictionFailed();
    static MultilingualG2PError decoderPredictionFailed();

    Case errorCase() const noexcept { return case_; }
    const std::string& errorDescription() const noexcept { return description(); }

private:
    MultilingualG2PError(Case c, std::string description);
    Case case_;
};

class MultilingualG2PModel {
public:
    static constexpr std::int32_t padTokenId = 0;
    static constexpr std::int32_t eosTokenId = 1;
    static constexpr std::int32_t byteOffset = 3;
    static constexpr int maxDecodeSteps = 128;

    // The process-wide instance, made on first use.
    static MultilingualG2PModel& shared();

    MultilingualG2PModel();
    ~MultilingualG2PModel();
    MultilingualG2PModel(const MultilingualG2PModel&) = delete;
    MultilingualG2PModel& operator=(const MultilingualG2PModel&) = delete;

    // Loads both models from the "kokoro" models folder unless they are loaded.
    void ensureModelsAvailable();
    // The word's phoneme characters in order (possibly none); absent when the model offers no
    // pronunciation.
    std::optional<std::vector<std::string>> phonemize(std::string_view word, MultilingualG2PLanguage language);

private:
    void loadLocked();

    std::mutex mutex_;
    AppLogger logger_;
    std::shared_ptr<platform::ml::MLModel> encoder_;
    std::shared_ptr<platform::ml::MLModel> decoder_;
    // The decoder's ids for each length, refilled every step.
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>> decoderIds_;
};

}  // namespace vocalith
