/*
 * Fixes the names by which model files are found, one namespace for each model family. Plain
 * constants hold base names and file names, and requiredModels() in a family gathers the ones that
 * must be present. Where a model comes in several builds, a small enum class carries the choice
 * and a function turns it into a path. The constants are views of string literals, so they stay
 * valid for the whole run, while the sets own copies of the text. ModelNames::requiredModels picks
 * the family from a repository.
 */
#pragma once
// File names of the recognition, diarization, detection and enhancement models. Loaders never
// spell a model file themselves; these names are the layout of every repository folder in the
// model cache. A base name is a bundle without extension; a file is base name + ".mlmodelc".

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/registry/CanaryPrecision.h"
#include "Vocalith/registry/UnifiedEncoderPrecision.h"
#include "Vocalith/registry/LocalVqeVariant.h"
#include "Vocalith/registry/Repo.h"
#include "platform/core/RawEnum.h"

namespace vocalith {

// Encoder build of the Parakeet v3 model set.
namespace cases {
// The enumerators number 0 to 2 in this order, and rawValues in the class below follows the same
// order, so a new case belongs at the same place in both.
enum class ParakeetEncoderPrecision : std::uint8_t { int8, int8V2, int4 };
}

// Typed form of the Parakeet v3 variant text. requiredModels(Repo, variant) parses the text into
// it, and ASR::requiredModelsV3 asks it for the encoder file; the other three files do not depend
// on it.
class ParakeetEncoderPrecision
    : public platform::RawEnum<ParakeetEncoderPrecision, cases::ParakeetEncoderPrecision, 3> {
public:
    using RawEnum::RawEnum;
    using enum cases::ParakeetEncoderPrecision;
    // One text for each case, in enumerator order. The text is what callers pass as variant, so
    // "int8-v2" needs its hyphen although the enumerator has none.
    static constexpr std::array<std::string_view, 3> rawValues{"int8", "int8-v2", "int4"};

    // The int8 build has the plain name "Encoder.mlmodelc", with no precision in it. These texts
    // repeat ASR::encoderFile, encoderV2File and encoderInt4File, which are declared further down;
    // change both together.
    constexpr std::string_view encoderFileName() const noexcept {
        switch (value_) {
            case int8: return "Encoder.mlmodelc";
            case int8V2: return "Encoder_v2.mlmodelc";
            case int4: return "EncoderInt4.mlmodelc";
        }
        // Only a value outside the three cases gets here, and it yields an empty name.
        return {};
    }
};

namespace ModelNames {

// Paths relative to a repository's cache folder; a "/" means a subfolder.
using FileSet = std::set<std::string>;

// Parakeet transducer.
namespace ASR {
// Base name and file name are separate literals, here and in the families below; nothing ties
// "Preprocessor" to "Preprocessor.mlmodelc", so a rename must touch both.
inline constexpr std::string_view preprocessor = "Preprocessor";
inline constexpr std::string_view encoder = "Encoder";
inline constexpr std::string_view decoder = "Decoder";
inline constexpr std::string_view joint = "JointDecision";
// The CTC head is in none of the three ASR sets, so their presence check says nothing about it.
inline constexpr std::string_view ctcHead = "CtcHead";
inline constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "Encoder.mlmodelc";
inline constexpr std::string_view encoderV2File = "Encoder_v2.mlmodelc";
inline constexpr std::string_view encoderInt4File = "EncoderInt4.mlmodelc";
inline constexpr std::string_view decoderFile = "Decoder.mlmodelc";
inline constexpr std::string_view jointFile = "JointDecision.mlmodelc";
// Used only by the v3 sets. The "v3" is part of the bundle's name, and the fused set keeps the
// plain JointDecision.mlmodelc.
inline constexpr std::string_view jointV3File = "JointDecisionv3.mlmodelc";
inline constexpr std::string_view ctcHeadFile = "CtcHead.mlmodelc";
inline constexpr std::string_view vocabularyFile = "parakeet_vocab.json";
// Preprocessor, encoder, decoder and joint, but not the vocabulary: a folder can satisfy the set
// and still lack parakeet_vocab.json.
FileSet requiredModels();
// Without an encoder: the fused model set.
FileSet requiredModelsFused();
// Only the encoder follows the precision; int4 gives EncoderInt4.mlmodelc beside the fixed
// preprocessor, decoder and v3 joint.
FileSet requiredModelsV3(ParakeetEncoderPrecision precision);
// Returns a view of a literal, so the caller may keep it without copying.
std::string_view vocabulary(Repo repo);
}  // namespace ASR

// Keyword-spotting CTC models.
namespace CTC {
inline constexpr std::string_view melSpectrogram = "MelSpectrogram";
inline constexpr std::string_view audioEncoder = "AudioEncoder";
// Named "Path" here where other families say "File", but it is the same kind of value: a bundle
// name with its extension.
inline constexpr std::string_view melSpectrogramPath = "MelSpectrogram.mlmodelc";
inline constexpr std::string_view audioEncoderPath = "AudioEncoder.mlmodelc";
inline constexpr std::string_view vocabularyPath = "vocab.json";
// The two bundles only; vocab.json is not part of the set.
FileSet requiredModels();
}  // namespace CTC

// Japanese transducer.
namespace TDTJa {
inline constexpr std::string_view preprocessor = "Preprocessor";
inline constexpr std::string_view encoder = "Encoder";
// Decoder and joint carry "v2" in their names, while preprocessor and encoder share the names used
// by ASR. The two families can only be told apart by their repository folder.
inline constexpr std::string_view decoder = "Decoderv2";
inline constexpr std::string_view joint = "Jointerv2";
inline constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "Encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "Decoderv2.mlmodelc";
inline constexpr std::string_view jointFile = "Jointerv2.mlmodelc";
inline constexpr std::string_view vocabularyFile = "vocab.json";
// Four bundles, without vocab.json.
FileSet requiredModels();
}  // namespace TDTJa

// End-of-utterance streaming recognizer.
namespace ParakeetEOU {
inline constexpr std::string_view encoder = "streaming_encoder";
inline constexpr std::string_view decoder = "decoder";
inline constexpr std::string_view joint = "joint_decision";
inline constexpr std::string_view encoderFile = "streaming_encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "decoder.mlmodelc";
inline constexpr std::string_view jointFile = "joint_decision.mlmodelc";
// Unlike the Japanese and CTC sets, this family's required set includes its vocabulary.
inline constexpr std::string_view vocab = "vocab.json";
// Encoder, decoder, joint and vocabulary. There is no preprocessor constant in this family, and
// none in its set.
FileSet requiredModels();
}  // namespace ParakeetEOU

// English cache-aware streaming recognizer.
namespace NemotronStreaming {
inline constexpr std::string_view preprocessor = "preprocessor";
inline constexpr std::string_view encoder = "encoder";
inline constexpr std::string_view decoder = "decoder";
inline constexpr std::string_view joint = "joint";
inline constexpr std::string_view preprocessorFile = "preprocessor.mlmodelc";
// The top-level encoder, which the required set does not name; the set uses the int8 build below.
inline constexpr std::string_view encoderFile = "encoder.mlmodelc";
// The "/" puts this bundle in an "encoder" subfolder, so joining it to the cache folder gives a
// nested path.
inline constexpr std::string_view encoderInt8File = "encoder/encoder_int8.mlmodelc";
inline constexpr std::string_view decoderFile = "decoder.mlmodelc";
inline constexpr std::string_view jointFile = "joint.mlmodelc";
// Decoder and joint in one bundle. It is required together with the two separate bundles, not in
// place of them.
inline constexpr std::string_view decoderJointFile = "decoder_joint.mlmodelc";
inline constexpr std::string_view metadata = "metadata.json";
inline constexpr std::string_view tokenizer = "tokenizer.json";
// Five bundles plus tokenizer.json and metadata.json.
FileSet requiredModels();
}  // namespace NemotronStreaming

namespace NemotronMultilingualStreaming {
// This family declares no required set of its own. ModelNames.cpp spells the list out, with three
// further joint bundles that have no constant here, so a rename must be made in both places.
inline constexpr std::string_view preprocessor = "preprocessor";
inline constexpr std::string_view encoder = "encoder";
inline constexpr std::string_view decoder = "decoder";
inline constexpr std::string_view joint = "joint";
inline constexpr std::string_view preprocessorFile = "preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "decoder.mlmodelc";
inline constexpr std::string_view jointFile = "joint.mlmodelc";
// An .mlpackage is a Core ML package that has to be compiled before it can be loaded, while
// .mlmodelc is the compiled form. The required list names compiled bundles only.
inline constexpr std::string_view preprocessorPackage = "preprocessor.mlpackage";
inline constexpr std::string_view encoderPackage = "encoder.mlpackage";
inline constexpr std::string_view decoderPackage = "decoder.mlpackage";
inline constexpr std::string_view jointPackage = "joint.mlpackage";
inline constexpr std::string_view metadata = "metadata.json";
inline constexpr std::string_view tokenizer = "tokenizer.json";
}  // namespace NemotronMultilingualStreaming

// Unified offline/streaming recognizer.
namespace ParakeetUnified {
inline constexpr std::string_view decoderFile = "parakeet_unified_decoder.mlmodelc";
inline constexpr std::string_view jointDecisionFile = "parakeet_unified_joint_decision_single_step.mlmodelc";
inline constexpr std::string_view vocab = "vocab.json";
inline constexpr std::string_view metadata = "metadata.json";
// Int8 is the marked name here and fp16 the plain one, the reverse of what a reader may expect
// from "encoder" and "encoder_int8" in a family whose default is fp32.
inline constexpr std::string_view offlineEncoderInt8File = "parakeet_unified_encoder_int8.mlmodelc";
inline constexpr std::string_view offlineEncoderFp16File = "parakeet_unified_encoder.mlmodelc";
// What streamingEncoderFile() returns for int8 and the suffix "70_13_13"; other suffixes are only
// reachable through that function.
inline constexpr std::string_view streamingEncoderInt8File =
    "parakeet_unified_encoder_streaming_70_13_13_int8.mlmodelc";
inline constexpr std::string_view streamingEncoderFp16File = "parakeet_unified_encoder_streaming_70_13_13.mlmodelc";
// A view of one of the two offline constants above, so nothing is allocated.
std::string_view offlineEncoderFile(UnifiedEncoderPrecision precision);
// Returns an owned string because the name is joined at run time. The suffix goes in as given,
// without a leading or trailing underscore: "70_13_13", not "_70_13_13".
std::string streamingEncoderFile(UnifiedEncoderPrecision precision, std::string_view contextSuffix);
// Decoder, joint, vocabulary and metadata; with a variant beginning "offline", also the offline
// encoder (fp16 when the variant ends "fp16", else int8). Never a streaming encoder.
FileSet requiredModels(std::optional<std::string_view> variant);
}  // namespace ParakeetUnified

namespace Canary {
inline constexpr std::string_view preprocessor = "Preprocessor";
// The plain Encoder and Decoder names belong to fp16. This family has no file constants for
// encoders and decoders; requiredModels() adds the extension to these base names.
inline constexpr std::string_view encoder = "Encoder";
inline constexpr std::string_view encoderInt8 = "EncoderInt8";
inline constexpr std::string_view encoderInt4 = "EncoderInt4";
inline constexpr std::string_view decoder = "Decoder";
inline constexpr std::string_view decoderInt8 = "DecoderInt8";
inline constexpr std::string_view decoderInt4 = "DecoderInt4";
inline constexpr std::string_view projection = "Projection";
inline constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
inline constexpr std::string_view projectionFile = "Projection.mlmodelc";
inline constexpr std::string_view vocabularyFile = "vocab.json";
// Five entries: preprocessor, projection and vocabulary are the same for each precision, while
// encoder and decoder switch as a pair. For int8 the pair is EncoderInt8.mlmodelc and
// DecoderInt8.mlmodelc.
FileSet requiredModels(CanaryPrecision precision);
}  // namespace Canary

namespace CohereTranscribe {
inline constexpr std::string_view encoder = "cohere_encoder";
inline constexpr std::string_view decoderCacheExternal = "cohere_decoder_cache_external";
// The "_v2" decoder is the one in requiredModels(); the name without it appears only in
// requiredModelsLegacy().
inline constexpr std::string_view decoderCacheExternalV2 = "cohere_decoder_cache_external_v2";
inline constexpr std::string_view encoderCompiledFile = "cohere_encoder.mlmodelc";
inline constexpr std::string_view decoderCacheExternalCompiledFile = "cohere_decoder_cache_external.mlmodelc";
inline constexpr std::string_view decoderCacheExternalV2CompiledFile = "cohere_decoder_cache_external_v2.mlmodelc";
inline constexpr std::string_view vocab = "vocab.json";
// Encoder, "_v2" decoder and vocabulary.
FileSet requiredModels();
// The same encoder and vocabulary with the earlier decoder name. ModelNames::requiredModels does
// not use this set, so a caller that accepts such a folder has to ask for it here.
FileSet requiredModelsLegacy();
}  // namespace CohereTranscribe

namespace ParaformerZh {
inline constexpr std::string_view preprocessor = "ParaformerPreprocessor";
inline constexpr std::string_view encoder = "ParaformerEncoder";
// The int8 mark is "_int8" in this family, not "Int8" as in Canary; on a case-sensitive file
// system the exact spelling decides whether the bundle is found.
inline constexpr std::string_view encoderInt8 = "ParaformerEncoder_int8";
inline constexpr std::string_view cifAlphas = "ParaformerCifAlphas";
inline constexpr std::string_view decoder = "ParaformerDecoder";
inline constexpr std::string_view decoderInt8 = "ParaformerDecoder_int8";
inline constexpr std::string_view preprocessorFile = "ParaformerPreprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "ParaformerEncoder.mlmodelc";
inline constexpr std::string_view encoderInt8File = "ParaformerEncoder_int8.mlmodelc";
inline constexpr std::string_view cifAlphasFile = "ParaformerCifAlphas.mlmodelc";
inline constexpr std::string_view decoderFile = "ParaformerDecoder.mlmodelc";
inline constexpr std::string_view decoderInt8File = "ParaformerDecoder_int8.mlmodelc";
inline constexpr std::string_view vocabularyFile = "vocab.json";
// Preprocessor, CIF alphas and both builds of encoder and decoder: six bundles, and no vocab.json.
FileSet requiredModels();
}  // namespace ParaformerZh

namespace SenseVoice {
inline constexpr std::string_view preprocessor = "SenseVoicePreprocessor";
inline constexpr std::string_view encoder = "SenseVoiceSmall";
inline constexpr std::string_view encoderInt8 = "SenseVoiceSmall_int8";
inline constexpr std::string_view encoderFp32 = "SenseVoiceSmall_fp32";
inline constexpr std::string_view preprocessorFile = "SenseVoicePreprocessor.mlmodelc";
// The default encoder has no precision in its name; the two builds below add "_int8" or "_fp32".
inline constexpr std::string_view encoderFile = "SenseVoiceSmall.mlmodelc";
inline constexpr std::string_view encoderInt8File = "SenseVoiceSmall_int8.mlmodelc";
inline constexpr std::string_view encoderFp32File = "SenseVoiceSmall_fp32.mlmodelc";
inline constexpr std::string_view vocabularyFile = "vocab.json";
// Preprocessor and default encoder, the same result as the overload below gives for std::nullopt.
FileSet requiredModels();
// "int8" and "fp32" (exactly) pick those encoders; anything else the default one.
FileSet requiredModels(std::optional<std::string_view> precision);
}  // namespace SenseVoice

// Option-scoring classifier.
namespace CuaS1Forms {
inline constexpr std::string_view model = "cua_s1_forms_fp16_options32";
inline constexpr std::string_view modelFile = "cua_s1_forms_fp16_options32.mlmodelc";
// A single bundle; neither a vocabulary nor a preprocessor is asked for.
FileSet requiredModels();
}  // namespace CuaS1Forms

// Chunked segmentation-and-embedding diarizer.
namespace Diarizer {
inline constexpr std::string_view segmentation = "pyannote_segmentation";
inline constexpr std::string_view embedding = "wespeaker_v2";
inline constexpr std::string_view segmentationFile = "pyannote_segmentation.mlmodelc";
inline constexpr std::string_view embeddingFile = "wespeaker_v2.mlmodelc";
// Segmentation and embedding only. It is what the diarizer repository needs unless its variant is
// exactly "offline".
FileSet requiredModels();
}  // namespace Diarizer

namespace OfflineDiarizer {
inline constexpr std::string_view segmentation = "Segmentation";
inline constexpr std::string_view fbank = "FBank";
inline constexpr std::string_view embedding = "Embedding";
inline constexpr std::string_view pldaRho = "PldaRho";
inline constexpr std::string_view segmentationFile = "Segmentation.mlmodelc";
// The "Path" names are second names for the "File" constants, set from them, so they follow a
// rename without an edit.
inline constexpr std::string_view segmentationPath = segmentationFile;
inline constexpr std::string_view fbankFile = "FBank.mlmodelc";
inline constexpr std::string_view fbankPath = fbankFile;
inline constexpr std::string_view embeddingFile = "Embedding.mlmodelc";
inline constexpr std::string_view embeddingPath = embeddingFile;
inline constexpr std::string_view pldaRhoFile = "PldaRho.mlmodelc";
inline constexpr std::string_view pldaRhoPath = pldaRhoFile;
// A JSON file and not a bundle, so it has no base name beside it.
inline constexpr std::string_view pldaParameters = "plda-parameters.json";
// Four bundles and the PLDA parameters. No name is shared with the Diarizer set, so having one set
// does not help the other.
FileSet requiredModels();
}  // namespace OfflineDiarizer

// Speaker embedding.
namespace CampPlus {
inline constexpr std::string_view preprocessor = "CamPlusPreprocessor";
// The model is spelled "CamPlusPlus" but its preprocessor "CamPlusPreprocessor", with one "Plus";
// neither can be derived from the other.
inline constexpr std::string_view model = "CamPlusPlus";
inline constexpr std::string_view preprocessorFile = "CamPlusPreprocessor.mlmodelc";
inline constexpr std::string_view modelFile = "CamPlusPlus.mlmodelc";
FileSet requiredModels();
}  // namespace CampPlus

namespace FsmnVad {
inline constexpr std::string_view preprocessor = "FsmnVadPreprocessor";
inline constexpr std::string_view scorer = "FsmnVad";
inline constexpr std::string_view preprocessorFile = "FsmnVadPreprocessor.mlmodelc";
// FsmnVad.mlmodelc is a plain prefix-free name next to FsmnVadPreprocessor.mlmodelc, so a search
// by the prefix "FsmnVad" would match both.
inline constexpr std::string_view scorerFile = "FsmnVad.mlmodelc";
FileSet requiredModels();
}  // namespace FsmnVad

// Recurrent voice activity detector.
namespace VAD {
// The base name itself contains dots. Add the extension by appending text: a path function that
// replaces an extension would take ".1" for one and cut it off.
inline constexpr std::string_view sileroVad = "silero-vad-unified-256ms-v6.2.1";
inline constexpr std::string_view sileroVadFile = "silero-vad-unified-256ms-v6.2.1.mlmodelc";
FileSet requiredModels();
}  // namespace VAD

// Assets of the Nemotron 3 diarizer.
namespace Nemotron3 {
// Raw .bin files, not Core ML bundles, so the ".mlmodelc" rule does not apply to them.
inline constexpr std::string_view silenceEmbeddingFile = "learnable_sil_emb.bin";
inline constexpr std::string_view preEncodeProjectionFile = "pre_encode_proj_t.bin";
inline constexpr std::string_view weightsVersion = "ga-2026-09-23";
// Marker in the cache folder naming the weights version the cached files belong to.
inline constexpr std::string_view weightsVersionFile = ".vocalith-nemotron3-weights";
// The two .bin files only; the version marker is not in the set. The repository case uses this set
// when no variant is given, and a variant replaces it with exactly the named file.
FileSet requiredAssets();
}  // namespace Nemotron3

// Voice enhancement.
namespace LocalVQE {
// Model base name, chunk and extension, as in "localvqe-v1.2-1.3M-256ms.mlmodelc".
std::string modelFile(LocalVqeVariant variant, LocalVqeChunk chunk);
// The text that requiredModels() matches, as in "v1.2-256ms". It must match in full; "v1.2" alone
// names no bundle.
std::string variantKey(LocalVqeVariant variant, LocalVqeChunk chunk);
// Each variant with each chunk, two by two.
FileSet allModels();
// Only the bundle whose variant key equals `variant`; all four when there is none.
FileSet requiredModels(std::optional<std::string_view> variant);
}  // namespace LocalVQE

// Streaming Sortformer diarizer.
namespace Sortformer {

namespace cases {
enum class ModelPrecision : std::uint8_t { fp16, palettized };
// The first six alternate between v2 and v2.1 builds; the efficient model exists only as v2.1. A
// new case also needs a name in name() and a higher count in the class.
enum class Variant : std::uint8_t {
    fastV2, fastV2_1, balancedV2, balancedV2_1, highContextV2, highContextV2_1, efficientV2_1,
};
}  // namespace cases

class ModelPrecision : public platform::RawEnum<ModelPrecision, cases::ModelPrecision, 2> {
public:
    using RawEnum::RawEnum;
    using enum cases::ModelPrecision;
    static constexpr std::array<std::string_view, 2> rawValues{"fp16", "palettized"};

