/*
 * Declares, in one namespace per model family, the file name constants and the functions that
 * gather them into the set a family needs. The constants are the single source for these names:
 * the functions copy them into owned strings, so a renamed file is changed here and the sets
 * follow. Where a family has a bare name and a "File" constant, the two are separate literals and
 * must be changed together. Names with a slash are relative paths that include a subfolder. Some
 * constants belong to no required set and have to be asked for by name.
 */
#pragma once
// File names of the speech synthesis models, voices, tables and tokenizers.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/registry/ModelNamesRecognition.h"
#include "Vocalith/registry/ChatterboxNanoOutputCapacity.h"
#include "Vocalith/registry/PocketTtsPrecision.h"

namespace vocalith::ModelNames {

namespace PocketTTS {
// The first twelve constants are bare names; the "File" constants after them repeat the same stems
// with ".mlmodelc" added.
inline constexpr std::string_view condStep = "cond_step";
inline constexpr std::string_view condPrefill = "cond_prefill";
inline constexpr std::string_view flowlmStep = "flowlm_step";
// The step model that flowlmStepFileFor picks for int8.
inline constexpr std::string_view flowlmStepV2 = "flowlm_stepv2";
inline constexpr std::string_view flowDecoder = "flow_decoder";
inline constexpr std::string_view flowDecoderFused = "flow_decoder_fused";
inline constexpr std::string_view flowlmStepAne = "flowlm_step_ane";
inline constexpr std::string_view condPrefillAne = "cond_prefill_ane";
inline constexpr std::string_view pocketState = "pocket_state";
inline constexpr std::string_view mimiDecoder = "mimi_decoder";
inline constexpr std::string_view mimiEncoder = "mimi_encoderv2";
inline constexpr std::string_view mimiEncoderV3 = "mimi_encoderv3";
// The sets returned by requiredModels list the prefill bundle and not this one.
inline constexpr std::string_view condStepFile = "cond_step.mlmodelc";
inline constexpr std::string_view condPrefillFile = "cond_prefill.mlmodelc";
inline constexpr std::string_view flowlmStepFile = "flowlm_step.mlmodelc";
inline constexpr std::string_view flowlmStepV2File = "flowlm_stepv2.mlmodelc";
inline constexpr std::string_view flowDecoderFile = "flow_decoder.mlmodelc";
// Listed for both the gpu and ane placements, in place of the unfused flow_decoder bundle.
inline constexpr std::string_view flowDecoderFusedFile = "flow_decoder_fused.mlmodelc";
inline constexpr std::string_view flowlmStepAneFile = "flowlm_step_ane.mlmodelc";
inline constexpr std::string_view condPrefillAneFile = "cond_prefill_ane.mlmodelc";
// In the aneState set this one bundle takes the place of the prefill, step and flow decoder
// bundles, so that set has three entries instead of five.
inline constexpr std::string_view pocketStateFile = "pocket_state.mlmodelc";
inline constexpr std::string_view mimiDecoderFile = "mimi_decoder.mlmodelc";
// Neither encoder version is part of a requiredModels set; a caller that needs one has to name it.
inline constexpr std::string_view mimiEncoderFile = "mimi_encoderv2.mlmodelc";
inline constexpr std::string_view mimiEncoderV3File = "mimi_encoderv3.mlmodelc";
// A folder of constant tensors.
inline constexpr std::string_view constantsBinDir = "constants_bin";
// This file and the next one are also outside the requiredModels sets.
inline constexpr std::string_view speakerProjWeightFile = "speaker_proj_weight.bin";
inline constexpr std::string_view encoderRecoverPinvFile = "encoder_recover_pinv.bin";
// Functions of the stateful model.
namespace StateFunction {
// The text differs from the constant's name: the function is called "write_state", not "write".
inline constexpr std::string_view write = "write_state";
inline constexpr std::string_view prefill = "prefill";
inline constexpr std::string_view generate = "generate";
}  // namespace StateFunction
// Consulted only for the gpu placement; the ane set uses flowlmStepAneFile whatever the precision.
std::string_view flowlmStepFileFor(PocketTtsPrecision precision);
// Gives five entries for gpu and ane and three for aneState, always including the Mimi decoder and
// the constants folder.
FileSet requiredModels(PocketTtsPrecision precision, PocketTtsModelPlacement placement);
// Fixes the placement to gpu, so a caller that wants an ANE set must use the overload above.
FileSet requiredModels(PocketTtsPrecision precision);
// The GPU set at fp16.
FileSet requiredModels();
}  // namespace PocketTTS

namespace StyleTTS2 {
inline constexpr std::string_view textEncoder = "text_encoder_fp16";
inline constexpr std::string_view bert = "bert_fp16";
inline constexpr std::string_view refEncoder = "ref_encoder_fp16";
inline constexpr std::string_view fusedDiffusionSampler = "fused_diffusion_sampler_fp16";
inline constexpr std::string_view durationPredictor = "duration_predictor_fp16";
// Has no "_fp16" ending, unlike the other seven base names, so the names cannot be built from one
// pattern.
inline constexpr std::string_view fusedF0nHarSource = "fused_f0n_har_source";
inline constexpr std::string_view decoderPre = "decoder_pre_fp16";
inline constexpr std::string_view decoderUpsample = "decoder_upsample_fp16";
inline constexpr std::string_view textEncoderFile = "text_encoder_fp16.mlmodelc";
inline constexpr std::string_view bertFile = "bert_fp16.mlmodelc";
inline constexpr std::string_view refEncoderFile = "ref_encoder_fp16.mlmodelc";
inline constexpr std::string_view fusedDiffusionSamplerFile = "fused_diffusion_sampler_fp16.mlmodelc";
inline constexpr std::string_view durationPredictorFile = "duration_predictor_fp16.mlmodelc";
inline constexpr std::string_view fusedF0nHarSourceFile = "fused_f0n_har_source.mlmodelc";
inline constexpr std::string_view decoderPreFile = "decoder_pre_fp16.mlmodelc";
inline constexpr std::string_view decoderUpsampleFile = "decoder_upsample_fp16.mlmodelc";
// Only BERT and the diffusion sampler have files per token size. Each is the base stem plus "_t"
// and the size, as in "bert_fp16_t64".
inline constexpr std::string_view bertT64File = "bert_fp16_t64.mlmodelc";
inline constexpr std::string_view bertT128File = "bert_fp16_t128.mlmodelc";
inline constexpr std::string_view bertT256File = "bert_fp16_t256.mlmodelc";
inline constexpr std::string_view fusedDiffusionSamplerT64File = "fused_diffusion_sampler_fp16_t64.mlmodelc";
inline constexpr std::string_view fusedDiffusionSamplerT128File = "fused_diffusion_sampler_fp16_t128.mlmodelc";
inline constexpr std::string_view fusedDiffusionSamplerT256File = "fused_diffusion_sampler_fp16_t256.mlmodelc";
// The eight base bundles.
FileSet requiredModels();
// The base bundles and the six token-bucket bundles.
FileSet allModels();
// The two bucket bundles of 64, 128 or 256 tokens; empty for any other size.
FileSet bucketModels(int tokens);
}  // namespace StyleTTS2

namespace Supertonic3 {
inline constexpr std::string_view textEncoder = "TextEncoder";
inline constexpr std::string_view durationPredictor = "DurationPredictor";
// Also the stem from which vectorEstimatorName builds the variant names, so changing it renames
// every variant file.
inline constexpr std::string_view vectorEstimator = "VectorEstimator";
inline constexpr std::string_view vocoder = "Vocoder";
inline constexpr std::string_view textEncoderFile = "TextEncoder.mlmodelc";
inline constexpr std::string_view durationPredictorFile = "DurationPredictor.mlmodelc";
// Must stay equal to vectorEstimator plus ".mlmodelc", because vectorEstimatorFileFor builds the
// default name from the stem while the required sets use this literal.
inline constexpr std::string_view vectorEstimatorFile = "VectorEstimator.mlmodelc";
inline constexpr std::string_view vocoderFile = "Vocoder.mlmodelc";
inline constexpr std::string_view configFile = "tts.json";
inline constexpr std::string_view unicodeIndexerFile = "unicode_indexer.json";
// Joined to the file name with a slash, so it carries none itself.
inline constexpr std::string_view variantsSubdir = "VectorEstimatorVariants";
// The "ane-" variants need one estimator file per entry, so adding a size here adds a file to that
// required set.
inline constexpr std::array<int, 3> aneBuckets{128, 256, 512};
// The three shared bundles plus the default vector estimator, without the JSON files.
FileSet requiredModels();
// Every bundle but the vector estimator.
FileSet sharedModelFiles();
// The two JSON files, which every requiredFiles set includes.
FileSet companionFiles();
// The four default bundles plus the two companions. The overload below gives the same six names
// when its variant is absent.
FileSet requiredFiles();
// "VectorEstimator" [+ "_L" + bucket] [+ "_" + suffix].
std::string vectorEstimatorName(std::optional<std::string_view> precisionSuffix, std::optional<int> bucket);
// The name + ".mlmodelc", inside the variants folder unless both are absent.
std::string vectorEstimatorFileFor(std::optional<std::string_view> precisionSuffix, std::optional<int> bucket);
// The shared files with the estimators of a variant: "dyn-S" one dynamic-shape estimator,
// "ane-S" one per ANE bucket, anything else the default estimator.
FileSet requiredFiles(std::optional<std::string_view> veVariant);
}  // namespace Supertonic3

namespace Inflect {
inline constexpr std::string_view encoderFile = "encoder.mlmodelc";
// Accepts any number without checking it: 512 gives "synthesizer_f512.mlmodelc". Only the eight
// sizes listed in requiredModels belong to the family's set.
std::string synthesizerFile(int frames);
FileSet requiredModels();
}  // namespace Inflect

namespace Paradee {
inline constexpr std::string_view textFile = "ParadeeText.mlmodelc";
inline constexpr std::string_view acousticFile = "ParadeeAcoustic.mlmodelc";
inline constexpr std::string_view vocabFile = "vocab.json";
// Despite the name, the set also holds the vocabulary JSON next to the two bundles.
FileSet requiredModels();
}  // namespace Paradee

namespace LuxTts {
// Each variant text serves both as the value accepted from the environment and as the folder name.
// It has to stay lower case, since defaultVariant compares it with lower-cased input.
inline constexpr std::string_view gpuVariant = "gpu";
inline constexpr std::string_view aneVariant = "ane";
inline constexpr std::string_view tokensFile = "tokens.txt";
inline constexpr std::string_view configFile = "config.json";
// Both vocoders lie outside the variant folders and are required whichever variant is chosen.
inline constexpr std::string_view vocoder282File = "vocoder/Vocoder282.mlmodelc";
inline constexpr std::string_view vocoder555File = "vocoder/Vocoder555.mlmodelc";
// "VOCALITH_LUXTTS_VARIANT" trimmed and lower-cased when it is "gpu" or "ane", else "gpu"; read
// at every call.
std::string defaultVariant();
// The variant is used as a folder name as it stands.
std::string textEncoderFile(std::string_view variant);
// For "ane" this gives "ane/FmDecoder.mlmodelc".
std::string fmDecoderFile(std::string_view variant);
// An absent variant is replaced by defaultVariant(), so the result can change with the environment
// between calls. The set has six names: two in the variant's folder and four shared.
FileSet requiredFiles(std::optional<std::string_view> variant);
}  // namespace LuxTts

namespace MultilingualG2P {
inline constexpr std::string_view encoder = "MultilingualG2PEncoder";
inline constexpr std::string_view decoder = "MultilingualG2PDecoder";
inline constexpr std::string_view encoderFile = "MultilingualG2PEncoder.mlmodelc";
inline constexpr std::string_view decoderFile = "MultilingualG2PDecoder.mlmodelc";
FileSet requiredModels();
}  // namespace MultilingualG2P

// English grapheme-to-phoneme model.
namespace G2P {
inline constexpr std::string_view encoder = "G2PEncoder";
inline constexpr std::string_view decoder = "G2PDecoder";
// The one name of this group whose file ends in ".json" instead of ".mlmodelc".
inline constexpr std::string_view vocabulary = "g2p_vocab";
inline constexpr std::string_view encoderFile = "G2PEncoder.mlmodelc";
inline constexpr std::string_view decoderFile = "G2PDecoder.mlmodelc";
inline constexpr std::string_view vocabularyFile = "g2p_vocab.json";
// Includes the vocabulary, whereas the multilingual set has only the encoder and decoder.
FileSet requiredModels();
}  // namespace G2P

// Kokoro on the Neural Engine.
namespace KokoroAne {
// The Kokoro constants already contain the extension although their names lack "File", so nothing
// may be appended to them.
inline constexpr std::string_view albert = "KokoroAlbert.mlmodelc";
inline constexpr std::string_view postAlbert = "KokoroPostAlbert.mlmodelc";
inline constexpr std::string_view alignment = "KokoroAlignment.mlmodelc";
inline constexpr std::string_view prosody = "KokoroProsody_v2.mlmodelc";
inline constexpr std::string_view noise = "KokoroNoise_v2.mlmodelc";
inline constexpr std::string_view vocoder = "KokoroVocoder.mlmodelc";
inline constexpr std::string_view tail = "KokoroTail_v2.mlmodelc";
inline constexpr std::string_view vocab = "vocab.json";
// Lies at the top level, while the Mandarin and Japanese default voices sit in "voices/".
inline constexpr std::string_view defaultVoiceFile = "af_heart.bin";
inline constexpr std::string_view defaultVoiceFileZh = "voices/zf_001.bin";
inline constexpr std::string_view defaultVoiceFileJa = "voices/jf_alpha.bin";
// Mandarin polyphone model.
inline constexpr std::string_view g2pwModelZh = "g2pw/g2pw.mlmodelc";
// The seven bundles common to all three language sets below; vocabulary and voice are left out.
FileSet requiredCoreMLModels();
// Adds the vocabulary and the af_heart voice to the seven bundles, nine names in all.
FileSet requiredModels();
// Adds the polyphone model as well as the vocabulary and the Mandarin voice.
FileSet requiredModelsZh();
FileSet requiredModelsJa();
}  // namespace KokoroAne

namespace NeuTts {
inline constexpr std::string_view prefillFile = "LM-Prefill-T768-M2048-fp16.mlmodelc";
inline constexpr std::string_view decodeFile = "LM-Decode-M2048-fp16-stateful.mlmodelc";
inline constexpr std::string_view codecFile = "NeuCodec-Decoder-fp16.mlmodelc";
// Fetched as a companion file, not part of the required set.
inline constexpr std::string_view tokenizerFile = "tokenizer.json";
// The three bundles only, so a caller must ask for the tokenizer separately.
FileSet requiredModels();
}  // namespace NeuTts

// Multilingual Chatterbox.
namespace Chatterbox {
inline constexpr std::string_view prefillFile = "T3-Prefill-T256-M1024-fp16.mlmodelc";
inline constexpr std::string_view decodeFile = "T3-Decode-M1024-fp16-stateful.mlmodelc";
inline constexpr std::string_view flowFile = "Flow-N500-fp16.mlmodelc";
// ChatterboxNano uses the same name for its standard vocoder, and the same paths for its tables
// and default voice. A relative path alone therefore does not tell the two families apart.
inline constexpr std::string_view vocoderFile = "HiFT-T1000-fp16.mlmodelc";
inline constexpr std::string_view tablesFile = "tables/tables.safetensors";
inline constexpr std::string_view defaultVoiceFile = "tables/voice-default.safetensors";
inline constexpr std::string_view tokenizerFile = "tokenizer/grapheme_mtl_merged_expanded_v1.json";
// Covers only the four bundles; the tables, voice and tokenizer come from auxFiles.
FileSet requiredModels();
// Tables, default voice, tokenizer.
std::vector<std::string> auxFiles();
}  // namespace Chatterbox

namespace ChatterboxNano {
inline constexpr std::string_view prefillFile = "T3Nano-Prefill-T512-M1536-fp16.mlmodelc";
inline constexpr std::string_view decodeFile = "T3Nano-Decode-M1536-fp16-stateful.mlmodelc";
inline constexpr std::string_view flowFile = "FlowMean-N500-fp16.mlmodelc";
inline constexpr std::string_view vocoderFile = "HiFT-T1000-fp16.mlmodelc";
// Used together with vocoderFileExtended: N1000 and T2000 replace N500 and T1000 as a pair.
inline constexpr std::string_view flowFileExtended = "FlowMean-N1000-fp16.mlmodelc";
inline constexpr std::string_view vocoderFileExtended = "HiFT-T2000-fp16.mlmodelc";
inline constexpr std::string_view tablesFile = "tables/tables.safetensors";
inline constexpr std::string_view defaultVoiceFile = "tables/voice-default.safetensors";
inline constexpr std::string_view vocabFile = "tokenizer/vocab.json";
inline constexpr std::string_view mergesFile = "tokenizer/merges.txt";
inline constexpr std::string_view addedTokensFile = "tokenizer/added_tokens.json";
// The standard-capacity set.
FileSet requiredModels();
// Returns four names for either capacity; only the flow and vocoder entries differ.
FileSet requiredModels(ChatterboxNanoOutputCapacity capacity);
// Tables, default voice, vocabulary, merges, added tokens.
std::vector<std::string> auxFiles();
}  // namespace ChatterboxNano

}  // namespace vocalith::ModelNames
