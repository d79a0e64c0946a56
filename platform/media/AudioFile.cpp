#include "platform/media/AudioFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include "platform/media/MediaError.h"

namespace platform::media {

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Converts `count` frames from `offset` of a decoded frame to float, channel by channel.
void copyFrames(const AVFrame& f, int channels, int offset, int count, float* const* out) {
    auto fmt = static_cast<AVSampleFormat>(f.format);
    bool planar = av_sample_fmt_is_planar(fmt);
    auto fetch = [&](auto convert, auto sampleType) {
        using T = decltype(sampleType);
        for (int c = 0; c < channels; ++c) {
            float* dst = out[c];
            if (planar) {
                const T* src = reinterpret_cast<const T*>(f.extended_data[c]) + offset;
                for (int i = 0; i < count; ++i) dst[i] = convert(src[i]);
            } else {
                const T* src = reinterpret_cast<const T*>(f.extended_data[0]) + std::size_t(offset) * channels + c;
                for (int i = 0; i < count; ++i) dst[i] = convert(src[std::size_t(i) * channels]);
            }
        }
    };
    switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_FLT:
            if (planar) {
                for (int c = 0; c < channels; ++c)
                    std::memcpy(out[c], reinterpret_cast<const float*>(f.extended_data[c]) + offset, count * sizeof(float));
            } else {
                fetch([](float v) { return v; }, float{});
            }
            break;
        case AV_SAMPLE_FMT_S16: fetch([](std::int16_t v) { return float(v) * (1.0f / 32768.0f); }, std::int16_t{}); break;
        case AV_SAMPLE_FMT_S32: fetch([](std::int32_t v) { return float(double(v) * (1.0 / 2147483648.0)); }, std::int32_t{}); break;
        case AV_SAMPLE_FMT_U8: fetch([](std::uint8_t v) { return float(int(v) - 128) * (1.0f / 128.0f); }, std::uint8_t{}); break;
        case AV_SAMPLE_FMT_DBL: fetch([](double v) { return float(v); }, double{}); break;
        case AV_SAMPLE_FMT_S64: fetch([](std::int64_t v) { return float(double(v) * (1.0 / 9223372036854775808.0)); }, std::int64_t{}); break;
        default: throw MediaError(MediaError::unsupportedFormat, "Unsupported sample format in decoded audio");
    }
}

// The frames a RIFF WAV header declares in its data chunk. FFmpeg only estimates a WAV's length
// from its size, which hides a truncated file; a size of 0 or 0xFFFFFFFF (written to a pipe or
// never finished) declares nothing.
std::optional<std::int64_t> declaredWavFrames(const std::filesystem::path& path, int blockAlign) {
    if (blockAlign <= 0) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    unsigned char header[12];
    if (!in.read(reinterpret_cast<char*>(header), 12) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return std::nullopt;
    for (int chunks = 0; chunks < 64; ++chunks) {
        unsigned char chunk[8];
        if (!in.read(reinterpret_cast<char*>(chunk), 8)) return std::nullopt;
        std::uint32_t size = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | std::uint32_t(chunk[7]) << 24;
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (size == 0 || size == 0xFFFFFFFFu) return std::nullopt;
            return std::int64_t(size / std::uint32_t(blockAlign));
        }
        in.seekg(std::streamoff(size) + (size & 1), std::ios::cur);
    }
    return std::nullopt;
}

}  // namespace

struct AudioFile::Impl {
    std::string path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    AudioFormat processing;
    std::int64_t length = 0;
    std::int64_t position = 0;
    std::int64_t shortfallAllowed = -1;  // < 0: the declared length is an estimate
    std::int64_t preroll = 0;            // frames a decoder needs before a point to rebuild it
    int frameOffset = 0;                 // frames of `frame` already handed out
    int frameEnd = 0;                    // frames of `frame` that belong to the audio
    bool draining = false;
    bool ended = false;

    ~Impl() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    static std::unique_ptr<Impl> open(const std::filesystem::path& path);

    [[noreturn]] void fail(MediaError::Code code, const std::string& what, int err) const {
        throw MediaError(code, what + " " + path + ": " + avError(err));
    }