    // Precision is told by folder alone: the bundle's own name is the same in both, so a path
    // without its folder is ambiguous.
    constexpr std::string_view subdirectory() const noexcept { return value_ == fp16 ? "v3/fp16" : "v3/palettized"; }
};

// Named, without raw values.
class Variant : public platform::RawEnum<Variant, cases::Variant, 7> {
public:
    using RawEnum::RawEnum;
    using enum cases::Variant;

    // Without folder or extension, "SortformerViduzaLow_v2.1" for balancedV2_1. A value outside
    // the cases gives an empty view.
    std::string_view name() const noexcept;
    // subdirectory of the precision + "/" + name + ".mlmodelc".
    std::string fileName(ModelPrecision precision) const;
    // Leaves the precision at fp16, which is why requiredModels() and the one-argument bundle()
    // return fp16 paths.
    std::string fileName() const { return fileName(ModelPrecision::fp16); }
};

// Repeats what ModelPrecision::subdirectory() returns for fp16; keep the two equal.
inline constexpr std::string_view modelsSubdirectory = "v3/fp16";
inline constexpr Variant defaultVariant = Variant::fastV2_1;
// Must stay equal to defaultVariant.fileName(). It is written out as a literal, since fileName()
// builds its string at run time and cannot initialise a constexpr view.
inline constexpr std::string_view defaultBundle = "v3/fp16/Sortformer_v2.1.mlmodelc";
inline constexpr std::string_view offlineModelName = "SortformerOffline_v2.1";
std::string bundle(Variant variant);
std::string bundle(Variant variant, ModelPrecision precision);
// All seven variants in fp16, without the offline bundle.
FileSet requiredModels();
// Folder of the precision plus offlineModelName, so the offline model has an fp16 and a palettized
// path.
std::string offlineBundle(ModelPrecision precision);

}  // namespace Sortformer

namespace LSEEND {

namespace cases {
enum class StepSize : std::uint8_t { step100ms, step200ms, step300ms, step400ms, step500ms };
enum class Variant : std::uint8_t { ami, callhome, dihard2, dihard3 };
}  // namespace cases

class StepSize : public platform::RawEnum<StepSize, cases::StepSize, 5> {
public:
    using RawEnum::RawEnum;
    using enum cases::StepSize;
    // The raw value counts steps of 100 ms, so step300ms has raw value 3. It is one more than the
    // enumerator's underlying value, and the two must not be mixed up.
    static constexpr std::array<int, 5> rawValues{1, 2, 3, 4, 5};

