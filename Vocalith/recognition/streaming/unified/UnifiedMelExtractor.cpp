/*
 * Turns one fixed-size sample window into the encoder's two input arrays. make() fixes the front
 * end and the frame count, and extract() computes the features, takes mean and spread per bin over
 * the valid frames, then writes the normalised values transposed. The output shape depends on the
 * window size alone; shorter audio shows only in melLength and in the zeros after it.
 */
#include "Vocalith/recognition/streaming/unified/UnifiedMelExtractor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Vocalith/recognition/streaming/unified/UnifiedConfig.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

UnifiedMelExtractor UnifiedMelExtractor::make(const UnifiedConfig& config, std::int64_t windowSamples) {
    AudioMelSpectrogram::Options options;
    // Rate, hop and window length are constants here, so of the configuration only the mel bin
    // count has an effect; the hop must match the two 160s below.
    options.sampleRate = 16000;
    options.nMels = static_cast<int>(config.melFeatures);
    options.nFFT = 512;
    options.hopLength = 160;
    options.winLength = 400;
    options.preemph = 0.97f;
    options.padTo = 1;
    options.logFloor = 5.9604645e-08f;  // 2^-24
    options.logFloorMode = AudioMelSpectrogram::LogFloorMode::additive;
    options.windowPeriodic = false;
    UnifiedMelExtractor extractor;
    extractor.mel = std::make_shared<AudioMelSpectrogram>(options);
    extractor.nMels = config.melFeatures;
    extractor.hopLength = 160;
    extractor.windowSamples = windowSamples;
    // Centre padding yields one frame more than there are whole hops: 239360 samples give 1496 + 1
    // = 1497 frames.
    extractor.totalFrames = windowSamples / 160 + 1;
    return extractor;
}

UnifiedMelExtractor::Inputs UnifiedMelExtractor::extract(std::span<const float> samples,
                                                         std::int64_t validSampleCount) const {
    const auto flat = mel->computeFlatTransposed(samples, 0, AudioMelSpectrogram::PaddingMode::center,
                                                 static_cast<int>(totalFrames));
    const std::int64_t bins = nMels;
    const std::int64_t frames = totalFrames;
    // Only whole hops count: 159 samples give 0 valid frames and 16000 give 100. Negative counts
    // become 0 and large ones stop at the frame total.
    const std::int64_t valid = std::clamp<std::int64_t>(std::max<std::int64_t>(validSampleCount, 0) / hopLength, 0, frames);

    Inputs inputs;
    inputs.mel = MLMultiArray::make({1, bins, frames}, MLMultiArrayDataType::float32);
    inputs.melLength = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    inputs.melLength->data<std::int32_t>()[0] = static_cast<std::int32_t>(valid);
    // Frame-major in, mel-major out; the front end's frame count is fixed, but a short result
    // reads as zeros rather than past its end.
    const std::int64_t available = std::min<std::int64_t>(frames, static_cast<std::int64_t>(flat.mel.size()) / bins);
    const std::int64_t used = std::min(valid, available);
    // Leaving here with no valid frames also keeps the mean from being divided by a zero count.
    if (used < 1) return inputs;  // zero-filled

    float* out = inputs.mel->data<float>();
    const float* in = flat.mel.data();
    const auto count = static_cast<float>(valid);
    // The spread is the sample deviation, over n - 1; a single frame divides by 1 instead of 0.
    const float divisor = valid > 1 ? static_cast<float>(valid - 1) : 1.0f;
    // Bins side by side, frame after frame: the input is read in its own order.
    std::vector<float> mean(static_cast<std::size_t>(bins), 0.0f), spread(static_cast<std::size_t>(bins), 0.0f);
    for (std::int64_t f = 0; f < used; ++f)
        for (std::int64_t m = 0; m < bins; ++m) mean[std::size_t(m)] += in[f * bins + m];
    for (auto& v : mean) v /= count;
    for (std::int64_t f = 0; f < used; ++f)
        for (std::int64_t m = 0; m < bins; ++m) {
            const float d = in[f * bins + m] - mean[std::size_t(m)];
            spread[std::size_t(m)] += d * d;
        }
    // The small addend keeps a bin that never changes from dividing by zero; its values come out
    // as 0.
    for (auto& v : spread) v = std::sqrt(v / divisor) + 0.00001f;
    for (std::int64_t f = 0; f < used; ++f)
        for (std::int64_t m = 0; m < bins; ++m)
            out[m * frames + f] = (in[f * bins + m] - mean[std::size_t(m)]) / spread[std::size_t(m)];
    return inputs;
}

}  // namespace vocalith
