// The model bindings of the embedding stage: construction from the models' descriptions and the
// operations on single model calls. The extraction run is in OfflineEmbeddingExtraction.cpp.
#include "Vocalith/diarization/offline/OfflineEmbeddingExtractor.h"

#include <algorithm>
#include <cmath>

#include "Vocalith/diarization/offline/MaskResampling.h"
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/ml/ZeroCopyFeatureProvider.h"

namespace vocalith {

using platform::ml::MLArrayBatchProvider;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLMultiArrayConstraint;
using platform::ml::MLMultiArrayDataType;

namespace {

// Returns a pointer into the model's description, valid only as long as that description lives.
// Null covers both an unknown name and a feature without an array constraint.
const MLMultiArrayConstraint* constraintOf(const std::map<std::string, platform::ml::MLFeatureDescription>& features,
                                           const char* name) {
    const auto it = features.find(name);
    if (it == features.end() || !it->second.multiArrayConstraint) return nullptr;
    return &*it->second.multiArrayConstraint;
}

bool isMultiArray(const std::map<std::string, platform::ml::MLFeatureDescription>& features, const char* name) {
    const auto it = features.find(name);
    return it != features.end() && it->second.type == MLFeatureType::multiArray;
}

// Sizes below 1 count as flexible. The last axis wins, then the one before it, then the fallback:
// {1, 589} gives 589, {1, 589, -1} also gives 589, and an empty shape gives the fallback.
std::int64_t lastDimension(const MLMultiArrayConstraint& c, std::int64_t fallback) {
    const auto& s = c.shape;
    if (s.empty()) return fallback;
    if (s.back() >= 1) return s.back();
    if (s.size() >= 2 && s[s.size() - 2] > 0) return s[s.size() - 2];
    return fallback;
}

// Reads its sources in the same order as resolvedShape, so the defaults built from this count line
// up with the axes of the shape resolved later.
std::size_t dimensionCount(const MLMultiArrayConstraint& c) {
    const auto& enumerated = c.shapeConstraint.enumeratedShapes;
    if (!enumerated.empty() && !enumerated.front().empty()) return enumerated.front().size();
    if (!c.shape.empty()) return c.shape.size();
    return c.shapeConstraint.sizeRangeForDimension.size();
}

// Picks a concrete shape: the first enumerated one, else the declared one, else the lower bounds
// of the ranges, else the defaults. Sizes below 1 are replaced by the default of the same axis, so
// {1, 1, -1} with defaults {1, 1, 160000} becomes {1, 1, 160000}. Axes beyond the defaults reuse
// the last one, and no resulting size is below 1.
std::vector<std::int64_t> resolvedShape(const MLMultiArrayConstraint& c, const std::vector<std::int64_t>& defaults) {
    auto fallback = [&](std::size_t i) -> std::int64_t {
        if (defaults.empty()) return 1;
        return std::max<std::int64_t>(i < defaults.size() ? defaults[i] : defaults.back(), 1);
    };
    const auto& enumerated = c.shapeConstraint.enumeratedShapes;
    const std::vector<std::int64_t>* source = nullptr;
    if (!enumerated.empty() && !enumerated.front().empty()) source = &enumerated.front();
    else if (!c.shape.empty()) source = &c.shape;
    std::vector<std::int64_t> shape;
    if (source) {
        for (std::size_t i = 0; i < source->size(); ++i) shape.push_back((*source)[i] >= 1 ? (*source)[i] : fallback(i));
        return shape;
    }
    const auto& ranges = c.shapeConstraint.sizeRangeForDimension;
    if (!ranges.empty()) {
        for (std::size_t i = 0; i < ranges.size(); ++i)
            shape.push_back(std::max<std::int64_t>(ranges[i].lowerBound >= 1 ? ranges[i].lowerBound : fallback(i), 1));
        return shape;
    }
    for (std::int64_t d : defaults) shape.push_back(std::max<std::int64_t>(d, 1));
    return shape;
}

std::string joined(const std::vector<std::int64_t>& shape) {
    std::string text;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i) text += "\u00D7";
        text += std::to_string(shape[i]);
    }
    return text;
}

