/*
 * Picks the physical microphone and starts a recording from the sound server. startRecording()
 * first tries the system audio; with it a SoundServerCaptureStream hands both tracks to the
 * recorder, and without it a SoundServerMicRecorder writes the microphone itself. Buffers and
 * failures arrive through callbacks, some holding the object's this pointer, so both classes end
 * their captures in their destructors.
 */
#include "app/core/capture/SoundServerCapture.h"

#include <algorithm>

#include "platform/defaults/UserDefaults.h"

namespace ostrel {

namespace audio = platform::audio;

std::optional<std::string> physicalInputUID(audio::SoundServer& server) {
    try {
        auto current = server.defaultInput();
        if (current && *current != audio::virtualMicrophoneSourceName) return current;
        auto inputs = server.inputDevices();
        auto saved = platform::defaults::UserDefaults::standard()->string("realInputUID");
        if (saved && std::any_of(inputs.begin(), inputs.end(), [&](const audio::InputDevice& d) { return d.id == *saved; }))
            return saved;
        if (!inputs.empty()) return inputs.front().id;
    } catch (const platform::Error&) {
        // No answer: the server's default is used.
    }
    return std::nullopt;
}

namespace {

constexpr audio::CaptureFormat systemFormat{48000, 2};
constexpr audio::CaptureFormat micFormat{48000, 1};
// PulseAudio's name for whichever source is the default, used when no microphone was chosen.
const std::string defaultSource = "@DEFAULT_SOURCE@";

}  // namespace

SoundServerCaptureStream::SoundServerCaptureStream(Recorder& recorder, audio::SoundServer& server,
                                                   std::optional<std::string> microphone)
    : recorder_(recorder), server_(server), microphone_(std::move(microphone)) {}

SoundServerCaptureStream::~SoundServerCaptureStream() { stopCapture(); }

void SoundServerCaptureStream::startCapture() {
    auto onFailure = [this](const platform::Error& e) { failed(e); };
    // Both captures start into locals and without the lock. If the microphone throws, system is
    // destroyed on the way out and its capture with it, so the members stay untouched.
    auto system = server_.captureSystemAudio(
        systemFormat, [this](platform::media::SampleBuffer b) { recorder_.deliver(this, std::move(b), StreamOutputType::audio); },
        onFailure);
    auto mic = server_.captureInput(
        microphone_.value_or(defaultSource), micFormat,
        [this](platform::media::SampleBuffer b) { recorder_.deliver(this, std::move(b), StreamOutputType::microphone); },
        onFailure);
    std::lock_guard guard(mutex_);
    system_ = std::move(system);
    mic_ = std::move(mic);
}

void SoundServerCaptureStream::stopCapture() {
    // The captures are moved out under the lock and destroyed after it is released, since a
    // callback may be waiting for mutex_ in failed() while its capture is being ended. A second
    // call finds null pointers and does nothing.
    std::unique_ptr<audio::AudioCapture> system, mic;
    {
        std::lock_guard guard(mutex_);
        system = std::move(system_);
        mic = std::move(mic_);
    }
}

// Runs on the server's thread: only reports; the owner stops the recording.
void SoundServerCaptureStream::failed(const platform::Error& error) {
    {
        // Both captures report here, so a dying server may call this twice; the flag lets one
        // report through per stream. The recorder is called after the lock is released.
        std::lock_guard guard(mutex_);
        if (reported_) return;
        reported_ = true;
    }
    recorder_.streamStopped(this, error);
}

SoundServerMicRecorder::SoundServerMicRecorder(audio::SoundServer& server, std::optional<std::string> microphone,
                                               const std::filesystem::path& file)
    : writer_(file, TrackWriter::Kind::audio()) {
    // Started last, when the writer exists, as a buffer may arrive at once on another thread.
    capture_ = server.captureInput(
        microphone.value_or(defaultSource), micFormat,
        [this](platform::media::SampleBuffer b) {
            std::lock_guard guard(mutex_);
            frames_ += b.numSamples();
            writer_.append(b);
        },
        [](const platform::Error&) {
            // What was recorded stays; the file is finished at the stop.
        });
}

SoundServerMicRecorder::~SoundServerMicRecorder() { stop(); }

double SoundServerMicRecorder::currentTime() const {
    std::lock_guard guard(mutex_);
    // Counts recorded frames, not the clock: 96000 frames at 48000 a second are 2.0 seconds.
    return static_cast<double>(frames_) / micFormat.sampleRate;
}

void SoundServerMicRecorder::stop() {
    // Done before taking the lock, which the buffer callback needs to finish. The destructor calls
    // stop() again, so finish() must bear a second call.
    capture_.reset();  // no buffer arrives after this
    std::lock_guard guard(mutex_);
    writer_.finish();
}

void startRecording(Recorder& recorder, const std::filesystem::path& folder, audio::SoundServer& server) {
    startRecording(recorder, folder, server, nullptr, std::nullopt);
}

void startRecording(Recorder& recorder, const std::filesystem::path& folder, audio::SoundServer& server,
                    platform::screen::Screen* screen, const std::optional<platform::screen::ContentFilter>& capture) {
    const auto microphone = physicalInputUID(server);
    // The system audio is tried first on its own: when it cannot be had, the microphone alone is
    // recorded, before any writer of the full recording exists.
    bool systemAudio = true;
    try {
        // The capture returned is dropped at the end of this statement; only whether it throws
        // matters.
        server.captureSystemAudio(systemFormat, [](platform::media::SampleBuffer) {}, [](const platform::Error&) {});
    } catch (const platform::Error&) {
        systemAudio = false;
    }
    if (systemAudio) {
        recorder.start(folder, std::make_shared<SoundServerCaptureStream>(recorder, server, microphone), screen, capture);
        return;
    }
    // Checked before the microphone recorder is made, or a second start into the same folder would
    // set another writer on the mic.m4a being recorded.
    if (recorder.isRecording()) throw RecorderError(RecorderError::Case::alreadyRecording);
    std::filesystem::create_directories(folder);
    std::shared_ptr<AudioRecorder> mic;
    try {
        mic = std::make_shared<SoundServerMicRecorder>(server, microphone, folder / "mic.m4a");
    } catch (const platform::Error&) {
        throw RecorderError(RecorderError::Case::micUnavailable);
    }
    recorder.startMicOnly(folder, std::move(mic));
}

}  // namespace ostrel
