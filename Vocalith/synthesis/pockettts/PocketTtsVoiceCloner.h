#pragma once
// Voice cloning: a recording becomes a voice through the Mimi encoder (10 s at 24 kHz mono in, one
// 1024-wide conditioning frame per 80 ms out), optionally reprojected into a pack's speaker space;
// cloned voices are stored as headerless little-endian float32 files of 1 to 125 frames.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Vocalith/synthesis/pockettts/PocketTtsConstants.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstantsBundle.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace vocalith::PocketTtsVoiceCloner {

// The reprojection of a shared-encoder clone into a pack's speaker space: two 1024 × 32 matrices,
// row-major.
struct SpeakerProjection {
    std::vector<float> encoderRecoverPinv;
    std::vector<float> targetProj;
    bool operator==(const SpeakerProjection&) const = default;
};
inline constexpr std::int64_t projectionValueCount = 32768;

// Every failure is PocketTTSError::processingFailed, except errors of the model layer and of file
// reads and writes, which pass through.
PocketTtsVoiceData cloneVoice(const std::filesystem::path& audioFile, const platform::ml::MLModel& encoder,
                              const std::optional<SpeakerProjection>& projection);
PocketTtsVoiceData cloneVoice(std::span<const float> samples, const platform::ml::MLModel& encoder,
                              const std::optional<SpeakerProjection>& projection);

// The file in place only once it is whole: a failed save leaves any earlier file as it was.
void saveVoice(const PocketTtsVoiceData& voice, const std::filesystem::path& file);
// The size is judged before anything is read.
PocketTtsVoiceData loadVoice(const std::filesystem::path& file);
// The voice a file of these bytes holds; `name` is for the log line.
PocketTtsVoiceData readVoice(std::string_view bytes, std::string_view name);

// 24 kHz mono float samples of the file's first 10 s (the rest is never decoded); a sample that
// is not a finite number fails.
std::vector<float> loadReferenceAudio(const std::filesystem::path& file);

// Batch 0 of a [batch, F, D] float16 or float32 array, read by its strides, frame-major; refuses
// other types and extents beyond the array's.
std::vector<float> extractConditioning(const platform::ml::MLMultiArray& array, std::int64_t frames, std::int64_t dim);

// (X · P) · Wᵀ for `frames` rows of 1024.
std::vector<float> applySpeakerProjection(std::span<const float> input, std::int64_t frames,
                                          const SpeakerProjection& projection);

// The same product written over the first `frames` rows of `values`, which keeps only them: the
// narrow middle product is all the memory it takes.
void projectSpeakerInPlace(std::vector<float>& values, std::int64_t frames, const SpeakerProjection& projection);

}  // namespace vocalith::PocketTtsVoiceCloner
