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

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneStageModels.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::test {

// What each stand-in received, call by call.
class KokoroStageRecorder {
public:
    struct Input {
        platform::ml::MLMultiArrayDataType dataType;
        std::vector<std::int64_t> shape;
        bool operator==(const Input& other) const { return dataType == other.dataType && shape == other.shape; }
        std::vector<float> values = {};  // kept for arrays of at most 4096 elements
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
    std::optional<std::vector<float>> durations{};  // "duration" as given; else 1 + id % 3 per token
    bool oneSampleTooMany = false;
    bool nonFiniteAudio = false;
    bool oneF0TooMany = false;  // "F0" and "N" with 2 F + 1 values
    std::set<std::string> leftOut{};  // outputs the stand-ins leave out of their results, "F0", "audio"
};

// Writes the seven compiled stage folders (the stages' bundle names) into `folder`.
std::shared_ptr<KokoroStageRecorder> writeKokoroLegacyStandIns(const std::filesystem::path& folder,
                                                               const KokoroLegacyStandInOptions& options = {});

// The second generation's set, laid out as the v3 asset fetch leaves a language folder: base/
// with the seven stages above (named as the legacy bundles), fast/ with "KokoroAlbert_" + n per
// token bucket (the encoder above at [1, n]), "KokoroSourceGenerator" and "native-source.json"
// (KokoroNativeSourceStandIn.h), decoder/ with "KokoroDecoderPre_" + n per frame bucket.
// The decoder writes "features" [1, 8, 2 D]: at column 2 f, row 0 the frame's "asr" (the token id)
// times its mask, row 1 "N_pred" (styleS), row 2 the timbre, row 3 "F0", row 4 the mask. The
// source generator writes per frame the five samples of the legacy audio (id, styleS, timbre,
// timbre, F0) and then samples 5 + r = row r of "har" at frame column 120 f, r = 0...21.
struct KokoroV3StandInOptions {
    enum class GeneratorOutput { audio, waveform, xPre, none };
    std::vector<std::int64_t> albertBuckets{32, 64};
    std::vector<std::int64_t> decoderBuckets{120, 200};
    bool refS = false;                         // the generator declares "ref_s" and its masks
    bool shortBuckets = false;                 // token encoders give 767 values per position
    std::optional<bool> weightsChannelsFirst;  // declares "weights_x10"/"_x60" as [1, 1, n] or [1, n, 1]
    GeneratorOutput generatorOutput = GeneratorOutput::audio;  // xPre: the tail finishes
    KokoroLegacyStandInOptions base;           // durations, failures of the base stages
    bool packages = true;                      // .mlpackage folders (compiled on first load)
};

struct KokoroV3StandInFolders {
    std::filesystem::path base, fast, decoder;
    std::shared_ptr<KokoroStageRecorder> recorder;  // model names are the file stems
};

KokoroV3StandInFolders writeKokoroV3StandIns(const std::filesystem::path& language,
                                             const KokoroV3StandInOptions& options = {});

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