    // Makes `frame` hold the next decoded frame; false at the end of the stream.
    bool nextFrame() {
        av_frame_unref(frame);
        frameOffset = 0;
        for (;;) {
            int r = avcodec_receive_frame(codec, frame);
            if (r == 0) {
                if (frame->ch_layout.nb_channels != processing.channelCount || frame->sample_rate != int(processing.sampleRate))
                    throw MediaError(MediaError::unsupportedFormat, "The audio format changes inside " + path);
                frameEnd = frame->nb_samples;
                // The last packet of an AAC track declares how much of its decoded frame is audio
                // (the rest is encoder padding).
#if LIBAVUTIL_VERSION_MAJOR >= 58
                std::int64_t duration = frame->duration;
#else
                std::int64_t duration = frame->pkt_duration;
#endif
                if (duration > 0) {
                    auto frames = av_rescale_q(duration, format->streams[stream]->time_base, AVRational{1, frame->sample_rate});
                    if (frames > 0 && frames < frameEnd) frameEnd = int(frames);
                }
                return true;
            }
            if (r == AVERROR_EOF) return false;
            if (r != AVERROR(EAGAIN)) fail(MediaError::readFailed, "Failed to decode", r);
            if (draining) return false;
            r = av_read_frame(format, packet);
            if (r == AVERROR_EOF) {
                draining = true;
                r = avcodec_send_packet(codec, nullptr);
                if (r < 0 && r != AVERROR_EOF) fail(MediaError::readFailed, "Failed to decode", r);
                continue;
            }
            if (r < 0) fail(MediaError::readFailed, "Failed to read", r);
            if (packet->stream_index == stream) {
                r = avcodec_send_packet(codec, packet);
                av_packet_unref(packet);
                if (r < 0) fail(MediaError::readFailed, "Failed to decode", r);
            } else {
                av_packet_unref(packet);
            }
        }
    }

    // The frame on the file's timeline where the decoded `frame` begins; none without a timestamp.
    std::optional<std::int64_t> frameStart() const {
        if (frame->pts == AV_NOPTS_VALUE) return std::nullopt;
        const AVStream* st = format->streams[stream];
        const std::int64_t origin = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        return av_rescale_q(frame->pts - origin, st->time_base, AVRational{1, int(processing.sampleRate)});
    }

