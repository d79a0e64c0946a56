/*
 * Loads the Sortformer model, from a local path or through the model cache, and runs it on one
 * chunk at a time. Both loaders pick compute units, time the work and end in the constructor,
 * which allocates the input arrays from the configuration. runMainModel refills those same arrays
 * on each call, runs the prediction and copies the outputs into plain float vectors. The arrays
 * are shared state, so predictions on one instance must not overlap. The streaming settings stored
 * in the model's metadata can be read separately.
 */
#include "Vocalith/diarization/sortformer/SortformerModels.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/diarization/sortformer/SortformerError.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// Created on first use, which the language makes thread-safe, and shared by the functions below.
const AppLogger& modelSetLogger() {
    static const AppLogger log("SortformerModels");
    return log;
}

std::string_view caseName(SortformerConfig::Variant variant) {
    using V = SortformerConfig::Variant;
    switch (static_cast<SortformerConfig::Variant::Value>(variant)) {
        case V::fastV2: return "fastV2";
        case V::fastV2_1: return "fastV2_1";
        case V::balancedV2: return "balancedV2";
        case V::balancedV2_1: return "balancedV2_1";
        case V::highContextV2: return "highContextV2";
        case V::highContextV2_1: return "highContextV2_1";
        case V::efficientV2_1: return "efficientV2_1";
    }
    // Reached only for a value outside the listed variants. The switch has no default, so
    // compilers can warn when a new variant is not handled.
    return "unknown";
}

// An output of the named type, else none (missing and mistyped outputs count as absent).
std::shared_ptr<MLMultiArray> typedOutput(const platform::ml::MLFeatureProvider& out, const std::string& name,
                                          MLMultiArrayDataType type) {
    auto array = multiArrayOutput(out, name);
    if (!array || array->dataType() != type) return nullptr;
    return array;
}

// Copies the array in logical order. Contiguous float32 and float16 data take bulk paths; other
// types or strided layouts are read through value(), which is slower but does not depend on the
// memory layout. The result owns its data and outlives the array.
std::vector<float> floatsOf(const MLMultiArray& array) {
    std::vector<float> values(static_cast<std::size_t>(array.count()));
    if (array.dataType() == MLMultiArrayDataType::float32 && array.isContiguous()) {
        if (!values.empty()) std::memcpy(values.data(), array.data<float>(), values.size() * sizeof(float));
    } else if (array.dataType() == MLMultiArrayDataType::float16 && array.isContiguous()) {
        platform::ml::convertHalfToFloat(array.data<platform::ml::Float16>(), values.data(), values.size());
    } else {
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(array.value(static_cast<std::int64_t>(i)));
    }
    return values;
}

// Accepts an optional sign followed by ASCII digits and nothing else: "+12" gives 12, while "",
// "-", "12 " and "1.5" give none. A number too large for 64 bits also gives none instead of
// wrapping.
std::optional<std::int64_t> decimal(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Read as the negative magnitude, so that the most negative value fits too.
    std::int64_t value = 0;
    // For "42" the value goes 0, -4, -42 and is negated to 42 at the end.
    for (char c : digits) {
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, c - '0', &value))
            return std::nullopt;
    }
    if (!negative) {
        // The most negative value has no positive counterpart, so 9223372036854775808 without a
        // minus sign is rejected here, before the negation could overflow.
        if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

}  // namespace

