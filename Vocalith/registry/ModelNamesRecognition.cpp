/*
 * Builds the file sets and the composed bundle names of the recognition, diarization, detection
 * and enhancement families. Fixed sets copy constants from the header; the others turn a
 * precision, variant or chunk into a name and add folder and extension. Sortformer and LSEEND
 * paths grow in steps from name() to fileName(), which both bundle() and requiredModels() use, so
 * a changed name reaches single paths and whole sets alike. Nothing here checks that a file
 * exists.
 */
#include "Vocalith/registry/ModelNamesRecognition.h"

namespace vocalith::ModelNames {

namespace {

// Appends the extension as text, so "EncoderInt4" becomes "EncoderInt4.mlmodelc". Passing a
// constant that already ends in the extension would double it.
std::string compiled(std::string_view baseName) { return std::string(baseName) + ".mlmodelc"; }

// False for an absent value, so a true result also proves that the optional may be dereferenced.
// ParakeetUnified::requiredModels relies on this.
bool startsWith(std::optional<std::string_view> s, std::string_view prefix) { return s && s->starts_with(prefix); }

}  // namespace

// ASR

FileSet ASR::requiredModels() {
    // Each view is wrapped by hand because the set owns std::string values and a string_view does
    // not convert to one implicitly.
    return {std::string(preprocessorFile), std::string(encoderFile), std::string(decoderFile), std::string(jointFile)};
}

FileSet ASR::requiredModelsFused() {
    return {std::string(preprocessorFile), std::string(decoderFile), std::string(jointFile)};
}

FileSet ASR::requiredModelsV3(ParakeetEncoderPrecision precision) {
    return {std::string(preprocessorFile), std::string(precision.encoderFileName()), std::string(decoderFile),
            std::string(jointV3File)};
}

// The repository is not read: every caller gets the same vocabulary name, which none of the ASR
// sets above contains.
std::string_view ASR::vocabulary(Repo) { return vocabularyFile; }

// Single-set families

FileSet CTC::requiredModels() { return {std::string(melSpectrogramPath), std::string(audioEncoderPath)}; }

FileSet TDTJa::requiredModels() {
    return {std::string(preprocessorFile), std::string(encoderFile), std::string(decoderFile), std::string(jointFile)};
}

FileSet ParakeetEOU::requiredModels() {
    return {std::string(encoderFile), std::string(decoderFile), std::string(jointFile), std::string(vocab)};
}

FileSet NemotronStreaming::requiredModels() {
    // The encoder comes from the "encoder/" subfolder, not from encoderFile at the top level. The
    // combined decoder_joint bundle is required next to the separate decoder and joint, which
    // makes seven entries.
    return {std::string(preprocessorFile), std::string(encoderInt8File), std::string(decoderFile),
            std::string(jointFile),        std::string(decoderJointFile), std::string(tokenizer),
            std::string(metadata)};
}

FileSet CohereTranscribe::requiredModels() {
    return {std::string(encoderCompiledFile), std::string(decoderCacheExternalV2CompiledFile), std::string(vocab)};
}

FileSet CohereTranscribe::requiredModelsLegacy() {
    // Differs from requiredModels() only in the decoder, which is the one without "_v2"; encoder
    // and vocabulary are shared.
    return {std::string(encoderCompiledFile), std::string(decoderCacheExternalCompiledFile), std::string(vocab)};
}

FileSet ParaformerZh::requiredModels() {
    // Both builds of the encoder and of the decoder are in the set, so a cache holding just the
    // int8 pair does not satisfy it.
    return {std::string(preprocessorFile), std::string(encoderFile), std::string(encoderInt8File),
            std::string(cifAlphasFile),    std::string(decoderFile), std::string(decoderInt8File)};
}

FileSet SenseVoice::requiredModels() { return {std::string(preprocessorFile), std::string(encoderFile)}; }

FileSet SenseVoice::requiredModels(std::optional<std::string_view> precision) {
    // Stays the default for a missing precision or an unknown text, so
    // requiredModels(std::nullopt) equals the overload without arguments.
    std::string_view encoder = encoderFile;
    if (precision == "int8") encoder = encoderInt8File;
    else if (precision == "fp32") encoder = encoderFp32File;
    return {std::string(preprocessorFile), std::string(encoder)};
}

FileSet CuaS1Forms::requiredModels() { return {std::string(modelFile)}; }

FileSet Diarizer::requiredModels() { return {std::string(segmentationFile), std::string(embeddingFile)}; }

FileSet OfflineDiarizer::requiredModels() {
    return {std::string(segmentationFile), std::string(fbankFile), std::string(embeddingFile),
            std::string(pldaRhoFile), std::string(pldaParameters)};
}

FileSet CampPlus::requiredModels() { return {std::string(preprocessorFile), std::string(modelFile)}; }

FileSet FsmnVad::requiredModels() { return {std::string(preprocessorFile), std::string(scorerFile)}; }

FileSet VAD::requiredModels() { return {std::string(sileroVadFile)}; }

FileSet Nemotron3::requiredAssets() {
    return {std::string(silenceEmbeddingFile), std::string(preEncodeProjectionFile)};
}

// ParakeetUnified

std::string_view ParakeetUnified::offlineEncoderFile(UnifiedEncoderPrecision precision) {
    // Every precision other than int8 gets the fp16 file, whose name carries no precision mark.
    return precision == UnifiedEncoderPrecision::int8 ? offlineEncoderInt8File : offlineEncoderFp16File;
}

std::string ParakeetUnified::streamingEncoderFile(UnifiedEncoderPrecision precision, std::string_view contextSuffix) {
    std::string name = "parakeet_unified_encoder_streaming_";
    name += contextSuffix;
    // Only int8 is marked in the name. With suffix "70_13_13" the result is
    // "parakeet_unified_encoder_streaming_70_13_13_int8.mlmodelc", equal to
    // streamingEncoderInt8File; fp16 drops the "_int8".
    name += precision == UnifiedEncoderPrecision::int8 ? "_int8.mlmodelc" : ".mlmodelc";
    return name;
}

FileSet ParakeetUnified::requiredModels(std::optional<std::string_view> variant) {
    FileSet files{std::string(decoderFile), std::string(jointDecisionFile), std::string(vocab), std::string(metadata)};
    if (startsWith(variant, "offline")) {
        // "offline-fp16" adds the fp16 encoder, plain "offline" the int8 one. emplace builds the
        // std::string from the view in place, where insert would need an explicit conversion.
        files.emplace(variant->ends_with("fp16") ? offlineEncoderFp16File : offlineEncoderInt8File);
    }
    return files;
}

// Canary

FileSet Canary::requiredModels(CanaryPrecision precision) {
    // The int4 names are the starting values, so the int4 case only breaks. Encoder and decoder
    // must change together in the other cases, or the set would mix two precisions.
    std::string_view encoderName = encoderInt4, decoderName = decoderInt4;
    switch (precision) {
        case CanaryPrecision::int4: break;
        case CanaryPrecision::fp16:
            encoderName = encoder;
            decoderName = decoder;
            break;
        case CanaryPrecision::int8:
            encoderName = encoderInt8;
            decoderName = decoderInt8;
            break;
    }
    return {std::string(preprocessorFile), std::string(projectionFile), compiled(encoderName), compiled(decoderName),
            std::string(vocabularyFile)};
}

// LocalVQE

std::string LocalVQE::modelFile(LocalVqeVariant variant, LocalVqeChunk chunk) {
    // For v13 and realtime16ms this gives "localvqe-v1.3-4.8M-16ms.mlmodelc".
    return std::string(variant.modelBaseName()) + "-" + std::string(chunk.rawValue()) + ".mlmodelc";
}

std::string LocalVQE::variantKey(LocalVqeVariant variant, LocalVqeChunk chunk) {
    // The short key callers pass as variant, "v1.3-16ms" for the same pair. It uses the raw value,
    // not the model base name, so it is not a prefix of the file name.
    return std::string(variant.rawValue()) + "-" + std::string(chunk.rawValue());
}

FileSet LocalVQE::allModels() {
    FileSet files;
    for (auto variant : LocalVqeVariant::allCases()) {
        for (auto chunk : LocalVqeChunk::allCases()) files.insert(modelFile(variant, chunk));
    }
    return files;
}

FileSet LocalVQE::requiredModels(std::optional<std::string_view> variant) {
    if (variant) {
        for (auto v : LocalVqeVariant::allCases()) {
            for (auto chunk : LocalVqeChunk::allCases()) {
                // Keys are built and compared rather than parsed, so a new case in either enum is
                // matched without a change here.
                if (variantKey(v, chunk) == *variant) return {modelFile(v, chunk)};
            }
        }
    }
    // An unknown key ends here too and asks for all four bundles, not for none.
    return allModels();
}

// Sortformer

std::string_view Sortformer::Variant::name() const noexcept {
    // The published names differ from the enumerators: balanced maps to ViduzaLow and highContext
    // to ViduzaHigh. They are parts of file paths, so a changed text no longer finds a cached
    // bundle.
    switch (value_) {
        case fastV2: return "Sortformer_v2";
        case fastV2_1: return "Sortformer_v2.1";
        case balancedV2: return "SortformerViduzaLow_v2";
        case balancedV2_1: return "SortformerViduzaLow_v2.1";
        case highContextV2: return "SortformerViduzaHigh_v2";
        case highContextV2_1: return "SortformerViduzaHigh_v2.1";
        case efficientV2_1: return "SortformerEfficient_v2.1";
    }
    return {};
}

std::string Sortformer::Variant::fileName(ModelPrecision precision) const {
    return std::string(precision.subdirectory()) + "/" + std::string(name()) + ".mlmodelc";
}

std::string Sortformer::bundle(Variant variant) { return variant.fileName(); }

std::string Sortformer::bundle(Variant variant, ModelPrecision precision) { return variant.fileName(precision); }

FileSet Sortformer::requiredModels() {
    FileSet files;
    // Only the fp16 builds are listed, seven paths in all; the palettized builds and the offline
    // bundle must be asked for by name.
    for (auto variant : Variant::allCases()) files.insert(variant.fileName());
    return files;
}

std::string Sortformer::offlineBundle(ModelPrecision precision) {
    // The offline model is not a Variant, so its path is put together here by the same pattern:
    // "v3/palettized/SortformerOffline_v2.1.mlmodelc" for palettized.
    return std::string(precision.subdirectory()) + "/" + std::string(offlineModelName) + ".mlmodelc";
}

// LSEEND

std::string_view LSEEND::StepSize::description() const noexcept {
    switch (value_) {
        case step100ms: return "100ms";
        case step200ms: return "200ms";
        case step300ms: return "300ms";
        case step400ms: return "400ms";
        case step500ms: return "500ms";
    }
    return {};
}

std::string_view LSEEND::Variant::name() const noexcept {
    switch (value_) {
        case ami: return "ls_eend_ami";
        case callhome: return "ls_eend_ch";
        case dihard2: return "ls_eend_dih2";
        case dihard3: return "ls_eend_dih3";
    }
    return {};
}

Repo LSEEND::Variant::repo() const noexcept {
    switch (value_) {
        case ami: return Repo::lseendAmi;
        case callhome: return Repo::lseendCallHome;
        case dihard2: return Repo::lseendDihard2;
        case dihard3: return Repo::lseendDihard3;
    }
    // Needed because a switch over an enum may still be left without a match; the value agrees
    // with defaultVariant.
    return Repo::lseendDihard3;
}

std::string LSEEND::Variant::name(StepSize step) const {
    return std::string(name()) + "_" + std::string(step.description());
}

std::string LSEEND::Variant::fileName(StepSize step) const {
    // The step appears twice, as folder and inside the name, and both come from description(), so
    // they cannot drift apart.
    return std::string(step.description()) + "/" + name(step) + ".mlmodelc";
}

std::vector<std::string> LSEEND::bundle(Variant variant, StepSize step) { return {variant.fileName(step)}; }

// With the present defaults this is the single path "100ms/ls_eend_dih3_100ms.mlmodelc".
std::vector<std::string> LSEEND::defaultBundle() { return bundle(defaultVariant, defaultStep); }

FileSet LSEEND::requiredModels() {
    FileSet files;
    for (auto variant : Variant::allCases()) {
        // Four variants at five steps make twenty paths; the step folder and the variant name keep
        // them distinct.
        for (auto step : StepSize::allCases()) files.insert(variant.fileName(step));
    }
    return files;
}

}  // namespace vocalith::ModelNames
