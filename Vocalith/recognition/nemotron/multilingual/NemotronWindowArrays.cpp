/*
 * Reads model outputs in place through their strides. Each constructor checks type, rank and sizes
 * once and keeps the strides it needs; the readers then index without checks, so callers must stay
 * within the frames or rows they asked for. Both classes hold a reference to the array, which must
 * outlive them. A window goes through gather, then the batched joint, then argmax and, where there
 * are boosts, biased.
 */
#include "Vocalith/recognition/nemotron/multilingual/NemotronWindowArrays.h"

#include <algorithm>
#include <limits>
#include <string>

#include "Vocalith/recognition/asr/ASRError.h"

namespace vocalith {

using platform::ml::Float16;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

[[noreturn]] void refuse(std::string_view name, const MLMultiArray& array, const std::string& what) {
    throw ASRError::processingFailed("Model output \"" + std::string(name) + "\" " + what + ": " +
                                     array.description());
}

// Sets half as a side effect, so the constructors learn the width to read by from the same call
// that checks the type.
bool halfOrFloat(const MLMultiArray& array, bool& half) {
    half = array.dataType() == MLMultiArrayDataType::float16;
    return half || array.dataType() == MLMultiArrayDataType::float32;
}

// The offset counts elements, not bytes, as the strides do.
float element(const void* data, bool half, std::int64_t offset) noexcept {
    return half ? platform::ml::halfToFloat(static_cast<const Float16*>(data)[offset])
                : static_cast<const float*>(data)[offset];
}

}  // namespace

NemotronProjectionRows::NemotronProjectionRows(const MLMultiArray& projection, std::int64_t frames)
    : array_(projection) {
    const auto& shape = projection.shape();
    // The rank tests come before the indexing, so a shape of another rank is refused without
    // reading past its end.
    if (!halfOrFloat(projection, half_) || shape.size() != 3 || projection.strides().size() != 3 || shape[0] < 1 ||
        shape[1] < frames || shape[2] != nemotronProjectionChannels)
        refuse("encoder_proj", projection,
               "is not a [1, " + std::to_string(frames) + ", 640] float32 or float16 array");
    s1_ = projection.strides()[1];
    s2_ = projection.strides()[2];
}

// The batch is written as dense float32 without a check. The caller keeps w + n within the frames
// given to the constructor.
void NemotronProjectionRows::gather(MLMultiArray& batch, std::int64_t w, std::int64_t n) const {
    float* out = batch.data<float>();
    const std::int64_t k = batch.shape()[1];
    const void* data = array_.dataPointer();
    for (std::int64_t f = 0; f < k; ++f) {
        float* row = out + f * nemotronProjectionChannels;
        // Clears rows left from an earlier window when fewer than K frames remain: with K = 4 and
        // n = 3, row 3 becomes zeros.
        if (f >= n) {
            std::fill(row, row + nemotronProjectionChannels, 0.0f);
            continue;
        }
        // Strides may include padding, so they are used rather than the shape. With s1_ = 704, w =
        // 3 and f = 2, the row starts at element 3520, where dense rows would put it at 3200.
        const std::int64_t base = (w + f) * s1_;
        for (std::int64_t c = 0; c < nemotronProjectionChannels; ++c) row[c] = element(data, half_, base + c * s2_);
    }
}

NemotronLogitsRows::NemotronLogitsRows(const MLMultiArray& logits, std::int64_t rows) : array_(logits) {
    const auto& shape = logits.shape();
    if (!halfOrFloat(logits, half_) || shape.size() != 4 || logits.strides().size() != 4 || shape[0] < 1 ||
        shape[1] < rows || shape[2] < 1 || shape[3] < 1)
        refuse("logits", logits, "is not a [1, " + std::to_string(rows) + ", 1, V] float32 or float16 array");
    // The stride of axis 2 is not kept, because index 0 is the one read there.
    v_ = shape[3];
    l1_ = logits.strides()[1];
    l3_ = logits.strides()[3];
}

float NemotronLogitsRows::score(std::int64_t frame, std::int64_t token) const noexcept {
    return element(array_.dataPointer(), half_, frame * l1_ + token * l3_);
}

std::int64_t NemotronLogitsRows::argmax(std::int64_t frame, std::int64_t blank) const noexcept {
    std::int64_t best = blank;
    float bestScore = std::numeric_limits<float>::lowest();
    for (std::int64_t v = 0; v < v_; ++v) {
        const float s = score(frame, v);
        // NaN fails both tests and is never chosen. Ids rise, so the strict comparison already
        // keeps the lowest id among equals; the tie test can matter only while best is still the
        // starting blank.
        if (s > bestScore || (s == bestScore && v < best)) {
            best = v;
            bestScore = s;
        }
    }
    return best;
}

std::int64_t NemotronLogitsRows::biased(std::int64_t frame, std::int64_t argmax,
                                        std::span<const NemotronVocabularyBias::Candidate> candidates) const noexcept {
    std::int64_t chosen = argmax;
    // An argmax outside the vocabulary has no score to read, so it starts from the lowest float
    // and a finite boosted candidate replaces it.
    float best = argmax >= 0 && argmax < v_ ? score(frame, argmax) : std::numeric_limits<float>::lowest();
    for (const auto& candidate : candidates) {
        if (candidate.tokenId < 0 || candidate.tokenId >= v_) continue;
        // Boosts add to the raw score. If the argmax scores 5.0, a candidate at 3.5 with boost 2.0
        // reaches 5.5 and wins; with boost 1.5 it ties and the argmax stays. Candidates do not add
        // up: each is compared with the best so far.
        const float boosted = score(frame, candidate.tokenId) + candidate.boost;
        if (boosted > best) {
            best = boosted;
            chosen = candidate.tokenId;
        }
    }
    return chosen;
}

}  // namespace vocalith
