/*
 * Opens a media file with FFmpeg and sums up its usable audio and video streams as tracks with
 * durations. Other streams are skipped, so a track's index can differ from its stream's index in
 * the file.
 */
#include "platform/media/MediaAsset.h"

#include <system_error>

#include "platform/media/internal/Av.h"

namespace platform::media {

av::Input av::openInput(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw MediaError(MediaError::openFailed, "Cannot open " + path + ": no such file");
    // If the size cannot be read, file_size returns the largest value rather than 0, and the open
    // below decides.
    if (std::filesystem::file_size(path, ec) == 0)
        throw MediaError(MediaError::openFailed, "Cannot open " + path + ": the file is empty");
    AVFormatContext* raw = nullptr;
    check(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), MediaError::openFailed, "Cannot open " + path);
    Input input(raw);
    check(avformat_find_stream_info(raw, nullptr), MediaError::openFailed, "Cannot read " + path);
    return input;
}

// The pointer leads into `tracks`, so it lasts only while this AssetInfo and its vector stay
// unchanged; nullptr when no track matches.
const AssetTrack* AssetInfo::firstTrack(MediaType type) const noexcept {
    for (const auto& t : tracks)
        if (t.mediaType == type) return &t;
    return nullptr;
}

AssetInfo loadAsset(const std::filesystem::path& path) {
    auto input = av::openInput(path.string());
    AssetInfo info;
    MediaTime longest = MediaTime::zero();
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* s = input->streams[i];
        const AVCodecParameters* p = s->codecpar;
        AssetTrack t;
        if (p->codec_type == AVMEDIA_TYPE_AUDIO && p->sample_rate > 0 && p->ch_layout.nb_channels > 0) {
            t.mediaType = MediaType::audio;
            t.sampleRate = p->sample_rate;
            // Cover art appears as a video stream flagged as an attached picture; without this
            // test a song with artwork would gain a video track.
            t.channelCount = p->ch_layout.nb_channels;
        } else if (p->codec_type == AVMEDIA_TYPE_VIDEO && p->width > 0 && p->height > 0 &&
                   !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            t.mediaType = MediaType::video;
            t.width = p->width;
            t.height = p->height;
        } else {
            continue;
        }
        // An unknown stream duration is AV_NOPTS_VALUE, which is negative, so the test for > 0
        // catches it too. The container's duration then stands in, counted in microseconds:
        // 2500000 is 2.5 s.
        t.duration = s->duration > 0 ? av::toMediaTime(s->duration, s->time_base) : MediaTime::invalid();
        if (!t.duration.isValid() && input->duration > 0)
            t.duration = MediaTime::make(input->duration, AV_TIME_BASE);
        if (!t.duration.isValid()) t.duration = MediaTime::zero();
        if (t.duration > longest) longest = t.duration;
        info.tracks.push_back(t);
    }
    if (info.tracks.empty()) throw MediaError(MediaError::openFailed, "Cannot read " + path.string() + ": it holds no audio or video");
    // The longest track counts only when the container gives no duration; with none known anywhere
    // the result is zero.
    info.duration = input->duration > 0 ? MediaTime::make(input->duration, AV_TIME_BASE) : longest;
    return info;
}

}  // namespace platform::media
