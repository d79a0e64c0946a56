#pragma once
// The live cleaner: the physical microphone through voice isolation and, when asked, the
// near-voice gate into the ring; the ring played into "Ostrel Feed". The capture and the playback
// run on the sound server's threads and meet only in the ring.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/voice/AudioRing.h"
#include "platform/audio/SoundServer.h"

namespace ostrel {

class VoiceCleaner {
public:
    explicit VoiceCleaner(platform::audio::SoundServer& server);
    ~VoiceCleaner();
    VoiceCleaner(const VoiceCleaner&) = delete;
    VoiceCleaner& operator=(const VoiceCleaner&) = delete;

    // Starts cleaning `input` into `output` (device ids). Throws the sound server's error of the
    // step that failed; nothing runs then.
    void start(const std::string& input, const std::string& output, bool highQualityIsolation, bool gatesFarVoices);
    void stop();

    // Both sides run and neither has failed.
    bool isRunning() const;
    bool gatesFarVoices() const { return gatesFarVoices_; }
    const AudioRing& buffer() const { return buffer_; }

    // Samples a capture call takes at most; more are dropped.
    static constexpr std::size_t scratchSize = 16384;

private:
    struct Sink;
    platform::audio::SoundServer& server_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<platform::audio::AudioCapture> capture_;
    std::unique_ptr<platform::audio::AudioPlayback> playback_;
    AudioRing buffer_;
    bool gatesFarVoices_ = false;
    std::shared_ptr<std::atomic<bool>> failed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace ostrel