// Centres every feature bin on the frames whose audio holds a non-zero sample, when some do
// and some do not (a window padded with zeros at the end of the recording).
void recentre(const platform::ml::MLMultiArray& input, platform::ml::MLMultiArray& output) {
    // Any layout other than float32 with a four-axis output leaves the features unchanged instead
    // of failing. The input must be contiguous because it is read as one flat span, whereas the
    // output may have gaps and is addressed through its strides.
    if (input.dataType() != MLMultiArrayDataType::float32 || output.dataType() != MLMultiArrayDataType::float32 ||
        output.shape().size() != 4 || !input.isContiguous())
        return;
    const std::int64_t bins = output.shape()[2], frames = output.shape()[3];
    const std::int64_t s2 = output.strides()[2], s3 = output.strides()[3];
    const auto flags = silentFrameFlags(std::span<const float>(input.data<float>(), input.count()),
                                        static_cast<int>(frames));
    const auto audible = static_cast<std::int64_t>(std::count(flags.begin(), flags.end(), false));
    // With only silent frames there is no mean to take, and dividing by audible would be a
    // division by zero. With no silent frame nothing needs correcting.
    if (audible == 0 || audible == static_cast<std::int64_t>(flags.size())) return;
    float* x = output.data<float>();
    // The mean comes from audible frames alone but is subtracted from every frame, in place. A bin
    // holding 2 and 4 in audible frames and -10 in a padded one has mean 3 and becomes -1, 1 and
    // -13.
    for (std::int64_t b = 0; b < bins; ++b) {
        float sum = 0;
        for (std::int64_t f = 0; f < frames; ++f)
            if (!flags[f]) sum += x[b * s2 + f * s3];
        const float mean = sum / static_cast<float>(audible);
        for (std::int64_t f = 0; f < frames; ++f) x[b * s2 + f * s3] -= mean;
    }
}

}  // namespace

// Checks both models up front and fixes the input shapes that the later calls rely on, so a model
// with the wrong inputs or outputs fails here and not in the middle of a run.
OfflineEmbeddingExtractor::OfflineEmbeddingExtractor(std::shared_ptr<platform::ml::MLModel> fbankModel,
                                                     std::shared_ptr<platform::ml::MLModel> embeddingModel,
                                                     PLDATransform pldaTransform, OfflineDiarizerConfig config)
    : fbankModel_(std::move(fbankModel)),
      embeddingModel_(std::move(embeddingModel)),
      pldaTransform_(std::move(pldaTransform)),
      config_(std::move(config)),
      logger_("OfflineEmbedding"),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {
    // Logs the message and returns the exception; the caller has to throw it.
    auto refuse = [&](const std::string& message) {
        logger_.error(message);
        return OfflineDiarizationError::processingFailed(message);
    };
    if (!fbankModel_ || !embeddingModel_) throw refuse("Offline embedding needs the FBANK and embedding models");
    const auto& fbank = fbankModel_->modelDescription();
    const auto& embedding = embeddingModel_->modelDescription();
    const std::int64_t W = std::max(config_.samplesPerWindow(), 1);

    const auto* audio = constraintOf(fbank.inputDescriptionsByName, fbankInputName);
    if (!audio) throw refuse("FBANK model is missing `audio` multiarray input; required for offline pipeline");
    // The number of real samples written per window, limited by both the model and the configured
    // window. If the model has a fixed axis of 160000 and the window is 80000, this is 80000 while
    // fbankInputShape_ keeps 160000.
    audioSampleCount_ = std::max<std::int64_t>(std::min(lastDimension(*audio, W), W), 1);
    // The defaults have at least three axes, all 1 except the last, which holds the samples. They
    // fill in only what the model leaves open.
    std::vector<std::int64_t> defaults(std::max<std::size_t>(dimensionCount(*audio), 3), 1);
    defaults.back() = audioSampleCount_;
    fbankInputShape_ = resolvedShape(*audio, defaults);

    if (!isMultiArray(fbank.outputDescriptionsByName, fbankOutputName))
        throw refuse("FBANK model missing `fbank_features` multiarray output");
    if (!isMultiArray(embedding.inputDescriptionsByName, fbankFeatureName))
        throw refuse("Embedding model missing `fbank_features` multiarray input");
    const auto* weights = constraintOf(embedding.inputDescriptionsByName, weightInputName);
    if (!weights) throw refuse("Embedding model missing `weights` multiarray input");
    // Taken from the model when it declares a size, since masks are resampled to exactly this many
    // frames. The lower bound of 1 keeps the resampling target valid.
    weightFrameCount_ = std::max<std::int64_t>(lastDimension(*weights, 589), 1);
    std::vector<std::int64_t> weightDefaults(std::max<std::size_t>(dimensionCount(*weights), 2), 1);
    weightDefaults.back() = weightFrameCount_;
    weightInputShape_ = resolvedShape(*weights, weightDefaults);

    modelBatchLimit_ = std::clamp(config_.embedding.batchSize, 1, 32);
    // Only the presence of the output is checked here; runEmbedding checks that it really holds a
    // dense float32 array.
    if (!embedding.outputDescriptionsByName.count(embeddingOutputName))
        throw refuse("Embedding model missing `embedding` multiarray output");
    logger_.debug("Offline embedding configured with FBANK input audio[" + joined(fbankInputShape_) +
                  "] \u2192 fbank_features; embedding consumes fbank_features + weights[" + joined(weightInputShape_) +
                  "] (frames=" + std::to_string(weightFrameCount_) + "), maxBatch=" + std::to_string(modelBatchLimit_) +
                  ", output=embedding");
}

