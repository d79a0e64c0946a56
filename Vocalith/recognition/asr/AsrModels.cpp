/*
 * Turns a model version into the facts the loading code needs: repository, file names, layer
 * count, blank id, and the folder where its files live. Results depend on the arguments alone,
 * except that optimizedConfiguration also reads the environment and the cache directory comes from
 * the shared utilities. requiredModelNames builds on modelFileNames and hasFusedEncoder, so those
 * must agree for a version. A new version needs a case in each switch and a look at each
 * comparison, where it would otherwise silently take the default branch.
 */
#include "Vocalith/recognition/asr/AsrModels.h"

#include <cstdlib>

#include "Vocalith/ml/MLModelConfigurationUtils.h"

// POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace vocalith {

using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;

std::string_view AsrModelVersion::caseName() const noexcept {
    switch (value_) {
        case v2: return "v2";
        case v3: return "v3";
        case redux: return "redux";
        case ultra: return "ultra";
        case vedori2: return "vedori2";
        case tdtCtc110m: return "tdtCtc110m";
        case tdtJa: return "tdtJa";
    }
    // Reached only by a value outside the enumerators, which gives an empty name.
    return {};
}

Repo AsrModelVersion::repo() const noexcept {
    switch (value_) {
        case v2: return Repo::parakeetV2;
        case v3: return Repo::parakeetV3;
        case redux: return Repo::parakeetRedux;
        case ultra: return Repo::parakeetUltra;
        case vedori2: return Repo::vedori2;
        case tdtCtc110m: return Repo::parakeetTdtCtc110m;
        case tdtJa: return Repo::parakeetJa;
    }
    return Repo::parakeetV3;
}

bool AsrModelVersion::isV3Family() const noexcept {
    return value_ == v3 || value_ == redux || value_ == ultra || value_ == vedori2;
}

std::int64_t AsrModelVersion::decoderLayers() const noexcept { return value_ == tdtCtc110m ? 1 : 2; }

// Token ids lie below the blank, and loadLocal relies on this: it demands ids 0 to 1023 for v2 and
// 0 to 8191 for the v3 family.
std::int64_t AsrModelVersion::blankId() const noexcept {
    if (isV3Family()) return 8192;
    return value_ == tdtJa ? 3072 : 1024;
}

std::int64_t AsrModelVersion::encoderHiddenSize() const noexcept { return value_ == tdtCtc110m ? 512 : 1024; }

bool AsrModelVersion::hasFusedEncoder() const noexcept { return value_ == tdtCtc110m; }

std::optional<std::string_view> AsrModelVersion::newerSystemModelName() const noexcept {
    if (value_ == redux) return "Parakeet Redux";
    if (value_ == vedori2) return "Vedori-2";
    return std::nullopt;
}

// The precision picks the encoder file for v3 alone. tdtCtc110m also gets an encoder name although
// its encoder is fused, so callers test hasFusedEncoder before using that field.
AsrModelFileNames modelFileNames(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision) {
    namespace N = ModelNames::ASR;
    const std::string vocab(N::vocabularyFile);
    switch (version) {
        case AsrModelVersion::v2:
        case AsrModelVersion::tdtCtc110m:
            return {std::string(N::encoderFile), std::string(N::decoderFile), std::string(N::jointFile), vocab};
        case AsrModelVersion::v3:
            return {std::string(encoderPrecision.encoderFileName()), std::string(N::decoderFile),
                    std::string(N::jointV3File), vocab};
        case AsrModelVersion::redux:
        case AsrModelVersion::ultra:
        case AsrModelVersion::vedori2:
            return {std::string(N::encoderFile), std::string(N::decoderFile), std::string(N::jointV3File), vocab};
        case AsrModelVersion::tdtJa:
            return {std::string(N::encoderFile), "Decoderv2.mlmodelc", "Jointerv2.mlmodelc", "vocab.json"};
    }
    return {};
}

std::set<std::string> requiredModelNames(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision) {
    const auto files = modelFileNames(version, encoderPrecision);
    // The vocabulary is left out because these are bundles only; modelsExist checks it separately.
    std::set<std::string> names{std::string(preprocessorFileName), files.decoder, files.joint};
    if (!version.hasFusedEncoder()) names.insert(files.encoder);
    return names;
}

std::filesystem::path repositoryDirectory(const std::filesystem::path& directory, AsrModelVersion version) {
    std::filesystem::path d = directory;
    if (!d.has_filename()) d = d.parent_path();  // a trailing separator names the folder itself
    // Swaps the last component for the version's folder: /m/x and /m/x/ both give a folder under
    // /m. Without the step above, /m/x/ would give one inside x.
    return d.parent_path() / std::string(version.repo().folderName());
}

const std::set<std::string>& AsrModels::requiredModelNames() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::set<std::string> names = ModelNames::ASR::requiredModels();
    return names;
}

MLModelConfiguration AsrModels::defaultConfiguration() {
    return MLModelConfigurationUtils::defaultConfiguration(MLComputeUnits::cpuAndNeuralEngine);
}

MLModelConfiguration AsrModels::optimizedConfiguration(bool enableFP16) {
    bool ci = false;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // Presence decides, not the value: CI=1, CI= and CI=false all select the CPU, while
        // CIRCLE=1 does not match.
        if (entry.starts_with("CI=") || entry == "CI") ci = true;
    }
    MLModelConfiguration c;
    c.computeUnits = ci ? MLComputeUnits::cpuOnly : MLComputeUnits::cpuAndNeuralEngine;
    c.allowLowPrecisionAccumulationOnGPU = enableFP16;
    return c;
}

std::filesystem::path AsrModels::defaultCacheDirectory(AsrModelVersion version) {
    return MLModelConfigurationUtils::defaultModelsDirectory(version.repo());
}

std::string computeUnitsLogName(MLComputeUnits units) {
    switch (units) {
        case MLComputeUnits::cpuOnly: return "cpuOnly";
        case MLComputeUnits::cpuAndGPU: return "cpuAndGPU";
        case MLComputeUnits::all: return "all";
        case MLComputeUnits::cpuAndNeuralEngine: return "cpuAndNeuralEngine";
    }
    return "unknown(" + std::to_string(static_cast<int>(units)) + ")";
}

}  // namespace vocalith
