/*
 * Turns prompt tokens, text tokens and a prompt recording into 48 kHz speech in one pass.
 * synthesize() validates the input, works out how many frames to generate, then runs the text
 * encoder once, the decoder once per solver step and one vocoder, each taken from the shared
 * store, which must already be loaded. The encoder and decoder inputs have fixed sizes, so real
 * data sits at the front of each array and a mask marks the rest as padding. The static helpers
 * allocate arrays, run models and read outputs, and turn failures there into
 * LuxTtsError::inferenceFailed.
 */
#include "Vocalith/synthesis/luxtts/LuxTtsSynthesizer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/synthesis/luxtts/LuxTtsConstants.h"
#include "Vocalith/synthesis/luxtts/LuxTtsError.h"
#include "Vocalith/synthesis/luxtts/LuxTtsMelExtractor.h"
#include "Vocalith/synthesis/luxtts/LuxTtsSolver.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLMultiArrayExtensions.h"
#include "Vocalith/synthesis/frontend/SplitMix64.h"
#include "platform/core/Error.h"

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace vocalith {

namespace C = LuxTtsConstants;

namespace {

constexpr auto f32 = MLMultiArrayDataType::float32;
constexpr std::int64_t width = C::featDim;
// ln(1e-7): the vocoder's input for the frames of its bucket that the pass did not generate.
constexpr float logFloor = -16.118095f;

std::string bracketed(const std::vector<std::int64_t>& values) { return platform::ml::describeShape(values); }

// The sum is kept in double so that small squares are not lost in a long prompt. An empty span
// would give 0/0, so synthesize() refuses empty audio before it calls this.
float rootMeanSquare(std::span<const float> samples) {
    double sum = 0;
    for (const float s : samples) sum += static_cast<double>(s) * s;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

std::shared_ptr<MLMultiArray> requiredOutput(const platform::ml::MLFeatureProvider& result, const std::string& name,
                                             const std::string& stage, const std::string& missing) {
    auto array = multiArrayOutput(result, name);
    if (!array) throw LuxTtsError::inferenceFailed(stage, missing);
    return array;
}

}  // namespace

// Gives the shortest text that reads back as the same float, with ".0" added when it would look
// like an integer: 2 becomes "2.0", while "0.5", "1e+20", "inf" and "nan" each hold one of the
// searched characters and stay as they are.
std::string luxtts::floatText(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string out(text, end);
    if (out.find_first_of(".ein") == std::string::npos) out += ".0";
    return out;
}

LuxTtsSynthesizer::LuxTtsSynthesizer(AppLogger logger, std::shared_ptr<LuxTtsModelStore> store)
    : logger_(std::move(logger)), store_(std::move(store)) {}

namespace {

// makeZeroedArray for an array whose first `written` elements the caller sets next: only the
// rest is zeroed (the fill of a 1024-frame plane is otherwise a pass over memory each pass).
std::shared_ptr<MLMultiArray> makeArrayZeroedFrom(std::vector<std::int64_t> shape, MLMultiArrayDataType dataType,
                                                  std::int64_t written) {
    std::shared_ptr<MLMultiArray> array;
    try {
        array = MLMultiArray::makeForOverwrite(std::move(shape), dataType);
    } catch (...) {
        throw LuxTtsError::inferenceFailed("allocation", platform::errorFromException(std::current_exception())->description());
    }
    const std::size_t size = platform::ml::elementSize(dataType);
    auto* bytes = static_cast<char*>(array->dataPointer());
    // `written` must not exceed the element count, because the difference is converted to an
    // unsigned size. With 0 the whole array is cleared.
    std::memset(bytes + std::size_t(written) * size, 0, std::size_t(array->count() - written) * size);
    return array;
}

}  // namespace

std::shared_ptr<MLMultiArray> LuxTtsSynthesizer::makeZeroedArray(std::vector<std::int64_t> shape,
                                                                 MLMultiArrayDataType dataType) {
    return makeArrayZeroedFrom(std::move(shape), dataType, 0);
}

// Any exception from the prediction leaves here as inferenceFailed with the stage name, so a
// failed decoder step can be told from a failed vocoder.
std::shared_ptr<platform::ml::MLFeatureProvider> LuxTtsSynthesizer::runModel(
    const platform::ml::MLModel& model, const std::string& stage,
    const std::map<std::string, std::shared_ptr<MLMultiArray>>& features) {
    try {
        return model.prediction(platform::ml::MLDictionaryFeatureProvider(features));
    } catch (...) {
        throw LuxTtsError::inferenceFailed(stage, platform::errorFromException(std::current_exception())->description());
    }
}

namespace {

// The first rows x columns values of a float32 output whose rows lie one after the other (or
// of its first row), where they are; null for any other layout (readRows copies or refuses those).
const float* denseRows(const MLMultiArray& array, std::int64_t rows, std::int64_t columns) {
    const auto& shape = array.shape();
    const auto& strides = array.strides();
    const std::size_t d = shape.size();
    // The row stride must equal `columns` exactly, because callers index the result as row *
    // columns. Rows of 100 values stored 128 apart are refused here and packed by readRows
    // instead. A single row has no next row, so its stride does not matter. The pointer is valid
    // only while the array lives.
    const bool dense = array.dataType() == f32 && d >= 2 && strides[d - 1] == 1 && shape[d - 1] >= columns &&
                       shape[d - 2] >= rows && (rows == 1 || strides[d - 2] == columns);
    return dense ? array.data<float>() : nullptr;
}

}  // namespace

// Packs the rows into `buffer`, which needs room for rows * columns floats, by stepping through
// the source with its own row stride, so padding between rows is dropped. Dimensions before the
// last two are read at index 0.
void LuxTtsSynthesizer::readRows(const MLMultiArray& array, float* buffer, std::int64_t rows, std::int64_t columns,
                                 const std::string& stage) {
    const auto& shape = array.shape();
    const auto& strides = array.strides();
    const std::size_t d = shape.size();
    const bool fits = array.dataType() == f32 && d >= 2 && strides[d - 1] == 1 && shape[d - 1] >= columns &&
                      shape[d - 2] >= rows;
    if (!fits)
        throw LuxTtsError::inferenceFailed(
            stage, "unexpected output layout: shape " + bracketed(shape) + " strides " + bracketed(strides) +
                       " dtype " + std::to_string(static_cast<std::int32_t>(array.dataType())) + " for " +
                       std::to_string(rows) + "\u00d7" + std::to_string(columns) + " read");
    const float* data = array.data<float>();
    for (std::int64_t r = 0; r < rows; ++r)
        std::memcpy(buffer + r * columns, data + r * strides[d - 2], static_cast<std::size_t>(columns) * sizeof(float));
}

std::vector<float> LuxTtsSynthesizer::noise(std::uint64_t seed, std::int64_t count) {
    std::vector<float> values(static_cast<std::size_t>(count));
    fillNoise(seed, values.data(), count);
    return values;
}

void LuxTtsSynthesizer::fillNoise(std::uint64_t seed, float* out, std::int64_t count) {
    // Seed 0 is replaced by a fixed state, so it draws the same noise as that constant passed as
    // the seed.
    std::uint64_t state = seed == 0 ? 0xdeadbeefcafebabeULL : seed;
    // ln 0 would make a value infinite: a zero draw counts as the smallest normal double.
    splitMix64Normals(state, out, static_cast<std::size_t>(count), std::numeric_limits<double>::min());
}

LuxTtsSynthesisResult LuxTtsSynthesizer::synthesize(std::span<const std::int64_t> promptTokens,
                                                    std::span<const std::int64_t> textTokens,
                                                    std::span<const float> promptAudio, float speed,
                                                    std::uint64_t seed) const {
    // 1. Checks.
    if (promptTokens.empty()) throw LuxTtsError::tokenizerFailed("prompt produced no tokens");
    if (textTokens.empty()) throw LuxTtsError::tokenizerFailed("text produced no tokens");
    if (promptAudio.empty()) throw LuxTtsError::invalidPromptAudio("no samples");
    // Written as a negation so that NaN is refused along with zero and negative speeds;
    // featuresLength() divides by this value.
    if (!(speed > 0))
        throw LuxTtsError::invalidPromptAudio("speed must be > 0 (got " + luxtts::floatText(speed) + ")");

    // 2-3. The first 5 s, brought up to the target loudness when quieter.
    std::vector<float> prompt(promptAudio.begin(),
                              promptAudio.begin() + std::min<std::size_t>(promptAudio.size(), C::maxPromptSamples));
    // Runs before the loudness is measured: one NaN would make the RMS NaN and be reported as
    // silence, and an infinite sample would pass as a loud prompt and reach the mel features.
    if (const auto at = firstNonFiniteSample(prompt))
        throw LuxTtsError::invalidPromptAudio("prompt audio holds a sample that is not a finite number (sample " +
                                              std::to_string(*at) + ")");
    const float rms = rootMeanSquare(prompt);
    if (!(rms > 0)) throw LuxTtsError::invalidPromptAudio("prompt audio is silent");
    // Only quieter prompts are scaled, and step 14 undoes it on the output. With a target of 0.1
    // and an RMS of 0.05, say, the gain is 2 and the result is later multiplied by 0.5. A louder
    // prompt leaves both untouched.
    const bool quiet = rms < C::targetRms;
    if (quiet) {
        const float gain = C::targetRms / rms;
        for (auto& s : prompt) s *= gain;
    }

    // 4. Prompt features.
    const auto mel = LuxTtsMelExtractor().extract(prompt);
    const auto P = static_cast<std::int64_t>(mel.size());
    if (P == 0) throw LuxTtsError::invalidPromptAudio("prompt too short for one mel frame");

    // 5. Tokens.
    const auto A = static_cast<std::int64_t>(promptTokens.size());
    const auto B = static_cast<std::int64_t>(textTokens.size());
    const std::int64_t tokenCount = A + B;
    // A count equal to maxTokens is refused too, since one slot after the last token must stay
    // free as the pad slot.
    if (tokenCount >= C::maxTokens)
        throw LuxTtsError::inputTooLong("prompt + text tokens " + std::to_string(tokenCount) + " + pad slot > " +
                                        std::to_string(C::maxTokens));
    std::vector<std::int32_t> ids;
    ids.reserve(static_cast<std::size_t>(tokenCount));
    // Prompt ids go first because the prompt's frames also come first in the decoder planes, and
    // tokensIndex() hands out frames in token order.
    for (const auto tokens : {promptTokens, textTokens})
        for (const std::int64_t id : tokens) {
            // tokens.txt may hold any 64-bit id; the encoder takes 32-bit ones.
            if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
                throw LuxTtsError::tokenizerFailed("token id " + std::to_string(id) +
                                                   " does not fit the text encoder's 32-bit input");
            ids.push_back(static_cast<std::int32_t>(id));
        }

    // 6-7. Duration and vocoder bucket (the solver compares the estimate in double first).
    const std::int64_t F = LuxTtsSolver::featuresLength(P, A, B, static_cast<double>(speed));
    // For example, 200 prompt frames for 50 prompt tokens are 4 frames per token; 75 text tokens
    // at speed 1.5 then give 4 * 75 / 1.5 = 200 generated frames, so F is 400 and G is 200.
    const std::int64_t G = F - P;
    // Step 14 keeps the samples of G - 1 frames, so a single generated frame would yield no audio.
    if (G < 2)
        throw LuxTtsError::tokenizerFailed("estimated only " + std::to_string(G) +
                                           " generated frames \u2014 text too short");
    std::int64_t bucket = 0;
    // Takes the first bucket that fits, which is the smallest only while the buckets are listed in
    // ascending order; the error below likewise relies on the last one being the largest. With
    // buckets of 282 and 555, 200 frames pick 282 and 300 pick 555.
    for (const int b : C::vocoderBuckets)
        if (b >= G) {
            bucket = b;
            break;
        }
    if (bucket == 0)
        throw LuxTtsError::inputTooLong("generated frames " + std::to_string(G) +
                                        " exceed the largest vocoder bucket (" +
                                        std::to_string(C::vocoderBuckets.back()) + ")");

    // 8. Text encoder.
    const auto tokensArray = makeZeroedArray({1, C::maxTokens}, MLMultiArrayDataType::int32);
    const auto encoderMask = makeZeroedArray({1, C::maxTokens}, f32);
    std::copy(ids.begin(), ids.end(), tokensArray->data<std::int32_t>());
    // In both masks 1 marks padding and 0 real data. The pad slot at index tokenCount counts as
    // padding here, although its embedding is read below.
    std::fill(encoderMask->data<float>() + tokenCount, encoderMask->data<float>() + C::maxTokens, 1.0f);
    // Throws notInitialized when the store is not loaded. The shared pointer keeps the model alive
    // even if the store is unloaded during the pass.
    const auto encoder = store_->textEncoder();
    const auto encoded = runModel(*encoder, "TextEncoder", {{"tokens", tokensArray}, {"padding_mask", encoderMask}});
    const auto embedsArray = requiredOutput(*encoded, "token_embeds", "TextEncoder", "no token_embeds");
    // One row more than there are tokens: the last is the pad slot's embedding, which the frames
    // left over by tokensIndex() copy. Without it those copies would read past the buffer.
    std::vector<float> embeds(static_cast<std::size_t>((tokenCount + 1) * width));
    readRows(*embedsArray, embeds.data(), tokenCount + 1, width, "TextEncoder");

    // 9. Conditioning: each frame takes its token's embedding, the prompt frames their mel.
    const std::vector<std::int64_t> plane{1, C::maxFrames, width};
    // The first F rows here, and the first P rows of the speech plane, start out uninitialised and
    // must all be written before the decoder runs. F is at most maxFrames, as featuresLength()
    // throws otherwise.
    const auto textCondition = makeArrayZeroedFrom(plane, f32, F * width);
    const auto speechCondition = makeArrayZeroedFrom(plane, f32, P * width);
    const auto decoderMask = makeZeroedArray({1, C::maxFrames}, f32);
    // With 125 tokens and 400 frames each token gets 400 / 125 = 3 frames, 375 in all, and the
    // last 25 frames take row 125, the pad slot. Fewer frames than tokens throws
    // degenerateDuration.
    const auto index = LuxTtsSolver::tokensIndex(tokenCount, F);
    float* text = textCondition->data<float>();
    for (std::int64_t i = 0; i < F; ++i)
        std::copy_n(embeds.data() + index[static_cast<std::size_t>(i)] * width, width, text + i * width);
    float* speech = speechCondition->data<float>();
    for (std::int64_t i = 0; i < P; ++i)
        for (std::int64_t m = 0; m < width; ++m)
            speech[i * width + m] = mel[static_cast<std::size_t>(i)][static_cast<std::size_t>(m)] * C::featScale;
    std::fill(decoderMask->data<float>() + F, decoderMask->data<float>() + C::maxFrames, 1.0f);

    // 10-12. Noise, then four anchored Euler steps in single precision. The state lives in the
    // front of "x" and is updated there, so no step copies it in; a velocity in dense rows is read
    // where the decoder left it.
    const std::int64_t n = F * width;
    const auto x = makeArrayZeroedFrom(plane, f32, n);
    float* state = x->data<float>();
    // The noise covers the prompt's frames as well as the generated ones. The decoder evolves all
    // F frames together, and the prompt part is dropped when the vocoder input is built.
    fillNoise(seed, state, n);
    std::vector<float> rows;
    const auto t = makeZeroedArray({1}, f32);
    const auto guidance = makeZeroedArray({1}, f32);
    guidance->data<float>()[0] = C::guidanceScale;
    // Holds numSteps + 1 times from 0 to 1, so step k runs from entry k - 1 to entry k and the
    // last step ends at 1.
    const auto grid = LuxTtsSolver::timeSteps(C::numSteps, C::tShift);
    const auto decoder = store_->fmDecoder();
    for (int k = 1; k <= C::numSteps; ++k) {
        const auto tCur = static_cast<float>(grid[static_cast<std::size_t>(k - 1)]);
        const auto tNext = static_cast<float>(grid[static_cast<std::size_t>(k)]);
        const std::string stage = "FmDecoder step " + std::to_string(k - 1);
        t->data<float>()[0] = tCur;
        const auto result = runModel(*decoder, stage,
                                     {{"t", t},
                                      {"x", x},
                                      {"text_condition", textCondition},
                                      {"speech_condition", speechCondition},
                                      {"guidance_scale", guidance},
                                      {"padding_mask", decoderMask}});
        const auto velocity = requiredOutput(*result, "v", stage, "no v output");
        // May point straight into the decoder's output, so `velocity` has to stay in scope until
        // the update below is done.
        const float* v = denseRows(*velocity, F, width);
        if (!v) {
            rows.resize(static_cast<std::size_t>(n));
            readRows(*velocity, rows.data(), F, width, stage);
            v = rows.data();
        }
        // The same step as LuxTtsSolver::anchorEulerUpdate, done in float and in place. In exact
        // arithmetic it equals state + (tNext - tCur) * v: with state 1, v 2 and times 0.25 to
        // 0.5, x1 is 2.5, x0 is 0.5, and the blend 0.5 * 0.5 + 2.5 * 0.5 is 1.5. Rounding can
        // differ between the two forms, so swapping them may change the samples slightly.
        const float toData = 1 - tCur, toNoise = -tCur, keep = 1 - tNext;
        const bool last = k == C::numSteps;
        for (std::int64_t i = 0; i < n; ++i) {
            const float x1 = v[i] * toData + state[i];
            if (last) {
                state[i] = x1;
            } else {
                // Both estimates must come from the old state, so it is overwritten only after x0
                // and x1 are known.
                const float x0 = v[i] * toNoise + state[i];
                state[i] = x0 * keep + x1 * tNext;
            }
        }
    }

    // 13. Vocoder over the generated frames, band-major, the rest of the bucket at the log floor.
    const auto melInput = makeArrayZeroedFrom({1, width, bucket}, f32, width * bucket);
    float* melData = melInput->data<float>();
    // Transposes from frame-major to band-major, skips the P prompt frames and divides out the
    // featScale applied to the prompt mel. With G 200 in a bucket of 282, each band gets 200
    // values and 82 at the floor. Every element is set here, which is why the array was allocated
    // without zeroing.
    for (std::int64_t m = 0; m < width; ++m) {
        float* row = melData + m * bucket;
        for (std::int64_t f = 0; f < G; ++f) row[f] = state[(P + f) * width + m] / C::featScale;
        std::fill(row + G, row + bucket, logFloor);
    }
    const std::string vocoderStage = "Vocoder" + std::to_string(bucket);
    // The store loads a vocoder on its first use, so the first pass for a bucket takes longer, and
    // a load error can still end the pass after all decoder steps have run.
    const auto vocoder = store_->vocoder(bucket);
    const auto voiced = runModel(*vocoder, vocoderStage, {{"mel", melInput}});
    const auto audio = requiredOutput(*voiced, "audio", vocoderStage, "no audio output");

    // 14. The samples of G - 1 frames, clipped, at the prompt's loudness again.
    const std::int64_t available = audio->shape().empty() ? audio->count() : audio->shape().back();
    // Cuts off the audio made from the floor padding and the last generated frame; 200 generated
    // frames keep 199 hops, or fewer if the vocoder returned less.
    const std::int64_t count = std::min(available, (G - 1) * C::hop48k);
    std::vector<float> samples;
    // For one row denseRows() and readRows() accept the same layouts, so with a positive count the
    // fallback is reached only to raise the layout error. A zero count reads nothing but still has
    // its layout checked.
    if (const float* row = count > 0 ? denseRows(*audio, 1, count) : nullptr) {
        samples.assign(row, row + count);
    } else {
        samples.resize(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
        readRows(*audio, samples.data(), 1, count, vocoderStage);
    }
    // Clipping comes before the scaling, so the limit applies at the model's own level. The factor
    // is below 1 whenever it is used, so the scaled samples stay within range.
    const float restore = rms / C::targetRms;
    for (auto& s : samples) {
        s = std::clamp(s, -1.0f, 1.0f);
        if (quiet) s *= restore;
    }
    logger_.info("LuxTTS synth: prompt " + std::to_string(P) + " frames, generated " + std::to_string(G) +
                 " frames (bucket " + std::to_string(bucket) + "), " + std::to_string(count) + " samples @48kHz");
    // The two zeros are the redraw and residual pause counts, which a single pass cannot know;
    // LuxTtsManager::synthesizeSpans fills them in.
    return {std::move(samples), C::outputSampleRate, P, G, F, 0, 0};
}

}  // namespace vocalith