// Copies no more than the array, the model window and the given samples allow. The array comes
// from a local optimizer, not from the pool that the extraction run refills.
OfflineEmbeddingExtractor::ArrayPtr OfflineEmbeddingExtractor::makeFbankInput(const float* samples,
                                                                              std::int64_t count) const {
    ANEMemoryOptimizer aligned;
    auto input = aligned.createAlignedArray(fbankInputShape_, MLMultiArrayDataType::float32);
    const std::int64_t k = std::max<std::int64_t>(0, std::min({input->count(), audioSampleCount_, count}));
    std::copy(samples, samples + k, input->data<float>());
    return input;
}

// Runs the windows as one batch and returns the features in input order. An empty batch returns at
// once without calling the model.
std::vector<OfflineEmbeddingExtractor::ArrayPtr> OfflineEmbeddingExtractor::runFbankBatch(
    const std::vector<ArrayPtr>& inputs) const {
    if (inputs.empty()) return {};
    std::vector<std::shared_ptr<MLFeatureProvider>> providers;
    providers.reserve(inputs.size());
    for (const auto& input : inputs)
        providers.push_back(std::make_shared<ZeroCopyDiarizerFeatureProvider>(FeatureMap{{fbankInputName, input}}));
    const auto results = fbankModel_->predictions(MLArrayBatchProvider(std::move(providers)));
    const auto count = static_cast<std::size_t>(results->count());
    // Results are paired with inputs by index below, so a differing count would attach features to
    // the wrong window or read past the inputs.
    if (count != inputs.size())
        throw OfflineDiarizationError::processingFailed("FBANK batch produced " + std::to_string(count) +
                                                        " outputs for " + std::to_string(inputs.size()) + " inputs");
    std::vector<ArrayPtr> outputs;
    outputs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = results->features(static_cast<std::int64_t>(i))->featureValue(fbankOutputName);
        if (!value || !value->multiArrayValue())
            throw OfflineDiarizationError::processingFailed(std::string("FBANK model missing ") + fbankOutputName +
                                                            " output at batch index " + std::to_string(i));
        // Recentring looks for silence in the input audio, so it has to run while inputs[i] still
        // holds this window, before a pooled buffer is refilled. It changes the model's output
        // array itself, which is then handed on without a copy.
        recentre(*inputs[i], *value->multiArrayValue());
        outputs.push_back(value->multiArrayValue());
    }
    return outputs;
}

// A batch of one, so single windows get the same recentring and output checks as the extraction
// run.
OfflineEmbeddingExtractor::ArrayPtr OfflineEmbeddingExtractor::runFbank(const ArrayPtr& input) const {
    auto outputs = runFbankBatch({input});
    if (outputs.empty()) throw OfflineDiarizationError::processingFailed("FBANK model produced no output");
    return outputs.front();
}

