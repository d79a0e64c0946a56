/*
 * Turns timed audio and video buffers into an MP4 or M4A file, using FFmpeg's encoders and muxer.
 * A writer takes its inputs first, then startWriting opens an encoder per input and writes the
 * header, and startSession sets the source time that becomes zero; append refuses buffers before
 * that. Video frames are converted to YUV 4:2:0 and encoded at once, while audio is resampled,
 * laid on a sample-counted timeline and cut into encoder frames through a FIFO. Packets from both
 * pass through place and writeOut to the writer's single muxer context, where a failure marks the
 * whole writer failed. finishWriting empties the encoders, closes the file and, if it was
 * fragmented, replaces it with a plain copy.
 */
#include "platform/media/AssetWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/media/AssetExport.h"
#include "platform/media/internal/Av.h"

namespace platform::media {

namespace {

// Presentation-time jitter that audio placement tolerates before it inserts silence or cuts an
// overlap: capture clocks wobble by far less, a lost buffer is longer.
constexpr double audioJitterSeconds = 0.005;
// Video time base: exact for every common frame rate.
constexpr AVRational videoTimeBase{1, 90000};
// A key frame (and with it a new fragment) at least this often.
constexpr std::int64_t keyFrameInterval = 90000;

// One channel has the same bytes either way, so mono counts as packed even when not flagged
// interleaved. append makes the same choice when it sets its plane pointers; the two must agree.
AVSampleFormat sampleFormatOf(const AudioFormat& f) {
    const bool planar = !f.interleaved && f.channelCount > 1;
    if (f.commonFormat == CommonFormat::pcmFloat32) return planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
    return planar ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S16;
}

}  // namespace

// Holds the muxer context from startWriting until finishWriting or a failed start drops it.
struct AssetWriter::Impl {
    av::Output context;
};

// Encoding state of one track. startWriting fills in the stream, encoder and frame; the counters
// then carry the track's position from one append to the next.
struct AssetWriterInput::Impl {
    AVStream* stream = nullptr;
    av::Codec encoder;
    // Reused for every picture or block of samples, so it is made writable before each refill: the
    // encoder may still hold a reference to the last contents.
    av::Frame frame;
    av::Packet packet = av::makePacket();
    bool finished = false;
    bool flushed = false;
    // Audio.
    av::Swr swr;
    // The format swr was built for; a buffer in another format makes append rebuild it.
    std::optional<AudioFormat> swrInput;
    // Bridges buffers of any length and the encoder's fixed frame size.
    av::Fifo fifo;
    std::vector<std::vector<float>> converted;
    // Plane pointers, kept so an append allocates nothing once the sizes settle.
    std::vector<std::uint8_t*> outPlanes;
    std::vector<const std::uint8_t*> inPlanes;
    std::vector<void*> fifoPlanes;
    // Counts inserted silence and leaves out cut overlaps. The difference between placed and
    // encoded is what waits in the FIFO.
    std::int64_t placed = 0;   // samples on the file's timeline so far
    std::int64_t encoded = 0;  // samples handed to the encoder
    // Video.
    av::Sws sws;
    // In 1/90000 s ticks; the minimum value means that no frame has come yet.
    std::int64_t lastPts = std::numeric_limits<std::int64_t>::min();
    std::int64_t lastKeyPts = std::numeric_limits<std::int64_t>::min();
    // Length given to the last frame when no usable session end is known; stays 0 if only one
    // frame came.
    std::int64_t lastInterval = 0;
    av::Packet held = av::makePacket();  // the newest frame, until its length is known
    bool holding = false;
};

AssetWriterInput::AssetWriterInput(MediaType mediaType, OutputSettings settings)
    : mediaType_(mediaType), settings_(std::move(settings)), impl_(std::make_unique<Impl>()) {}

AssetWriterInput::~AssetWriterInput() = default;

// False before startWriting, after markAsFinished and once the writer has failed, completed or
// been destroyed.
bool AssetWriterInput::isReadyForMoreMediaData() const noexcept {
    return owner_ && owner_->status() == AssetWriter::Status::writing && !impl_->finished;
}

// Only stops further appends. Samples in the FIFO and the held video packet are written by
// finishWriting.
void AssetWriterInput::markAsFinished() { impl_->finished = true; }

// Checks for the muxer up front, so its absence throws here; the file itself is not created until
// startWriting. The log level is process-wide FFmpeg state, hence set once.
std::unique_ptr<AssetWriter> AssetWriter::make(const std::filesystem::path& url, FileType fileType) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    const char* name = fileType == FileType::appleM4A ? "ipod" : "mp4";
    if (!av_guess_format(name, nullptr, nullptr))
        throw MediaError(MediaError::openFailed, std::string("No muxer for ") + name);
    return std::unique_ptr<AssetWriter>(new AssetWriter(url, fileType));
}

