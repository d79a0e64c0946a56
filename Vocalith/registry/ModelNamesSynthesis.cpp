/*
 * Builds the sets and lists of relative file names that the speech synthesis families need,
 * working from the constants in the header. The functions only put names together; they do not
 * check that a file exists. Wider sets start from a narrower function of the same family and add
 * to it, so a change to the narrow one reaches every set built on it. Options such as precision,
 * placement, token bucket or variant choose between names, and the only input from outside the
 * arguments is one environment variable read for LuxTts.
 */
#include "Vocalith/registry/ModelNamesSynthesis.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vocalith::ModelNames {

namespace {

// Makes an owning copy. The conversion from a view to std::string is explicit, so the view
// constants could not be listed directly in a braced list of strings.
std::string str(std::string_view s) { return std::string(s); }

}  // namespace

// PocketTTS

std::string_view PocketTTS::flowlmStepFileFor(PocketTtsPrecision precision) {
    // Only int8 selects the v2 bundle; every other precision gets the plain step file.
    return precision == PocketTtsPrecision::int8 ? flowlmStepV2File : flowlmStepFile;
}

FileSet PocketTTS::requiredModels(PocketTtsPrecision precision, PocketTtsModelPlacement placement) {
    // Precision matters only in the gpu case. The other two placements name fixed bundles, so int8
    // and fp16 give the same set there.
    switch (placement) {
        case PocketTtsModelPlacement::gpu:
            return {str(condPrefillFile), str(flowlmStepFileFor(precision)), str(flowDecoderFusedFile),
                    str(mimiDecoderFile), str(constantsBinDir)};
        case PocketTtsModelPlacement::ane:
            return {str(condPrefillAneFile), str(flowlmStepAneFile), str(flowDecoderFusedFile), str(mimiDecoderFile),
                    str(constantsBinDir)};
        case PocketTtsModelPlacement::aneState:
            return {str(pocketStateFile), str(mimiDecoderFile), str(constantsBinDir)};
    }
    // Reached only by a placement value outside the three cases, which yields an empty set instead
    // of an error.
    return {};
}

FileSet PocketTTS::requiredModels(PocketTtsPrecision precision) {
    return requiredModels(precision, PocketTtsModelPlacement::gpu);
}

FileSet PocketTTS::requiredModels() { return requiredModels(PocketTtsPrecision::fp16); }

// StyleTTS2

FileSet StyleTTS2::requiredModels() {
    return {str(textEncoderFile),       str(bertFile),
            str(refEncoderFile),        str(fusedDiffusionSamplerFile),
            str(durationPredictorFile), str(fusedF0nHarSourceFile),
            str(decoderPreFile),        str(decoderUpsampleFile)};
}

FileSet StyleTTS2::allModels() {
    FileSet files = requiredModels();
    // Each size here needs a matching case in bucketModels. A size without one would add nothing
    // and raise no error. Three sizes with two bundles each bring the eight base bundles to
    // fourteen.
    for (int tokens : {64, 128, 256}) files.merge(bucketModels(tokens));
    return files;
}

FileSet StyleTTS2::bucketModels(int tokens) {
    switch (tokens) {
        case 64: return {str(bertT64File), str(fusedDiffusionSamplerT64File)};
        case 128: return {str(bertT128File), str(fusedDiffusionSamplerT128File)};
        case 256: return {str(bertT256File), str(fusedDiffusionSamplerT256File)};
        default: return {};
    }
}

// Supertonic3

FileSet Supertonic3::requiredModels() {
    return {str(textEncoderFile), str(durationPredictorFile), str(vectorEstimatorFile), str(vocoderFile)};
}

FileSet Supertonic3::sharedModelFiles() { return {str(textEncoderFile), str(durationPredictorFile), str(vocoderFile)}; }

FileSet Supertonic3::companionFiles() { return {str(configFile), str(unicodeIndexerFile)}; }

FileSet Supertonic3::requiredFiles() {
    FileSet files = requiredModels();
    files.merge(companionFiles());
    return files;
}

std::string Supertonic3::vectorEstimatorName(std::optional<std::string_view> precisionSuffix,
                                             std::optional<int> bucket) {
    std::string name(vectorEstimator);
    // The bucket goes before the suffix: bucket 256 with suffix "int8" gives
    // "VectorEstimator_L256_int8".
    if (bucket) name += "_L" + std::to_string(*bucket);
    if (precisionSuffix) {
        name += '_';
        name += *precisionSuffix;
    }
    return name;
}

std::string Supertonic3::vectorEstimatorFileFor(std::optional<std::string_view> precisionSuffix,
                                                std::optional<int> bucket) {
    std::string file = vectorEstimatorName(precisionSuffix, bucket) + ".mlmodelc";
    // Either argument alone is enough to move the file into the variants folder. With both absent
    // the result equals vectorEstimatorFile.
    if (precisionSuffix || bucket) return str(variantsSubdir) + "/" + file;
    return file;
}

