/*
 * Scores 2 to 32 text options against a context with a model that takes fixed-size byte arrays. A
 * model comes from the hub or from a local path, and both ways end in the constructor, which
 * refuses one whose features differ from the expected contract; scoring can therefore fill its
 * arrays without asking the model again. A scoring call holds one mutex while it encodes the
 * texts, runs the prediction and checks the output. The probabilities it returns first are
 * computed here from the logits, with the model's own kept beside them.
 */
#include "Vocalith/recognition/classifier/CuaS1FormsManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/recognition/classifier/CuaS1FormsError.h"
#include "Vocalith/recognition/classifier/CuaS1FormsPackage.h"
#include "Vocalith/ml/DictionaryFeatureProvider.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"

namespace fs = std::filesystem;

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

struct ContractFeature {
    const char* name;
    std::vector<std::int64_t> shape;
};

// The shapes use the same constants as the arrays built in score, so a changed limit moves both
// together and a model with the old size is refused on construction. The list is built once, on
// first use.
const std::vector<ContractFeature>& contractInputs() {
    static const std::vector<ContractFeature> inputs{
        {"context_ids", {1, CuaS1FormsManager::contextByteLimit}},
        {"option_ids", {1, CuaS1FormsManager::maximumOptions, CuaS1FormsManager::optionByteLimit}},
        {"option_mask", {1, CuaS1FormsManager::maximumOptions}}};
    return inputs;
}

const std::vector<std::int64_t>& outputShape() {
    static const std::vector<std::int64_t> shape{1, CuaS1FormsManager::maximumOptions};
    return shape;
}

// A feature that is absent, is not a multi-array, or differs in type or in a single dimension is
// refused alike; the caller words the error.
bool declares(const std::map<std::string, platform::ml::MLFeatureDescription>& features, const std::string& name,
              MLMultiArrayDataType type, const std::vector<std::int64_t>& shape) {
    const auto it = features.find(name);
    if (it == features.end() || !it->second.multiArrayConstraint) return false;
    return it->second.multiArrayConstraint->dataType == type && it->second.multiArrayConstraint->shape == shape;
}

// The 32 values of an output that must be float32 [1, 32].
std::vector<float> outputValues(const platform::ml::MLFeatureProvider& output, const std::string& name) {
    const auto array = multiArrayOutput(output, name);
    // The constructor checked only what the model declares. The array a prediction really returns
    // is checked again here, before its elements are read.
    if (!array || array->dataType() != MLMultiArrayDataType::float32 || array->shape() != outputShape())
        throw CuaS1FormsError::invalidOutput(name + " must be float32 [1, 32]");
    std::vector<float> values(static_cast<std::size_t>(array->count()));
    for (std::int64_t i = 0; i < array->count(); ++i) values[static_cast<std::size_t>(i)] = static_cast<float>(array->value(i));
    return values;
}

std::shared_ptr<MLMultiArray> int32Array(std::vector<std::int64_t> shape, std::span<const std::int32_t> values) {
    auto array = MLMultiArray::make(std::move(shape), MLMultiArrayDataType::int32);
    // Copies as many bytes as values holds, so the shape must multiply out to the same number: {1,
    // 32} needs 32 values. The array owns its copy and does not point into the caller's buffer.
    std::memcpy(array->dataPointer(), values.data(), values.size_bytes());
    return array;
}

// A location given as a path or a "file://" URL; none for any other URL.
std::optional<fs::path> fileLocation(std::string_view location) {
    constexpr std::string_view scheme = "file://";
    if (location.starts_with(scheme)) {
        location.remove_prefix(scheme.size());
        if (location.starts_with("localhost/")) location.remove_prefix(std::string_view("localhost").size());
        if (!location.starts_with("/")) return std::nullopt;
    } else if (location.empty() || location.find("://") != std::string_view::npos) {
        return std::nullopt;
    }
    // Trailing slashes are stripped below, because a path such as /m/x.mlpackage/ has an empty
    // file name and loadFrom would find no extension. The root itself is left alone, which also
    // ends the loop.
    fs::path path(location);
    while (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path;
}

}  // namespace

CuaS1FormsManager::CuaS1FormsManager(std::shared_ptr<platform::ml::MLModel> model) : model_(std::move(model)) {
    if (!model_) throw CuaS1FormsError::invalidModel("Unexpected input names");
    const auto& description = model_->modelDescription();
    // Names are compared as whole sets, so an extra input is refused as well as a missing one:
    // score fills exactly these three and could not supply a fourth.
    std::set<std::string> names;
    for (const auto& [name, feature] : description.inputDescriptionsByName) names.insert(name);
    if (names != std::set<std::string>{"context_ids", "option_ids", "option_mask"})
        throw CuaS1FormsError::invalidModel("Unexpected input names");
    for (const auto& input : contractInputs())
        if (!declares(description.inputDescriptionsByName, input.name, MLMultiArrayDataType::int32, input.shape))
            throw CuaS1FormsError::invalidModel(std::string("Unexpected shape or type for ") + input.name);
    // Outputs are looked up one by one, so a model may declare further outputs; score does not
    // read them.
    for (const char* output : {"logits", "probabilities"})
        if (!declares(description.outputDescriptionsByName, output, MLMultiArrayDataType::float32, outputShape()))
            throw CuaS1FormsError::invalidModel(std::string("Unexpected shape or type for ") + output);
}