AssetWriter::AssetWriter(std::filesystem::path url, FileType fileType)
    : url_(std::move(url)), fileType_(fileType), impl_(std::make_unique<Impl>()) {}

// Inputs are shared and can outlive the writer. Clearing the back pointer makes a late append
// return false instead of following a dangling pointer.
AssetWriter::~AssetWriter() {
    // A writer released unfinished leaves what it flushed: fragments already on disk stay readable.
    for (auto& input : inputs_) input->owner_ = nullptr;
}

// An input belongs to one writer and can join only before startWriting. Video needs an MP4 file
// and even sides, because 4:2:0 chroma has half the width and height: 1920x1080 passes, 1921x1080
// does not.
bool AssetWriter::canAdd(const AssetWriterInput& input) const noexcept {
    if (status_ != Status::unknown || input.owner_) return false;
    if (input.mediaType() == MediaType::audio) {
        const auto* s = std::get_if<AudioOutputSettings>(&input.outputSettings());
        return s && s->formatID == formatMPEG4AAC && std::isfinite(s->sampleRate) && s->sampleRate >= 8000 &&
               s->sampleRate <= 96000 && s->numberOfChannels >= 1 && s->numberOfChannels <= 8 && s->encoderBitRate > 0;
    }
    const auto* s = std::get_if<VideoOutputSettings>(&input.outputSettings());
    return fileType_ == FileType::mpeg4 && s && s->codec == videoCodecH264 && s->width >= 2 && s->height >= 2 &&
           s->width <= 16384 && s->height <= 16384 && s->width % 2 == 0 && s->height % 2 == 0 && s->averageBitRate > 0;
}

// A refused input is not attached and nothing is reported; callers that need to know ask canAdd
// first.
void AssetWriter::add(const std::shared_ptr<AssetWriterInput>& input) {
    if (!canAdd(*input)) return;
    input->owner_ = this;
    inputs_.push_back(input);
}

// The first reason is kept, since later errors are often consequences of it. Leaving the writing
// state also makes all inputs refuse further buffers.
void AssetWriter::fail(const std::string& reason) {
    if (status_ == Status::failed) return;
    status_ = Status::failed;
    error_ = reason;
}

// The muxer takes over the packet's reference and leaves the packet blank, so callers can reuse
// it. It may hold packets back to interleave the tracks by time.
bool AssetWriter::write(AVPacket* packet) {
    const int r = av_interleaved_write_frame(impl_->context.get(), packet);
    if (r < 0) {
        fail("Writing " + url_.string() + " failed: " + av::errorText(r));
        return false;
    }
    return true;
}

