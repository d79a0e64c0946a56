/*
 * Turns a recording into voice conditioning and moves such voices to and from disk. Audio is
 * decoded, cut or zero-padded to the encoder's fixed input and run through the model; the frames
 * that cover real audio are then copied out and, if a projection is given, reprojected in place.
 * Saved voices are bare floats with no header, so the frame count is recovered from the byte
 * count, and loading from a file or from memory ends in the same checks. No state is kept between
 * calls apart from the logger.
 */
#include "Vocalith/synthesis/pockettts/PocketTtsVoiceCloner.h"

#include <cblas.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/Float16Buffers.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizerSupport.h"
#include "platform/core/Error.h"
#include "platform/media/AudioFormat.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"
#include "platform/paths/AtomicFile.h"

namespace vocalith::PocketTtsVoiceCloner {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

static_assert(std::endian::native == std::endian::little, "voice files are little-endian floats, copied as they are");

constexpr std::int64_t width = PocketTtsConstants::embeddingDim;
constexpr std::int64_t latentWidth = PocketTtsConstants::latentDim;
// The size limit counted in floats: 125 frames of 1024 make 128000.
constexpr std::int64_t maxVoiceValues = static_cast<std::int64_t>(maxVoiceFrames) * width;

const AppLogger& logger() {
    static const AppLogger log("PocketTtsVoiceCloner");
    return log;
}

std::string oneDecimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string describe(const MLMultiArray& array) {
    return std::string(platform::ml::dataTypeName(array.dataType())) + " " +
           platform::ml::describeShape(array.shape());
}

// The voice-file size rules, judged on the byte count alone.
std::int64_t framesForSize(std::uintmax_t bytes) {
    // Whole floats are counted, so up to three trailing bytes do not enter the result: 4099 bytes
    // are 1024 values, one frame.
    const std::uintmax_t values = bytes / 4;
    // The test for fewer than 4 bytes is needed on its own: an empty file has 0 values, and 0
    // would pass the remainder test as a voice of no frames.
    if (bytes < 4 || values % width != 0)
        throw PocketTTSError::processingFailed("Invalid voice file size: " + std::to_string(bytes) +
                                               " bytes (not divisible by embedding dim " + std::to_string(width) + ")");
    const std::uintmax_t frames = values / width;
    if (values > static_cast<std::uintmax_t>(maxVoiceValues))
        throw PocketTTSError::processingFailed("Voice file too large: " + std::to_string(frames) + " frames (max " +
                                               std::to_string(maxVoiceFrames) + ")");
    return static_cast<std::int64_t>(frames);
}

// Common end of loadVoice and readVoice. The size check comes first because it bounds the
// allocation and guarantees that the copy stays within `bytes`.
PocketTtsVoiceData voiceFromBytes(const char* data, std::uintmax_t bytes, std::string_view name) {
    const std::int64_t frames = framesForSize(bytes);
    std::vector<float> prompt(static_cast<std::size_t>(frames * width));
    // Copied rather than read through a float pointer, since a byte buffer need not be aligned for
    // floats.
    std::memcpy(prompt.data(), data, prompt.size() * sizeof(float));
    if (const auto at = firstNonFiniteSample(prompt))
        throw PocketTTSError::processingFailed("Voice file holds a value that is not a finite number (value " +
                                               std::to_string(*at) + ")");
    logger().info("Loaded voice from " + std::string(name) + ": " + std::to_string(frames) + " frames (" +
                  std::to_string(bytes / 1024) + " KB)");
    // No cache snapshot is set, so estimatedVoiceCachePosition works from the frame count for a
    // loaded voice.
    return PocketTtsVoiceData{std::move(prompt), frames, std::nullopt};
}

}  // namespace

