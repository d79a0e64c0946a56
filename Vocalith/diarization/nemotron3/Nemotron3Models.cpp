/*
 * Loads the diarization network with its side files and runs one chunk at a time through it. load
 * and loadFromHuggingFace both end in loadNemotron3Folder, which builds the object with reusable
 * input arrays and output buffers. run hands chunk, speaker cache and FIFO to the full graph,
 * while runSplit does the pre-encoding and packing on the CPU and hands over one packed sequence.
 * Both finish in predictAndRead, which copies the results into an Output. The run methods are
 * const but write into arrays held by the object, so two runs on one object must not overlap.
 */
#include "Vocalith/diarization/nemotron3/Nemotron3Models.h"

#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <system_error>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/cache/RepositoryLock.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Error.h"
#include "Vocalith/diarization/nemotron3/Nemotron3SideFiles.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/ml/ANEMemoryOptimizer.h"
#include "Vocalith/ml/ANEMemoryUtils.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNamesRecognition.h"

namespace vocalith {

namespace fs = std::filesystem;
using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using ModelClock = std::chrono::steady_clock;

namespace {

constexpr int kModelSpeakers = Nemotron3Config::numSpeakers;
constexpr int kModelDims = Nemotron3Config::preEncoderDims;
constexpr int kModelUpsample = Nemotron3Config::upsampleFactor;
// One encoder row is eight mel frames of 128 values laid end to end, 8 x 128 = 1024.
constexpr int kSplitRow = Nemotron3Config::subsamplingFactor * Nemotron3Config::melFeatures;  // 1024
// runSplit passes the projection to BLAS as a bare pointer with these dimensions, so a mismatch
// with the side file's layout has to stop the build.
static_assert(kSplitRow == Nemotron3SideFiles::projectionRows && kModelDims == Nemotron3SideFiles::projectionColumns);

// These strings are the keys under which the graph's inputs and outputs are looked up, so they
// must match the names in the model exactly.
const char* const kChunk = "chunk";
const char* const kChunkLengths = "chunk_lengths";
const char* const kSpkcache = "spkcache";
const char* const kSpkcacheLengths = "spkcache_lengths";
const char* const kFifo = "fifo";
const char* const kFifoLengths = "fifo_lengths";
const char* const kPacked = "packed";
const char* const kAttnBias = "attn_bias";
const char* const kOutputMask = "output_mask";
const char* const kPreds = "speaker_preds";
const char* const kHiRes = "speaker_preds_10ms";
const char* const kEmbs = "chunk_pre_encode_embs";

double modelSeconds(ModelClock::time_point start) { return std::chrono::duration<double>(ModelClock::now() - start).count(); }

std::shared_ptr<MLMultiArray> alignedModelArray(std::vector<std::int64_t> shape, MLMultiArrayDataType type) {
    return ANEMemoryUtils::createAlignedArray(std::move(shape), type, true);
}

// The first min(sizes) values of `from`, the rest of the array zero.
void copyModelFloats(std::span<const float> from, MLMultiArray& to) {
    const auto count = std::min<std::int64_t>(static_cast<std::int64_t>(from.size()), to.count());
    // The block copy needs float storage without gaps between rows; any other type or stride goes
    // through setValue, which takes the logical index.
    if (to.dataType() == MLMultiArrayDataType::float32 && to.isContiguous()) {
        float* d = to.data<float>();
        if (count > 0) std::memcpy(d, from.data(), static_cast<std::size_t>(count) * sizeof(float));
        // The input arrays are reused from run to run. Without this fill, a cache or FIFO shorter
        // than last time would leave old rows behind the new ones.
        std::fill(d + count, d + to.count(), 0.0f);
        return;
    }
    for (std::int64_t i = 0; i < to.count(); ++i) to.setValue(i, i < count ? from[static_cast<std::size_t>(i)] : 0.0);
}

// Prefers the array in the result and falls back to the registered buffer. Once predict has
// cleared the buffers there is no fallback, so an output absent from the result comes back as null
// and the caller reports it.
std::shared_ptr<MLMultiArray> modelOutputOf(const platform::ml::MLFeatureProvider& result, const std::string& name,
                                       const platform::ml::MLPredictionOptions& options) {
    if (auto array = multiArrayOutput(result, name)) return array;
    // The buffer holds the output only while predictions still write into it.
    const auto it = options.outputBackings.find(name);
    return it == options.outputBackings.end() ? nullptr : it->second;
}

// Sizes from the model are checked once here, against what the state updater reads.
std::vector<float> readModelOutput(const MLMultiArray& array, const char* name, std::int64_t expected) {
    auto values = Nemotron3Models::readBack(array);
    if (static_cast<std::int64_t>(values.size()) != expected)
        throw Nemotron3Error::inferenceFailed(std::string(name) + " has " + std::to_string(values.size()) +
                                              " values, expected " + std::to_string(expected));
    return values;
}

// The chunk must have the full padded size even when chunkLength is small. runSplit later reads it
// through a raw pointer, so this check has to come first.
void checkModelChunk(std::span<const float> chunk, int chunkLength, const Nemotron3Config& config) {
    config.validate();
    const auto expected = static_cast<std::size_t>(config.chunkMelFrames()) * Nemotron3Config::melFeatures;
    if (chunk.size() != expected)
        throw Nemotron3Error::invalidState("chunk has " + std::to_string(chunk.size()) + " floats, expected " +
                                           std::to_string(expected));
    if (chunkLength < 0 || chunkLength > config.chunkMelFrames())
        throw Nemotron3Error::invalidState("chunkLength " + std::to_string(chunkLength) + " outside 0..." +
                                           std::to_string(config.chunkMelFrames()));
}

int modelEncoderFrames(int melFrames) {
    // Rounds up, so a partly filled group of eight still counts as a row: 16 mel frames give 2, 17
    // give 3, and 0 gives 0.
    return (melFrames + Nemotron3Config::subsamplingFactor - 1) / Nemotron3Config::subsamplingFactor;
}

std::shared_ptr<platform::ml::MLModel> loadNemotron3Graph(const Nemotron3Config& config, const fs::path& location,
                                                 platform::ml::MLComputeUnits computeUnits) {
    const auto configuration = MLModelConfigurationUtils::defaultConfiguration(computeUnits);
    // A compiled model at the location wins; the .mlpackage beside it is compiled only when there
    // is none, and that work is repeated on each such load.
    if (existsAt(location)) return loadMLModel(location, configuration);
    fs::path package = location;
    package.replace_extension(".mlpackage");
    if (!existsAt(package))
        throw Nemotron3Error::modelLoadFailed("Neither " + config.modelFileName + " nor its .mlpackage found at " +
                                              location.parent_path().string());
    const fs::path compiled = platform::ml::MLModel::compileModel(package);
    // The compiled copy lives in a temporary folder of its own (memory, on a tmpfs): the loaded
    // model no longer needs it.
    struct Remove {
        fs::path folder;
        // Runs after the return expression has loaded the model, and also when loading throws. The
        // error_code overload keeps a failed removal from throwing out of the destructor.
        ~Remove() {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } remove{compiled.parent_path()};
    return loadMLModel(compiled, configuration);
}

// modelLocation and folder are separate because the graph may sit in a subdirectory while the side
// files lie at the top of the folder, as they do for the hub download.
Nemotron3Models loadNemotron3Folder(const Nemotron3Config& config, const fs::path& modelLocation, const fs::path& folder,
                           platform::ml::MLComputeUnits computeUnits) {
    config.validate();
    const auto start = ModelClock::now();
    auto model = loadNemotron3Graph(config, modelLocation, computeUnits);
    auto silence = Nemotron3SideFiles::readSilenceEmbedding(folder, kModelDims);
    // Stays empty for the full graph, and runSplit takes an empty projection as a sign that it
    // must not run.
    std::optional<std::vector<float>> projection;
    if (config.splitGraph) {
        projection = Nemotron3SideFiles::readProjection(folder);
        if (!projection)
            throw Nemotron3Error::modelLoadFailed(
                "Split-graph mode requires pre_encode_proj_t.bin ([1024,512] fp32) in " + folder.string());
    }
    // Covers the graph and the side files, including any compilation, but not the array allocation
    // in the constructor.
    const double duration = modelSeconds(start);
    AppLogger("Nemotron3Models").info("Loaded Nemotron 3 diarization model in " + fixedDecimalText(duration, 2) + "s");
    return Nemotron3Models(config, std::move(model), std::move(silence), std::move(projection), duration);
}

}  // namespace

Nemotron3Models::Nemotron3Models(const Nemotron3Config& config, std::shared_ptr<platform::ml::MLModel> model,
                                 std::vector<float> silenceEmbedding,
                                 std::optional<std::vector<float>> preEncodeProjection, double compilationDuration)
    : model(std::move(model)),
      silenceEmbedding(std::move(silenceEmbedding)),
      preEncodeProjection(std::move(preEncodeProjection)),
      compilationDuration(compilationDuration),
      memoryOptimizer(std::make_shared<ANEMemoryOptimizer>()),
      predictionOptions(std::make_shared<platform::ml::MLPredictionOptions>()),
      splitScratch_(std::make_shared<std::vector<float>>()) {
    // Comes before the array shapes are worked out, since they are built from the config's sizes.
    config.validate();
    const std::int64_t T = config.chunkEncFrames();
    const std::int64_t N = config.packedFrames();
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    chunkArray = alignedModelArray({1, config.chunkMelFrames(), Nemotron3Config::melFeatures}, f32);
    chunkLengthArray = alignedModelArray({1}, i32);
    spkcacheArray = alignedModelArray({1, config.spkcacheLen, kModelDims}, f32);
    spkcacheLengthArray = alignedModelArray({1}, i32);
    fifoArray = alignedModelArray({1, config.fifoLen, kModelDims}, f32);
    fifoLengthArray = alignedModelArray({1}, i32);
    // These arrays stay null outside split mode, which runSplit checks before it touches them.
    if (config.splitGraph) {
        packedArray = alignedModelArray({1, N, kModelDims}, f32);
        attnBiasArray = MLMultiArray::make({1, 1, 1, N}, f32);
        outputMaskArray = MLMultiArray::make({1, N, 1}, f32);
    }
    // Each buffer takes the type the model gives for its output; only declared outputs get one,
    // since the prediction refuses a buffer for an output the model does not have.
    const auto& outputs = this->model->modelDescription().outputDescriptionsByName;
    // Registers the same array under the output's name and returns it, so the member and the
    // options share one buffer. An output declared without an array constraint is taken as
    // float16. An undeclared output yields null and no entry.
    const auto buffer = [&](const char* name, std::vector<std::int64_t> shape) -> std::shared_ptr<MLMultiArray> {
        const auto it = outputs.find(name);
        if (it == outputs.end()) return nullptr;
        const auto type = it->second.multiArrayConstraint ? it->second.multiArrayConstraint->dataType
                                                          : MLMultiArrayDataType::float16;
        auto array = alignedModelArray(std::move(shape), type);
        predictionOptions->outputBackings[name] = array;
        return array;
    };
    predsBacking = buffer(kPreds, {1, N, kModelSpeakers});
    hiresBacking = buffer(kHiRes, {1, N * kModelUpsample, kModelSpeakers});
    // Only the full graph is asked for embeddings; in split mode runSplit computes them itself.
    if (!config.splitGraph) embsBacking = buffer(kEmbs, {1, T, kModelDims});
}

// Returns the values in logical row-major order as floats, without any padding between rows.
// Gap-free float data is copied in one block, padded data row by row, and the rest value by value.
std::vector<float> Nemotron3Models::readBack(const MLMultiArray& array) {
    const std::int64_t count = array.count();
    std::vector<float> out(static_cast<std::size_t>(count));
    // Leaves before the row arithmetic, which has nothing to divide or copy for an empty array.
    if (count == 0) return out;
    const auto& shape = array.shape();
    const auto& strides = array.strides();
    const std::int64_t inner = shape.empty() ? 1 : shape.back();
    // Holds when the values within the last dimension are adjacent, even if outer strides leave
    // gaps. For shape {1, 4, 8} with strides {64, 16, 1} there are 32 / 8 = 4 rows, and row 2, at
    // logical index 16, starts at storage offset 32.
    const bool rows = !shape.empty() && strides.back() == 1 && inner > 0;
    switch (array.dataType()) {
        case MLMultiArrayDataType::float32:
            if (array.isContiguous()) {
                std::memcpy(out.data(), array.dataPointer(), out.size() * sizeof(float));
                return out;
            }
            if (rows) {
                const float* base = static_cast<const float*>(array.dataPointer());
                for (std::int64_t r = 0; r < count / inner; ++r)
                    std::memcpy(out.data() + r * inner, base + array.storageOffset(r * inner),
                                static_cast<std::size_t>(inner) * sizeof(float));
                return out;
            }
            break;
        case MLMultiArrayDataType::float16:
            // Half floats take the row path even when contiguous, since they have to be converted
            // and cannot be copied as bytes.
            if (rows) {
                const auto* base = static_cast<const platform::ml::Float16*>(array.dataPointer());
                for (std::int64_t r = 0; r < count / inner; ++r)
                    platform::ml::convertHalfToFloat(base + array.storageOffset(r * inner), out.data() + r * inner,
                                                     static_cast<std::size_t>(inner));
                return out;
            }
            break;
        default: break;
    }
    // Reached by other data types and by arrays whose last dimension is not densely stored.
    for (std::int64_t i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = static_cast<float>(array.value(i));
    return out;
}

// Tries with the output buffers first and once more without them. Any std::exception triggers the
// retry, whatever its cause, and a second failure goes to the caller.
std::shared_ptr<platform::ml::MLFeatureProvider> Nemotron3Models::predict(
    const platform::ml::MLFeatureProvider& inputs) const {
    try {
        return compatPrediction(*model, inputs, *predictionOptions);
    } catch (const std::exception& e) {
        // With no buffers registered a retry would be the same call again, so the error passes
        // through.
        if (predictionOptions->outputBackings.empty()) throw;
        AppLogger("Nemotron3Models")
            .warning(std::string("Output backings rejected (") + e.what() + "); retrying without them");
        // The options belong to the object, so the buffers are gone for later runs too and the
        // failed attempt is not repeated for every chunk.
        predictionOptions->outputBackings.clear();
        return compatPrediction(*model, inputs, *predictionOptions);
    }
}

// prepStart is taken by the caller before it fills the inputs, so the three timings split a run
// into preparation, prediction and readback.
void Nemotron3Models::predictAndRead(const platform::ml::MLFeatureProvider& inputs,
                                     std::chrono::steady_clock::time_point prepStart, const Nemotron3Config& config,
                                     bool withEmbeddings, Output& output) const {
    output.inputPrepSeconds = modelSeconds(prepStart);
    auto start = ModelClock::now();
    const auto result = predict(inputs);
    output.predictSeconds = modelSeconds(start);

    start = ModelClock::now();
    const auto preds = modelOutputOf(*result, kPreds, *predictionOptions);
    const auto hires = modelOutputOf(*result, kHiRes, *predictionOptions);
    const auto embs = withEmbeddings ? modelOutputOf(*result, kEmbs, *predictionOptions) : nullptr;
    if (withEmbeddings && !embs) throw Nemotron3Error::inferenceFailed("Missing chunk_pre_encode_embs output");
    // When both outputs are missing the message names the first, speaker_preds.
    if (!preds || !hires)
        throw Nemotron3Error::inferenceFailed(std::string("Missing ") + (preds ? kHiRes : kPreds) + " output");
    const std::int64_t N = config.packedFrames();
    // Copied out because the next prediction may write into the same buffer. The size must be
    // exact: for N packed frames, N x speakers here and N x upsample factor x speakers for the
    // finer output.
    output.predictions = readModelOutput(*preds, kPreds, N * kModelSpeakers);
    output.highResPredictions = readModelOutput(*hires, kHiRes, N * kModelUpsample * kModelSpeakers);
    if (withEmbeddings)
        output.chunkEmbeddings = readModelOutput(*embs, kEmbs, std::int64_t{config.chunkEncFrames()} * kModelDims);
    output.readbackSeconds = modelSeconds(start);
}

Nemotron3Models::Output Nemotron3Models::run(std::span<const float> chunk, int chunkLength,
                                              const Nemotron3StreamingState& state,
                                              const Nemotron3Config& config) const {
    checkModelChunk(chunk, chunkLength, config);
    Output output;
    auto start = ModelClock::now();
    copyModelFloats(chunk, *chunkArray);
    // The cache and FIFO are padded with zeros up to their fixed shapes; the length inputs below
    // tell the graph how many rows are real.
    copyModelFloats(state.spkcache, *spkcacheArray);
    copyModelFloats(state.fifo, *fifoArray);
    chunkLengthArray->setValue(0, chunkLength);
    spkcacheLengthArray->setValue(0, state.spkcacheLength);
    fifoLengthArray->setValue(0, state.fifoLength);
    const MLDictionaryFeatureProvider inputs(std::map<std::string, MLFeatureValue>{
        {kChunk, chunkArray}, {kChunkLengths, chunkLengthArray}, {kSpkcache, spkcacheArray},
        {kSpkcacheLengths, spkcacheLengthArray}, {kFifo, fifoArray}, {kFifoLengths, fifoLengthArray}});
    predictAndRead(inputs, start, config, true, output);
    // Given in encoder rows, not in the mel frames that chunkLength counts.
    output.chunkLength = modelEncoderFrames(chunkLength);
    return output;
}

Nemotron3Models::Output Nemotron3Models::runSplit(std::span<const float> chunk, int chunkLength,
                                                   const Nemotron3StreamingState& state,
                                                   const Nemotron3Config& config) const {
    if (!packedArray || !attnBiasArray || !outputMaskArray || !preEncodeProjection)
        throw Nemotron3Error::invalidState("runSplit called on a non-split configuration");
    checkModelChunk(chunk, chunkLength, config);
    const int T = config.chunkEncFrames();
    // Taken from the allocated array, so that the later comparison with config.packedFrames()
    // catches a config that differs in size from the one used at construction.
    const std::int64_t N = packedArray->shape()[1];
    const int c = modelEncoderFrames(chunkLength);
    const int s = state.spkcacheLength;
    const int f = state.fifoLength;
    const std::int64_t used = std::int64_t{s} + f + c;
    // The negative tests come first because the casts to size_t would turn a negative length into
    // a huge number. Together these conditions keep the copies below inside the cache, the FIFO
    // and the packed buffer.
    if (s < 0 || f < 0 || static_cast<std::size_t>(s) * kModelDims > state.spkcache.size() ||
        static_cast<std::size_t>(f) * kModelDims > state.fifo.size() || used > N || config.packedFrames() != N)
        throw Nemotron3Error::invalidState("speaker cache " + std::to_string(s) + ", FIFO " + std::to_string(f) +
                                           " and chunk " + std::to_string(c) + " rows do not fit the packed sequence of " +
                                           std::to_string(N) + " rows");
    Output output;
    auto start = ModelClock::now();
    // Pre-encode: the chunk as T rows of eight mel frames, times the 1024 x 512 projection.
    output.chunkEmbeddings.assign(static_cast<std::size_t>(T) * kModelDims, 0.0f);
    // Each row of 1024 mel values becomes 512 embedding values. All T rows are projected, but just
    // the first c are packed; zero padding stays zero because the product adds no offset.
    if (T > 0)
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, T, kModelDims, kSplitRow, 1.0f, chunk.data(), kSplitRow,
                    preEncodeProjection->data(), kModelDims, 0.0f, output.chunkEmbeddings.data(), kModelDims);

    // Compact: cache rows, FIFO rows, the chunk's rows, then zeros.
    std::vector<float>& packed = *splitScratch_;
    // Reuses the scratch vector's memory and zeroes the whole of it, which also clears rows left
    // from a longer sequence.
    packed.assign(static_cast<std::size_t>(N) * kModelDims, 0.0f);
    std::memcpy(packed.data(), state.spkcache.data(), static_cast<std::size_t>(s) * kModelDims * sizeof(float));
    std::memcpy(packed.data() + static_cast<std::size_t>(s) * kModelDims, state.fifo.data(),
                static_cast<std::size_t>(f) * kModelDims * sizeof(float));
    // The blocks follow each other without gaps. With s = 100, f = 40 and c = 6, the FIFO starts
    // at row 100, the chunk at row 140, and rows from 146 on stay zero.
    std::memcpy(packed.data() + static_cast<std::size_t>(s + f) * kModelDims, output.chunkEmbeddings.data(),
                static_cast<std::size_t>(c) * kModelDims * sizeof(float));
    copyModelFloats(packed, *packedArray);
    for (std::int64_t i = 0; i < N; ++i) {
        // Added to attention scores, 0 leaves a used row alone, while -30000 pushes an unused one
        // to practically no weight after a softmax. The value is still finite as a half float,
        // whose largest magnitude is 65504.
        attnBiasArray->setValue(i, i < used ? 0.0 : -30000.0);
        outputMaskArray->setValue(i, i < used ? 1.0 : 0.0);
    }
    const MLDictionaryFeatureProvider inputs(std::map<std::string, MLFeatureValue>{
        {kPacked, packedArray}, {kAttnBias, attnBiasArray}, {kOutputMask, outputMaskArray}});
    // No embeddings are requested from the graph, since output.chunkEmbeddings already holds the
    // projected rows.
    predictAndRead(inputs, start, config, false, output);
    output.chunkLength = c;
    return output;
}

// Uses the directory as it stands, with no version marker check, lock or download.
Nemotron3Models Nemotron3Models::load(const Nemotron3Config& config, const fs::path& directory,
                                      platform::ml::MLComputeUnits computeUnits) {
    return loadNemotron3Folder(config, directory / config.modelFileName, directory, computeUnits);
}

Nemotron3Models Nemotron3Models::loadFromHuggingFace(const Nemotron3Config& config,
                                                     const std::optional<fs::path>& cacheDirectory,
                                                     platform::ml::MLComputeUnits computeUnits,
                                                     const DownloadProgressHandler& progressHandler) {
    config.validate();
    namespace names = ModelNames::Nemotron3;
    const AppLogger log("Nemotron3Models");
    const Repo repo = Repo::nemotron3Diarization;
    const std::string version(names::weightsVersion);
    const fs::path base = cacheDirectory ? *cacheDirectory : MLModelConfigurationUtils::defaultModelsDirectory();
    const std::string folderName(repo.folderName());
    const fs::path folder = base / folderName;
    const std::string subPath = std::string(config.hubSubdirectory()) + "/" + config.modelFileName;
    fs::create_directories(base);
    // Lives until the function returns, so the marker check, the swap, the load and the new marker
    // all happen while it is held.
    const DownloadUtils::RepositoryLock lock(folder);

    // A folder of another release, or one whose set never loaded, is replaced only by a complete
    // fetch made beside it: a failed download, or offline mode, keeps what is there.
    fs::path target = folder;
    std::optional<fs::path> staging;
    if (existsAt(folder)) {
        const auto marker = Nemotron3SideFiles::readMarker(folder);
        // A missing marker also compares unequal to the version, so an unmarked folder is treated
        // like one from another release.
        if (marker != version) {
            const std::string from = marker ? *marker : "an earlier release";
            // Thrown before anything on disk is replaced.
            if (HubConnection::offlineMode)
                throw Nemotron3Error::modelLoadFailed("Cached Nemotron 3 models at " + folder.string() + " are from " +
                                                      from + ", not " + version +
                                                      ", and offline mode blocks the download that would replace "
                                                      "them; the cache was left as it is");
            log.info("Cached Nemotron 3 models are from " + from + "; replacing with " + version + ".");
            staging = base / (".staging-" + folderName);
            // Clears what an interrupted earlier run may have left, so that old partial files
            // cannot count as already fetched.
            fs::remove_all(*staging);
            target = *staging;
        }
    }
    try {
        fs::path package = target / subPath;
        package.replace_extension(".mlpackage");
        // Either form will do: a compiled model, recognised by the marker file inside it, or an
        // .mlpackage for loadNemotron3Graph to compile.
        if (!existsAt(target / subPath / platform::ml::MLModelManifest::compiledMarkerName) && !existsAt(package)) {
            log.info("Downloading " + subPath + " from " + std::string(repo.rawValue()) + "...");
            ModelHub::download(repo, subPath, target, DownloadConfig{}, progressHandler);
        }
        std::set<std::string> missing;
        // Collects the absent side files, so files already in place are not fetched again. The
        // projection is required only for the split graph.
        const auto need = [&](std::string_view name) {
            if (!existsAt(target / name)) missing.insert(std::string(name));
        };
        need(names::silenceEmbeddingFile);
        if (config.splitGraph) need(names::preEncodeProjectionFile);
        if (!missing.empty())
            ModelHub::download(repo, "", target, DownloadConfig{}, progressHandler,
                               [&](const std::string& path) { return !missing.contains(path); });
    } catch (...) {
        if (staging) {
            // Removal errors are dropped here so that the rethrow below reports the original
            // failure.
            std::error_code ec;
            fs::remove_all(*staging, ec);
        }
        throw;
    }
    if (staging) {
        // The old folder goes only now, after the whole fetch has succeeded, and it must be gone
        // because a rename cannot replace a non-empty directory. Staging sits in the same base
        // directory, which lets the move be a plain rename.
        fs::remove_all(folder);
        fs::rename(target, folder);
        std::error_code ec;
        fs::remove_all(*staging, ec);
    }
    // Loads from folder, not target: after the swap the staging path no longer exists, and without
    // staging the two are the same.
    auto models = loadNemotron3Folder(config, folder / subPath, folder, computeUnits);
    // Marked only once loaded: a damaged download stays unmarked and is fetched again next time.
    Nemotron3SideFiles::writeMarker(folder);
    return models;
}

}  // namespace vocalith
