#pragma once
// Private to the media layer's .cpp files: FFmpeg's headers and owning handles for its objects.
// Nothing outside platform/media includes this.

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/media/MediaError.h"
#include "platform/media/MediaTime.h"

namespace platform::media::av {

inline std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Throws MediaError(code) with "<what>: <FFmpeg's reason>" when `result` is negative.
inline int check(int result, MediaError::Code code, const std::string& what) {
    if (result < 0) throw MediaError(code, what + ": " + errorText(result));
    return result;
}

struct CodecDeleter { void operator()(AVCodecContext* c) const { avcodec_free_context(&c); } };
struct FrameDeleter { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct PacketDeleter { void operator()(AVPacket* p) const { av_packet_free(&p); } };
struct SwrDeleter { void operator()(SwrContext* s) const { swr_free(&s); } };
struct SwsDeleter { void operator()(SwsContext* s) const { sws_freeContext(s); } };
struct FifoDeleter { void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); } };
struct InputDeleter { void operator()(AVFormatContext* f) const { avformat_close_input(&f); } };
struct OutputDeleter {
    void operator()(AVFormatContext* f) const {
        if (f->pb && !(f->oformat->flags & AVFMT_NOFILE)) avio_closep(&f->pb);
        avformat_free_context(f);
    }
};

using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Swr = std::unique_ptr<SwrContext, SwrDeleter>;
using Sws = std::unique_ptr<SwsContext, SwsDeleter>;
using Fifo = std::unique_ptr<AVAudioFifo, FifoDeleter>;
using Input = std::unique_ptr<AVFormatContext, InputDeleter>;
using Output = std::unique_ptr<AVFormatContext, OutputDeleter>;

inline Frame makeFrame() { return Frame(av_frame_alloc()); }
inline Packet makePacket() { return Packet(av_packet_alloc()); }

// A stream time as a media time (invalid for AV_NOPTS_VALUE).
inline MediaTime toMediaTime(std::int64_t ts, AVRational tb) {
    if (ts == AV_NOPTS_VALUE || tb.num <= 0 || tb.den <= 0) return MediaTime::invalid();
    if (tb.num == 1) return MediaTime::make(ts, tb.den);
    return MediaTime::make(av_rescale_q(ts, tb, AVRational{1, HostClock::timescale}), HostClock::timescale);
}
// A media time in a stream's time base, rounded to the nearest tick.
inline std::int64_t toStreamTime(const MediaTime& t, AVRational tb) {
    return av_rescale_q_rnd(t.value, AVRational{1, t.timescale}, tb, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

// Muxer options for an MPEG-4 file whose streams are all audio: a movie timescale of the first
// stream's sample rate, so that the edit list (priming and length) holds to the sample instead
// of to the millisecond. Null (no options) when a stream is not audio.
inline AVDictionary* audioOnlyMovieTimescale(const AVFormatContext* out) {
    if (out->nb_streams == 0) return nullptr;
    for (unsigned i = 0; i < out->nb_streams; ++i)
        if (out->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "movie_timescale", out->streams[0]->codecpar->sample_rate, 0);
    return options;
}

// Opens a file for reading and reads its stream information; MediaError(openFailed) otherwise.
Input openInput(const std::string& path);

}  // namespace platform::media::av
