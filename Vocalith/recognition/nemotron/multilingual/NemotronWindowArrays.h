#pragma once
// The arrays of one speculative window: the chunk's encoder projection gathered K frames at a time
// into the batched joint's input, and the batched joint's scores read frame by frame. Both are read
// in place through their strides, float16 widened on the fly; their shapes and types are checked
// once, against what is then read without checks.

#include <cstdint>
#include <span>
#include <string_view>

#include "Vocalith/recognition/nemotron/multilingual/NemotronVocabularyBias.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

// Projection channels per frame of the batched joint's input.
inline constexpr std::int64_t nemotronProjectionChannels = 640;

// A [1, >= frames, 640] float32 or float16 projection; refused with ASRError.processingFailed
// naming "encoder_proj" otherwise.
class NemotronProjectionRows {
public:
    NemotronProjectionRows(const platform::ml::MLMultiArray& projection, std::int64_t frames);
    // Rows w ..< w + n into the first n rows of a dense float32 [1, K, 640] buffer, zeros after.
    void gather(platform::ml::MLMultiArray& batch, std::int64_t w, std::int64_t n) const;

private:
    const platform::ml::MLMultiArray& array_;
    bool half_ = false;
    std::int64_t s1_ = 0, s2_ = 0;
};

// A [1, >= rows, >= 1, V] float32 or float16 score array; refused with ASRError.processingFailed
// naming "logits" otherwise.
class NemotronLogitsRows {
public:
    NemotronLogitsRows(const platform::ml::MLMultiArray& logits, std::int64_t rows);
    std::int64_t vocabularySize() const noexcept { return v_; }
    float score(std::int64_t frame, std::int64_t token) const noexcept;
    // The best token of a frame, the lowest id among equal maxima; the blank when no score is
    // above the lowest float (all NaN or -inf).
    std::int64_t argmax(std::int64_t frame, std::int64_t blank) const noexcept;
    // The argmax after the boosts: a candidate below V replaces the choice only with a strictly
    // larger boosted score.
    std::int64_t biased(std::int64_t frame, std::int64_t argmax,
                        std::span<const NemotronVocabularyBias::Candidate> candidates) const noexcept;

private:
    const platform::ml::MLMultiArray& array_;
    bool half_ = false;
    std::int64_t v_ = 0, l1_ = 0, l3_ = 0;
};

}  // namespace vocalith
