/*
 * Writes a composition of timed tracks to a media file, by one of two routes chosen in
 * exportComposition. For M4A, mixAudio converts the audio tracks to one format, sums them and
 * encodes the result. For a film, renderFilm draws and encodes the pictures into a temporary file,
 * and exportPassthrough then copies that stream and the source audio into the output without
 * encoding them again. Sources are read forward only, so times must be asked for in rising order.
 * Failures found here are thrown as MediaError, and OutputGuard deletes what was written unless
 * the export got to its end.
 */
#include "platform/media/AssetExport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "platform/media/AudioFile.h"
#include "platform/media/internal/Av.h"

namespace platform::media {

namespace fs = std::filesystem;

// The tag goes between stem and extension: film.mp4 with the tag frames becomes film.frames.mp4 in
// the same directory, so the extension still fits the contents.
std::filesystem::path temporarySibling(const fs::path& target, std::string_view tag) {
    return target.parent_path() / (target.stem().string() + "." + std::string(tag) + target.extension().string());
}

// The latest end over the tracks, not the sum of their lengths: one track at 0 s lasting 5 s and
// another at 3 s lasting 4 s give 7 s. Without tracks it is zero, and renderFilm then appends no
// frame.
MediaTime Composition::duration() const {
    MediaTime end = MediaTime::zero();
    for (const auto& t : tracks) end = std::max(end, t.at + t.duration);
    return end;
}

namespace {

// Removes a half-written output when the export fails.
struct OutputGuard {
    fs::path path;
    // Set to true only once the output is complete. A guard whose flag is never set works as a
    // plain temporary-file cleaner, as for the film in exportComposition.
    bool keep = false;
    ~OutputGuard() {
        if (keep) return;
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // this destructor would end the process.
        std::error_code ec;
        fs::remove(path, ec);
    }
};

// FFmpeg calls its M4A muxer ipod.
const char* muxerFor(FileType type) { return type == FileType::appleM4A ? "ipod" : "mp4"; }

int firstStream(AVFormatContext* in, MediaType type) {
    const AVMediaType want = type == MediaType::audio ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
    // Cover art is stored as a video stream with the attached picture flag, so an audio file with
    // a cover would otherwise seem to hold video.
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (in->streams[i]->codecpar->codec_type == want && !(in->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    return -1;
}

}  // namespace

// Copies the first matching stream of each track. Each Source holds at most one packet ready for
// output, prepared by advance; the main loop writes the one with the earliest decoding time and
// then refills that source alone.
void exportPassthrough(const std::vector<PassthroughTrack>& tracks, const fs::path& output, FileType fileType) {
    struct Source {
        const PassthroughTrack* track;
        av::Input in;
        AVStream* ist = nullptr;
        AVStream* ost = nullptr;
        std::int64_t start = 0;  // source time base
        // The maximum stands for no end, and the trimming of the last audio packet tests for it.
        std::int64_t end = std::numeric_limits<std::int64_t>::max();
        av::Packet packet = av::makePacket();
        av::Packet ahead = av::makePacket();  // the stream's next packet, once read
        bool hasAhead = false;
        // True while packet holds something ready to write. When it is still false after advance,
        // the source is finished and the main loop passes it over.
        bool pending = false;
        bool started = false;
        std::int64_t lastDuration = 0;  // source time base
    };
    std::vector<Source> sources;
    sources.reserve(tracks.size());
    AVFormatContext* raw = nullptr;
    av::check(avformat_alloc_output_context2(&raw, nullptr, muxerFor(fileType), output.c_str()), MediaError::openFailed,
              "Creating " + output.string());
    av::Output out(raw);
    for (const auto& t : tracks) {
        Source s{&t, av::openInput(t.source.string())};
        const int index = firstStream(s.in.get(), t.mediaType);
        if (index < 0)
            throw MediaError(MediaError::unsupportedFormat,
                             "Cannot read " + t.source.string() + ": it holds no " +
                                 (t.mediaType == MediaType::audio ? "audio" : "video"));
        s.ist = s.in->streams[index];
        s.ost = avformat_new_stream(raw, nullptr);
        if (!s.ost) throw MediaError(MediaError::openFailed, "Adding a stream");
        av::check(avcodec_parameters_copy(s.ost->codecpar, s.ist->codecpar), MediaError::openFailed, "Copying a stream");
        // The tag belongs to the source's container and may not be valid in this one; zero lets
        // the muxer choose its own.
        s.ost->codecpar->codec_tag = 0;
        // Only a suggestion: writing the header may change the stream's time base. Packets are
        // therefore converted to the output time base after the header is written.
        s.ost->time_base = s.ist->time_base;
        if (t.range) {
            s.start = av::toStreamTime(t.range->start, s.ist->time_base);
            s.end = av::toStreamTime(t.range->end(), s.ist->time_base);
            // Seeking backward lands at or before the start, so video can begin at a key frame
            // from which the first wanted pictures can be decoded.
            if (s.start > 0) av_seek_frame(s.in.get(), index, s.start, AVSEEK_FLAG_BACKWARD);
        }
        sources.push_back(std::move(s));
    }
    // Created only after the sources are open, so an unreadable source does not make this function
    // delete a file already at the output path.
    OutputGuard guard{output};
    av::check(avio_open(&raw->pb, output.c_str(), AVIO_FLAG_WRITE), MediaError::openFailed, "Creating " + output.string());
    AVDictionary* options = av::audioOnlyMovieTimescale(raw);
    const int written = avformat_write_header(raw, &options);
    // Frees the options the muxer did not take, before the check below can throw.
    av_dict_free(&options);
    av::check(written, MediaError::openFailed, "Writing " + output.string());

    // The source stream's next packet; false at its end.
    auto read = [&](Source& s, AVPacket* p) {
        for (;;) {
            av_packet_unref(p);
            const int r = av_read_frame(s.in.get(), p);
            if (r == AVERROR_EOF) return false;
            if (r < 0) throw MediaError(MediaError::readFailed, "Cannot read " + s.track->source.string() + ": " + av::errorText(r));
            // The demuxer returns packets of all the file's streams; the others are released at
            // the top of the loop.
            if (p->stream_index == s.ist->index) return true;
        }
    };
    // The next packet of a source that belongs in the output, shifted to output time.
    auto advance = [&](Source& s) {
        s.pending = false;
        for (;;) {
            // A packet read early to measure the one before it must be used first, or it would be
            // lost.
            if (s.hasAhead) {
                av_packet_unref(s.packet.get());
                av_packet_move_ref(s.packet.get(), s.ahead.get());
                s.hasAhead = false;
            } else if (!read(s, s.packet.get())) {
                return;
            }
            AVPacket* p = s.packet.get();
            // The presentation time decides what falls in the range, with the decoding time
            // standing in when it is missing. A packet with neither cannot be placed and is
            // skipped.
            const std::int64_t pts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
            if (pts == AV_NOPTS_VALUE) continue;
            if (pts >= s.end) return;
            if (s.track->mediaType == MediaType::audio) {
                // A packet that overlaps the start is kept whole. With a start of 48000, one at
                // 46080 lasting 1024 ends at 47104 and is dropped, while one at 47104 ends at
                // 48128 and stays. With a start of zero nothing is dropped, so packets before time
                // zero, such as encoder priming, survive.
                if (pts + std::max<std::int64_t>(p->duration, 0) <= s.start && s.start > 0) continue;
            } else if (!s.started) {
                // Video can only be decoded from a key frame, so packets ahead of the first one
                // are left out.
                if (!(p->flags & AV_PKT_FLAG_KEY)) continue;
            }
            s.started = true;
            // Packets read from fragments carry no duration, and a last frame without one would
            // fall outside the edit list: a packet lasts until the next, the last until the end
            // the stream declares (a frame's length is no interval before it), else as long as
            // the one before it.
            if (p->duration <= 0) {
                // Decoding times are compared because packets are stored in that order, while
                // presentation times may jump back and forth. If this packet is at 3000 and the
                // next at 3512, the duration becomes 512.
                const std::int64_t here = p->dts != AV_NOPTS_VALUE ? p->dts : pts;
                std::int64_t next = AV_NOPTS_VALUE;
                s.hasAhead = read(s, s.ahead.get());
                if (s.hasAhead) next = s.ahead->dts != AV_NOPTS_VALUE ? s.ahead->dts : s.ahead->pts;
                else if (s.ist->duration > 0 && s.ist->duration != AV_NOPTS_VALUE)
                    next = (s.ist->start_time != AV_NOPTS_VALUE ? s.ist->start_time : 0) + s.ist->duration;
                p->duration = next != AV_NOPTS_VALUE && next > here ? next - here : s.lastDuration;
            }
            // Kept before the conversion below, because the fallback for a packet without a
            // duration works in source units.
            s.lastDuration = p->duration;
            const std::int64_t at = av::toStreamTime(s.track->at, s.ost->time_base);
            const auto shift = [&](std::int64_t ts) {
                // Moves the range's start to the track's place in the output. With a start of
                // 48000, a track placed at zero and equal time bases, a packet at 47104 lands at
                // -896.
                return ts == AV_NOPTS_VALUE ? ts : av_rescale_q(ts - s.start, s.ist->time_base, s.ost->time_base) + at;
            };
            p->pts = shift(p->pts);
            p->dts = shift(p->dts);
            p->duration = av_rescale_q(p->duration, s.ist->time_base, s.ost->time_base);
            // Audio ends at the range's end to the sample: the edit list then hides the rest of
            // the last packet.
            if (s.track->mediaType == MediaType::audio && s.end != std::numeric_limits<std::int64_t>::max() &&
                p->pts != AV_NOPTS_VALUE)
                p->duration = std::clamp<std::int64_t>(shift(s.end) - p->pts, 0, p->duration);
            p->stream_index = s.ost->index;
            // The byte position refers to the source file and means nothing in the output.
            p->pos = -1;
            s.pending = true;
            return;
        }
    };
    for (auto& s : sources) advance(s);
    for (;;) {
        Source* next = nullptr;
        for (auto& s : sources) {
            if (!s.pending) continue;
            // The strict comparison lets the earlier track win a tie. Time bases can differ
            // between streams, so the raw numbers cannot be compared directly.
            if (!next || av_compare_ts(s.packet->dts, s.ost->time_base, next->packet->dts, next->ost->time_base) < 0) next = &s;
        }
        if (!next) break;
        // The muxer takes over the packet's reference and leaves the packet blank, so advance can
        // fill it again.
        av::check(av_interleaved_write_frame(raw, next->packet.get()), MediaError::readFailed, "Writing " + output.string());
        advance(*next);
    }
    av::check(av_write_trailer(raw), MediaError::readFailed, "Finishing " + output.string());
    avio_closep(&raw->pb);
    // Reached only after the trailer is written; without the trailer the file would lack its
    // index.
    guard.keep = true;
}

namespace {

// Decodes the first video track of a file forward, handing out the frame shown at a time.
class FrameSource {
public:
    explicit FrameSource(const fs::path& path) : in_(av::openInput(path.string())), path_(path) {
        index_ = firstStream(in_.get(), MediaType::video);
        if (index_ < 0) throw MediaError(MediaError::unsupportedFormat, "Cannot read " + path.string() + ": it holds no video");
        const AVStream* st = in_->streams[index_];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) throw MediaError(MediaError::unsupportedFormat, "Cannot decode the video of " + path.string());
        decoder_.reset(avcodec_alloc_context3(codec));
        av::check(avcodec_parameters_to_context(decoder_.get(), st->codecpar), MediaError::openFailed, "Reading " + path.string());
        av::check(avcodec_open2(decoder_.get(), codec, nullptr), MediaError::openFailed, "Decoding " + path.string());
        timeBase_ = st->time_base;
    }

    // The last frame at or before `t` (source time); the first frame before that.
    const AVFrame* frameAt(MediaTime t) {
        // Keeps two frames, the one shown and the one after it, since only the next frame's time
        // tells whether the current one still holds. With frames at 0, 0.5 and 1 s, asking for 0.7
        // s swaps once and returns the frame at 0.5 s. The pointer is good until the next call,
        // and an earlier time does not bring back a frame already passed. After the last frame
        // that frame stays; a stream without frames gives null.
        if (!haveCurrent_) haveCurrent_ = decode(current_.get());
        if (!haveNext_ && !ended_) haveNext_ = decode(next_.get());
        while (haveNext_ && timeOf(next_.get()) <= t) {
            std::swap(current_, next_);
            haveNext_ = decode(next_.get());
        }
        return haveCurrent_ ? current_.get() : nullptr;
    }

private:
    MediaTime timeOf(const AVFrame* f) const {
        const std::int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        return av::toMediaTime(ts == AV_NOPTS_VALUE ? 0 : ts, timeBase_);
    }

    // Asks the decoder for a frame first and feeds it a packet only when it wants more, because
    // one packet may yield no frame or several. Returns false once the decoder has been drained.
    bool decode(AVFrame* into) {
        for (;;) {
            const int r = avcodec_receive_frame(decoder_.get(), into);
            if (r == 0) return true;
            if (r == AVERROR_EOF) {
                ended_ = true;
                return false;
            }
            if (r != AVERROR(EAGAIN)) throw MediaError(MediaError::readFailed, "Cannot decode " + path_.string() + ": " + av::errorText(r));
            const int got = av_read_frame(in_.get(), packet_.get());
            if (got == AVERROR_EOF) {
                // A null packet starts draining, so the frames the decoder still holds back come
                // out before it reports its end.
                avcodec_send_packet(decoder_.get(), nullptr);
                continue;
            }
            if (got < 0) throw MediaError(MediaError::readFailed, "Cannot read " + path_.string() + ": " + av::errorText(got));
            if (packet_->stream_index == index_) {
                const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
                // A damaged packet is passed over and decoding goes on with the next one.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                    throw MediaError(MediaError::readFailed, "Cannot decode " + path_.string() + ": " + av::errorText(sent));
            }
            av_packet_unref(packet_.get());
        }
    }

    av::Input in_;
    fs::path path_;
    int index_ = -1;
    av::Codec decoder_;
    AVRational timeBase_{1, 1};
    av::Packet packet_ = av::makePacket();
    av::Frame current_ = av::makeFrame();
    av::Frame next_ = av::makeFrame();
    bool haveCurrent_ = false, haveNext_ = false, ended_ = false;
};

void renderFilm(const Composition& composition, const VideoComposition& vc, const fs::path& output) {
    // Sizes are rounded down to even, 1281 to 1280, because each chroma plane has half the width
    // and height. The minimum of 2 leaves at least one chroma sample.
    const int W = std::max(2, vc.renderWidth & ~1), H = std::max(2, vc.renderHeight & ~1);
    if (!vc.frameDuration.isValid() || vc.frameDuration <= MediaTime::zero())
        throw MediaError(MediaError::invalidFormat, "Invalid frame duration");
    auto writer = AssetWriter::make(output, FileType::mpeg4);
    writer->setFragmented(false);
    auto input = std::make_shared<AssetWriterInput>(
        MediaType::video, VideoOutputSettings{std::string(videoCodecH264), W, H, std::max<std::int64_t>(std::int64_t(W) * H * 2, 1'000'000)});
    writer->add(input);
    if (!writer->startWriting()) throw MediaError(MediaError::openFailed, writer->error().value_or("Cannot write the film"));
    writer->startSession(MediaTime::zero());

    std::vector<std::unique_ptr<FrameSource>> sources(composition.tracks.size());
    av::Sws sws;
    const VideoFormat format{W, H, PixelFormat::i420};
    // For 1280 by 720 the luma plane takes 921600 bytes and each of the two chroma planes 230400,
    // stored one after another.
    const std::size_t ySize = std::size_t(W) * H, cSize = std::size_t(W / 2) * (H / 2);
    const MediaTime end = composition.duration();
    std::size_t at = 0;
    for (std::int64_t k = 0;; ++k) {
        // Each time is computed from the frame number rather than by adding up, so no error builds
        // up: at 1/30 s, frame 45 is at exactly 1.5 s. The end is exclusive, so one second gives
        // frames 0 to 29.
        const MediaTime t = MediaTime::make(k * vc.frameDuration.value, vc.frameDuration.timescale);
        if (t >= end) break;
        while (at < vc.instructions.size() && vc.instructions[at].timeRange.end() <= t) ++at;
        // A new buffer for each frame, since append below takes the old one by move. Luma 16 and
        // chroma 128 are black in video range, which stays visible around the picture and wherever
        // no instruction names a track.
        std::vector<std::byte> pixels(format.frameBytes());
        std::memset(pixels.data(), 16, ySize);
        std::memset(pixels.data() + ySize, 128, 2 * cSize);
        if (at < vc.instructions.size() && vc.instructions[at].timeRange.containsTime(t) && vc.instructions[at].track) {
            const auto& ins = vc.instructions[at];
            const std::size_t index = *ins.track;
            if (index >= composition.tracks.size()) throw MediaError(MediaError::invalidFormat, "Instruction names no track");
            auto& source = sources[index];
            // Opened on first use and then kept, because the decoder's position must carry over
            // from frame to frame.
            if (!source) source = std::make_unique<FrameSource>(composition.tracks[index].source);
            const AVFrame* f = source->frameAt(t - composition.tracks[index].at);
            if (f && f->width > 0 && f->height > 0) {
                // Even offsets and sizes keep the 4:2:0 planes aligned.
                int dx = int(std::lround(ins.transform.tx)) & ~1, dy = int(std::lround(ins.transform.ty)) & ~1;
                int dw = int(std::lround(f->width * ins.transform.scale)) & ~1;
                int dh = int(std::lround(f->height * ins.transform.scale)) & ~1;
                // The offset leaves at least two pixels, so the size limits below stay valid, and
                // the limits keep the scaler's writes inside the buffer. In a film 1280 wide, a
                // picture 640 wide at offset 1000 is scaled to a width of 280. Even limits keep
                // the results even.
                dx = std::clamp(dx, 0, W - 2);
                dy = std::clamp(dy, 0, H - 2);
                dw = std::clamp(dw, 2, W - dx);
                dh = std::clamp(dh, 2, H - dy);
                // The old context is given up to the call, which returns it when the sizes and
                // format are unchanged and otherwise frees it and makes another. Releasing it
                // first prevents a double free.
                sws.reset(sws_getCachedContext(sws.release(), f->width, f->height, AVPixelFormat(f->format), dw, dh,
                                               AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
                if (!sws) throw MediaError(MediaError::conversionFailed, "Cannot scale the filmed frames");
                auto* base = reinterpret_cast<std::uint8_t*>(pixels.data());
                std::uint8_t* dst[3] = {base + std::size_t(dy) * W + dx,
                                        base + ySize + std::size_t(dy / 2) * (W / 2) + dx / 2,
                                        base + ySize + cSize + std::size_t(dy / 2) * (W / 2) + dx / 2};
                const int strides[3] = {W, W / 2, W / 2};
                sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, strides);
            }
        }
        if (!input->append(SampleBuffer::video(format, t, std::move(pixels))))
            throw MediaError(MediaError::conversionFailed, writer->error().value_or("Cannot encode the film"));
    }
    writer->finishWriting();
    // Finishing returns no result here, so the writer's status tells whether the file was
    // completed.
    if (writer->status() != AssetWriter::Status::completed)
        throw MediaError(MediaError::readFailed, writer->error().value_or("Cannot write the film"));
}

// One composition track's audio, converted to the mix's format and read forward.
struct MixSource {
    std::unique_ptr<AudioFile> file;
    std::unique_ptr<PCMBuffer> piece;
    av::Swr swr;
    // The channels grow and shrink together, so the length of the first one stands for all.
    std::vector<std::vector<float>> pending;  // per output channel
    // Samples at the front of pending already mixed. It never passes the end of pending, which
    // keeps the unsigned subtraction in addInto from wrapping.
    std::size_t read = 0;
    std::int64_t start = 0, length = 0;  // output samples
    bool ended = false;

    // Adds the source's next `count` samples into `mix` from `offset` on; a source that ends
    // early adds silence.
    void addInto(std::vector<std::vector<float>>& mix, std::size_t offset, std::size_t count, int channels) {
        while (pending[0].size() - read < count && !ended) refill(channels);
        // The position moves on with each call, so successive calls must ask for adjacent
        // stretches of the track, as the block loop in mixAudio does.
        const std::size_t have = std::min(count, pending[0].size() - read);
        for (int c = 0; c < channels; ++c)
            for (std::size_t i = 0; i < have; ++i) mix[c][offset + i] += pending[c][read + i];
        read += have;
        // Used samples are erased only after more than 65536 have gathered, so the rest is not
        // moved down for each block.
        if (read > (1u << 16)) {
            for (auto& p : pending) p.erase(p.begin(), p.begin() + std::ptrdiff_t(read));
            read = 0;
        }
    }

    void refill(int channels) {
        file->read(*piece, piece->frameCapacity());
        const int n = int(piece->frameLength());
        std::vector<const std::uint8_t*> in(std::size_t(piece->format().channelCount));
        for (int c = 0; c < piece->format().channelCount; ++c)
            in[c] = reinterpret_cast<const std::uint8_t*>(piece->floatChannelData(c));
        // The converter may hold samples from earlier calls, so the room is its own upper estimate
        // plus a margin. The buffers are cut back to the count really delivered afterwards.
        const int room = swr_get_out_samples(swr.get(), n) + 16;
        std::vector<std::uint8_t*> out(static_cast<std::size_t>(channels));
        const std::size_t old = pending[0].size();
        for (int c = 0; c < channels; ++c) {
            pending[c].resize(old + std::size_t(room));
            out[c] = reinterpret_cast<std::uint8_t*>(pending[c].data() + old);
        }
        // When the file gives no more frames, a call without input flushes the samples still held
        // in the converter; after that flush the source counts as ended.
        const int got = n > 0 ? swr_convert(swr.get(), out.data(), room, in.data(), n) : swr_convert(swr.get(), out.data(), room, nullptr, 0);
        if (got < 0) throw MediaError(MediaError::conversionFailed, "Cannot convert audio for the mix");
        for (auto& p : pending) p.resize(old + std::size_t(got));
        if (n == 0) ended = true;
    }
};

// Works in two passes: the first opens the files and settles the output format, the second builds
// the converters, which need that format. Then the tracks are summed block by block and each block
// is encoded at once, so the whole mix is never held in memory.
void mixAudio(const Composition& composition, const fs::path& output) {
    std::vector<MixSource> sources;
    int rate = 0, channels = 1;
    for (const auto& t : composition.tracks) {
        if (t.mediaType != MediaType::audio) continue;
        MixSource s;
        s.file = openAudioFileForReading(t.source);
        const AudioFormat& f = s.file->processingFormat();
        // The first audio track sets the rate, and the others are converted to it. One source with
        // two or more channels makes the mix stereo; more than two are mixed down.
        if (!rate) rate = int(std::lround(f.sampleRate));
        channels = std::max(channels, std::min(f.channelCount, 2));
        sources.push_back(std::move(s));
    }
    if (sources.empty()) throw MediaError(MediaError::openFailed, "Nothing to mix: no audio track");
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels);
    std::size_t i = 0;
    for (const auto& t : composition.tracks) {
        if (t.mediaType != MediaType::audio) continue;
        // This loop skips the same tracks as the first one, so the counter pairs each track with
        // the source opened for it.
        auto& s = sources[i++];
        const AudioFormat& f = s.file->processingFormat();
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, f.channelCount);
        SwrContext* raw = nullptr;
        const int r = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLTP, rate, &inLayout,
                                          f.channelCount > 1 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT,
                                          int(std::lround(f.sampleRate)), 0, nullptr);
        // Ownership passes before the checks, so a throw below still frees the converter.
        s.swr.reset(raw);
        // A mono track sounds in both channels at its own level, as it does played on its own
        // (the converter's default would put it 3 dB down, below a stereo track beside it).
        const double bothChannels[] = {1.0, 1.0};
        // The matrix has one row per output channel and one column for the single input, and it
        // must be set before swr_init.
        if (r >= 0 && f.channelCount == 1 && channels == 2 && swr_set_matrix(raw, bothChannels, 1) < 0)
            throw MediaError(MediaError::conversionFailed, "Cannot convert audio for the mix");
        if (r < 0 || swr_init(raw) < 0) throw MediaError(MediaError::conversionFailed, "Cannot convert audio for the mix");
        s.piece = std::make_unique<PCMBuffer>(f, 8192);
        s.pending.assign(std::size_t(channels), {});
        s.start = t.at.valueIn(rate);
        s.length = t.duration.valueIn(rate);
    }
    std::int64_t total = 0;
    // Like the composition's duration, but over audio tracks alone and in output samples.
    for (const auto& s : sources) total = std::max(total, s.start + s.length);

