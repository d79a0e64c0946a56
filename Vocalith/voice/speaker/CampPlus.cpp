/*
 * Computes speaker embeddings by running two models in a row, the first turning the waveform into
 * features and the second turning those into a vector, which is then scaled to unit length. The
 * model set is found or downloaded as a pair and loaded from one folder. The embedder holds that
 * pair and locks a mutex for the whole computation. Comparison is a plain dot product, so it
 * depends on the scaling done here.
 */
#include "Vocalith/voice/speaker/CampPlus.h"

#include <cmath>
#include <cstring>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNamesRecognition.h"
#include "platform/ml/MLFeatureValue.h"

namespace fs = std::filesystem;

namespace vocalith {

using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

const AppLogger& logger() {
    static const AppLogger log("CampPlusModels");
    return log;
}

// Turns the loader's empty result into an error that names the model, so a loaded set has no null
// member.
std::shared_ptr<platform::ml::MLModel> loadModel(const std::string& name, const fs::path& in,
                                                 const platform::ml::MLModelConfiguration& configuration) {
    if (auto model = loadModelInFolder(name, in, configuration)) return model;
    throw ASRError::processingFailed("CAM++ model not found: " + name);
}

}  // namespace

// Looks for the two exact file names, and both must be there. A folder can fail this test and
// still load, as one holding uncompiled packages does.
bool CampPlusModels::modelsExist(const fs::path& folder) {
    return existsAt(folder / std::string(ModelNames::CampPlus::preprocessorFile)) &&
           existsAt(folder / std::string(ModelNames::CampPlus::modelFile));
}

// modelsExist serves as the test of whether a set is complete, so half a set does not count as
// present.
fs::path CampPlusModels::download(bool force, const DownloadProgressHandler& progressHandler) {
    return DownloadUtils::downloadModelSet(Repo::campPlus, force, modelsExist, progressHandler, logger(),
                                            "CAM++");
}

CampPlusModels CampPlusModels::load(const fs::path& from) {
    // The preprocessor is kept on the CPU, while the network may also use the GPU.
    platform::ml::MLModelConfiguration cpu, gpu;
    cpu.computeUnits = MLComputeUnits::cpuOnly;
    gpu.computeUnits = MLComputeUnits::cpuAndGPU;
    CampPlusModels models;
    models.preprocessor = loadModel(std::string(ModelNames::CampPlus::preprocessor), from, cpu);
    models.model = loadModel(std::string(ModelNames::CampPlus::model), from, gpu);
    logger().info("Loaded CAM++ speaker-embedding models");
    return models;
}

CampPlusModels CampPlusModels::downloadAndLoad(const DownloadProgressHandler& progressHandler) {
    return load(download(false, progressHandler));
}

CampPlusEmbedder CampPlusEmbedder::load(const DownloadProgressHandler& progressHandler) {
    return CampPlusEmbedder(CampPlusModels::downloadAndLoad(progressHandler));
}

std::vector<float> CampPlusEmbedder::embed(const fs::path& audioFile) {
    // The file is read and resampled before the lock is taken, so slow decoding does not hold up
    // other callers.
    const auto samples = AudioConverter().resampleAudioFile(audioFile);
    return embed(samples);
}

std::vector<float> CampPlusEmbedder::embed(std::span<const float> audio) {
    std::lock_guard lock(mutex_);
    const auto n = static_cast<std::int64_t>(audio.size());
    auto waveform = MLMultiArray::make({1, n}, MLMultiArrayDataType::float32);
    float* w = waveform->data<float>();
    // Scales samples from -1..1 to the range of 16-bit audio: 0.5 becomes 16384 and 1.0 becomes
    // 32768.
    for (std::int64_t i = 0; i < n; ++i) w[i] = audio[static_cast<std::size_t>(i)] * 32768.0f;
    using Inputs = std::map<std::string, std::shared_ptr<MLMultiArray>>;
    const auto prepared = models_.preprocessor->prediction(platform::ml::MLDictionaryFeatureProvider(Inputs{{"waveform", waveform}}));
    const auto features = multiArrayOutput(*prepared, "features");
    if (!features) throw ASRError::processingFailed("CAM++ preprocessor produced no `features`");
    const auto result = models_.model->prediction(platform::ml::MLDictionaryFeatureProvider(Inputs{{"feats", features}}));
    const auto embedding = multiArrayOutput(*result, "embedding");
    if (!embedding) throw ASRError::processingFailed("CAM++ produced no `embedding`");

    std::vector<float> values(static_cast<std::size_t>(embedding->count()));
    // Raw bytes can be copied only from packed float32 data; any other layout or type goes through
    // element access.
    if (embedding->dataType() == MLMultiArrayDataType::float32 && embedding->isContiguous())
        std::memcpy(values.data(), embedding->dataPointer(), values.size() * sizeof(float));
    else
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>((*embedding)[static_cast<std::int64_t>(i)]);
    if (values.empty()) return values;
    double sum = 0;
    for (const float v : values) sum += static_cast<double>(v) * v;
    // The floor keeps a zero vector from dividing by zero, so it stays all zeros instead of
    // turning into NaN. A vector shorter than 1e-9 does not reach unit length: 1e-12 / 1e-9 gives
    // 1e-3.
    const float norm = std::max(static_cast<float>(std::sqrt(sum)), 1e-9f);
    for (float& v : values) v /= norm;
    return values;
}

// Does not divide by the lengths: {3, 4} with itself gives 25, not 1. An empty input gives 0.
float CampPlusEmbedder::cosine(std::span<const float> a, std::span<const float> b) {
    const std::size_t n = std::min(a.size(), b.size());
    float dot = 0;
    for (std::size_t i = 0; i < n; ++i) dot += a[i] * b[i];
    return dot;
}

}  // namespace vocalith