    // Makes the next frame handed out `target`, entering the stream at `from` (at most `target`)
    // and decoding on from there. False when the demuxer cannot go there or lands after `from`,
    // whose timestamps then cannot be trusted.
    bool enter(std::int64_t from, std::int64_t target) {
        const AVStream* st = format->streams[stream];
        const std::int64_t origin = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const std::int64_t ts = origin + av_rescale_q(from, AVRational{1, int(processing.sampleRate)}, st->time_base);
        if (av_seek_frame(format, stream, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
        avcodec_flush_buffers(codec);
        draining = ended = false;
        frameOffset = frameEnd = 0;
        for (bool first = true;; first = false) {
            if (!nextFrame()) {  // the audio ends before the target
                if (first && from < length) return false;  // where it ends is not known here
                if (first) position = length;
                ended = true;
                return true;
            }
            auto start = frameStart();
            if (!start || (first && *start > from) || (!first && *start > target)) return false;
            position = *start + frameEnd;
            if (position > target) {
                frameOffset = int(target - *start);
                position = target;
                return true;
            }
        }
    }

    void checkComplete() const {
        if (shortfallAllowed >= 0 && position + shortfallAllowed < length)
            throw MediaError(MediaError::truncated, "The audio data of " + path + " is cut short: " +
                                                        std::to_string(position) + " of " + std::to_string(length) +
                                                        " frames could be read");
    }
};

AudioFile::AudioFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioFile::~AudioFile() = default;

const AudioFormat& AudioFile::processingFormat() const noexcept { return impl_->processing; }
std::int64_t AudioFile::length() const noexcept { return impl_->length; }
std::int64_t AudioFile::framePosition() const noexcept { return impl_->position; }

void AudioFile::seek(std::int64_t frame) {
    frame = std::max<std::int64_t>(frame, 0);
    if (frame == impl_->position && !impl_->ended) return;
    if (impl_->position < frame && frame - impl_->position <= impl_->preroll) {
        skip(frame - impl_->position);
        return;
    }
    const std::int64_t from = frame - impl_->preroll;
    if (from > 0 && impl_->enter(from, frame)) return;
    // Near the start, or where the demuxer cannot enter exactly: from the start, as a first read.
    impl_ = Impl::open(impl_->path);
    skip(frame);
}

void AudioFile::skip(std::int64_t frames) {
    Impl& d = *impl_;
    while (frames > 0 && !d.ended) {
        if (d.frameOffset >= d.frameEnd && !d.nextFrame()) {
            d.ended = true;
            break;
        }
        const int n = int(std::min<std::int64_t>(d.frameEnd - d.frameOffset, frames));
        d.frameOffset += n;
        d.position += n;
        frames -= n;
    }
}

void AudioFile::read(PCMBuffer& buffer, std::uint32_t frames) {
    Impl& d = *impl_;
    if (!(buffer.format() == d.processing))
        throw MediaError(MediaError::invalidFormat, "The buffer's format does not match the file's processing format");
    const int channels = d.processing.channelCount;
    std::uint32_t want = std::min(frames, buffer.frameCapacity());
    std::uint32_t filled = 0;
    float* out[AudioFile::maxChannelCount];
    buffer.setFrameLength(0);
    while (filled < want && !d.ended) {
        if (d.frameOffset >= d.frameEnd && !d.nextFrame()) {
            d.ended = true;
            break;
        }
        int n = std::min<int>(d.frameEnd - d.frameOffset, int(want - filled));
        for (int c = 0; c < channels; ++c) out[c] = buffer.floatChannelData(c) + filled;
        copyFrames(*d.frame, channels, d.frameOffset, n, out);
        d.frameOffset += n;
        filled += std::uint32_t(n);
        d.position += n;
    }
    buffer.setFrameLength(filled);
    if (d.ended && filled == 0) d.checkComplete();
}

std::unique_ptr<AudioFile::Impl> AudioFile::Impl::open(const std::filesystem::path& path) {
    // Failures reach the caller as errors; FFmpeg's own warnings would only clutter standard error.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    auto d = std::make_unique<AudioFile::Impl>();
    d->path = path.string();
    // A path is a local file, never a protocol or a list of files ("concat:...", "http:..."),
    // and nothing inside the file may make FFmpeg open anything but local files.
    std::error_code ec;
    std::string url = "file:" + std::filesystem::absolute(path, ec).string();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int r = avformat_open_input(&d->format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0) d->fail(MediaError::openFailed, "Cannot open", r);
    // The samples of a 16-bit WAV go through every format prober as they are read, in case
    // compressed audio hides under the PCM tag: some 0.1 ms a kilobyte, 13 ms for a five-second
    // voice prompt. Such audio shows in the first packet (FFmpeg finds MP3 there), so the probe
    // stops after it.
    if (std::string_view(d->format->iformat->name) == "wav" && d->format->nb_streams > 0 &&
        std::all_of(d->format->streams, d->format->streams + d->format->nb_streams,
                    [](const AVStream* s) { return s->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE; }))
        d->format->probesize = 4096;
    r = avformat_find_stream_info(d->format, nullptr);
    if (r < 0) d->fail(MediaError::openFailed, "Cannot read the streams of", r);
    // Once the streams are known, WAV data comes in 64 KiB packets rather than 4 KiB: an hour is
    // then thousands of packets to demux and decode, not tens of thousands. (Set before the probe,
    // it would make the probe read and decode far more.) Other demuxers have no such option.
    if (d->format->priv_data && d->format->iformat->priv_class)
        av_opt_set_int(d->format->priv_data, "max_size", 65536, 0);
    const AVCodec* decoder = nullptr;
    d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (d->stream < 0 || !decoder) d->fail(MediaError::unsupportedFormat, "No decodable audio stream in", d->stream);
    AVStream* st = d->format->streams[d->stream];
    d->codec = avcodec_alloc_context3(decoder);
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (!d->codec || !d->packet || !d->frame) throw std::bad_alloc();
    d->codec->pkt_timebase = st->time_base;  // so that frames skipped by the decoder move their timestamps
    if ((r = avcodec_parameters_to_context(d->codec, st->codecpar)) < 0 ||
        (r = avcodec_open2(d->codec, decoder, nullptr)) < 0)
        d->fail(MediaError::unsupportedFormat, "Cannot decode the audio of", r);
    int rate = d->codec->sample_rate;
    int channels = d->codec->ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0)
        throw MediaError(MediaError::unsupportedFormat, "The audio of " + d->path + " has no sample rate or channels");
    // A header can claim anything; readers size their buffers by the rate and channel count.
    if (rate > AudioFile::maxSampleRate)
        throw MediaError(MediaError::unsupportedFormat, "The audio of " + d->path + " claims an implausible sample rate of " +
                                                            std::to_string(rate) + " Hz");
    if (channels > AudioFile::maxChannelCount)
        throw MediaError(MediaError::unsupportedFormat, "The audio of " + d->path + " claims " +
                                                            std::to_string(channels) + " channels");
    d->processing = AudioFormat::standard(rate, channels);
    // Only a length the file itself declares (not one estimated from the bit rate) can show that
    // audio is missing at the end; codecs with priming and padding get one frame of slack.
    const bool pcm = av_get_exact_bits_per_sample(st->codecpar->codec_id) > 0;
    const bool wav = d->format->iformat && std::string_view(d->format->iformat->name) == "wav";
    if (auto declared = pcm && wav ? declaredWavFrames(path, st->codecpar->block_align) : std::nullopt) {
        d->length = *declared;
        d->shortfallAllowed = 0;
    } else if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        d->length = av_rescale_q(st->duration, st->time_base, AVRational{1, rate});
        if (d->format->duration_estimation_method == AVFMT_DURATION_FROM_STREAM) {
            d->shortfallAllowed = pcm ? 0 : std::max(st->codecpar->frame_size, 4096);
        }
    } else if (d->format->duration != AV_NOPTS_VALUE && d->format->duration > 0) {
        d->length = av_rescale_q(d->format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, rate});
    }
    // One frame of AAC and MP3 depends on the one before; Opus declares what it needs.
    d->preroll = pcm ? 0 : std::max<std::int64_t>({st->codecpar->seek_preroll, 2 * std::int64_t(st->codecpar->frame_size), 4096});
    return d;
}

std::unique_ptr<AudioFile> openAudioFileForReading(const std::filesystem::path& path) {
    return std::unique_ptr<AudioFile>(new AudioFile(AudioFile::Impl::open(path)));
}

}  // namespace platform::media
