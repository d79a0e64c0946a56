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
#include <string_view>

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
void copyFirstFloats(const MLMultiArray& array, std::int64_t count, std::string_view what, float* out) {
    const bool half = array.dataType() == MLMultiArrayDataType::float16;
    // Extra values past count are ignored, but a shorter array or any type besides the two float
    // types is refused before out is touched.
    if (array.count() < count || (!half && array.dataType() != MLMultiArrayDataType::float32))
        throw PocketTTSError::processingFailed(std::string(what) + " is " +
                                               std::string(platform::ml::dataTypeName(array.dataType())) + " " +
                                               platform::ml::describeShape(array.shape()) + ", expected " +
                                               std::to_string(count) + " float values");
    // The bulk copies need contiguous memory, because a strided array does not hold its values
    // side by side in logical order.
    if (!half && array.isContiguous()) {
        std::memcpy(out, array.dataPointer(), static_cast<std::size_t>(count) * sizeof(float));
    } else if (half && array.isContiguous()) {
        // Every half is a float exactly: the same values as element by element.
        platform::ml::convertHalfToFloat(static_cast<const platform::ml::Float16*>(array.dataPointer()), out,
                                         static_cast<std::size_t>(count));
    } else {
        // A strided array is read by logical index, one value at a time.
        for (std::int64_t i = 0; i < count; ++i) out[i] = static_cast<float>(array.value(i));
    }
}

// Box-Muller: two uniform draws give one normal value, and only the cosine half of the pair is
// used. Filling out therefore takes 64 draws whatever the temperature, so the generator moves on
// by the same number of draws even at temperature 0, where every value is zero. The temperature
// must not be negative, or the square root makes every value NaN.
void drawFlowNoise(SeededRNG& rng, float temperature, std::span<float, 32> out) {
    // The temperature is the variance, so its root is the scale: 0.49 gives a standard deviation
    // of 0.7.
    const float s = std::sqrt(temperature);
    constexpr float twoPi = 6.283185f;  // 0x40C90FDA
    static_assert(std::bit_cast<std::uint32_t>(twoPi) == 0x40C90FDAu);
    for (auto& value : out) {
        // The lower bound is the smallest positive float, because log(0) would make the radius
        // infinite; at that bound the radius is about 14.4. u1 must be drawn before u2, since
        // swapping them changes the noise a seed gives.
        const float u1 = rng.nextFloat(std::numeric_limits<float>::denorm_min(), 1.0f);
        const float u2 = rng.nextFloat(0.0f, 1.0f);
        const float radius = std::sqrt(-2.0f * std::log(u1));
        const float angle = std::cos(twoPi * u2);
        // The brackets matter: float products rounded in another order can differ in the last bit.
        value = s * (radius * angle);
    }
}

}  // namespace

