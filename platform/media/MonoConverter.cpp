/*
 * Averages PCM channels to mono and, when the input and output rates differ, streams the result
 * through one soxr state. The constructor decides once whether a resampler exists; a null
 * resampler_ makes the convert methods append directly and finish do nothing. The soxr state
 * carries history between calls, so buffers must arrive in stream order, and finish must follow
 * the last one to get the tail.
 */
#include "platform/media/MonoConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <soxr.h>

#include "platform/media/MediaError.h"

namespace platform::media {

struct MonoConverter::Resampler {
    soxr_t soxr = nullptr;
    double ratio = 1;
    ~Resampler() { soxr_delete(soxr); }

    std::vector<float> scratch = std::vector<float>(1 << 16);

    // Runs soxr over `count` input frames (or, with `in` null, until flushed). soxr is several
    // times faster fed in cache-sized pieces and given ample output room per call.
    void process(const float* in, std::size_t count, std::vector<float>& out) {
        // A call with 40000 frames is fed as 16384, 16384 and 7232 when soxr takes each piece
        // whole; used may be smaller, so consumed advances by what was really taken.
        constexpr std::size_t piece = 16384;
        std::size_t consumed = 0;
        for (;;) {
            const std::size_t n = in ? std::min(piece, count - consumed) : 0;
            std::size_t used = 0, made = 0;
            soxr_error_t e = in ? soxr_process(soxr, in + consumed, n, &used, scratch.data(), scratch.size(), &made)
                                : soxr_process(soxr, nullptr, 0, nullptr, scratch.data(), scratch.size(), &made);
            if (e) throw MediaError(MediaError::conversionFailed, std::string("Resampling failed: ") + e);
            out.insert(out.end(), scratch.begin(), scratch.begin() + std::ptrdiff_t(made));
            consumed += used;
            // With input, the loop ends once all of it is taken, and output that soxr still holds
            // comes with a later call. When flushing, an empty result is the sign that nothing is
            // left.
            if (in ? consumed >= count : made == 0) return;
        }
    }
};

void downmixToMono(const PCMBuffer& buffer, std::uint32_t frames, float* mono) {
    const AudioFormat& f = buffer.format();
    const int channels = f.channelCount;
    const float scale = 1.0f / float(channels);
    const bool isFloat = f.commonFormat == CommonFormat::pcmFloat32;
    if (!f.interleaved || channels == 1) {
        // One channel has the same layout interleaved or not, so it shares this branch. Planes
        // start frameCapacity frames apart, not frameLength, so a partly filled buffer still needs
        // the full stride.
        std::size_t stride = buffer.frameCapacity();
        if (isFloat) {
            const float* base = reinterpret_cast<const float*>(buffer.data());
            if (channels == 1) {
                std::memcpy(mono, base, frames * sizeof(float));
                return;
            }
            // Summing plane by plane walks memory in order; the first channel overwrites mono, so
            // it needs no clearing beforehand.
            for (std::uint32_t i = 0; i < frames; ++i) mono[i] = base[i];
            for (int c = 1; c < channels; ++c) {
                const float* ch = base + c * stride;
                for (std::uint32_t i = 0; i < frames; ++i) mono[i] += ch[i];
            }
            for (std::uint32_t i = 0; i < frames; ++i) mono[i] *= scale;
        } else {
            const std::int16_t* base = reinterpret_cast<const std::int16_t*>(buffer.data());
            // One factor both averages and maps 16-bit samples to the range -1 to 1: stereo 16384
            // and 0 sum to 16384, and times 0.5 / 32768 that gives 0.25.
            const float s = scale / 32768.0f;
            for (std::uint32_t i = 0; i < frames; ++i) {
                int sum = 0;
                for (int c = 0; c < channels; ++c) sum += base[c * stride + i];
                mono[i] = float(sum) * s;
            }
        }
        return;
    }
    if (isFloat) {
        const float* src = reinterpret_cast<const float*>(buffer.data());
        for (std::uint32_t i = 0; i < frames; ++i, src += channels) {
            float sum = 0;
            for (int c = 0; c < channels; ++c) sum += src[c];
            mono[i] = sum * scale;
        }
    } else {
        const std::int16_t* src = reinterpret_cast<const std::int16_t*>(buffer.data());
        const float s = scale / 32768.0f;
        for (std::uint32_t i = 0; i < frames; ++i, src += channels) {
            int sum = 0;
            for (int c = 0; c < channels; ++c) sum += src[c];
            mono[i] = float(sum) * s;
        }
    }
}

MonoConverter::MonoConverter(const AudioFormat& input, double outputRate) : input_(input), outputRate_(outputRate) {
    // NaN would slip past the comparison with 0, so isfinite is tested too.
    if (!input.isValid() || !std::isfinite(outputRate) || outputRate <= 0)
        throw MediaError(MediaError::invalidFormat, "Cannot convert " + input.description() + " to mono at " +
                                                        std::to_string(outputRate) + " Hz");
    if (input.sampleRate == outputRate) return;
    auto r = std::make_unique<Resampler>();
    r->ratio = outputRate / input.sampleRate;
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    // One channel is enough, since downmixing comes first; the resampling work does not grow with
    // the channel count.
    r->soxr = soxr_create(input.sampleRate, outputRate, 1, &error, &io, &quality, &runtime);
    if (error || !r->soxr)
        throw MediaError(MediaError::conversionFailed, std::string("Cannot create the resampler: ") + (error ? error : "unknown"));
    resampler_ = std::move(r);
}

// Defined here because unique_ptr needs the complete Resampler to destroy it, and the header only
// declares that type.
MonoConverter::~MonoConverter() = default;

std::size_t MonoConverter::outputFrames(std::int64_t frames) const noexcept {
    if (frames <= 0) return 0;
    if (!resampler_) return std::size_t(frames);
    // 1000 frames from 48000 to 16000 Hz give 333.33, so 333.
    return std::size_t(std::llround(double(frames) * resampler_->ratio));
}

void MonoConverter::convert(const PCMBuffer& buffer, std::vector<float>& out) {
    if (!(buffer.format() == input_))
        throw MediaError(MediaError::invalidFormat, "The buffer's format does not match the converter's input format");
    std::uint32_t frames = buffer.frameLength();
    if (frames == 0) return;
    if (!resampler_) {
        std::size_t at = out.size();
        out.resize(at + frames);
        // The address is taken after resize, which may move the storage.
        downmixToMono(buffer, frames, out.data() + at);
        return;
    }
    // Planar mono float is already what soxr is set up to take, so the copy through mono_ is
    // skipped.
    if (input_.channelCount == 1 && !input_.interleaved && input_.commonFormat == CommonFormat::pcmFloat32) {
        resampler_->process(buffer.floatChannelData(0), frames, out);
        return;
    }
    mono_.resize(frames);
    downmixToMono(buffer, frames, mono_.data());
    resampler_->process(mono_.data(), frames, out);
}

void MonoConverter::convert(const float* mono, std::size_t count, std::vector<float>& out) {
    if (input_.channelCount != 1)
        throw MediaError(MediaError::invalidFormat, "Mono samples given to a converter of " + input_.description());
    if (count == 0) return;
    if (!resampler_) {
        out.insert(out.end(), mono, mono + count);
        return;
    }
    resampler_->process(mono, count, out);
}

void MonoConverter::finish(std::vector<float>& out) {
    if (resampler_) resampler_->process(nullptr, 0, out);
}

}  // namespace platform::media