std::unique_ptr<CuaS1FormsManager> CuaS1FormsManager::load(const std::optional<fs::path>& cacheDirectory,
                                                           platform::ml::MLComputeUnits computeUnits,
                                                           const DownloadProgressHandler& progressHandler) {
    const fs::path folder = cacheDirectory.value_or(modelDirectory());
    const std::string name(modelFileName);
    auto models = ModelHub::loadModels(Repo::cuaS1Forms, {name}, folder, computeUnits, std::nullopt,
                                       DownloadConfig::defaultConfig(), progressHandler);
    const auto it = models.find(name);
    // A missing entry and a null model give the same error, so the constructor never gets a null
    // pointer from here.
    if (it == models.end() || !it->second)
        throw CuaS1FormsError::invalidModel("Downloaded model is missing " + name);
    return std::make_unique<CuaS1FormsManager>(it->second);
}

std::unique_ptr<CuaS1FormsManager> CuaS1FormsManager::loadFrom(std::string_view location,
                                                           platform::ml::MLComputeUnits computeUnits) {
    const auto path = fileLocation(location);
    if (!path) throw CuaS1FormsError::invalidModel("A local file URL is required");
    const auto configuration = MLModelConfigurationUtils::defaultConfiguration(computeUnits);
    const auto extension = path->extension();
    // A compiled model loads directly. A package takes the longer way below, through a prepared
    // copy that has to be cleaned up.
    if (extension == ".mlmodelc") return std::make_unique<CuaS1FormsManager>(loadMLModel(*path, configuration));
    if (extension != ".mlpackage") throw CuaS1FormsError::invalidModel("Expected a .mlpackage or .mlmodelc URL");

    const auto package = CuaS1FormsPackage::prepare(*path);
    std::shared_ptr<platform::ml::MLModel> model;
    // The temporary directory must go whether loading works or throws, but not before loading
    // ends, since the model is read from package.url. The original error is passed on. The
    // contract check comes after the clean-up, so a refused model leaves no directory behind.
    try {
        model = loadPackageModel(package.url, configuration);  // its compiled copy gone once loaded
    } catch (...) {
        package.removeTemporaryDirectory();
        throw;
    }
    package.removeTemporaryDirectory();
    return std::make_unique<CuaS1FormsManager>(std::move(model));
}

CuaS1FormsManager::EncodedInputs CuaS1FormsManager::encodeInputs(std::string_view context,
                                                                 const std::vector<std::string>& options) {
    // All checks throw before the model is touched, so bad input never costs a prediction.
    if (context.empty()) throw CuaS1FormsError::emptyContext();
    const auto count = static_cast<std::int64_t>(options.size());
    if (count < 2 || count > maximumOptions) throw CuaS1FormsError::invalidOptionCount(count);
    EncodedInputs encoded;
    // The limit counts bytes, not characters, so a multi-byte UTF-8 character at the limit can be
    // cut in the middle.
    const auto contextBytes = std::min<std::size_t>(context.size(), contextByteLimit);
    // Each byte is stored plus one, which keeps 0 free as a value no byte can give: A (65) becomes
    // 66. The cast to unsigned char matters where char is signed: byte 0xC3 must give 196, not
    // -60.
    for (std::size_t i = 0; i < contextBytes; ++i)
        encoded.contextIds[i] = static_cast<std::int32_t>(static_cast<unsigned char>(context[i])) + 1;
    encoded.contextWasTruncated = context.size() > static_cast<std::size_t>(contextByteLimit);
    for (std::int64_t i = 0; i < count; ++i) {
        const auto& option = options[static_cast<std::size_t>(i)];
        if (option.empty()) throw CuaS1FormsError::emptyOption(i);
        const auto bytes = std::min<std::size_t>(option.size(), optionByteLimit);
        // Options lie row after row, as the shape {1, 32, optionByteLimit} expects: option 2
        // starts at 2 x optionByteLimit, however short the ones before it are.
        auto* row = encoded.optionIds.data() + i * optionByteLimit;
        for (std::size_t b = 0; b < bytes; ++b) row[b] = static_cast<std::int32_t>(static_cast<unsigned char>(option[b])) + 1;
        // An option of exactly the limit is complete and not listed. The indices come out in
        // ascending order.
        if (option.size() > static_cast<std::size_t>(optionByteLimit)) encoded.truncatedOptionIndices.push_back(i);
        encoded.optionMask[static_cast<std::size_t>(i)] = 1;
    }
    return encoded;
}