    // "100ms" to "500ms".
    std::string_view description() const noexcept;
};

// Named, without raw values.
class Variant : public platform::RawEnum<Variant, cases::Variant, 4> {
public:
    using RawEnum::RawEnum;
    using enum cases::Variant;

    // The short forms used in file names: callhome gives "ls_eend_ch" and dihard3 "ls_eend_dih3".
    std::string_view name() const noexcept;
    std::string_view description() const noexcept { return name(); }
    // Pairs each variant with its own repository, so a caller can go from a variant to the folder
    // that fileName() is relative to.
    Repo repo() const noexcept;
    // name + "_" + step ("ls_eend_ami_100ms").
    std::string name(StepSize step) const;
    // step + "/" + name(step) + ".mlmodelc" ("100ms/ls_eend_ami_100ms.mlmodelc").
    std::string fileName(StepSize step) const;
};

// Together with defaultStep this decides defaultBundle(); the fallback in repo() names the same
// variant's repository and should be kept in line.
inline constexpr Variant defaultVariant = Variant::dihard3;
inline constexpr StepSize defaultStep = StepSize::step100ms;
// A list that holds exactly one path, the result of variant.fileName(step).
std::vector<std::string> bundle(Variant variant, StepSize step);
std::vector<std::string> defaultBundle();
// Every variant at every step size.
FileSet requiredModels();

}  // namespace LSEEND

}  // namespace ModelNames

}  // namespace vocalith