std::vector<float> loadReferenceAudio(const fs::path& file) {
    const auto format = platform::media::AudioFormat::standard(sampleRate, 1);
    if (!format.isValid()) throw PocketTTSError::processingFailed("Failed to create target audio format");
    try {
        const AudioConverter converter(format, false);
        // Cloning keeps the first 10 s: the rest of the file is never decoded.
        auto samples = converter.resampleReferenceAudio(file, maxDurationSeconds);
        // This throw is inside the try block, so it too is caught below and reaches the caller
        // with the "Failed to load audio file" prefix.
        if (samples.empty()) throw PocketTTSError::processingFailed("Audio file contains no samples");
        return samples;
    } catch (...) {
        // Whatever the converter throws is turned into processingFailed here, with the original
        // description kept in the text, so callers have one error type to handle.
        throw PocketTTSError::processingFailed("Failed to load audio file: " +
                                               platform::errorFromException(std::current_exception())->description());
    }
}

PocketTtsVoiceData cloneVoice(const fs::path& audioFile, const platform::ml::MLModel& encoder,
                              const std::optional<SpeakerProjection>& projection) {
    const auto samples = loadReferenceAudio(audioFile);
    return cloneVoice(samples, encoder, projection);
}

// The samples must already be mono at `sampleRate`, as nothing here resamples them. The span is
// only read, and the returned voice owns its own floats.
PocketTtsVoiceData cloneVoice(std::span<const float> samples, const platform::ml::MLModel& encoder,
                              const std::optional<SpeakerProjection>& projection) {
    const auto n = static_cast<std::int64_t>(samples.size());
    const double duration = static_cast<double>(n) / static_cast<double>(sampleRate);
    // Judged on the full length before any cut. An empty span lasts 0 s and stops here, so `m` is
    // at least 1 from this point on.
    if (duration < minDurationSeconds)
        throw PocketTTSError::processingFailed("Audio too short for voice cloning: " + oneDecimal(duration) +
                                               "s (minimum 1.0s required)");
    const std::int64_t m = std::min<std::int64_t>(n, encoderInputSamples);
    // Only the first `m` samples are checked because only those are copied to the encoder; a bad
    // value after the cut has no effect.
    if (const auto at = firstNonFiniteSample(samples.first(static_cast<std::size_t>(m))))
        throw PocketTTSError::processingFailed("Reference audio holds a sample that is not a finite number (sample " +
                                               std::to_string(*at) + ")");
    logger().info("Encoding " + std::to_string(m) + " samples (" + oneDecimal(duration) + "s) padded/truncated to " +
                  std::to_string(encoderInputSamples));

    auto audio = MLMultiArray::make({1, 1, encoderInputSamples}, MLMultiArrayDataType::float32);
    float* input = audio->data<float>();
    std::memcpy(input, samples.data(), static_cast<std::size_t>(m) * sizeof(float));
    // The rest of the input is written explicitly, so silence follows a short recording whatever
    // the new array held. With a full-length recording the count is 0 and nothing is written. Both
    // writes through `input` must come before the array is moved into the input map.
    std::memset(input + m, 0, static_cast<std::size_t>(encoderInputSamples - m) * sizeof(float));
    std::map<std::string, MLFeatureValue> inputs;
    inputs.emplace("audio", MLFeatureValue(std::move(audio)));
    const auto outputs = PocketTtsSynthesizer::predict(encoder, std::move(inputs));

    const auto value = outputs->featureValue("conditioning");
    // Covers both an output of that name being absent and one that is not an array.
    if (!value || !value->multiArrayValue())
        throw PocketTTSError::processingFailed("Failed to get conditioning output from encoder");
    const MLMultiArray& conditioning = *value->multiArrayValue();
    // Frames of the width the conditioner takes, in a type that widens exactly.
    const auto& shape = conditioning.shape();
    const auto type = conditioning.dataType();
    // The width must match exactly because later steps treat the result as rows of `width` floats:
    // the projection multiplies them as such, and a saved file is measured in them.
    if (shape.size() < 3 || shape[0] < 1 || shape[2] != width ||
        (type != MLMultiArrayDataType::float16 && type != MLMultiArrayDataType::float32))
        throw PocketTTSError::processingFailed("Encoder conditioning output is " + describe(conditioning) +
                                               ", expected [1, frames, 1024] float16 or float32");
    const std::int64_t encoded = shape[1];
    const std::int64_t dim = shape[2];
    // Rounds up, so a partly filled last frame counts. At 1920 samples per frame (80 ms at 24
    // kHz), 24000 samples give (24000 + 1919) / 1920 = 13 frames, the last one half audio and half
    // padding.
    const std::int64_t valid = (m + frameSize - 1) / frameSize;
    // Frames past `valid` come from padding alone and are dropped; the minimum also keeps the read
    // inside the array if the encoder returns fewer frames than expected.
    const std::int64_t frames = std::min(valid, encoded);
    logger().info("Encoded " + std::to_string(encoded) + " frames, using " + std::to_string(frames));

    auto flat = extractConditioning(conditioning, frames, dim);
    if (static_cast<std::int64_t>(flat.size()) != frames * dim)
        throw PocketTTSError::processingFailed("Conditioning extraction mismatch: got " + std::to_string(flat.size()) +
                                               ", expected " + std::to_string(frames * dim));
    // Works on the extracted copy, so the encoder's output array is left as it was. Without a
    // projection the encoder's values are the voice.
    if (projection) projectSpeakerInPlace(flat, frames, *projection);
    return PocketTtsVoiceData{std::move(flat), frames, std::nullopt};
}

