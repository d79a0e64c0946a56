/*
 * Runs the segmentation model on a window of audio and turns its class scores into 0/1 activity
 * flags for three speakers per frame. Each class stands for a set of at most two speakers, so
 * choosing the best class settles the whole frame at once. The overload that takes samples pads
 * them into an array and passes it to the one that calls the model. The model's output provider is
 * returned along with the flags.
 */
#include "Vocalith/diarization/chunked/SegmentationProcessor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Vocalith/foundation/DiarizerError.h"
#include "Vocalith/ml/ANEMemoryUtils.h"
#include "Vocalith/ml/ZeroCopyFeatureProvider.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

constexpr std::size_t speakers = 3;
// Class index -> active speakers.
constexpr std::array<std::array<int, 2>, 7> powerset{{{-1, -1}, {0, -1}, {1, -1}, {2, -1}, {0, 1}, {0, 2}, {1, 2}}};

// Calls `set` for each speaker in the best-scoring class of a frame. If class 5 scores highest,
// that is speakers 0 and 2; class 0 calls nothing and means silence. On equal scores the lower
// class index wins.
template <class Set>
void decode(const ChunkSegments& scores, Set&& set) {
    for (std::size_t b = 0; b < scores.size(); ++b)
        for (std::size_t f = 0; f < scores[b].size(); ++f) {
            const auto& row = scores[b][f];
            // An empty row has no maximum, and its frame stays without speakers.
            if (row.empty()) continue;
            const auto best = static_cast<std::size_t>(std::max_element(row.begin(), row.end()) - row.begin());
            if (best >= powerset.size()) continue;  // outside the seven-class table
            for (const int s : powerset[best])
                if (s >= 0) set(b, f, static_cast<std::size_t>(s));
        }
}

}  // namespace

// Returns flags, not probabilities: how clearly the best class won is lost here. The output has
// the same batches and frames as the input, with three values per frame.
ChunkSegments SegmentationProcessor::powersetConversion(const ChunkSegments& scores) {
    ChunkSegments out(scores.size());
    for (std::size_t b = 0; b < scores.size(); ++b) out[b].assign(scores[b].size(), std::vector<float>(speakers, 0.0f));
    const std::int64_t frames = scores.empty() ? 0 : static_cast<std::int64_t>(scores[0].size());
    // A single flat array works only if all batches have the same number of frames; uneven ones
    // are decoded straight into the lists.
    const bool even = std::all_of(scores.begin(), scores.end(),
                                  [&](const auto& batch) { return static_cast<std::int64_t>(batch.size()) == frames; });
    std::shared_ptr<MLMultiArray> flags;
    if (even && frames > 0) {
        try {
            flags = ANEMemoryUtils::createAlignedArray({static_cast<std::int64_t>(scores.size()), frames, 3},
                                                       MLMultiArrayDataType::float32, true);
        } catch (const std::exception&) {
            flags = nullptr;  // decode straight into the lists
        }
    }
    // Gives the same flags as the array route below, so a failed allocation does not change the
    // result.
    if (!flags) {
        decode(scores, [&](std::size_t b, std::size_t f, std::size_t s) { out[b][f][s] = 1.0f; });
        return out;
    }
    float* data = flags->data<float>();
    const auto perBatch = static_cast<std::size_t>(frames) * speakers;
    // Position of a flag in the flat array: batch 0, frame 10, speaker 2 is 10 * 3 + 2 = 32.
    decode(scores, [&](std::size_t b, std::size_t f, std::size_t s) { data[b * perBatch + f * speakers + s] = 1.0f; });
    for (std::size_t b = 0; b < out.size(); ++b)
        for (std::size_t f = 0; f < out[b].size(); ++f)
            std::copy_n(data + b * perBatch + f * speakers, speakers, out[b][f].begin());
    return out;
}

// Samples beyond chunkSize are ignored, and a shorter chunk is followed by zeros. The array is new
// for each call, unlike the window that DiarizerManager reuses.
SegmentationProcessor::Output SegmentationProcessor::getSegments(std::span<const float> audioChunk,
                                                                 const platform::ml::MLModel& segmentationModel,
                                                                 std::int64_t chunkSize) const {
    auto audio = ANEMemoryUtils::createAlignedArray({1, 1, chunkSize}, MLMultiArrayDataType::float32, true);
    const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(audioChunk.size()), chunkSize);
    float* data = audio->data<float>();
    std::copy_n(audioChunk.data(), n, data);
    std::fill(data + n, data + chunkSize, 0.0f);
    return getSegments(std::move(audio), segmentationModel);
}

// Expects the array already in the shape the model takes. A missing or unsuitable output raises
// processingFailed, while an error from the model itself passes through.
SegmentationProcessor::Output SegmentationProcessor::getSegments(std::shared_ptr<MLMultiArray> audio,
                                                                 const platform::ml::MLModel& segmentationModel) const {
    const ZeroCopyDiarizerFeatureProvider input(FeatureMap{{"audio", platform::ml::MLFeatureValue(audio)}});
    auto provider = segmentationModel.prediction(input);
    const auto value = provider->featureValue("segments");
    const auto segments = value ? value->multiArrayValue() : nullptr;
    if (!segments) throw DiarizerError::processingFailed("Missing segments output from segmentation model");
    const auto& shape = segments->shape();
    // A missing dimension counts as 0. Without frames the result is empty, which DiarizerManager
    // refuses; with frames but no classes, all flags are 0.
    const std::int64_t frames = shape.size() > 1 ? shape[1] : 0;
    const std::int64_t classes = shape.size() > 2 ? shape[2] : 0;
    // Must come before the raw pointer reads below: 100 frames of 7 classes need at least 700
    // float32 values.
    if (frames * classes > segments->count() || segments->dataType() != MLMultiArrayDataType::float32)
        throw DiarizerError::processingFailed("Segmentation output is not a float32 [1, frames, classes] array");
    const float* scores = segments->data<float>();
    ChunkSegments rows(1, std::vector<std::vector<float>>(static_cast<std::size_t>(frames)));
    // Copies one row of scores per frame; with 7 classes, frame 2 takes values 14 to 20.
    for (std::int64_t f = 0; f < frames; ++f)
        rows[0][static_cast<std::size_t>(f)].assign(scores + f * classes, scores + (f + 1) * classes);
    return {powersetConversion(rows), std::move(provider)};
}

}  // namespace vocalith
