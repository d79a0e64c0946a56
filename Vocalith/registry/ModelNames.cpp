/*
 * Answers which files a repository needs by mapping the repository and an optional variant text to
 * a set of cache-relative paths. One switch does the work: a case either asks the family's own
 * namespace, first turns the text into a typed precision, or goes through one of the local
 * helpers. Nothing here reads the disk or keeps state, so equal arguments give equal sets. The
 * result is a std::set, so paths come out sorted and a name listed twice counts once.
 */
#include "Vocalith/registry/ModelNames.h"

namespace vocalith::ModelNames {

namespace {

// The same four files that ASR::requiredModelsV3 gives for int8, with no variant to swap the
// encoder. It differs from ASR::requiredModels only in the joint, JointDecisionv3.mlmodelc.
FileSet parakeetV3Family() {
    return {std::string(ASR::preprocessorFile), std::string(ASR::encoderFile), std::string(ASR::decoderFile),
            std::string(ASR::jointV3File)};
}

// The whole family when absent; exactly the named file when present.
FileSet familyOrExactly(std::optional<std::string_view> variant, FileSet family) {
    // The text is not checked against `family`; it becomes the path as it stands, so it must
    // already carry subfolder and extension, as in "v3/fp16/Sortformer_v2.mlmodelc".
    if (variant) return {std::string(*variant)};
    return family;
}

FileSet styleTts2(std::optional<std::string_view> variant) {
    // An empty optional compares unequal to any text, so a missing variant falls through all four
    // tests to the required set, just as an unknown key such as "T64" does.
    if (variant == "all") return StyleTTS2::allModels();
    if (variant == "t64") return StyleTTS2::bucketModels(64);
    if (variant == "t128") return StyleTTS2::bucketModels(128);
    if (variant == "t256") return StyleTTS2::bucketModels(256);
    return StyleTTS2::requiredModels();
}

}  // namespace

FileSet requiredModels(Repo repo, std::optional<std::string_view> variant) {
    switch (repo) {
        case Repo::cuaS1Forms: return CuaS1Forms::requiredModels();
        case Repo::vad: return VAD::requiredModels();
        case Repo::localVqe: return LocalVQE::requiredModels(variant);
        case Repo::parakeetV3: {
            // A missing variant and a text without a matching case both end as nullopt, and
            // value_or then picks int8.
            auto precision = variant ? ParakeetEncoderPrecision::fromRawValue(*variant) : std::nullopt;
            return ASR::requiredModelsV3(precision.value_or(ParakeetEncoderPrecision::int8));
        }
        case Repo::parakeetRedux:
        case Repo::parakeetUltra:
        case Repo::vedori2: return parakeetV3Family();
        case Repo::parakeetV2: return ASR::requiredModels();
        case Repo::parakeetCtc110m:
        case Repo::parakeetCtc06b: return CTC::requiredModels();
        case Repo::senseVoiceSmall: return SenseVoice::requiredModels(variant);
        case Repo::campPlus: return CampPlus::requiredModels();
        case Repo::fsmnVad: return FsmnVad::requiredModels();
        case Repo::paraformerLargeZh: return ParaformerZh::requiredModels();
        case Repo::parakeetJa: return TDTJa::requiredModels();
        case Repo::parakeetEou160:
        case Repo::parakeetEou320:
        case Repo::parakeetEou1280: return ParakeetEOU::requiredModels();
        case Repo::nemotronStreaming2240:
        case Repo::nemotronStreaming1120:
        case Repo::nemotronStreaming560: return NemotronStreaming::requiredModels();
        case Repo::parakeetUnified: return ParakeetUnified::requiredModels(variant);
        case Repo::nemotronMultilingual:
            return {"preprocessor.mlmodelc", "encoder.mlmodelc",         "decoder.mlmodelc",
                    "joint.mlmodelc",        "decoder_joint.mlmodelc", "decoder_joint_noencproj.mlmodelc",
                    "joint_noencproj_batched.mlmodelc"};
        case Repo::diarizer:
            // Only the exact text "offline" selects the five-file set; anything else gives the
            // two-file one.
            return variant == "offline" ? OfflineDiarizer::requiredModels() : Diarizer::requiredModels();
        case Repo::kokoro: return G2P::requiredModels();
        case Repo::kokoroAne: return KokoroAne::requiredModels();
        case Repo::kokoroAneZh: return KokoroAne::requiredModelsZh();
        case Repo::kokoroAneJa: return KokoroAne::requiredModelsJa();
        case Repo::sortformer: return familyOrExactly(variant, Sortformer::requiredModels());
        case Repo::nemotron3Diarization: return familyOrExactly(variant, Nemotron3::requiredAssets());
        case Repo::lseendAmi:
        case Repo::lseendCallHome:
        case Repo::lseendDihard2:
        case Repo::lseendDihard3:
            // The variant here is a path without extension: "100ms/ls_eend_ami_100ms" becomes
            // "100ms/ls_eend_ami_100ms.mlmodelc". The Sortformer case differs, since its variant
            // already ends in the extension.
            if (variant) return {std::string(*variant) + ".mlmodelc"};
            return LSEEND::requiredModels();
        case Repo::pocketTts: return PocketTTS::requiredModels();
        case Repo::multilingualG2p: return MultilingualG2P::requiredModels();
        case Repo::parakeetTdtCtc110m: return ASR::requiredModelsFused();
        case Repo::cohereTranscribeCoreml: return CohereTranscribe::requiredModels();
        case Repo::canary1bV2: {
            auto precision = variant ? CanaryPrecision::fromRawValue(*variant) : std::nullopt;
            return Canary::requiredModels(precision.value_or(CanaryPrecision::int4));
        }
        case Repo::styletts2: return styleTts2(variant);
        case Repo::supertonic3: return Supertonic3::requiredFiles(variant);
        case Repo::neuTts: return NeuTts::requiredModels();
        case Repo::luxtts: return LuxTts::requiredFiles(variant);
        case Repo::inflectMicro:
        case Repo::inflectNano: return Inflect::requiredModels();
        case Repo::paradeeInt8:
        case Repo::paradeeFp32: return Paradee::requiredModels();
        case Repo::chatterbox: return Chatterbox::requiredModels();
        case Repo::chatterboxNano:
            return ChatterboxNano::requiredModels(variant == "extended" ? ChatterboxNanoOutputCapacity::extended
                                                                        : ChatterboxNanoOutputCapacity::standard);
    }
    // Reached only by a value that no case names. The switch has no default label, so a compiler's
    // switch warning can point at an enumerator left out.
    return {};
}

}  // namespace vocalith::ModelNames
