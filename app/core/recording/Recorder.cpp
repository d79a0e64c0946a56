/*
 * Records system audio, microphone and film segments into separate files and, at the stop, joins
 * the film with the sound. Two mechanisms share the work: `control_` lets one start, stop or
 * filming change run at a time, while `queue_` carries the samples to their writers and is where
 * the writers and the filming stream are swapped. Buffers come in through deliver(), are routed on
 * the queue and appended to a TrackWriter. stop() first sets the range to keep, then stops the
 * streams, drains the queue, finishes the writers and builds the result. The microphone-only mode
 * bypasses the writers, and its file is trimmed afterwards.
 */
#include "app/core/recording/Recorder.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <unistd.h>

#include "app/core/recording/FilmingSize.h"
#include "app/core/recording/ScreenFilming.h"
#include "app/core/recording/TrackOffsets.h"
#include "platform/media/AssetExport.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaError.h"
#include "platform/paths/AtomicFile.h"

namespace ostrel {

namespace fs = std::filesystem;
using namespace platform::media;

namespace {

std::string recorderErrorText(RecorderError::Case c) {
    switch (c) {
        case RecorderError::Case::noDisplay:
            return "No display available to capture from. Check Screen & System Audio Recording permission.";
        case RecorderError::Case::alreadyRecording: return "A recording is already running.";
        case RecorderError::Case::micUnavailable:
            // Here the microphone is the sound server's: there is no permission pane to send the
            // user to.
            return "The microphone could not be opened. Make sure the sound server (PulseAudio or PipeWire) runs and "
                   "offers a microphone: pactl list short sources";
    }
    return {};
}

// Positive when `to` is later than `from`.
double secondsBetween(Recorder::Date from, Recorder::Date to) {
    return std::chrono::duration<double>(to - from).count();
}

// Seconds from the recording's start to a track's first kept sample; never negative.
double offsetOf(const TrackWriter& w, MediaTime startTime) {
    // Dereferences firstPTS(), so callers check hasSamples() or firstPTS() first. With a start at
    // 100 s and a first sample at 100.5 s the offset is 0.5. If keepFrom then moves both the start
    // and the track's limit to 103 s, the offset is 0.
    const MediaTime base = w.keepFrom && *w.keepFrom > *w.firstPTS() ? *w.keepFrom : *w.firstPTS();
    const double offset = (base - startTime).toSeconds();
    return offset >= 0 ? offset : 0;
}

// A writer exists from the start of a recording, but a source that delivered nothing leaves it
// without a first timestamp.
bool hasSamples(const std::shared_ptr<TrackWriter>& w) { return w && w->firstPTS(); }

// Appends and tells whether this was the track's first sample.
bool appendFirst(TrackWriter& w, const SampleBuffer& buffer) {
    // Read before append(), which may set the first timestamp.
    const bool had = w.firstPTS().has_value();
    w.append(buffer);
    return !had && w.firstPTS();
}

}  // namespace

RecorderError::RecorderError(Case c) : ErrorKind(std::string(domain), std::int64_t(c), recorderErrorText(c)), case_(c) {}

Recorder::Recorder() = default;
Recorder::~Recorder() = default;

void Recorder::start(const fs::path& folder, std::shared_ptr<CaptureStream> stream) {
    std::lock_guard control(control_);
    startLocked(folder, std::move(stream));
}

// Audio comes first, and its failure reaches the caller. A failure to film is swallowed here, so
// the recording continues with sound alone.
void Recorder::start(const fs::path& folder, std::shared_ptr<CaptureStream> stream, platform::screen::Screen* screen,
                     const std::optional<platform::screen::ContentFilter>& capture) {
    std::lock_guard control(control_);
    startLocked(folder, std::move(stream));
    if (!capture) return;
    try {
        // Thrown inside the try on purpose of the same handling: a missing screen also means a
        // recording without video.
        if (!screen) throw RecorderError(RecorderError::Case::noDisplay);
        filmOnScreen(*screen, *capture);
    } catch (const std::exception&) {
        // The recording goes on without video.
        queue_.sync([&] { videoStream_.reset(); });
    }
}

void Recorder::startLocked(const fs::path& folder, std::shared_ptr<CaptureStream> stream) {
    if (isRecording()) throw RecorderError(RecorderError::Case::alreadyRecording);
    fs::create_directories(folder);
    folder_ = folder;
    micOnly_ = false;
    // Made before the stream exists, so the queue only ever sees them set.
    systemWriter_ = std::make_shared<TrackWriter>(folder / "system.m4a", TrackWriter::Kind::audio());
    micWriter_ = std::make_shared<TrackWriter>(folder / "mic.m4a", TrackWriter::Kind::audio());
    // Taken before the capture starts, so that samples stamped after this moment get a positive
    // offset.
    startTime_ = HostClock::now();
    stream->startCapture();
    // Assigned only after startCapture() has returned, so a capture that throws is not stored as
    // the running stream.
    audioStream_ = std::move(stream);
}

// The recorder writes its file itself, so no TrackWriter is made. A set `micRecorder_` is what
// later sends stop() to stopMicOnly().
void Recorder::startMicOnly(const fs::path& folder, std::shared_ptr<AudioRecorder> recorder) {
    std::lock_guard control(control_);
    if (isRecording()) throw RecorderError(RecorderError::Case::alreadyRecording);
    if (!recorder) throw RecorderError(RecorderError::Case::micUnavailable);
    fs::create_directories(folder);
    folder_ = folder;
    micRecorder_ = std::move(recorder);
    micOnly_ = true;
}

// Takes no lock itself; the callers already hold `control_`.
void Recorder::startVideo(double contentWidth, double contentHeight, double pointPixelScale,
                          const FilmingStreamMaker& makeStream) {
    if (!folder_) return;
    const SegmentSize size = segmentSize(contentWidth, contentHeight, pointPixelScale);
    FilmingConfiguration configuration;
    configuration.width = size.width;
    configuration.height = size.height;
    configuration.minimumFrameInterval = minimumFrameInterval(filmingFrameRate());
    // The number is the count of segments so far: video-0.mp4, then video-1.mp4. Names do not
    // repeat within a recording because the list is cleared only in stop().
    const fs::path url = *folder_ / ("video-" + std::to_string(videoWriters_.size()) + ".mp4");
    auto writer = std::make_shared<TrackWriter>(url, TrackWriter::Kind::video(configuration.width, configuration.height));
    // Added before the stream starts, so the last writer in the list is the new segment's by the
    // time its frames are accepted. If the stream then fails to start, the writer stays without
    // samples and stop() leaves it out of the film.
    queue_.sync([&] { videoWriters_.push_back(writer); });
    auto stream = makeStream(configuration);
    stream->startCapture();
    // Frames routed before this assignment are dropped, because routeSampleBuffer() accepts only
    // those of the current `videoStream_`.
    queue_.sync([&] { videoStream_ = std::move(stream); });
}

void Recorder::startVideo(platform::screen::Screen& screen, const platform::screen::ContentFilter& filter) {
    const auto& rect = filter.contentRect;
    startVideo(rect.width, rect.height, filter.pointPixelScale, [&](const FilmingConfiguration& configuration) {
        return std::make_shared<ScreenFilmingStream>(*this, screen, filter, configuration);
    });
}

// Does nothing without a running audio stream, which includes the microphone-only mode, or while a
// filming stream is active. Unlike in start(), a failure to film reaches the caller.
void Recorder::startFilming(platform::screen::Screen& screen, const platform::screen::ContentFilter& filter) {
    std::lock_guard control(control_);
    if (!audioStream_ || videoStream_ || !folder_) return;
    filmOnScreen(screen, filter);
}

// Only a display filter is rebuilt, from the content shareable now and this process's id; other
// styles are filmed as given.
void Recorder::filmOnScreen(platform::screen::Screen& screen, const platform::screen::ContentFilter& filter) {
    platform::screen::ContentFilter chosen = filter;
    if (filter.style == platform::screen::ContentFilter::Style::display) {
        try {
            chosen = filmingFilter(screen.shareableContent(), filter, std::int32_t(::getpid()));
        } catch (const platform::Error&) {
            // Filmed as given.
        }
    }
    startVideo(screen, chosen);
}

void Recorder::startFilming(double contentWidth, double contentHeight, double pointPixelScale,
                            const FilmingStreamMaker& makeStream) {
    std::lock_guard control(control_);
    if (!audioStream_ || videoStream_ || !folder_) return;
    startVideo(contentWidth, contentHeight, pointPixelScale, makeStream);
}

void Recorder::stopFilming() {
    std::lock_guard control(control_);
    if (!videoStream_) return;
    try {
        videoStream_->stopCapture();
    } catch (...) {
        // Filming ends all the same.
    }
    // Holds the segment's writer so that it can be finished after the queue step.
    std::shared_ptr<TrackWriter> last = videoWriters_.empty() ? nullptr : videoWriters_.back();
    queue_.sync([&] {
        videoStream_.reset();
        // Every frame routed so far was stamped before now: the segment ends here, before the
        // next one can begin.
        if (last) last->stoppedAt = HostClock::now();
    });
    // Finished outside the queue, so closing the file does not hold up the audio buffers. No frame
    // can follow, since the stream was cleared on the queue.
    if (last) last->finish();
}

// Returns at once; the buffer travels with the posted block. `from` serves only as an identity to
// compare and is not dereferenced.
void Recorder::deliver(const CaptureStream* from, SampleBuffer buffer, StreamOutputType type) {
    queue_.post([this, from, buffer = std::move(buffer), type] { routeSampleBuffer(from, buffer, type); });
}

void Recorder::routeSampleBuffer(const CaptureStream* from, const SampleBuffer& buffer, StreamOutputType type) {
    switch (type) {
        case StreamOutputType::audio:
            if (systemWriter_ && appendFirst(*systemWriter_, buffer)) noteTrackOffsets();
            break;
        case StreamOutputType::microphone:
            if (micWriter_ && appendFirst(*micWriter_, buffer)) noteTrackOffsets();
            break;
        case StreamOutputType::screen:
            // The sender has to be the current filming stream. A late frame from a stopped stream
            // would otherwise land in the next segment's file. The two audio cases do not check
            // the sender.
            if (videoStream_ && videoStream_.get() == from && !videoWriters_.empty()) videoWriters_.back()->append(buffer);
            break;
    }
}

// Runs on the queue at a track's first sample, so the file is written with one offset at first and
// rewritten with both once the other track begins.
void Recorder::noteTrackOffsets() {
    if (!folder_) return;
    TrackOffsets offsets;
    if (hasSamples(systemWriter_)) offsets.system = offsetOf(*systemWriter_, startTime_);
    if (hasSamples(micWriter_)) offsets.mic = offsetOf(*micWriter_, startTime_);
    // Without it a crash leaves the tracks at 0, out of step; the recording goes on regardless.
    (void)platform::paths::writeAtomically(*folder_ / trackOffsetsFile, encodeTrackOffsets(offsets));
}

// Reports only the current audio stream; a filming stream that fails is ignored, and so is the
// audio stream once stop() has released it. The handler runs on the calling thread.
void Recorder::streamStopped(const CaptureStream* stream, const platform::Error& error) {
    if (audioStream_ && audioStream_.get() == stream && onStreamError) onStreamError(error);
}

void Recorder::applyKeepFrom(MediaTime t) {
    // The start only moves forward. With a start at 100 s, a limit of 130 s makes 130 the new zero
    // for all offsets, while a limit of 90 s leaves it at 100.
    if (t > startTime_) startTime_ = t;
    if (systemWriter_) systemWriter_->keepFrom = t;
    if (micWriter_) micWriter_->keepFrom = t;
    for (auto& w : videoWriters_) w->keepFrom = t;
}

void Recorder::applyCut(Date c) {
    auto cut = [&](TrackWriter& w) {
        // A track without samples has nothing to cut and gets no cutoff.
        if (!w.last()) return;
        // The newest sample ties the stream clock to the wall clock.
        double d = secondsBetween(c, w.last()->at);
        // A cut later than the newest sample gives a negative distance, which becomes 0 and puts
        // the cutoff at that sample. In the normal case, a newest sample at 500 s that arrived 6 s
        // after the cut gives a cutoff of 494 s.
        if (!(d > 0)) d = 0;
        w.cutoff = w.last()->pts - MediaTime::seconds(d, 48000);
    };
    if (systemWriter_) cut(*systemWriter_);
    if (micWriter_) cut(*micWriter_);
    for (auto& w : videoWriters_) cut(*w);
}

// The empty block returns only after the blocks posted before it have run.
void Recorder::drainQueue() {
    queue_.sync([] {});
}

RecordingResult Recorder::stop(std::optional<Date> keepFrom, std::optional<Date> cutAt) {
    std::lock_guard control(control_);
    if (keepFrom) {
        // Reads the wall clock and the host clock together to carry a wall time over to the
        // samples' clock. If the host clock shows 1000 s and keepFrom was 30 s ago, the limit is
        // 970 s. A time in the future counts as now.
        const Date now = std::chrono::system_clock::now();
        const MediaTime host = HostClock::now();
        const double d = std::max(0.0, secondsBetween(*keepFrom, now));
        const MediaTime keep = host - MediaTime::seconds(d, 48000);
        queue_.sync([&] { applyKeepFrom(keep); });
    }
    if (cutAt) queue_.sync([&] { applyCut(*cutAt); });
    if (micRecorder_) return stopMicOnly(keepFrom, cutAt);

    for (auto* stream : {audioStream_.get(), videoStream_.get()}) {
        if (!stream) continue;
        try {
            stream->stopCapture();
        } catch (...) {
            // The stop goes on as after a clean stop.
        }
    }
    queue_.sync([&] {
        // Only a segment still being filmed gets its end here; earlier ones got theirs in
        // stopFilming().
        if (videoStream_ && !videoWriters_.empty()) videoWriters_.back()->stoppedAt = HostClock::now();
        audioStream_.reset();
        videoStream_.reset();
    });
    drainQueue();
    // Finishing has to wait for the drain, or buffers still in the queue would reach a closed
    // writer.
    if (systemWriter_) systemWriter_->finish();
    if (micWriter_) micWriter_->finish();
    for (auto& w : videoWriters_) w->finish();

    RecordingResult result;
    // A track that received no sample gets no file name in the result.
    if (hasSamples(systemWriter_)) {
        result.systemAudioFile = "system.m4a";
        result.systemAudioOffset = offsetOf(*systemWriter_, startTime_);
    }
    if (hasSamples(micWriter_)) {
        result.micAudioFile = "mic.m4a";
        result.micAudioOffset = offsetOf(*micWriter_, startTime_);
    }
    std::vector<std::shared_ptr<TrackWriter>> recorded;
    for (auto& w : videoWriters_)
        if (w->firstPTS()) recorded.push_back(w);
    if (!recorded.empty() && folder_) {
        std::vector<TimedFile> segments, audio;
        for (auto& w : recorded) segments.push_back({w->url(), offsetOf(*w, startTime_)});
        if (result.systemAudioFile) audio.push_back({systemWriter_->url(), result.systemAudioOffset});
        if (result.micAudioFile) audio.push_back({micWriter_->url(), result.micAudioOffset});
        if (joinVideo(segments, audio, *folder_ / "meeting.mp4")) {
            // The segments are deleted only after the join has succeeded. If it fails, they all
            // stay in the folder and the result names the first one.
            for (auto& w : recorded) {
                std::error_code ec;
                fs::remove(w->url(), ec);
            }
            result.videoFile = "meeting.mp4";
        } else {
            result.videoFile = recorded.front()->url().filename().string();
        }
    }
    // Cleared on the queue, so a buffer that arrives late finds no writer and is dropped.
    queue_.sync([&] {
        systemWriter_.reset();
        micWriter_.reset();
        videoWriters_.clear();
    });
    folder_.reset();
    return result;
}

RecordingResult Recorder::stopMicOnly(std::optional<Date> keepFrom, std::optional<Date> cutAt) {
    // The recorder knows only how long it has run, so its start is now minus that time. It has to
    // be read before stop().
    const Date micStart = std::chrono::system_clock::now() -
                          std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::duration<double>(micRecorder_->currentTime()));
    micRecorder_->stop();
    if (folder_ && (keepFrom || cutAt)) {
        // With a start at 12:00:00, keepFrom at 12:00:05 and a cut at 12:01:00, the file is
        // trimmed to the range from 5 s to 60 s. Times before the start count as 0, and without a
        // cut the end stays open.
        const double from = keepFrom ? std::max(0.0, secondsBetween(micStart, *keepFrom)) : 0.0;
        std::optional<MediaTime> to;
        if (cutAt) to = MediaTime::seconds(std::max(0.0, secondsBetween(micStart, *cutAt)), 48000);
        TrackWriter::trimFile(*folder_ / "mic.m4a", MediaTime::seconds(from, 48000), to);
    }
    micRecorder_.reset();
    folder_.reset();
    // The offsets are 0 because there is no second track to line up with.
    return {std::nullopt, "mic.m4a", std::nullopt, 0, 0};
}