    auto writer = AssetWriter::make(output, FileType::appleM4A);
    writer->setFragmented(false);
    auto input = std::make_shared<AssetWriterInput>(
        MediaType::audio, AudioOutputSettings{formatMPEG4AAC, double(rate), channels, channels == 2 ? 128000 : 64000});
    writer->add(input);
    if (!writer->startWriting()) throw MediaError(MediaError::openFailed, writer->error().value_or("Cannot write the mix"));
    writer->startSession(MediaTime::zero());
    const AudioFormat mixFormat{double(rate), channels, CommonFormat::pcmFloat32, false};
    constexpr std::int64_t block = 4096;
    std::vector<std::vector<float>> mix(static_cast<std::size_t>(channels), std::vector<float>(block));
    for (std::int64_t p = 0; p < total; p += block) {
        const std::int64_t n = std::min(block, total - p);
        // Cleared for each block because the sources add to what is there; stretches no track
        // covers stay silent.
        for (auto& m : mix) std::fill(m.begin(), m.end(), 0.0f);
        for (auto& s : sources) {
            // The part of this block the track covers. For a block from 4096 to 8192 and a track
            // starting at 6000 and running past the block, from is 6000 and to is 8192, so 2192
            // samples go in at offset 1904.
            const std::int64_t from = std::max(p, s.start), to = std::min(p + n, s.start + s.length);
            if (to > from) s.addInto(mix, std::size_t(from - p), std::size_t(to - from), channels);
        }
        std::vector<std::byte> data(std::size_t(n) * channels * sizeof(float));
        for (int c = 0; c < channels; ++c) {
            // Channels are stored one after another, spaced by n rather than by the block size,
            // because the last block may be shorter.
            auto* dst = reinterpret_cast<float*>(data.data()) + std::size_t(c) * n;
            // Loud tracks can add up beyond full scale: 0.8 and 0.7 give 1.5, which is cut to 1.
            for (std::int64_t k = 0; k < n; ++k) dst[k] = std::clamp(mix[c][k], -1.0f, 1.0f);
        }
        if (!input->append(SampleBuffer::audio(mixFormat, MediaTime::make(p, rate), std::uint32_t(n), std::move(data))))
            throw MediaError(MediaError::conversionFailed, writer->error().value_or("Cannot encode the mix"));
    }
    writer->finishWriting();
    if (writer->status() != AssetWriter::Status::completed)
        throw MediaError(MediaError::readFailed, writer->error().value_or("Cannot write the mix"));
}

}  // namespace

