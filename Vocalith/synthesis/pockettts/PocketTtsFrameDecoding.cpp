// The two model calls of every frame: the fused flow decoder with its seeded noise, and the
// streaming Mimi decoder. Built with -ffp-contract=off so the noise is the exact single-precision
// arithmetic written here, with no fused multiply-adds.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <span>
#include <string>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizerSupport.h"
#include "platform/ml/MLModel.h"

namespace vocalith::PocketTtsSynthesizer {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Writes the first `count` values of a float32 or float16 array of at least `count` values to `out`.
void copyFirstFloats(const MLMultiArray& array, std::int64_t count, const std::string& what, float* out) {
    const bool half = array.dataType() == MLMultiArrayDataType::float16;
    if (array.count() < count || (!half && array.dataType() != MLMultiArrayDataType::float32))
        throw PocketTTSError::processingFailed(what + " is " + std::string(platform::ml::dataTypeName(array.dataType())) +
                                               " " + platform::ml::describeShape(array.shape()) + ", expected " +
                                               std::to_string(count) + " float values");
    if (!half && array.isContiguous()) {
        std::memcpy(out, array.dataPointer(), static_cast<std::size_t>(count) * sizeof(float));
    } else {
        for (std::int64_t i = 0; i < count; ++i) out[i] = static_cast<float>(array.value(i));
    }
}

// The first `count` values as floats.
std::vector<float> firstFloats(const MLMultiArray& array, std::int64_t count, const std::string& what) {
    std::vector<float> values(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    copyFirstFloats(array, count, what, values.data());
    return values;
}

void drawFlowNoise(SeededRNG& rng, float temperature, std::span<float, 32> out) {
    const float s = std::sqrt(temperature);
    constexpr float twoPi = 6.283185f;  // 0x40C90FDA
    static_assert(std::bit_cast<std::uint32_t>(twoPi) == 0x40C90FDAu);
    for (auto& value : out) {
        const float u1 = rng.nextFloat(std::numeric_limits<float>::denorm_min(), 1.0f);
        const float u2 = rng.nextFloat(0.0f, 1.0f);
        const float radius = std::sqrt(-2.0f * std::log(u1));
        const float angle = std::cos(twoPi * u2);
        value = s * (radius * angle);
    }
}

}  // namespace

std::map<std::string, std::shared_ptr<MLMultiArray>> makeInitialMimiState(
    const fs::path& languageRootDirectory, const std::map<std::string, std::vector<std::int64_t>>& stateShapes) {
    const fs::path base = languageRootDirectory / "constants_bin" / "mimi_init_state";
    std::map<std::string, std::shared_ptr<MLMultiArray>> tensors;
    for (const auto& [name, shape] : stateShapes) {
        auto array = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
        if (array->count() == 0) {
            tensors.emplace(name, std::move(array));
            continue;
        }
        const auto bytes = static_cast<std::uintmax_t>(array->count()) * sizeof(float);
        std::memset(array->dataPointer(), 0, static_cast<std::size_t>(bytes));
        const fs::path file = base / (name + ".bin");
        std::error_code ec;
        if (fs::exists(file, ec)) {
            const auto size = fs::file_size(file);
            if (size == bytes) {
                std::ifstream in(file, std::ios::binary);
                if (!in.read(static_cast<char*>(array->dataPointer()), static_cast<std::streamsize>(bytes)))
                    throw fs::filesystem_error("read Mimi initial state", file,
                                               std::make_error_code(std::errc::io_error));
            } else {
                // The decoder then starts this tensor from zeros; say so rather than sound wrong in silence.
                synthesizerLogger().warning("Mimi initial state " + file.filename().string() + " has " +
                                         std::to_string(size) + " bytes, expected " + std::to_string(bytes) +
                                         "; starting from zeros");
            }
        }
        tensors.emplace(name, std::move(array));
    }
    return tensors;
}

std::vector<float> runMimiDecoder(std::span<const float> latent, MimiState& state, const platform::ml::MLModel& model,
                                  const PocketTtsMimiKeys& keys) {
    if (latent.size() < 32)
        throw PocketTTSError::processingFailed("Mimi latent has " + std::to_string(latent.size()) +
                                               " values, expected 32");
    auto latentArray = MLMultiArray::make({1, 32}, MLMultiArrayDataType::float32);
    std::memcpy(latentArray->dataPointer(), latent.data(), 32 * sizeof(float));
    std::map<std::string, MLFeatureValue> inputs;
    inputs.emplace("latent", MLFeatureValue(std::move(latentArray)));
    for (const auto& pair : keys.stateMapping) {
        const auto it = state.tensors.find(pair.input);
        if (it == state.tensors.end())
            throw PocketTTSError::processingFailed("Mimi state missing tensor '" + pair.input + "'");
        inputs.insert_or_assign(pair.input, MLFeatureValue(it->second));
    }
    const auto outputs = predict(model, std::move(inputs));
    const auto audioValue = outputs->featureValue(keys.audioOutput);
    if (!audioValue || !audioValue->multiArrayValue()) throw PocketTTSError::processingFailed("Missing Mimi audio output");
    auto samples = firstFloats(*audioValue->multiArrayValue(), 1920, "Mimi audio output");
    for (const auto& pair : keys.stateMapping) {
        const auto value = outputs->featureValue(pair.output);
        if (!value || !value->multiArrayValue())
            throw PocketTTSError::processingFailed("Missing Mimi state output: " + pair.output + " (for " + pair.input +
                                                   ")");
        state.tensors[pair.input] = value->multiArrayValue();
    }
    return samples;
}

std::vector<float> flowNoise(SeededRNG& rng, float temperature) {
    std::vector<float> n(32);
    drawFlowNoise(rng, temperature, std::span<float, 32>(n.data(), 32));
    return n;
}

std::vector<float> runFlowDecoder(const MLMultiArray& transformerOut, const platform::ml::MLModel& model,
                                  SeededRNG& rng, float temperature) {
    // Both inputs are written whole, straight into the arrays the model reads.
    auto noise = MLMultiArray::makeForOverwrite({1, 32}, MLMultiArrayDataType::float32);
    drawFlowNoise(rng, temperature, std::span<float, 32>(noise->data<float>(), 32));
    auto transformer = MLMultiArray::makeForOverwrite({1, 1024}, MLMultiArrayDataType::float32);
    copyFirstFloats(transformerOut, 1024, "flowlm_step transformer output", transformer->data<float>());
    std::map<std::string, MLFeatureValue> inputs;
    inputs.emplace("transformer_out", MLFeatureValue(std::move(transformer)));
    inputs.emplace("latent_init", MLFeatureValue(std::move(noise)));
    const auto outputs = predict(model, std::move(inputs));
    const auto names = outputs->featureNames();
    const std::string name = names.contains("latent_final") ? "latent_final" : (names.empty() ? "" : *names.begin());
    const auto value = outputs->featureValue(name);
    if (!value || !value->multiArrayValue())
        throw PocketTTSError::processingFailed("Missing fused flow decoder latent_final output");
    const auto& latent = *value->multiArrayValue();
    if (latent.dataType() != MLMultiArrayDataType::float32 || latent.count() < 32)
        throw PocketTTSError::processingFailed("fused flow decoder latent_final is " +
                                               std::string(platform::ml::dataTypeName(latent.dataType())) + " " +
                                               platform::ml::describeShape(latent.shape()) +
                                               ", expected at least 32 float32 values");
    return firstFloats(latent, 32, "fused flow decoder latent_final");
}

}  // namespace vocalith::PocketTtsSynthesizer