// Works once, with at least one input added; any other call puts the writer in the failed state.
// Encoders open before their streams are described, and all streams exist before the header is
// written.
bool AssetWriter::startWriting() {
    if (status_ != Status::unknown || inputs_.empty()) {
        fail("Nothing to write");
        return false;
    }
    try {
        AVFormatContext* raw = nullptr;
        av::check(avformat_alloc_output_context2(&raw, nullptr, fileType_ == FileType::appleM4A ? "ipod" : "mp4",
                                                 url_.c_str()),
                  MediaError::openFailed, "Creating " + url_.string());
        // Owned from here on, so an exception further down cannot leak it.
        impl_->context.reset(raw);
        AVFormatContext* ctx = raw;
        bool hasVideo = false;
        for (auto& input : inputs_) {
            auto& in = *input->impl_;
            if (input->mediaType() == MediaType::audio) {
                const auto& s = std::get<AudioOutputSettings>(input->outputSettings());
                const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
                if (!codec) throw MediaError(MediaError::openFailed, "No AAC encoder");
                in.encoder.reset(avcodec_alloc_context3(codec));
                AVCodecContext* e = in.encoder.get();
                e->sample_fmt = AV_SAMPLE_FMT_FLTP;
                e->sample_rate = int(s.sampleRate);
                av_channel_layout_default(&e->ch_layout, s.numberOfChannels);
                e->bit_rate = s.encoderBitRate;
                // One tick per sample, which lets append use its sample count directly as the
                // timestamp.
                e->time_base = AVRational{1, e->sample_rate};
                // MP4 keeps the codec configuration in the header, not in the packets. The flag
                // has to be set before the encoder opens.
                if (ctx->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
                av::check(avcodec_open2(e, codec, nullptr), MediaError::openFailed, "Opening the AAC encoder");
                // A starting size of 16384 samples; the FIFO grows when a write needs more.
                in.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, s.numberOfChannels, 1 << 14));
                in.frame = av::makeFrame();
                // The frame size is known only once the encoder is open.
                in.frame->nb_samples = e->frame_size;
                in.frame->format = e->sample_fmt;
                in.frame->sample_rate = e->sample_rate;
                av_channel_layout_copy(&in.frame->ch_layout, &e->ch_layout);
                av::check(av_frame_get_buffer(in.frame.get(), 0), MediaError::openFailed, "Allocating audio frames");
                in.converted.assign(std::size_t(s.numberOfChannels), {});
            } else {
                hasVideo = true;
                const auto& s = std::get<VideoOutputSettings>(input->outputSettings());
                const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
                if (!codec) throw MediaError(MediaError::openFailed, "No H.264 encoder (libx264)");
                in.encoder.reset(avcodec_alloc_context3(codec));
                AVCodecContext* e = in.encoder.get();
                e->width = int(s.width);
                e->height = int(s.height);
                e->pix_fmt = AV_PIX_FMT_YUV420P;
                e->time_base = videoTimeBase;
                // Frames come at any pace (one a second or thirty), so a bit budget per frame
                // means nothing: constant quality, held to the average rate by the VBV buffer.
                e->rc_max_rate = s.averageBitRate;
                // Two seconds' worth of the rate: 8,000,000 bit/s gives a buffer of 16,000,000
                // bits. The field is an int, hence the clamp.
                e->rc_buffer_size = int(std::min<std::int64_t>(s.averageBitRate * 2, INT32_MAX));
                e->gop_size = 1 << 20;  // key frames come by time, below
                // With no reordering, packets leave in presentation order; place depends on this
                // to work out durations.
                e->max_b_frames = 0;
                if (ctx->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
                AVDictionary* opts = nullptr;
                av_dict_set(&opts, "profile", "high", 0);
                av_dict_set(&opts, "preset", "veryfast", 0);
                // No look-ahead: a frame is encoded at once, also at one frame per second, and
                // reaches the file when the next one comes.
                av_dict_set(&opts, "tune", "zerolatency", 0);
                // Makes the key frames requested by append IDR frames, where decoding and a new
                // fragment can start.
                av_dict_set(&opts, "forced-idr", "1", 0);
                av_dict_set(&opts, "crf", "23", 0);
                const int r = avcodec_open2(e, codec, &opts);
                // FFmpeg leaves unused options in the dictionary, so it is freed before the check
                // below can throw.
                av_dict_free(&opts);
                av::check(r, MediaError::openFailed, "Opening the H.264 encoder");
                in.frame = av::makeFrame();
                in.frame->format = e->pix_fmt;
                in.frame->width = e->width;
                in.frame->height = e->height;
                av::check(av_frame_get_buffer(in.frame.get(), 0), MediaError::openFailed, "Allocating video frames");
            }
            in.stream = avformat_new_stream(ctx, nullptr);
            if (!in.stream) throw MediaError(MediaError::openFailed, "Adding a stream");
            av::check(avcodec_parameters_from_context(in.stream->codecpar, in.encoder.get()), MediaError::openFailed,
                      "Describing a stream");
            // Only a request: writing the header may change the stream's time base, which is why
            // writeOut rescales.
            in.stream->time_base = in.encoder->time_base;
        }
        av::check(avio_open(&ctx->pb, url_.c_str(), AVIO_FLAG_WRITE), MediaError::openFailed,
                  "Creating " + url_.string());
        AVDictionary* opts = av::audioOnlyMovieTimescale(ctx);
        if (fragmented_) {
            // delay_moov keeps the edit list that hides the encoder's priming samples.
            av_dict_set(&opts, "movflags", hasVideo ? "+frag_keyframe+delay_moov+default_base_moof"
                                                    : "+delay_moov+default_base_moof", 0);
            // Without video there are no key frames to cut at, so fragments are cut by time:
            // 1,000,000 microseconds, or one second.
            if (!hasVideo) av_dict_set(&opts, "frag_duration", "1000000", 0);
            // Pushes written data out to the file after each packet instead of leaving it in the
            // I/O buffer.
            ctx->flush_packets = 1;
        }
        const int r = avformat_write_header(ctx, &opts);
        av_dict_free(&opts);
        av::check(r, MediaError::openFailed, "Writing the header of " + url_.string());
    } catch (const MediaError& e) {
        fail(e.description());
        impl_->context.reset();
        return false;
    }
    status_ = Status::writing;
    return true;
}