// Builds one float32 tensor for each named shape, zeroed first and then overwritten from its file
// if there is one of exactly the right size. A missing file leaves zeros without a warning, a
// wrong size leaves zeros with one, and a failed read throws.
std::map<std::string, std::shared_ptr<MLMultiArray>> makeInitialMimiState(
    const fs::path& languageRootDirectory, const std::map<std::string, std::vector<std::int64_t>>& stateShapes) {
    const fs::path base = languageRootDirectory / "constants_bin" / "mimi_init_state";
    std::map<std::string, std::shared_ptr<MLMultiArray>> tensors;
    for (const auto& [name, shape] : stateShapes) {
        auto array = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
        // An empty tensor has nothing to clear or read, but it still gets an entry so that a
        // lookup by name finds it.
        if (array->count() == 0) {
            tensors.emplace(name, std::move(array));
            continue;
        }
        // A shape of {1, 4, 8}, for example, has 32 values and needs a file of 128 bytes.
        const auto bytes = static_cast<std::uintmax_t>(array->count()) * sizeof(float);
        std::memset(array->dataPointer(), 0, static_cast<std::size_t>(bytes));
        const fs::path file = base / (name + ".bin");
        std::error_code ec;
        // With the error code, a failed existence check counts as a missing file instead of
        // throwing; the size query below does throw.
        if (fs::exists(file, ec)) {
            const auto size = fs::file_size(file);
            if (size == bytes) {
                std::ifstream in(file, std::ios::binary);
                // The size matched a moment ago, so a short read is an error and not a reason to
                // go on with a partly filled tensor.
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

namespace {

// The 32 is a minimum: a longer latent passes, and its first 32 values are used.
void checkMimiLatent(std::span<const float> latent) {
    if (latent.size() < 32)
        throw PocketTTSError::processingFailed("Mimi latent has " + std::to_string(latent.size()) +
                                               " values, expected 32");
}

// Lets a call's inputs and outputs go however it ends, so that they keep nothing alive.
struct ClearSlots {
    platform::ml::MLPredictionSlots& slots;
    ~ClearSlots() { slots.clear(); }
};

}  // namespace

// Looks up every input and output name once, so that run works with indices alone. The state
// tensors are taken from state here and kept by this object; state sees later values only through
// store.
MimiDecoderCall::MimiDecoderCall(const platform::ml::MLModel& model, const PocketTtsMimiKeys& keys,
                                 const MimiState& state)
    : model_(model), keys_(keys), slots_(model) {
    latentInput_ = slots_.inputIndex("latent");
    audio_ = slots_.outputIndex(keys_.audioOutput);
    // The audio can use one backing for every frame because run copies the samples out before the
    // next prediction. State outputs get none, as they live on as the next frame's inputs.
    if (audio_) slots_.setBacking(*audio_, fixedShapeBacking(slots_.outputSpec(*audio_)));
    latent_ = MLMultiArray::make({1, 32}, MLMultiArrayDataType::float32);
    for (const auto& pair : keys_.stateMapping) {
        // Several pairs may name the same input, which is then held once. For a to x, a to y and b
        // to z, names_ becomes a, b and the pairs point at tensors 0, 0 and 1.
        const auto known = std::find(names_.begin(), names_.end(), std::string_view(pair.input));
        // For a new name this is the size of names_, which is the index the push below gives it.
        std::size_t tensor = static_cast<std::size_t>(known - names_.begin());
        if (known == names_.end()) {
            const auto it = state.tensors.find(pair.input);
            if (it == state.tensors.end())
                throw PocketTTSError::processingFailed("Mimi state missing tensor '" + pair.input + "'");
            names_.push_back(pair.input);
            tensors_.push_back(it->second);
            inputs_.push_back(slots_.inputIndex(pair.input));
        }
        // An output the model lacks is not refused here; run throws when it finds no value for it.
        pairs_.push_back({tensor, slots_.outputIndex(pair.output)});
    }
    // One place for each distinct input, not for each pair.
    next_.resize(tensors_.size());
}

// Decodes one latent into 1920 samples and moves the state on by one frame. The new state is
// gathered in next_ and replaces tensors_ only when every output was found, so a call that throws
// leaves the state at the previous frame.
void MimiDecoderCall::run(std::span<const float> latent, std::span<float, 1920> samples) {
    checkMimiLatent(latent);
    std::memcpy(latent_->dataPointer(), latent.data(), 32 * sizeof(float));
    // "latent" first: a state input of the same name would take its place.
    if (latentInput_) slots_.setInput(*latentInput_, latent_);
    for (std::size_t t = 0; t < tensors_.size(); ++t)
        if (inputs_[t]) slots_.setInput(*inputs_[t], tensors_[t]);
    // Declared before the prediction so that the slots are also cleared when it throws; the inputs
    // are therefore set again on each call.
    const ClearSlots clear{slots_};
    model_.prediction(slots_);
    const auto* audio = audio_ ? slots_.output(*audio_).get() : nullptr;
    if (!audio) throw PocketTTSError::processingFailed("Missing Mimi audio output");
    copyFirstFloats(*audio, 1920, "Mimi audio output", samples.data());
    // When two pairs share an input, the later pair's output becomes the new tensor.
    for (std::size_t p = 0; p < pairs_.size(); ++p) {
        const auto& [tensor, output] = pairs_[p];
        const auto* value = output ? &slots_.output(*output) : nullptr;
        if (!value || !*value) {
            // Outputs already taken from this failed frame are dropped, while tensors_ has not
            // been touched yet.
            for (auto& taken : next_) taken.reset();
            const auto& pair = keys_.stateMapping[p];
            throw PocketTTSError::processingFailed("Missing Mimi state output: " + pair.output + " (for " + pair.input +
                                                   ")");
        }
        next_[tensor] = *value;
    }
    // Each tensor came from at least one pair, so every entry of next_ has been filled by now.
    for (std::size_t t = 0; t < tensors_.size(); ++t) tensors_[t] = std::move(next_[t]);
}

// Writes back only the tensors named in the mapping; other entries of state stay as they are.
void MimiDecoderCall::store(MimiState& state) const {
    for (std::size_t t = 0; t < tensors_.size(); ++t) state.tensors[std::string(names_[t])] = tensors_[t];
}

// Decodes a single frame with a call made for it. The state is stored only after run succeeds, so
// state is unchanged if anything throws before that.
std::vector<float> runMimiDecoder(std::span<const float> latent, MimiState& state, const platform::ml::MLModel& model,
                                  const PocketTtsMimiKeys& keys) {
    // Checked before the call is built, so a short latent is reported ahead of a missing state
    // tensor.
    checkMimiLatent(latent);
    MimiDecoderCall call(model, keys, state);
    std::vector<float> samples(1920);
    call.run(latent, std::span<float, 1920>(samples.data(), 1920));
    call.store(state);
    return samples;
}

std::vector<float> flowNoise(SeededRNG& rng, float temperature) {
    std::vector<float> n(32);
    drawFlowNoise(rng, temperature, std::span<float, 32>(n.data(), 32));
    return n;
}

// Resolves the slots once and collects the indices of all outputs, which run falls back on when
// "latent_final" has no value.
FlowDecoderCall::FlowDecoderCall(const platform::ml::MLModel& model) : model_(model), slots_(model) {
    transformer_ = MLMultiArray::make({1, 1024}, MLMultiArrayDataType::float32);
    noise_ = MLMultiArray::make({1, 32}, MLMultiArrayDataType::float32);
    transformerInput_ = slots_.inputIndex("transformer_out");
    noiseInput_ = slots_.inputIndex("latent_init");
    latentOutput_ = slots_.outputIndex("latent_final");
    if (latentOutput_) slots_.setBacking(*latentOutput_, fixedShapeBacking(slots_.outputSpec(*latentOutput_)));
    const auto& outputs = model.modelDescription().outputDescriptionsByName;
    for (const auto& [name, description] : outputs)  // in name order
        if (const auto index = slots_.outputIndex(name)) byName_.push_back(*index);
}

// The returned span views latent_, which the next run overwrites, so the caller must use or copy
// it before then. The noise is drawn before the transformer output is checked, so a refused output
// has still advanced rng.
std::span<const float, 32> FlowDecoderCall::run(const MLMultiArray& transformerOut, SeededRNG& rng,
                                                float temperature) {
    // Both inputs are written whole, straight into the arrays the model reads.
    drawFlowNoise(rng, temperature, std::span<float, 32>(noise_->data<float>(), 32));
    copyFirstFloats(transformerOut, 1024, "flowlm_step transformer output", transformer_->data<float>());
    // The inputs are this call's own arrays and stay in the slots.
    if (transformerInput_) slots_.setInput(*transformerInput_, transformer_);
    if (noiseInput_) slots_.setInput(*noiseInput_, noise_);
    // The outputs are let go on return and on a throw alike; the result has been copied into
    // latent_ by then.
    struct ReleaseOutputs {
        platform::ml::MLPredictionSlots& slots;
        ~ReleaseOutputs() { slots.releaseOutputs(); }
    } release{slots_};
    model_.prediction(slots_);
    // "latent_final", else the first output by name that the result holds.
    const MLMultiArray* latent = latentOutput_ ? slots_.output(*latentOutput_).get() : nullptr;
    for (std::size_t k = 0; !latent && k < byName_.size(); ++k) latent = slots_.output(byName_[k]).get();
    if (!latent) throw PocketTTSError::processingFailed("Missing fused flow decoder latent_final output");
    // Stricter than copyFirstFloats, which would also take float16: the latent must be float32.
    if (latent->dataType() != MLMultiArrayDataType::float32 || latent->count() < 32)
        throw PocketTTSError::processingFailed("fused flow decoder latent_final is " +
                                               std::string(platform::ml::dataTypeName(latent->dataType())) + " " +
                                               platform::ml::describeShape(latent->shape()) +
                                               ", expected at least 32 float32 values");
    copyFirstFloats(*latent, 32, "fused flow decoder latent_final", latent_.data());
    return latent_;
}

// The values are copied into a vector because the span points into the local call, which ends
// here.
std::vector<float> runFlowDecoder(const MLMultiArray& transformerOut, const platform::ml::MLModel& model,
                                  SeededRNG& rng, float temperature) {
    FlowDecoderCall call(model);
    const auto latent = call.run(transformerOut, rng, temperature);
    return {latent.begin(), latent.end()};
}

// The zeros only give the reusable latent array its size; setLatentInput overwrites them before a
// step reads it.
FrameCalls::FrameCalls(const platform::ml::MLModel& stepModel, const PocketTtsLayerKeys& stepKeys,
                       const platform::ml::MLModel& flowModel)
    : step(stepModel, stepKeys), flow(flowModel), latentInput_(makeLatentInput(std::vector<float>(32))) {}

// Repoints sequence at the one reusable array, so the array that held the start input is not
// written to. It must be called after a step has finished and before the next one starts.
void FrameCalls::setLatentInput(std::shared_ptr<MLMultiArray>& sequence, std::span<const float, 32> latent) {
    // Models never write their inputs, and the step let this one go: it can be written again.
    std::memcpy(latentInput_->data<float>(), latent.data(), sizeof(float) * 32);
    sequence = latentInput_;
}

}  // namespace vocalith::PocketTtsSynthesizer