FileSet Supertonic3::requiredFiles(std::optional<std::string_view> veVariant) {
    FileSet files = sharedModelFiles();
    files.merge(companionFiles());
    // The prefix test is case-sensitive, and substr(4) drops the four characters of "dyn-" or
    // "ane-". So "dyn-int8" adds one estimator to the five shared and companion files, while
    // "ane-int8" adds three, for L128, L256 and L512.
    if (veVariant && veVariant->starts_with("dyn-")) {
        files.insert(vectorEstimatorFileFor(veVariant->substr(4), std::nullopt));
    } else if (veVariant && veVariant->starts_with("ane-")) {
        for (int bucket : aneBuckets) files.insert(vectorEstimatorFileFor(veVariant->substr(4), bucket));
    } else {
        files.insert(str(vectorEstimatorFile));
    }
    return files;
}

// Inflect

std::string Inflect::synthesizerFile(int frames) { return "synthesizer_f" + std::to_string(frames) + ".mlmodelc"; }

FileSet Inflect::requiredModels() {
    FileSet files{str(encoderFile)};
    // With the encoder this makes nine names, from "synthesizer_f256.mlmodelc" up to
    // "synthesizer_f2048.mlmodelc".
    for (int frames : {256, 384, 512, 640, 768, 896, 1024, 2048}) files.insert(synthesizerFile(frames));
    return files;
}

// Paradee

FileSet Paradee::requiredModels() { return {str(textFile), str(acousticFile), str(vocabFile)}; }

// LuxTts

std::string LuxTts::defaultVariant() {
    const char* raw = std::getenv("VOCALITH_LUXTTS_VARIANT");
    if (!raw) return str(gpuVariant);
    std::string_view value(raw);
    const char* blanks = " \t\n\r\v\f";
    const auto first = value.find_first_not_of(blanks);
    // A value made only of blanks counts as unset. Returning here also guarantees that
    // find_last_not_of below finds a character, so the length is at least one.
    if (first == std::string_view::npos) return str(gpuVariant);
    // For " ANE\n" the first kept index is 1 and the last is 3, so the length is 3 and "ANE"
    // remains.
    value = value.substr(first, value.find_last_not_of(blanks) - first + 1);
    std::string lowered(value);
    // std::tolower is undefined for negative values other than EOF, so the lambda takes each
    // character as unsigned char.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered == aneVariant ? str(aneVariant) : str(gpuVariant);
}

std::string LuxTts::textEncoderFile(std::string_view variant) { return str(variant) + "/TextEncoder.mlmodelc"; }

std::string LuxTts::fmDecoderFile(std::string_view variant) { return str(variant) + "/FmDecoder.mlmodelc"; }

FileSet LuxTts::requiredFiles(std::optional<std::string_view> variant) {
    // A variant passed in is neither trimmed, lower-cased nor checked, unlike the environment
    // value: "ANE" would give the folder "ANE".
    const std::string chosen = variant ? str(*variant) : defaultVariant();
    return {textEncoderFile(chosen), fmDecoderFile(chosen), str(vocoder282File), str(vocoder555File),
            str(tokensFile),         str(configFile)};
}

// Small families

FileSet MultilingualG2P::requiredModels() { return {str(encoderFile), str(decoderFile)}; }

FileSet G2P::requiredModels() { return {str(encoderFile), str(decoderFile), str(vocabularyFile)}; }

FileSet KokoroAne::requiredCoreMLModels() {
    return {str(albert), str(postAlbert), str(alignment), str(prosody), str(noise), str(vocoder), str(tail)};
}

FileSet KokoroAne::requiredModels() {
    FileSet files = requiredCoreMLModels();
    files.insert({str(vocab), str(defaultVoiceFile)});
    return files;
}

FileSet KokoroAne::requiredModelsZh() {
    FileSet files = requiredCoreMLModels();
    // Mandarin needs one bundle more than the other two language sets, the polyphone model, which
    // makes ten names instead of nine.
    files.insert({str(vocab), str(defaultVoiceFileZh), str(g2pwModelZh)});
    return files;
}

FileSet KokoroAne::requiredModelsJa() {
    FileSet files = requiredCoreMLModels();
    files.insert({str(vocab), str(defaultVoiceFileJa)});
    return files;
}

FileSet NeuTts::requiredModels() { return {str(prefillFile), str(decodeFile), str(codecFile)}; }

FileSet Chatterbox::requiredModels() { return {str(prefillFile), str(decodeFile), str(flowFile), str(vocoderFile)}; }

std::vector<std::string> Chatterbox::auxFiles() { return {str(tablesFile), str(defaultVoiceFile), str(tokenizerFile)}; }

FileSet ChatterboxNano::requiredModels() { return requiredModels(ChatterboxNanoOutputCapacity::standard); }

FileSet ChatterboxNano::requiredModels(ChatterboxNanoOutputCapacity capacity) {
    // The flow and vocoder files switch together, so a set never mixes the two capacities. Prefill
    // and decode are the same files for both.
    const bool extended = capacity == ChatterboxNanoOutputCapacity::extended;
    return {str(prefillFile), str(decodeFile), str(extended ? flowFileExtended : flowFile),
            str(extended ? vocoderFileExtended : vocoderFile)};
}

std::vector<std::string> ChatterboxNano::auxFiles() {
    return {str(tablesFile), str(defaultVoiceFile), str(vocabFile), str(mergesFile), str(addedTokensFile)};
}

}  // namespace vocalith::ModelNames