// Only the first call counts. With a start of 100 s, a buffer stamped 100.5 s lands at 0.5 s in
// the file.
void AssetWriter::startSession(MediaTime sourceTime) {
    if (status_ == Status::writing && !sessionStart_) sessionStart_ = sourceTime;
}

// The latest valid call wins. finishWriting uses it for the length of the last video frame; it
// cuts no audio already appended.
void AssetWriter::endSession(MediaTime sourceTime) {
    if (status_ == Status::writing && sessionStart_ && sourceTime.isValid()) sessionEnd_ = sourceTime;
}

// Converts from encoder ticks to the time base the muxer settled on; without this, timestamps
// would be off whenever the two differ.
bool AssetWriterInput::writeOut(AVPacket* packet) {
    av_packet_rescale_ts(packet, impl_->encoder->time_base, impl_->stream->time_base);
    packet->stream_index = impl_->stream->index;
    return owner_->write(packet);
}

// Audio goes straight out, while video runs one packet behind, because a frame's length is known
// only when the next arrives. Packets at 0 and 3000 ticks give the first a duration of 3000, or
// 1/30 s. The caller's packet comes back empty either way.
bool AssetWriterInput::place(AVPacket* packet) {
    if (mediaType_ != MediaType::video) return writeOut(packet);
    Impl& in = *impl_;
    if (in.holding) {
        // Frames come in presentation order (no B-frames): the held one lasts until this one.
        in.held->duration = packet->pts - in.held->pts;
        in.holding = false;
        if (!writeOut(in.held.get())) return false;
    }
    // Moving into a packet does not release what it held, so it is cleared first.
    av_packet_unref(in.held.get());
    av_packet_move_ref(in.held.get(), packet);
    in.holding = true;
    return true;
}

// The end is in ticks from the session start. A frame held at 90000 with an end of 99000 lasts
// 9000 ticks, or 0.1 s; with no end, or one not after the frame, it repeats the previous interval.
bool AssetWriterInput::placeLast(std::optional<std::int64_t> end) {
    Impl& in = *impl_;
    if (!in.holding) return true;
    in.holding = false;
    in.held->duration = end && *end > in.held->pts ? *end - in.held->pts : in.lastInterval;
    return writeOut(in.held.get());
}