// The M4A preset ignores the video composition; the film route requires one. In a film each audio
// track stays a stream of its own, while the M4A holds a single mix.
void exportComposition(const Composition& composition, const VideoComposition* videoComposition, ExportPreset preset,
                       const fs::path& output) {
    OutputGuard guard{output};
    if (preset == ExportPreset::appleM4A) {
        mixAudio(composition, output);
        guard.keep = true;
        return;
    }
    if (!videoComposition) throw MediaError(MediaError::invalidFormat, "A film needs a video composition");
    const fs::path film = temporarySibling(output, "frames");
    // Its keep flag is never set, so the intermediate film is deleted after success as well as
    // after a failure.
    OutputGuard filmGuard{film};
    renderFilm(composition, *videoComposition, film);
    // The film already runs on the composition's time, so it is copied whole from zero. Audio is
    // taken from the start of its source for the track's duration and shifted to the track's
    // place.
    std::vector<PassthroughTrack> tracks{{film, MediaType::video, std::nullopt, MediaTime::zero()}};
    for (const auto& t : composition.tracks)
        if (t.mediaType == MediaType::audio)
            tracks.push_back({t.source, MediaType::audio, TimeRange{MediaTime::zero(), t.duration}, t.at});
    exportPassthrough(tracks, output, FileType::mpeg4);
    guard.keep = true;
}

}  // namespace platform::media