std::vector<float> extractConditioning(const MLMultiArray& array, std::int64_t frames, std::int64_t dim) {
    const auto& shape = array.shape();
    const auto type = array.dataType();
    const bool half = type == MLMultiArrayDataType::float16;
    // Has to come before the strides are used: indexes 1 and 2 exist only with three dimensions,
    // and the bounds on `frames` and `dim` keep the reads below within the array.
    if (shape.size() < 3 || shape[0] < 1 || frames < 0 || dim < 0 || frames > shape[1] || dim > shape[2] ||
        (!half && type != MLMultiArrayDataType::float32))
        throw PocketTTSError::processingFailed("Cannot read " + std::to_string(frames) + " frames of " +
                                               std::to_string(dim) + " values from conditioning " + describe(array));
    const auto& strides = array.strides();
    const std::int64_t s1 = strides[1];
    const std::int64_t s2 = strides[2];
    const std::int64_t count = frames * dim;
    std::vector<float> out(static_cast<std::size_t>(count));
    // An empty request ends here, before the data pointer is touched.
    if (count == 0) return out;
    // One block copy is right only if values are adjacent and each row starts where the last
    // ended. With a row stride of 1088 and `dim` 1024, value 3 of frame 2 is read at 2 * 1088 + 3
    // = 2179 and stored at 2 * 1024 + 3 = 2051. Asking for fewer values than a row holds also
    // takes the strided path.
    const bool contiguous = s2 == 1 && s1 == dim;
    if (half) {
        const auto* source = static_cast<const platform::ml::Float16*>(array.dataPointer());
        if (contiguous) {
            float16ToFloat32Buffer(out.data(), source, count);
        } else {
            // Gathered into frame-major order, then widened in one pass.
            std::vector<platform::ml::Float16> gathered(static_cast<std::size_t>(count));
            for (std::int64_t f = 0; f < frames; ++f)
                for (std::int64_t d = 0; d < dim; ++d) gathered[static_cast<std::size_t>(f * dim + d)] = source[f * s1 + d * s2];
            float16ToFloat32Buffer(out.data(), gathered.data(), count);
        }
    } else {
        const auto* source = static_cast<const float*>(array.dataPointer());
        if (contiguous) {
            std::memcpy(out.data(), source, static_cast<std::size_t>(count) * sizeof(float));
        } else {
            // These values are already float32, so they go straight to their place in `out`
            // without a gathering buffer.
            for (std::int64_t f = 0; f < frames; ++f)
                for (std::int64_t d = 0; d < dim; ++d) out[static_cast<std::size_t>(f * dim + d)] = source[f * s1 + d * s2];
        }
    }
    return out;
}

std::vector<float> applySpeakerProjection(std::span<const float> input, std::int64_t frames,
                                          const SpeakerProjection& projection) {
    // The input is copied first, so the caller's values survive the in-place product.
    std::vector<float> values(input.begin(), input.end());
    projectSpeakerInPlace(values, frames, projection);
    return values;
}