CuaS1FormsManager::Scores CuaS1FormsManager::checkedScores(std::span<const float> logits,
                                                           std::span<const float> probabilities, std::int64_t n) {
    // Both arrays have the full 32 entries however many options were given; n says how many of
    // them are live.
    if (n < 2 || n > maximumOptions || logits.size() != std::size_t(maximumOptions) ||
        probabilities.size() != std::size_t(maximumOptions))
        throw CuaS1FormsError::invalidOutput("Unexpected output size");
    // This test has to come before the range check, because NaN is neither below 0 nor above 1 and
    // would pass that one.
    const auto finite = [](float v) { return std::isfinite(v); };
    if (!std::all_of(logits.begin(), logits.end(), finite) || !std::all_of(probabilities.begin(), probabilities.end(), finite))
        throw CuaS1FormsError::invalidOutput("Model outputs contain a nonfinite value");
    if (std::any_of(probabilities.begin(), probabilities.end(), [](float p) { return p < 0.0f || p > 1.0f; }))
        throw CuaS1FormsError::invalidOutput("Probabilities must be between zero and one");
    const auto live = static_cast<std::size_t>(n);
    // With three options, entries 3 to 31 must be exactly 0. Any other value means that the model
    // gave weight to rows the mask had switched off.
    if (std::any_of(probabilities.begin() + static_cast<std::ptrdiff_t>(live), probabilities.end(), [](float p) { return p != 0.0f; }))
        throw CuaS1FormsError::invalidOutput("Padded options received probability mass");
    Scores scores;
    scores.logits.assign(logits.begin(), logits.begin() + static_cast<std::ptrdiff_t>(live));
    if (scores.logits.empty()) throw CuaS1FormsError::invalidOutput("No live logits");
    // The softmax is taken relative to the largest logit, so each exponential is at most 1 and the
    // sum at least 1. Logits of 1000 and 999 would overflow directly; shifted they give 1 and
    // 0.368, so about 0.731 and 0.269.
    const double m = *std::max_element(scores.logits.begin(), scores.logits.end());
    std::vector<double> e(live);
    double sum = 0.0;
    for (std::size_t i = 0; i < live; ++i) sum += e[i] = std::exp(double(scores.logits[i]) - m);
    scores.probabilities.resize(live);
    for (std::size_t i = 0; i < live; ++i) scores.probabilities[i] = static_cast<float>(e[i] / sum);
    // The first maximum wins, so a tie goes to the lower index. Ties are judged on the float
    // values, where two nearly equal logits can round to the same probability.
    scores.selectedIndex = std::max_element(scores.probabilities.begin(), scores.probabilities.end()) - scores.probabilities.begin();
    scores.rawProbabilities.assign(probabilities.begin(), probabilities.begin() + static_cast<std::ptrdiff_t>(live));
    return scores;
}

CuaS1FormsResult CuaS1FormsManager::score(std::string_view context, const std::vector<std::string>& options,
                                          std::stop_token stop) const {
    // Held for the whole call, so calls on one manager run one after another.
    std::lock_guard lock(mutex_);
    // Looked at once, after the wait for the lock: a call cancelled while queued does no work, but
    // a prediction that has begun runs to its end.
    if (stop.stop_requested()) throw platform::CancellationError();
    const auto encoded = encodeInputs(context, options);
    // Declared outside the block because the values must outlive the prediction output they are
    // copied from.
    std::vector<float> logits, probabilities;
    {
        // The prediction and its temporaries end here.
        const auto output = compatPrediction(
            *model_, *makeDictionaryFeatureProvider(
                         {{"context_ids", int32Array({1, contextByteLimit}, encoded.contextIds)},
                          {"option_ids", int32Array({1, maximumOptions, optionByteLimit}, encoded.optionIds)},
                          {"option_mask", int32Array({1, maximumOptions}, encoded.optionMask)}}));
        logits = outputValues(*output, "logits");
        probabilities = outputValues(*output, "probabilities");
    }
    auto scores = checkedScores(logits, probabilities, static_cast<std::int64_t>(options.size()));
    CuaS1FormsResult result;
    result.selectedIndex = scores.selectedIndex;
    // The caller gets the option's full text, even if the model saw only its first bytes;
    // truncatedOptionIndices tells when that was so.
    result.selectedOption = options[static_cast<std::size_t>(scores.selectedIndex)];
    result.probabilities = std::move(scores.probabilities);
    result.rawProbabilities = std::move(scores.rawProbabilities);
    result.logits = std::move(scores.logits);
    result.contextWasTruncated = encoded.contextWasTruncated;
    result.truncatedOptionIndices = encoded.truncatedOptionIndices;
    return result;
}

}  // namespace vocalith
