/*
 * Turns speech tokens into audio samples in two model calls: run() calls runFlow, passes its mel
 * to runVocoder, and times each. The models take fixed-size inputs, so shorter data is placed at
 * the front of zero-filled arrays and the real length is sent along or used to trim the result.
 * One generator state passes through both steps, drawn first for the flow's "z", then for the
 * phases, then for the noise. Changing that order or the number of draws changes the audio a seed
 * gives.
 */
#include "Vocalith/synthesis/chatterbox/ChatterboxFlowStage.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <string>

#include "Vocalith/synthesis/chatterbox/ChatterboxArrays.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "platform/core/HugePages.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// Single-precision pi rounded down (bit pattern 0x40490FDA), as the reference implementation uses.
const float pi = std::bit_cast<float>(std::uint32_t{0x40490FDA});

}  // namespace

// runFlow derives its frame width from tokenBucket, while runVocoder uses frameBucket, so callers
// must pass frameBucket = 2 x tokenBucket, such as 500 and 1000.
ChatterboxFlowStage::ChatterboxFlowStage(std::shared_ptr<const platform::ml::MLModel> flow,
                                         std::shared_ptr<const platform::ml::MLModel> vocoder,
                                         std::shared_ptr<const ChatterboxTables::Voice> voice, int tokenBucket,
                                         int frameBucket)
    : flow_(std::move(flow)), vocoder_(std::move(vocoder)), voice_(std::move(voice)), tokenBucket_(tokenBucket),
      frameBucket_(frameBucket) {}

// Prompt tokens come first and speech tokens follow directly, so the mel that comes back begins
// with 2 frames per prompt token, which runVocoder skips.
std::shared_ptr<MLMultiArray> ChatterboxFlowStage::runFlow(const std::vector<int>& speechTokens, std::uint64_t& rng) const {
    const auto& voice = *voice_;
    const std::int64_t p = static_cast<std::int64_t>(voice.promptTokens.size());
    const std::int64_t n = p + static_cast<std::int64_t>(speechTokens.size());
    const std::int64_t width = 2 * static_cast<std::int64_t>(tokenBucket_);
    // Every size first: nothing may be written past an input's end.
    if (n > tokenBucket_)
        throw ChatterboxError::processingFailed("flow input \"tokens\" holds " + std::to_string(tokenBucket_) +
                                                " values, " + std::to_string(n) + " tokens given");
    // A shorter prompt table is accepted and leaves zeros behind it; the embedding below must
    // match exactly.
    if (static_cast<std::int64_t>(voice.promptFeat.values.size()) > width * melChannels)
        throw ChatterboxError::processingFailed("flow input \"prompt_feat\" holds " + std::to_string(width * melChannels) +
                                                " values, the prompt table " +
                                                std::to_string(voice.promptFeat.values.size()));
    if (voice.embedding.size() != static_cast<std::size_t>(embeddingSize))
        throw ChatterboxError::processingFailed("flow input \"embedding\" holds " + std::to_string(embeddingSize) +
                                                " values, the voice " + std::to_string(voice.embedding.size()));

    auto tokens = MLMultiArray::make({1, tokenBucket_}, MLMultiArrayDataType::int32);
    auto* t = tokens->data<std::int32_t>();
    std::copy(voice.promptTokens.begin(), voice.promptTokens.end(), t);
    std::transform(speechTokens.begin(), speechTokens.end(), t + p, [](int v) { return static_cast<std::int32_t>(v); });

    auto promptFeat = MLMultiArray::make({1, width, melChannels}, MLMultiArrayDataType::float32);
    std::copy(voice.promptFeat.values.begin(), voice.promptFeat.values.end(), promptFeat->data<float>());

    auto embedding = MLMultiArray::make({1, embeddingSize}, MLMultiArrayDataType::float32);
    std::copy(voice.embedding.begin(), voice.embedding.end(), embedding->data<float>());

    // Arrays are made zero-filled; only the used frames are drawn, channel after channel.
    auto z = MLMultiArray::make({1, melChannels, width}, MLMultiArrayDataType::float32);
    float* zv = z->data<float>();
    // Each channel's row is `width` long, but only its first 2n values are drawn; the token check
    // above keeps 2n within the row. With 150 prompt and 100 speech tokens, 500 of 1000 frames are
    // drawn.
    for (std::int64_t c = 0; c < melChannels; ++c) chatterboxNormals(rng, zv + c * width, static_cast<std::size_t>(2 * n));

    const auto result = chatterboxPredict(*flow_, {{"tokens", tokens},
                                                   {"token_len", chatterboxInt32Scalar(n)},
                                                   {"prompt_len", chatterboxInt32Scalar(p)},
                                                   {"prompt_feat", promptFeat},
                                                   {"embedding", embedding},
                                                   {"z", z}});
    auto mel = chatterboxOutput(*result, "mel");
    if (!mel) throw ChatterboxError::processingFailed("flow output missing");
    return mel;
}