void projectSpeakerInPlace(std::vector<float>& values, std::int64_t frames, const SpeakerProjection& projection) {
    // No frames means an empty result, and this returns before the matrix sizes are looked at, so
    // even a malformed projection passes here.
    if (frames <= 0) {
        values.clear();
        return;
    }
    // BLAS gets bare pointers and cannot check lengths, so both matrices must hold exactly 1024 *
    // 32 = 32768 floats before the calls below.
    if (static_cast<std::int64_t>(projection.encoderRecoverPinv.size()) != projectionValueCount ||
        static_cast<std::int64_t>(projection.targetProj.size()) != projectionValueCount)
        throw PocketTTSError::processingFailed(
            "Speaker projection holds " + std::to_string(projection.encoderRecoverPinv.size()) + " and " +
            std::to_string(projection.targetProj.size()) + " values, expected " + std::to_string(projectionValueCount));
    // Dividing the size avoids multiplying an unchecked `frames`, which could overflow. 2050
    // values hold 2 whole rows: asking for 3 fails, while asking for 2 works and the resize at the
    // end drops the 2 spare values.
    if (frames > static_cast<std::int64_t>(values.size()) / width)
        throw PocketTTSError::processingFailed("Speaker projection input has " + std::to_string(values.size()) +
                                               " values, fewer than " + std::to_string(frames) + " frames x 1024");
    const auto rows = static_cast<blasint>(frames);
    // X · P first, then its product with Wᵀ over X's rows, which are no longer read. OpenBLAS clears
    // an output it is to overwrite (beta 0) in a pass of its own before adding the product to it,
    // slower than a memset (a tenth of the projection): the outputs are cleared here and the
    // products added to them (beta 1), the same arithmetic.
    const auto latent = std::make_unique<float[]>(static_cast<std::size_t>(frames * latentWidth));
    // (frames x 1024) times (frames-independent 1024 x 32) gives frames x 32.
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, latentWidth, width, 1.0f, values.data(), width,
                projection.encoderRecoverPinv.data(), latentWidth, 1.0f, latent.get(), latentWidth);
    // Must stay between the two products: earlier it would wipe the input of the first, and
    // without it the second would add its result to the old rows.
    std::memset(values.data(), 0, static_cast<std::size_t>(frames * width) * sizeof(float));
    // Widens again: frames x 32 times the transposed 1024 x 32 matrix gives frames x 1024, written
    // over the original rows.
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, width, latentWidth, 1.0f, latent.get(), latentWidth,
                projection.targetProj.data(), latentWidth, 1.0f, values.data(), width);
    values.resize(static_cast<std::size_t>(frames * width));
}

// Writes the floats alone. `promptLength` is not stored; loading derives it from the size, at 4096
// bytes a frame. The view points into the voice's own memory, so nothing is copied here.
void saveVoice(const PocketTtsVoiceData& voice, const fs::path& file) {
    const auto bytes = voice.audioPrompt.size() * sizeof(float);
    const std::string_view body(reinterpret_cast<const char*>(voice.audioPrompt.data()), bytes);
    if (const auto ec = platform::paths::writeAtomically(file, body)) throw fs::filesystem_error("save voice", file, ec);
    logger().info("Saved voice to " + file.filename().string() + " (" + std::to_string(bytes / 1024) + " KB)");
}

PocketTtsVoiceData readVoice(std::string_view bytes, std::string_view name) {
    return voiceFromBytes(bytes.data(), bytes.size(), name);
}

PocketTtsVoiceData loadVoice(const fs::path& file) {
    const auto size = fs::file_size(file);
    // Called only for its throw; voiceFromBytes works out the frame count again. It also caps the
    // string allocated below.
    framesForSize(size);  // refused before the read
    std::ifstream in(file, std::ios::binary);
    if (!in) throw fs::filesystem_error("open voice file", file, std::make_error_code(std::errc::io_error));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A short read counts as a failure too, for instance if the file shrank after its size was
    // taken.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
        throw fs::filesystem_error("read voice file", file, std::make_error_code(std::errc::io_error));
    return voiceFromBytes(bytes.data(), bytes.size(), file.filename().string());
}

}  // namespace vocalith::PocketTtsVoiceCloner
