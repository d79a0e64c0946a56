#pragma once
// The one object that records a meeting: the system-audio and microphone writers fed by one
// capture stream, the filmed segments, the marks of the span to keep, and the stop that finishes,
// trims and joins everything into the meeting folder.
//
// Every buffer is routed on the serial queue "trelisk.recorder"; the marks are set there too.
// Starts and stops are serialised: a stop while a start runs waits for the start, then stops.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/recording/CaptureStream.h"
#include "app/core/recording/RecordingResult.h"
#include "app/core/recording/TrackWriter.h"
#include "app/core/recording/VideoJoin.h"
#include "platform/concurrency/SerialExecutor.h"
#include "platform/core/Error.h"
#include "platform/screen/Screen.h"

namespace ostrel {

class RecorderError : public platform::ErrorKind<RecorderError> {
public:
    enum class Case { noDisplay, alreadyRecording, micUnavailable };
    static constexpr std::string_view domain = "Ostrel.RecorderError";
    explicit RecorderError(Case c);
    Case errorCase() const noexcept { return case_; }

private:
    Case case_;
};

class Recorder {
public:
    using Date = std::chrono::system_clock::time_point;

    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    platform::SerialExecutor& queue() noexcept { return queue_; }

    // Starts a stream recording into folder/"system.m4a" and folder/"mic.m4a": refuses with
    // alreadyRecording while one runs; creates the folder; makes both writers and takes the start
    // time, then starts `stream`, whose error is thrown unchanged.
    void start(const std::filesystem::path& folder, std::shared_ptr<CaptureStream> stream);
    // The same, then films `capture` from the start on `screen` (a display filter rebuilt on the
    // matching display of the screen's content, without this process's windows). A filming start
    // that fails, or no screen, is dropped: the recording goes on without video.
    void start(const std::filesystem::path& folder, std::shared_ptr<CaptureStream> stream, platform::screen::Screen* screen,
               const std::optional<platform::screen::ContentFilter>& capture);
    // The microphone-only fallback: `recorder` already records folder/"mic.m4a".
    void startMicOnly(const std::filesystem::path& folder, std::shared_ptr<AudioRecorder> recorder);

    // Starts filming content of `contentWidth` x `contentHeight` points at `pointPixelScale` into
    // the next segment "video-<n>.mp4": the writer takes its number first, then `makeStream` builds
    // the stream for the configuration and it is started. Errors are thrown unchanged; the number
    // stays used.
    using FilmingStreamMaker = std::function<std::shared_ptr<CaptureStream>(const FilmingConfiguration&)>;
    void startVideo(double contentWidth, double contentHeight, double pointPixelScale, const FilmingStreamMaker& makeStream);
    // Filming switched on while recording: does nothing unless a stream recording runs without
    // filming; otherwise startVideo() into the recording's folder, its error thrown.
    void startFilming(double contentWidth, double contentHeight, double pointPixelScale, const FilmingStreamMaker& makeStream);
    // Filming on the screen: the segment is sized from the filter's content rectangle and scale.
    void startVideo(platform::screen::Screen& screen, const platform::screen::ContentFilter& filter);
    // Filming switched on while recording, on the screen: a display filter is rebuilt on fresh
    // content (the given one is filmed when the content cannot be had); errors are thrown.
    void startFilming(platform::screen::Screen& screen, const platform::screen::ContentFilter& filter);
    // Stops the filming stream (its error ignored) and finishes its segment, which ends there and
    // stays for the join.
    void stopFilming();

    // Called by streams, from any thread: the buffer is routed on the queue.
    void deliver(const CaptureStream* from, platform::media::SampleBuffer buffer, StreamOutputType type);
    // Called by a stream that stopped with an error; only the audio stream's failure is reported.
    void streamStopped(const CaptureStream* stream, const platform::Error& error);
    std::function<void(const platform::Error&)> onStreamError;

    // Keeps what was recorded from `keepFrom` to `cutAt` (each optional), finishes and trims every
    // track, joins the filmed segments into "meeting.mp4" and says what the folder holds.
    RecordingResult stop(std::optional<Date> keepFrom = std::nullopt, std::optional<Date> cutAt = std::nullopt);

    // The marks; each runs on the queue (callers use queue().sync).
    void applyKeepFrom(MediaTime t);
    void applyCut(Date c);
    // Returns once everything queued before the call has run.
    void drainQueue();

    // Places the segments and audio files on one timeline and exports the film to `to`, replacing
    // it only when the export succeeds. False on any failure.
    static bool joinVideo(const std::vector<TimedFile>& segments, const std::vector<TimedFile>& audio,
                          const std::filesystem::path& to);

    // State, for the recording control and tests.
    bool isRecording() const noexcept { return audioStream_ || micRecorder_; }
    bool micOnly() const noexcept { return micOnly_; }
    bool isFilming() const noexcept { return videoStream_ != nullptr; }
    MediaTime startTime() const noexcept { return startTime_; }
    const std::optional<std::filesystem::path>& folder() const noexcept { return folder_; }
    TrackWriter* systemWriter() const noexcept { return systemWriter_.get(); }
    TrackWriter* micWriter() const noexcept { return micWriter_.get(); }
    const std::vector<std::shared_ptr<TrackWriter>>& videoWriters() const noexcept { return videoWriters_; }

private:
    void startLocked(const std::filesystem::path& folder, std::shared_ptr<CaptureStream> stream);
    void filmOnScreen(platform::screen::Screen& screen, const platform::screen::ContentFilter& filter);
    void routeSampleBuffer(const CaptureStream* from, const platform::media::SampleBuffer& buffer, StreamOutputType type);
    // Writes where the audio tracks began, once each has its first sample (on the queue).
    void noteTrackOffsets();
    RecordingResult stopMicOnly(std::optional<Date> keepFrom, std::optional<Date> cutAt);

    std::mutex control_;  // held through start, startMicOnly, the filming switches and stop
    platform::SerialExecutor queue_{"trelisk.recorder"};
    std::shared_ptr<CaptureStream> audioStream_;
    std::shared_ptr<CaptureStream> videoStream_;
    std::shared_ptr<TrackWriter> systemWriter_;
    std::shared_ptr<TrackWriter> micWriter_;
    std::vector<std::shared_ptr<TrackWriter>> videoWriters_;
    MediaTime startTime_ = MediaTime::zero();
    std::optional<std::filesystem::path> folder_;
    bool micOnly_ = false;
    std::shared_ptr<AudioRecorder> micRecorder_;
};

}  // namespace ostrel