// False has two meanings: a refused buffer or failed conversion leaves the writer writing, whereas
// an encoder, muxer or FIFO error also marks it failed. The status tells them apart.
bool AssetWriterInput::append(const SampleBuffer& buffer) {
    if (!isReadyForMoreMediaData() || !owner_->sessionStart_ || buffer.mediaType() != mediaType_) return false;
    if (!buffer.isValid() || !buffer.dataIsReady()) return false;
    const MediaTime offset = buffer.presentationTimeStamp() - *owner_->sessionStart_;
    if (!offset.isValid()) return false;
    Impl& in = *impl_;
    AVCodecContext* e = in.encoder.get();
    // One frame can yield no packet or several, so packets are read until the encoder asks for
    // more input; it is then ready for the next frame.
    auto sendFrame = [&](AVFrame* frame) {
        if (avcodec_send_frame(e, frame) < 0) {
            owner_->fail("Encoding failed");
            return false;
        }
        for (;;) {
            const int r = avcodec_receive_packet(e, in.packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                owner_->fail("Encoding failed: " + av::errorText(r));
                return false;
            }
            if (!place(in.packet.get())) return false;
        }
    };

    if (mediaType_ == MediaType::video) {
        const auto& f = buffer.videoFormat();
        if (!f || f->width <= 0 || f->height <= 0 || buffer.dataSize() < f->frameBytes()) return false;
        const std::int64_t pts = av::toStreamTime(offset, videoTimeBase);
        // Refuses frames from before the session start and those that do not advance by at least
        // one tick, since durations come from the differences.
        if (pts < 0 || pts <= in.lastPts) return false;
        if (av_frame_make_writable(in.frame.get()) < 0) return false;
        const auto* src = reinterpret_cast<const std::uint8_t*>(buffer.data());
        const int w = f->width, h = f->height;
        const std::uint8_t* planes[3];
        int strides[3];
        AVPixelFormat srcFormat;
        if (f->pixelFormat == PixelFormat::bgra) {
            planes[0] = src;
            strides[0] = w * 4;
            srcFormat = AV_PIX_FMT_BGRA;
        } else {
            // Chroma sizes round up for odd dimensions. A 5x3 picture has 15 luma bytes and 3x2
            // chroma planes, so U starts at byte 15 and V at byte 21. Rows are tightly packed.
            const int cw = (w + 1) / 2, ch = (h + 1) / 2;
            planes[0] = src;
            planes[1] = src + std::size_t(w) * h;
            planes[2] = planes[1] + std::size_t(cw) * ch;
            strides[0] = w;
            strides[1] = strides[2] = cw;
            srcFormat = AV_PIX_FMT_YUV420P;
        }
        // A picture already in the encoder's format and size is copied without the scaler.
        if (srcFormat == AV_PIX_FMT_YUV420P && w == e->width && h == e->height) {
            av_image_copy(in.frame->data, in.frame->linesize, planes, strides, AV_PIX_FMT_YUV420P, w, h);
        } else {
            // The call either returns the old context or frees it and makes a new one, so
            // ownership is released to it first.
            in.sws.reset(sws_getCachedContext(in.sws.release(), w, h, srcFormat, e->width, e->height, AV_PIX_FMT_YUV420P,
                                              SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!in.sws) return false;
            sws_scale(in.sws.get(), planes, strides, 0, h, in.frame->data, in.frame->linesize);
        }
        in.frame->pts = pts;
        // The first frame is a key frame, then the first one at least 90000 ticks (1 s) after the
        // last key. At 30 frames a second that is every 30th; at one frame every two seconds,
        // every frame.
        const bool key = in.lastKeyPts == std::numeric_limits<std::int64_t>::min() || pts - in.lastKeyPts >= keyFrameInterval;
        // The frame object is reused, so the type must be set back to NONE or later frames would
        // stay key frames.
        in.frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (key) in.lastKeyPts = pts;
        if (in.lastPts != std::numeric_limits<std::int64_t>::min()) in.lastInterval = pts - in.lastPts;
        in.lastPts = pts;
        return sendFrame(in.frame.get());
    }

    // Audio.
    const auto& f = buffer.audioFormat();
    if (!f || !f->isValid() || f->channelCount > 64) return false;
    const std::uint32_t n = buffer.numSamples();
    if (n == 0) return true;
    // The plane pointers below reach this far into the data, so a shorter buffer is refused before
    // any read.
    if (buffer.dataSize() < std::size_t(n) * f->channelCount * f->bytesPerSample()) return false;
    const int outRate = e->sample_rate;
    const int outChannels = e->ch_layout.nb_channels;
    // Kept between buffers of the same format, because the resampler carries samples over from one
    // call to the next.
    if (!in.swrInput || !(*in.swrInput == *f)) {
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, f->channelCount);
        SwrContext* s = nullptr;
        const int r = swr_alloc_set_opts2(&s, &e->ch_layout, AV_SAMPLE_FMT_FLTP, outRate, &inLayout, sampleFormatOf(*f),
                                          int(std::lround(f->sampleRate)), 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        in.swr.reset(s);
        if (r < 0 || swr_init(s) < 0) {
            in.swr.reset();
            // Forgetting the format makes the next append try to build the resampler again.
            in.swrInput.reset();
            return false;
        }
        in.swrInput = *f;
    }
    // An upper bound that includes samples held in the resampler; the real count comes from
    // swr_convert. For example, 480 samples at 48000 Hz are about 441 at 44100 Hz.
    const int room = swr_get_out_samples(in.swr.get(), int(n));
    if (room < 0) return false;
    auto& out = in.outPlanes;
    out.resize(std::size_t(outChannels));
    for (int c = 0; c < outChannels; ++c) {
        if (in.converted[c].size() < std::size_t(room)) in.converted[c].resize(std::size_t(room));
        out[c] = reinterpret_cast<std::uint8_t*>(in.converted[c].data());
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(buffer.data());
    auto& planesIn = in.inPlanes;
    planesIn.assign(std::size_t(f->channelCount), nullptr);
    const bool planar = !f->interleaved && f->channelCount > 1;
    // Planar channels lie one after another: with 480 16-bit samples, the second starts at byte
    // 960. Interleaved data uses only the first pointer.
    for (int c = 0; c < (planar ? f->channelCount : 1); ++c)
        planesIn[c] = data + std::size_t(c) * n * f->bytesPerSample();
    const int got = swr_convert(in.swr.get(), out.data(), room, planesIn.data(), int(n));
    if (got < 0) return false;

    // Where these samples belong on the file's timeline decides what is written.
    const std::int64_t start = offset.valueIn(outRate);
    // 240 samples at 48000 Hz, 220 at 44100 Hz.
    const std::int64_t tolerance = std::int64_t(audioJitterSeconds * outRate);
    std::int64_t skip = 0;
    // Sends whole encoder frames and leaves the remainder in the FIFO for the next append or
    // finishWriting. Timestamps count encoded samples, so the encoded audio has no holes.
    auto drain = [&](bool all) {
        const int size = e->frame_size;
        while (av_audio_fifo_size(in.fifo.get()) >= (all ? 1 : size)) {
            const int count = std::min(av_audio_fifo_size(in.fifo.get()), size);
            if (av_frame_make_writable(in.frame.get()) < 0) return false;
            in.frame->nb_samples = count;
            av_audio_fifo_read(in.fifo.get(), reinterpret_cast<void**>(in.frame->data), count);
            in.frame->pts = in.encoded;
            in.encoded += count;
            if (!sendFrame(in.frame.get())) return false;
        }
        return true;
    };
    // Compares with the running total, so slow drift adds up and is corrected once it passes the
    // tolerance. At 48000 Hz with 48000 samples placed, a start of 48100 is simply joined on,
    // while 49000 first gets 1000 samples of silence.
    if (start - in.placed > tolerance) {
        // A gap: silence keeps every later sample at its own time.
        std::vector<float> zeros(4096, 0.0f);
        // The FIFO only reads from these, so all channels can share one block of zeros.
        std::vector<void*> zeroPlanes(std::size_t(outChannels), zeros.data());
        for (std::int64_t left = start - in.placed; left > 0;) {
            const int chunk = int(std::min<std::int64_t>(left, 4096));
            av_audio_fifo_write(in.fifo.get(), zeroPlanes.data(), chunk);
            left -= chunk;
            in.placed += chunk;
            // Encoding after each chunk keeps a long gap from piling up in the FIFO.
            if (!drain(false)) return false;
        }
    } else if (in.placed - start > tolerance) {
        // With 48000 placed, a start of 47000 and 1024 new samples, 1000 are dropped and 24
        // written. A start of 46000 drops all 1024.
        skip = std::min<std::int64_t>(in.placed - start, got);  // already covered: never shift
    }
    // Nothing is left when the overlap covers the whole buffer or the resampler has not yet given
    // any output.
    if (got > skip) {
        auto& planes = in.fifoPlanes;
        planes.resize(std::size_t(outChannels));
        for (int c = 0; c < outChannels; ++c) planes[c] = in.converted[c].data() + skip;
        if (av_audio_fifo_write(in.fifo.get(), planes.data(), int(got - skip)) < got - skip) {
            owner_->fail("Out of memory");
            return false;
        }
        in.placed += got - skip;
    }
    return drain(false);
}

// Does nothing unless the writer is writing. The order matters: encoders are emptied, the held
// frame is written, the trailer follows, and only then is the file closed.
void AssetWriter::finishWriting() {
    if (status_ != Status::writing) return;
    AVFormatContext* ctx = impl_->context.get();
    for (auto& input : inputs_) {
        auto& in = *input->impl_;
        input->impl_->finished = true;
        AVCodecContext* e = in.encoder.get();
        auto send = [&](AVFrame* frame) {
            if (avcodec_send_frame(e, frame) < 0) return false;
            for (;;) {
                const int r = avcodec_receive_packet(e, in.packet.get());
                if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
                if (r < 0) return false;
                if (!input->place(in.packet.get())) return false;
            }
        };
        bool ok = true;
        if (input->mediaType() == MediaType::audio) {
            // append leaves less than one encoder frame behind, so this normally sends a single
            // short frame; the encoder accepts one only as its last.
            while (ok && av_audio_fifo_size(in.fifo.get()) > 0) {
                const int count = std::min(av_audio_fifo_size(in.fifo.get()), e->frame_size);
                ok = av_frame_make_writable(in.frame.get()) >= 0;
                if (!ok) break;
                in.frame->nb_samples = count;
                av_audio_fifo_read(in.fifo.get(), reinterpret_cast<void**>(in.frame->data), count);
                in.frame->pts = in.encoded;
                in.encoded += count;
                ok = send(in.frame.get());
            }
        }
        // A null frame tells the encoder that no more input follows, so it gives up the packets it
        // still holds.
        if (ok) ok = send(nullptr);
        if (ok && input->mediaType() == MediaType::video) {
            std::optional<std::int64_t> end;
            // Measured from the session start, like the frame timestamps it is compared with.
            if (sessionEnd_) end = av::toStreamTime(*sessionEnd_ - *sessionStart_, e->time_base);
            ok = input->placeLast(end);
        }
        if (!ok) fail("Finishing " + url_.string() + " failed");
    }
    // Also runs when an input failed above, so the packets that did reach the muxer still get an
    // ending.
    const int r = av_write_trailer(ctx);
    if (r < 0) fail("Finishing " + url_.string() + " failed: " + av::errorText(r));
    if (ctx->pb) avio_closep(&ctx->pb);
    impl_->context.reset();
    // A failed file is left as it is and not rewritten.
    if (status_ != Status::writing) return;
    status_ = Status::completed;
    if (fragmented_) {
        // A finished file needs no fragments: rewritten as a plain file, its edit list hides the
        // encoder's priming from every decoder. Should that fail, the fragmented file stays.
        const auto plain = temporarySibling(url_, finishingTag);
        // The finished file is the source of its own rewrite, so it must already be closed here.
        // One entry per input copies the packets without encoding them again.
        std::vector<PassthroughTrack> tracks;
        // Audio ends where its last sample was placed, not where the encoder's last frame ends.
        for (const auto& input : inputs_) {
            std::optional<TimeRange> range;
            if (input->mediaType() == MediaType::audio)
                range = TimeRange{MediaTime::zero(),
                                  MediaTime::make(input->impl_->placed, input->impl_->encoder->sample_rate)};
            tracks.push_back({url_, input->mediaType(), range, MediaTime::zero()});
        }
        try {
            exportPassthrough(tracks, plain, fileType_);
            // The copy lies in the same directory, so the rename replaces the fragmented file
            // without moving data.
            std::filesystem::rename(plain, url_);
        } catch (const std::exception&) {
            std::error_code ec;
            // The error_code form does not throw, and the status stays completed whether or not
            // the rewrite worked.
            std::filesystem::remove(plain, ec);
        }
    }
}

}  // namespace platform::media
