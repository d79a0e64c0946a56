/*
 * Builds the waveform and mask inputs of the embedding model and runs it for each mask that is
 * active enough. The waveform is written once per call and shared by all runs, while the mask
 * array is refilled before each one. Both arrays outlive the call, so leftovers of earlier audio
 * and masks have to be cleared. Results stay in mask order, with zeros standing in where no
 * embedding was made.
 */
#include "Vocalith/diarization/chunked/EmbeddingExtractor.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "Vocalith/foundation/DiarizerError.h"
#include "Vocalith/ml/ANEMemoryUtils.h"
#include "Vocalith/ml/ZeroCopyFeatureProvider.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// Any standard exception from the allocation is reported as memoryAllocationFailed, so callers
// have one error to handle.
std::shared_ptr<MLMultiArray> alignedZeros(std::vector<std::int64_t> shape) {
    try {
        return ANEMemoryUtils::createAlignedArray(std::move(shape), MLMultiArrayDataType::float32, true);
    } catch (const std::exception&) {
        throw DiarizerError::memoryAllocationFailed();
    }
}

// Fills `row[filled, length)` by repeating its first `filled` values, in blocks that double.
void repeatPrefix(float* row, std::int64_t filled, std::int64_t length) {
    // With nothing to repeat, the block size would stay 0 and the loop would never end.
    if (filled <= 0) return;
    // For 3 values and a length of 10, `have` goes 3, 6, 10: it copies 3, then the remaining 4. A
    // block is never longer than what is already filled, so source and target cannot overlap, as
    // memcpy requires.
    for (std::int64_t have = filled; have < length;) {
        const std::int64_t block = std::min(have, length - have);
        std::memcpy(row + have, row, static_cast<std::size_t>(block) * sizeof(float));
        have += block;
    }
}

// Reads the first and last elements so that their pages are resident when the model runs.
void touch(const MLMultiArray& array) {
    // Reading through volatile keeps the compiler from dropping loads whose values go unused.
    const auto* bytes = static_cast<const volatile unsigned char*>(array.dataPointer());
    if (array.byteLength() == 0) return;
    (void)bytes[0];
    (void)bytes[array.byteLength() - 1];
}

}  // namespace

EmbeddingExtractor::EmbeddingExtractor(std::shared_ptr<platform::ml::MLModel> embeddingModel)
    : wespeakerModel_(std::move(embeddingModel)) {
    logger_.info("EmbeddingExtractor ready with ANE memory optimizer");
}

// The frame count F comes from the first mask. Longer masks are cut to F, and an empty one is
// allowed and handled in the loop.
std::vector<std::vector<float>> EmbeddingExtractor::getEmbeddings(std::span<const float> audio,
                                                                  const std::vector<std::vector<float>>& masks,
                                                                  float minActivityThreshold) {
    if (masks.empty()) return {};
    const auto F = static_cast<std::int64_t>(masks.front().size());
    const auto n = static_cast<std::int64_t>(audio.size());
    for (std::size_t i = 0; i < masks.size(); ++i)
        if (!masks[i].empty() && static_cast<std::int64_t>(masks[i].size()) < F)
            throw DiarizerError::processingFailed("Embedding mask " + std::to_string(i) + " has " +
                                                  std::to_string(masks[i].size()) + " frames, " + std::to_string(F) +
                                                  " needed");

    // The input arrays are kept from call to call: fresh ones would fault in 2 MB of pages each
    // time. What an earlier call wrote beyond this call's samples is cleared.
    if (!waveform_) {
        waveform_ = alignedZeros({3, windowSamples});
        waveformWritten_ = 0;
    }
    // The mask array is kept only while F stays the same; another frame count needs another shape.
    if (!mask_ || mask_->shape()[1] != F) mask_ = alignedZeros({3, F});
    const auto& waveform = waveform_;
    const auto& mask = mask_;
    float* wave = waveform->data<float>();
    // Beyond a window the samples run on into rows 1 and 2 (whose masks stay zero).
    const std::int64_t copied = std::min(n, 3 * windowSamples);
    std::copy_n(audio.data(), copied, wave);
    std::int64_t written = copied;
    // Empty audio is left out, as there is nothing to repeat. A 3 s piece of 48000 samples is
    // repeated three times and then in part, up to 160000.
    if (n >= 1 && n < windowSamples) {
        repeatPrefix(wave, n, windowSamples);
        written = windowSamples;
    }
    // Clears only the stretch that an earlier, longer call filled: after 480000 samples, a call
    // with 160000 zeroes the 320000 behind them.
    if (waveformWritten_ > written) std::fill(wave + written, wave + waveformWritten_, 0.0f);
    waveformWritten_ = written;

    // The frames covered by the audio, to the nearest frame, halves up.
    const std::int64_t v = std::min(F, (F * n + windowSamples / 2) / windowSamples);
    float* maskRow = mask->data<float>();
    // Rows may be padded for alignment, so the distance between them can exceed F; clearing by
    // stride reaches all three rows.
    const std::int64_t rowStride = mask->strides().empty() ? F : mask->strides().front();

    std::vector<std::vector<float>> embeddings;
    embeddings.reserve(masks.size());
    for (const auto& m : masks) {
        const float activity = std::accumulate(m.begin(), m.end(), 0.0f);
        // The sum covers the whole mask, including frames beyond the audio. Reaching the threshold
        // exactly is enough, and an empty mask runs only when no activity is demanded.
        const bool runs = m.empty() ? minActivityThreshold <= 0 : activity >= minActivityThreshold;
        if (!runs) {
            embeddings.emplace_back(embeddingSize, 0.0f);
            continue;
        }
        std::fill_n(maskRow, 3 * rowStride, 0.0f);
        // Repeats the mask in step with the repeated audio, so that a weight stays with its sound.
        // The length check above guarantees that v values can be read.
        if (!m.empty() && v > 0) {
            std::copy_n(m.data(), v, maskRow);
            repeatPrefix(maskRow, v, F);
        }
        touch(*waveform);
        touch(*mask);
        const ZeroCopyDiarizerFeatureProvider input(
            FeatureMap{{"waveform", platform::ml::MLFeatureValue(waveform)}, {"mask", platform::ml::MLFeatureValue(mask)}});
        const auto output = wespeakerModel_->prediction(input);
        const auto value = output->featureValue("embedding");
        const auto array = value ? value->multiArrayValue() : nullptr;
        // A missing output adds zeros rather than nothing, which keeps result i matched to mask i.
        if (!array) {
            embeddings.emplace_back(embeddingSize, 0.0f);
            continue;
        }
        if (array->count() < embeddingSize)
            throw DiarizerError::processingFailed("Embedding model output `embedding` has " +
                                                  std::to_string(array->count()) + " values, " +
                                                  std::to_string(embeddingSize) + " needed");
        std::vector<float> e(embeddingSize);
        // The direct copy needs packed float32 values; other types or layouts are read one element
        // at a time and converted.
        if (array->dataType() == MLMultiArrayDataType::float32 && array->isContiguous()) {
            std::copy_n(array->data<float>(), embeddingSize, e.begin());
        } else {
            for (std::int64_t i = 0; i < embeddingSize; ++i) e[static_cast<std::size_t>(i)] = static_cast<float>(array->value(i));
        }
        embeddings.push_back(std::move(e));
    }
    return embeddings;
}

}  // namespace vocalith