// Reports failure as false, exceptions included, so that stop() can fall back to the separate
// segments.
bool Recorder::joinVideo(const std::vector<TimedFile>& segments, const std::vector<TimedFile>& audio, const fs::path& to) {
    try {
        Composition composition;
        std::vector<PlacedSegment> placed;
        for (const auto& s : segments) {
            const AssetInfo info = loadAsset(s.url);
            const AssetTrack* track = info.firstTrack(MediaType::video);
            if (!track) continue;
            const MediaTime start = MediaTime::seconds(s.offset, 600);
            // Stores the index the track will get from the push_back() below, so the order of
            // these two statements matters.
            placed.push_back({composition.tracks.size(), TimeRange{start, info.duration}, double(track->width), double(track->height)});
            composition.tracks.push_back({MediaType::video, s.url, start, info.duration});
        }
        if (placed.empty()) return false;
        for (const auto& a : audio) {
            const AssetInfo info = loadAsset(a.url);
            // An audio file without an audio track is skipped, and the film is still made.
            if (!info.firstTrack(MediaType::audio)) continue;
            composition.tracks.push_back({MediaType::audio, a.url, MediaTime::seconds(a.offset, 600), info.duration});
        }
        const JoinLayout layout = buildJoinInstructions(placed, composition.duration());
        if (layout.instructions.empty()) return false;
        VideoComposition video{layout.renderWidth, layout.renderHeight, minimumFrameInterval(filmingFrameRate()),
                               layout.instructions};
        // The earlier film stays until the new one is complete.
        const fs::path temporary = temporarySibling(to, "joining");
        exportComposition(composition, &video, ExportPreset::highestQuality, temporary);
        std::error_code ec;
        // The temporary file is a sibling of the target, so the rename stays within one folder and
        // replaces an existing film in a single step.
        fs::rename(temporary, to, ec);
        if (ec) {
            fs::remove(temporary, ec);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace ostrel