namespace sortformer_detail {

// The steady clock is not affected by changes to the system time, so the durations cannot come out
// negative.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string twoDecimals(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

// Returns a model loaded from a temporary compiled copy of source; source itself is left in place.
std::shared_ptr<platform::ml::MLModel> compileAndLoad(const fs::path& source, MLComputeUnits computeUnits) {
    const fs::path compiled = platform::ml::MLModel::compileModel(source);
    // The compiled copy lives in a folder of its own under the temporary folder (on a tmpfs it
    // takes memory): it goes once the model is loaded, or when the load fails.
    struct Remove {
        fs::path folder;
        ~Remove() {
            // The error_code overload reports a failed deletion without an exception, which would
            // end the program if it left a destructor. The result is ignored, so at worst the
            // folder stays behind.
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } remove{compiled.parent_path()};
    return loadMLModel(compiled, MLModelConfigurationUtils::defaultConfiguration(computeUnits));
}

// Copies as many values as fit and sets the rest to zero, so nothing from the previous chunk
// remains in a reused array. Four values into an array of six leave two zeros at the end; surplus
// values are dropped. An array that is not float32 is left untouched.
void fillArray(MLMultiArray& array, std::span<const float> values) {
    if (array.dataType() != MLMultiArrayDataType::float32) return;
    const auto count = static_cast<std::size_t>(array.count());
    const std::size_t n = std::min(count, values.size());
    if (array.isContiguous()) {
        float* data = array.data<float>();
        if (n > 0) std::memcpy(data, values.data(), n * sizeof(float));
        std::fill(data + n, data + count, 0.0f);
        return;
    }
    // With gaps between the elements a block copy would write to the wrong places, so each one is
    // set by its logical index.
    for (std::size_t i = 0; i < count; ++i)
        array.setValue(static_cast<std::int64_t>(i), i < n ? static_cast<double>(values[i]) : 0.0);
}

}  // namespace sortformer_detail

// The array shapes come from config alone, so it has to describe the same model as main. The input
// arrays are allocated once here and reused for every chunk. Copies of this object share them
// through the pointers.
SortformerModels::SortformerModels(const SortformerConfig& config, std::shared_ptr<platform::ml::MLModel> main,
                                   double duration)
    : mainModel(std::move(main)), compilationDuration(duration), memoryOptimizer(std::make_shared<ANEMemoryOptimizer>()) {
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    chunkArray = memoryOptimizer->createAlignedArray({1, config.chunkMelFrames(), SortformerConfig::melFeatures}, f32);
    fifoArray = memoryOptimizer->createAlignedArray({1, config.fifoLen, SortformerConfig::preEncoderDims}, f32);
    spkcacheArray = memoryOptimizer->createAlignedArray({1, config.spkcacheLen, SortformerConfig::preEncoderDims}, f32);
    chunkLengthArray = memoryOptimizer->createAlignedArray({1}, i32);
    fifoLengthArray = memoryOptimizer->createAlignedArray({1}, i32);
    spkcacheLengthArray = memoryOptimizer->createAlignedArray({1}, i32);
}

// If the system cannot tell the memory size, it is taken as 0 bytes. The overload below then
// treats the machine as a small one and may choose the CPU.
MLComputeUnits SortformerModels::recommendedComputeUnits(const SortformerConfig& config) {
    const auto pages = ::sysconf(_SC_PHYS_PAGES);
    const auto pageSize = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t bytes =
        pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
    return recommendedComputeUnits(config, bytes);
}

// Only the high-context variants in fp16 depend on memory; every other configuration, including
// one without a known variant, gets all units. For those two, 6 GiB gives cpuOnly and exactly 8
// GiB gives all. Taking the size as an argument lets the rule be tried without the real hardware.
MLComputeUnits SortformerModels::recommendedComputeUnits(const SortformerConfig& config,
                                                         std::uint64_t physicalMemoryBytes) {
    using V = SortformerConfig::Variant;
    const auto variant = config.modelVariant();
    if (!variant || (*variant != V::highContextV2 && *variant != V::highContextV2_1)) return MLComputeUnits::all;
    if (config.precision != SortformerConfig::ModelPrecision::fp16) return MLComputeUnits::all;
    const double gib = static_cast<double>(physicalMemoryBytes) / static_cast<double>(std::uint64_t{1} << 30);
    if (gib >= 8.0) return MLComputeUnits::all;
    char amount[64];
    std::snprintf(amount, sizeof amount, "%.1f", gib);
    modelSetLogger().warning("Loading large fp16 " + std::string(caseName(*variant)) + " head on a " + amount +
                     "GB device with .cpuOnly to avoid a long Neural Engine compilation. Use the palettized "
                     "precision (about 330 MB, suited to the Neural Engine) or pass explicit compute units.");
    return MLComputeUnits::cpuOnly;
}

// Explicit compute units win over the recommendation, so the memory check and its warning are
// skipped when the caller passes some. The measured time covers both compiling and loading.
SortformerModels SortformerModels::load(const SortformerConfig& config, const fs::path& mainModelPath,
                                        std::optional<MLComputeUnits> computeUnits) {
    modelSetLogger().info("Loading Sortformer models from local paths (combined pipeline mode)");
    const auto start = std::chrono::steady_clock::now();
    modelSetLogger().info("Compiling main model...");
    const MLComputeUnits units = computeUnits ? *computeUnits : recommendedComputeUnits(config);
    auto model = sortformer_detail::compileAndLoad(mainModelPath, units);
    modelSetLogger().info("Loaded main Sortformer model (computeUnits=" +
                  std::to_string(static_cast<std::int32_t>(model->configuration().computeUnits)) + ")");
    const double elapsed = sortformer_detail::secondsSince(start);
    modelSetLogger().info("Models loaded in " + sortformer_detail::twoDecimals(elapsed) + "s");
    return SortformerModels(config, std::move(model), elapsed);
}

SortformerModels SortformerModels::loadFromHuggingFace(const SortformerConfig& config,
                                                       const std::optional<fs::path>& cacheDirectory,
                                                       std::optional<MLComputeUnits> computeUnits,
                                                       const DownloadProgressHandler& progressHandler) {
    modelSetLogger().info("Loading Sortformer models from HuggingFace...");
    const auto start = std::chrono::steady_clock::now();
    const fs::path directory = cacheDirectory ? *cacheDirectory : MLModelConfigurationUtils::defaultModelsDirectory();
    // Checked before the download starts, and also what allows the optional to be dereferenced on
    // the next line.
    if (!config.modelVariant()) throw SortformerError::modelLoadFailed("Unsupported Sortformer configuration");
    const std::string bundle = config.modelVariant()->fileName(config.precision);
    modelSetLogger().info("Downloading Sortformer models from HuggingFace from bundle: " + bundle + "...");
    const MLComputeUnits units = computeUnits ? *computeUnits : recommendedComputeUnits(config);
    // The cache logs the host report once and applies the recovery policy around the load.
    auto models = ModelHub::loadModels(Repo::sortformer, {bundle}, directory, units, bundle,
                                       DownloadConfig::defaultConfig(), progressHandler);
    const auto found = models.find(bundle);
    // A missing entry and a null model are treated alike, so the constructor is not given a null
    // model from here.
    if (found == models.end() || !found->second)
        throw SortformerError::modelLoadFailed("Failed to load Sortformer models from HuggingFace");
    const double elapsed = sortformer_detail::secondsSince(start);
    modelSetLogger().info("Sortformer models loaded from HuggingFace in " + sortformer_detail::twoDecimals(elapsed) + "s");
    return SortformerModels(config, found->second, elapsed);
}

// Although const, this overwrites the shared input arrays, so calls must be serialised;
// SortformerDiarizer::processCompleteSamples does so by holding its mutex_. All arrays are
// rewritten for every chunk, and the streaming state is passed in rather than remembered here.
SortformerModels::MainModelOutput SortformerModels::runMainModel(std::span<const float> chunk, int chunkLength,
                                                                 std::span<const float> spkcache, int spkcacheLength,
                                                                 std::span<const float> fifo, int fifoLength,
                                                                 const SortformerConfig&) const {
    sortformer_detail::fillArray(*chunkArray, chunk);
    sortformer_detail::fillArray(*fifoArray, fifo);
    sortformer_detail::fillArray(*spkcacheArray, spkcache);
    // The arrays have a fixed size and are padded with zeros, so these counts tell the model how
    // much of each is real. They must match the spans passed alongside them.
    chunkLengthArray->data<std::int32_t>()[0] = chunkLength;
    fifoLengthArray->data<std::int32_t>()[0] = fifoLength;
    spkcacheLengthArray->data<std::int32_t>()[0] = spkcacheLength;
    const platform::ml::MLDictionaryFeatureProvider input(std::map<std::string, std::shared_ptr<MLMultiArray>>{
        {"chunk", chunkArray},
        {"chunk_lengths", chunkLengthArray},
        {"spkcache", spkcacheArray},
        {"spkcache_lengths", spkcacheLengthArray},
        {"fifo", fifoArray},
        {"fifo_lengths", fifoLengthArray},
    });
    const auto out = compatPrediction(*mainModel, input);

    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    // Each output is looked up under two names, the one ending in _out first. An output of the
    // wrong type counts as missing, so the second name is still tried.
    auto preds = typedOutput(*out, "speaker_preds_out", f32);
    if (!preds) preds = typedOutput(*out, "speaker_preds", f32);
    if (!preds) throw SortformerError::inferenceFailed("Missing speaker_preds or speaker_preds_out");

    auto lengths = typedOutput(*out, "chunk_pre_encoder_lengths_out", i32);
    const char* lengthName = "chunk_pre_encoder_lengths_out";
    // An array without elements is refused like a missing one, because element 0 is read further
    // down. lengthName follows the choice so that the error text names the output really used.
    if (!lengths || lengths->count() == 0) {
        lengths = typedOutput(*out, "chunk_pre_encoder_lengths", i32);
        lengthName = "chunk_pre_encoder_lengths";
    }
    if (!lengths || lengths->count() == 0)
        throw SortformerError::inferenceFailed("Missing chunk_pre_encoder_lengths or chunk_pre_encoder_lengths_out");

    auto embs = typedOutput(*out, "chunk_pre_encoder_embs_out", f32);
    if (!embs) embs = typedOutput(*out, "chunk_pre_encoder_embs", f32);
    // Half-precision embeddings are widened element by element.
    if (!embs) embs = typedOutput(*out, "chunk_pre_encoder_embs_out", MLMultiArrayDataType::float16);
    if (!embs) throw SortformerError::inferenceFailed("Missing chunk_pre_encoder_embs_out");

    MainModelOutput result;
    const auto length = static_cast<std::int64_t>(lengths->value(std::int64_t{0}));
    // The model's word on the chunk is outside data: a negative count would read backwards.
    if (length < 0)
        throw SortformerError::inferenceFailed(std::string(lengthName) + " is negative (" + std::to_string(length) + ")");
    // The embeddings below are returned whole, not cut to this length; processCompleteSamples does
    // the cutting.
    result.chunkLength = static_cast<int>(length);
    // Copied out, so the result stays valid after the prediction's arrays are released.
    result.predictions = floatsOf(*preds);
    result.chunkEmbeddings = floatsOf(*embs);
    return result;
}

std::optional<SortformerModels::EmbeddedConfig> SortformerModels::embeddedConfig() const {
    return parseEmbeddedConfig(mainModel->modelDescription().creatorDefinedMetadata);
}

// All or nothing: if one of the five keys is absent or its text is not a plain whole number, the
// result is empty, so callers never see a partly filled configuration. The values are not checked
// for range, so negative ones pass through.
std::optional<SortformerModels::EmbeddedConfig> SortformerModels::parseEmbeddedConfig(
    const std::optional<std::map<std::string, std::string>>& creatorDefined) {
    if (!creatorDefined) return std::nullopt;
    const auto read = [&](const char* key) -> std::optional<std::int64_t> {
        const auto found = creatorDefined->find(key);
        if (found == creatorDefined->end()) return std::nullopt;
        return decimal(found->second);
    };
    const auto chunkLen = read("chunk_len");
    const auto left = read("chunk_left_context");
    const auto right = read("chunk_right_context");
    const auto fifo = read("fifo_len");
    const auto cache = read("spkcache_len");
    if (!chunkLen || !left || !right || !fifo || !cache) return std::nullopt;
    // Filled by position, so the order here must match the order of the fields in EmbeddedConfig;
    // all five have the same type and a swap would still compile.
    return EmbeddedConfig{*chunkLen, *left, *right, *fifo, *cache};
}

}  // namespace vocalith