// Expects weights already at weightFrameCount_ frames; surplus values are cut off, not resampled.
OfflineEmbeddingExtractor::ArrayPtr OfflineEmbeddingExtractor::makeWeightsInput(std::span<const float> weights) const {
    ANEMemoryOptimizer aligned;
    auto input = aligned.createAlignedArray(weightInputShape_, MLMultiArrayDataType::float32);
    const std::int64_t k =
        std::min({input->count(), weightFrameCount_, static_cast<std::int64_t>(weights.size())});
    std::copy(weights.begin(), weights.begin() + k, input->data<float>());
    return input;
}

// Returns a copy of the values, so the result does not depend on the model's output array. An
// output with no elements gives an empty vector, while a missing output throws.
std::vector<float> OfflineEmbeddingExtractor::runEmbedding(const ArrayPtr& fbankFeatures, const ArrayPtr& weights) const {
    const auto result = embeddingModel_->prediction(
        ZeroCopyDiarizerFeatureProvider({{fbankFeatureName, fbankFeatures}, {weightInputName, weights}}));
    const auto value = result->featureValue(embeddingOutputName);
    if (!value || !value->multiArrayValue())
        throw OfflineDiarizationError::processingFailed(std::string("Embedding model missing ") + embeddingOutputName +
                                                        " output");
    const auto& array = *value->multiArrayValue();
    if (array.count() == 0) return {};
    // Storage is read as it lies; anything but dense float32 would be misread.
    if (array.dataType() != MLMultiArrayDataType::float32 || !array.isContiguous())
        throw OfflineDiarizationError::processingFailed("Unreadable embedding output " + array.description());
    const float* data = array.data<float>();
    return {data, data + array.count()};
}

// Sends one input through both models and discards the result, so the first real window does not
// bear the cost of a first call. Errors are passed to the caller, which decides whether they
// matter.
void OfflineEmbeddingExtractor::warmUp() const {
    ANEMemoryOptimizer aligned;
    const auto features = runFbank(aligned.createAlignedArray(fbankInputShape_, MLMultiArrayDataType::float32));
    const std::vector<float> zeros(static_cast<std::size_t>(weightFrameCount_), 0.0f);
    runEmbedding(features, makeWeightsInput(zeros));
}

// Embeds a single stretch of audio without segmentation masks or PLDA. The span is cut to the
// recording and to one window, so only the first W samples of a longer span are used.
std::vector<float> OfflineEmbeddingExtractor::embedSpan(const AudioSampleSource& source, double start, double end) const {
    const double r = config_.segmentation.sampleRate;
    const std::int64_t W = std::max(config_.samplesPerWindow(), 1);
    auto toSample = [&](double t) {
        const double x = std::round(t * r);
        // NaN is the one value that differs from itself; it becomes sample 0. The clamp below
        // keeps infinite or huge times within the 64-bit range, where the cast would otherwise be
        // undefined.
        if (!(x == x)) return std::int64_t{0};
        return static_cast<std::int64_t>(std::clamp(x, -9.0e18, 9.0e18));
    };
    const std::int64_t first = std::max<std::int64_t>(toSample(start), 0);
    const std::int64_t last = std::min(source.sampleCount(), toSample(end));
    const std::int64_t n = std::min(last - first, W);
    // Also catches an end before the start and a start beyond the recording. From here n is at
    // least 1, which the modulo below needs.
    if (n < 1) {
        throw OfflineDiarizationError::processingFailed("embedSpan: empty span [" + decimalText(start) + "s, " +
                                                        decimalText(end) + "s)");
    }
    std::vector<float> window(static_cast<std::size_t>(W), 0.0f);
    source.copySamples(window.data(), first, n);
    // A short span is repeated until the window is full, rather than padded with silence. At 16000
    // Hz, 1.0 s to 3.0 s gives n = 32000, which fills a window of 160000 samples five times.
    for (std::int64_t i = n; i < W; ++i) window[i] = window[i % n];
    const auto features = runFbank(makeFbankInput(window.data(), W));
    // Every frame weighs the same, which fits a window that the repetition has filled to the end.
    const std::vector<float> ones(static_cast<std::size_t>(weightFrameCount_), 1.0f);
    return runEmbedding(features, makeWeightsInput(ones));
}

}  // namespace vocalith
