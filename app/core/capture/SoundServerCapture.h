#pragma once
// The recording's capture on the sound server. One stream of the recorder records the system
// audio (the default output's monitor, 48 kHz stereo) and the physical microphone (48 kHz mono);
// when the system audio cannot be captured the recording falls back to the microphone alone.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/recording/CaptureStream.h"
#include "app/core/recording/Recorder.h"
#include "app/core/recording/TrackWriter.h"
#include "platform/audio/SoundServer.h"
#include "platform/screen/Screen.h"

namespace ostrel {

// The physical microphone a recording captures: the default input unless it is the virtual
// microphone, else the saved "realInputUID" while that device exists, else the first input
// device; none when the server cannot say.
std::optional<std::string> physicalInputUID(platform::audio::SoundServer& server);

// System audio and microphone for Recorder::start. A capture that breaks (the server went away)
// is reported through Recorder::streamStopped; what was delivered before stays with the writers.
class SoundServerCaptureStream final : public CaptureStream {
public:
    // `microphone`: the input to record; none records the server's default input.
    SoundServerCaptureStream(Recorder& recorder, platform::audio::SoundServer& server,
                             std::optional<std::string> microphone);
    ~SoundServerCaptureStream() override;

    // Throws platform::Error (domain platform::audio::soundServerErrorDomain) when either
    // capture cannot start; nothing keeps running then.
    void startCapture() override;
    void stopCapture() override;

private:
    void failed(const platform::Error& error);

    Recorder& recorder_;
    platform::audio::SoundServer& server_;
    std::optional<std::string> microphone_;
    std::mutex mutex_;
    std::unique_ptr<platform::audio::AudioCapture> system_;
    std::unique_ptr<platform::audio::AudioCapture> mic_;
    bool reported_ = false;
};

// The microphone-only fallback: records the microphone into folder/"mic.m4a" itself (AAC,
// 48 kHz mono, 64 kbit/s).
class SoundServerMicRecorder final : public AudioRecorder {
public:
    // Throws platform::Error when the microphone cannot be recorded.
    SoundServerMicRecorder(platform::audio::SoundServer& server, std::optional<std::string> microphone,
                           const std::filesystem::path& file);
    ~SoundServerMicRecorder() override;
    double currentTime() const override;
    void stop() override;

private:
    mutable std::mutex mutex_;
    TrackWriter writer_;
    std::uint64_t frames_ = 0;
    std::unique_ptr<platform::audio::AudioCapture> capture_;
};

// Starts `recorder` into `folder`: system audio and microphone, or, when the system audio cannot
// be captured, the microphone alone (Recorder::micOnly() tells). Throws what the start throws;
// RecorderError micUnavailable when not even the microphone can be recorded.
void startRecording(Recorder& recorder, const std::filesystem::path& folder, platform::audio::SoundServer& server);
// The same, filming `capture` from the start on `screen` when the system audio records (the
// microphone-only fallback films nothing); a filming start that fails leaves the recording
// without video.
void startRecording(Recorder& recorder, const std::filesystem::path& folder, platform::audio::SoundServer& server,
                    platform::screen::Screen* screen, const std::optional<platform::screen::ContentFilter>& capture);

}  // namespace ostrel
