#pragma once
// Scripted stand-ins for Kokoro's stage models, declared with the stages' feature names, element
// types and shapes. Each carries forward what it received, so that the audio shows what reached
// it: sample 600 f + k of acoustic frame f holds
//   k = 0  the frame's token id (expanded by "pred_dur"),
//   k = 1  styleS[0] as the duration stage received it,
//   k = 2  styleTimbre[0] as the noise stage received it (its source output copied to half),
//   k = 3  styleTimbre[0] as the vocoder received it,
//   k = 4  the frame's "F0" value (the token id again),
// and zeros elsewhere. Widths: 768 per token in "bert_dur", 640 in "d" and "en", 512 in "t_en"
// and "asr", 2 values per frame in "F0" and "N", "x_pre" 22 x (120 F + 1), 600 samples per frame.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Vocalith/kokoro/runtime/KokoroAneStageModels.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::test {

// What each stand-in received, call by call.
class KokoroStageRecorder {
public:
    struct Input {
        platform::ml::MLMultiArrayDataType dataType;
        std::vector<std::int64_t> shape;
        bool operator==(const Input&) const = default;
    };
    struct Call {
        std::string model;  // the bundle's stem, "KokoroAlbert"
        std::map<std::string, Input> inputs;
    };

    void record(Call call);
    std::vector<Call> calls() const;
    std::vector<std::string> models() const;  // in call order

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

struct KokoroLegacyStandInOptions {
    std::optional<std::vector<float>> durations;  // "duration" as given; else 1 + id % 3 per token
    bool oneSampleTooMany = false;
    bool nonFiniteAudio = false;
    std::set<std::string> leftOut;  // outputs the stand-ins leave out of their results, "F0", "audio"
};

// Writes the seven compiled stage folders (the stages' bundle names) into `folder`.
std::shared_ptr<KokoroStageRecorder> writeKokoroLegacyStandIns(const std::filesystem::path& folder,
                                                               const KokoroLegacyStandInOptions& options = {});

// The stage models found in a folder, as the store would hold them; a stage whose bundle is
// absent is not loaded.
class KokoroStandInStageModels : public KokoroAneStageModels {
public:
    explicit KokoroStandInStageModels(const std::filesystem::path& folder);
    std::shared_ptr<const platform::ml::MLModel> stageModel(KokoroAneStage stage) override;

private:
    std::mutex mutex_;
    std::map<KokoroAneStage, std::shared_ptr<const platform::ml::MLModel>> models_;
};

// Decodes the audio of a stand-in run: per frame, samples 0 to 4 (see above).
struct KokoroStandInFrame {
    float tokenId, styleS, timbreNoise, timbreVocoder, f0;
};
std::vector<KokoroStandInFrame> decodeKokoroStandInAudio(const std::vector<float>& samples);

}  // namespace vocalith::test
