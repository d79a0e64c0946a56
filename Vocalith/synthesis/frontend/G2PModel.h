#pragma once
// The English grapheme-to-phoneme model: a small encoder-decoder that gives phonemes for words no
// lexicon holds. One instance per process; calls into it run one at a time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "platform/core/Error.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}

namespace vocalith {

// "g2p_vocab.json" as read: the entries kept by the filtering rules and the special ids present.
struct G2PVocabulary {
    std::unordered_map<std::string, std::int32_t> graphemeToId;  // one grapheme cluster per key
    std::unordered_map<std::int32_t, std::string> idToPhoneme;
    std::optional<std::int32_t> bosTokenId, eosTokenId, unkTokenId;
};

class G2PModel {
public:
    class G2PModelError : public platform::ErrorKind<G2PModelError> {
    public:
        enum class Case { vocabLoadFailed, modelLoadFailed, encoderPredictionFailed, decoderPredictionFailed };
        static constexpr const char* domainName = "Vocalith.G2PModel.G2PModelError";

        static G2PModelError vocabLoadFailed(std::string text);
        static G2PModelError modelLoadFailed(std::string text);
        static G2PModelError encoderPredictionFailed();
        static G2PModelError decoderPredictionFailed();

        Case errorCase() const noexcept { return case_; }
        const std::string& errorDescription() const noexcept { return description(); }

    private:
        G2PModelError(Case c, std::string description);
        Case case_;
    };

    static constexpr int maximumDecodeSteps = 64;

    // The process-wide instance, made on first use.
    static G2PModel& shared();

    G2PModel();
    ~G2PModel();
    G2PModel(const G2PModel&) = delete;
    G2PModel& operator=(const G2PModel&) = delete;

    // Reads the vocabulary and both models from the "kokoro" models folder; returns at once when
    // they are already loaded.
    void loadModels();
    // The word's phonemes in order; none when the model offers no pronunciation.
    std::optional<std::vector<std::string>> phonemize(std::string_view word);

    // Parses the vocabulary file's bytes; throws vocabLoadFailed for a structure it cannot use
    // (ids outside 32 bits included) and nlohmann's error for text that is not JSON.
    static G2PVocabulary parseVocabulary(std::string_view bytes);

private:
    void loadModelsLocked();

    std::mutex mutex_;
    AppLogger logger_;
    std::optional<std::unordered_map<std::string, std::int32_t>> graphemeToId_;
    std::optional<std::unordered_map<std::int32_t, std::string>> idToPhoneme_;
    std::int32_t bosTokenId_ = 1;
    std::int32_t eosTokenId_ = 2;
    std::int32_t unkTokenId_ = 3;
    std::shared_ptr<platform::ml::MLModel> encoder_;
    std::shared_ptr<platform::ml::MLModel> decoder_;
    // The decoder's position ids and causal mask for each length: the same every step and word,
    // made once (the models only read their inputs).
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>> positionIds_, causalMasks_;
    // The encoder's and the decoder's ids for each length, refilled on every call.
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>> encoderIds_, decoderIds_;
};

}  // namespace vocalith