// `frames` counts generated frames only; the prompt's are added here from the voice.
std::vector<float> ChatterboxFlowStage::runVocoder(const MLMultiArray& melOutput, int frames, std::uint64_t& rng) const {
    const std::int64_t t = frameBucket_;
    const std::int64_t promptFrames = 2 * static_cast<std::int64_t>(voice_->promptTokens.size());
    // Together with the range check below, this keeps every read of the copy loop inside the mel.
    chatterboxRequireCount(melOutput, melChannels * t, "flow output \"mel\"");
    if (frames < 0 || promptFrames + frames > t)
        throw ChatterboxError::processingFailed("vocoder input \"mel\" holds " + std::to_string(t) + " frames, " +
                                                std::to_string(promptFrames + frames) + " asked for");
    const auto flowMel = chatterboxFloatArray(melOutput);

    auto mel = MLMultiArray::make({1, melChannels, t}, MLMultiArrayDataType::float32);
    float* m = mel->data<float>();
    // Shifts each channel left past the prompt. With 300 prompt frames and 200 generated ones,
    // frames 300 to 499 land at 0 to 199, and the rest of the row stays zero.
    for (std::int64_t c = 0; c < melChannels; ++c)
        std::copy_n(flowMel.begin() + c * t + promptFrames, frames, m + c * t);

    auto phases = MLMultiArray::make({1, harmonics, 1}, MLMultiArrayDataType::float32);
    float* ph = phases->data<float>();
    // Entry 0 keeps its zero phase and takes no draw. The others map u from 0..1 to -pi..pi, so u
    // = 0.25 gives -pi/2.
    for (int k = 1; k < harmonics; ++k) {
        const auto u = static_cast<float>(chatterboxUniform(rng));
        ph[k] = (u + u) * pi + (-pi);
    }

    // `t` is 64-bit, so the product is computed in 64 bits: 9 x 1000 x 480 = 4,320,000 values.
    const std::int64_t noiseCount = harmonics * t * samplesPerFrame;
    // Every value is drawn, so the array is not cleared first; its 17 or 35 MB are asked of the
    // kernel in huge pages.
    auto noise = MLMultiArray::makeForOverwrite({1, harmonics, t * samplesPerFrame}, MLMultiArrayDataType::float32);
    // Must come before the draws below, since their first writes are what make the kernel supply
    // the pages.
    platform::adviseHugePages(noise->dataPointer(), noise->byteLength(), false);
    chatterboxNormals(rng, noise->data<float>(), static_cast<std::size_t>(noiseCount));

    const auto result = chatterboxPredict(*vocoder_, {{"mel", mel}, {"phase_vec", phases}, {"noise", noise}});
    const auto audio = chatterboxOutput(*result, "audio");
    if (!audio) throw ChatterboxError::processingFailed("vocoder output missing");
    auto samples = chatterboxFloatArray(*audio);
    chatterboxTrimAndFade(samples, frames);
    return samples;
}

// With no speech tokens both models still run, and the trim to 0 frames returns empty samples.
ChatterboxFlowStage::Result ChatterboxFlowStage::run(const std::vector<int>& speechTokens, std::uint64_t& rng,
                                                     const std::stop_token& stop) const {
    Result result;
    chatterboxThrowIfStopped(stop);
    const auto flowStart = std::chrono::steady_clock::now();
    const auto mel = runFlow(speechTokens, rng);
    result.flowSeconds = chatterboxSecondsSince(flowStart);
    // A model call is not interrupted: a stop during the flow takes effect here, and one during
    // the vocoder still returns the samples.
    chatterboxThrowIfStopped(stop);
    const auto vocoderStart = std::chrono::steady_clock::now();
    result.samples = runVocoder(*mel, 2 * static_cast<int>(speechTokens.size()), rng);
    result.vocoderSeconds = chatterboxSecondsSince(vocoderStart);
    return result;
}

// Samples shorter than `keep` are not padded, and a negative `frames` counts as 0. For 200 frames,
// 96,000 samples are kept, which is 4 s.
void chatterboxTrimAndFade(std::vector<float>& samples, int frames) {
    const std::size_t keep = static_cast<std::size_t>(std::max(frames, 0)) * ChatterboxFlowStage::samplesPerFrame;
    if (samples.size() > keep) samples.resize(keep);
    // 480 samples are 20 ms at 24 kHz; a shorter result is silenced whole.
    const std::size_t silent = std::min<std::size_t>(samples.size(), 480);
    std::fill_n(samples.begin(), silent, 0.0f);
    for (std::size_t i = 0; i < 480 && 480 + i < samples.size(); ++i) {
        // Runs from pi at i = 0 to about 0 at i = 479, so the gain below climbs from 0 to 1.
        // Dividing by 479 rather than 480 makes the last faded sample reach full level.
        const float x = static_cast<float>(i) * pi / -479.0f + pi;
        samples[480 + i] *= (std::cos(x) + 1.0f) * 0.5f;
    }
}

}  // namespace vocalith
