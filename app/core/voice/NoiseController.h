#pragma once
// Decides when the live cleaner runs and keeps the default input around it. Once a second it
// looks at the plug-in's two devices: while a call application records from "Ostrel Microphone"
// the physical microphone is cleaned into "Ostrel Feed"; after more than 3 s without one, the
// cleaner stops. For a call it makes "Ostrel Microphone" the default input, remembers the real
// one under "realInputUID", and switches back when no cleaned audio flows. Confined to the main
// thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/voice/AudioDevices.h"
#include "app/core/voice/VoiceCleaner.h"
#include "platform/audio/SoundServer.h"

namespace ostrel {

class NoiseController {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `now` replaces the wall clock in tests.
    explicit NoiseController(platform::audio::SoundServer& server, Clock now = std::chrono::system_clock::now);
    ~NoiseController();
    NoiseController(const NoiseController&) = delete;
    NoiseController& operator=(const NoiseController&) = delete;

    // Published values.
    bool driverLoaded() const noexcept { return driverLoaded_; }
    bool cleaning() const noexcept { return cleaning_; }
    const std::optional<std::string>& lastError() const noexcept { return lastError_; }
    // Called after each publication of any of them.
    void observe(std::function<void()> didPublish);

    // Puts a default input left on the virtual microphone back, then ticks every second on the
    // main run loop (the first tick one second from now).
    void start();
    void tick();
    void watchdog();
    void startCleaning(const AudioDeviceID& output);
    void switchDefaultInputToVirtual();
    std::optional<AudioDeviceID> physicalInputDevice();
    void restoreRealInputIfStillVirtual();
    // After a call: when this controller switched the default input, the physical microphone
    // becomes the default again. Cleaning goes on until the tick finds the microphone idle.
    void restoreRealInputAfterCall();

    bool switchedDefault() const noexcept { return switchedDefault_; }
    // For the application state, which restores the physical microphone itself after a call.
    void setSwitchedDefault(bool value) noexcept { switchedDefault_ = value; }
    // Failures are ignored; `succeeded` tells whether the server took the change.
    void setDefaultInput(const AudioDeviceID& device, bool* succeeded = nullptr);
    const VoiceCleaner& cleaner() const noexcept { return cleaner_; }

private:
    bool bothDevicesExist();
    void stopCleaning();
    void publish();
    void schedule();

    platform::audio::SoundServer& server_;
    Clock now_;
    bool driverLoaded_ = false;
    bool cleaning_ = false;
    std::optional<std::string> lastError_;
    VoiceCleaner cleaner_;
    bool timer_ = false;
    std::optional<std::chrono::system_clock::time_point> idleSince_;
    bool switchedDefault_ = false;
    std::optional<std::chrono::system_clock::time_point> switchedAt_;
    std::function<void()> didPublish_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ostrel
