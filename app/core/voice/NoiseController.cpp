/*
 * After start, a tick about once a second drives this code: it refreshes the device state, lets
 * the watchdog undo a switch that brings no audio, then starts, restarts or stops the cleaner by
 * whether the virtual microphone is being recorded. Switching the default input is a separate path
 * that shares switchedDefault_ and switchedAt_ with the watchdog. The ways back to real hardware
 * go through physicalInputDevice, so the real input has to be saved before the switch.
 */
#include "app/core/voice/NoiseController.h"

#include "app/core/settings/Settings.h"
#include "app/core/voice/NoiseLog.h"
#include "platform/concurrency/MainRunLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

namespace ostrel {

namespace {

using namespace std::chrono_literals;

std::shared_ptr<platform::defaults::UserDefaults> defaults() { return platform::defaults::UserDefaults::standard(); }

}  // namespace

// The devices are looked up here already, so switchDefaultInputToVirtual does not depend on a
// first tick to find driverLoaded_ true.
NoiseController::NoiseController(platform::audio::SoundServer& server, Clock now)
    : server_(server), now_(std::move(now)), cleaner_(server) {
    driverLoaded_ = bothDevicesExist();
}

NoiseController::~NoiseController() { *alive_ = false; }

void NoiseController::observe(std::function<void()> didPublish) { didPublish_ = std::move(didPublish); }

void NoiseController::publish() {
    if (didPublish_) didPublish_();
}

bool NoiseController::bothDevicesExist() {
    return audioDeviceID(server_, microphoneUID).has_value() && audioDeviceID(server_, feedUID).has_value();
}

void NoiseController::start() {
    // Comes before the timer check: a second start repeats the restore but begins no second chain
    // of ticks.
    restoreRealInputIfStillVirtual();
    if (timer_) return;
    timer_ = true;
    schedule();
}

// Each task posts the next one after its tick, so ticks do not pile up. The weak pointer lets a
// task that fires after destruction return without touching the controller.
void NoiseController::schedule() {
    std::weak_ptr<bool> alive = alive_;
    platform::MainRunLoop::main().postAfter(1s, [this, alive] {
        auto still = alive.lock();
        if (!still || !*still) return;
        tick();
        schedule();
    });
}

void NoiseController::tick() {
    driverLoaded_ = bothDevicesExist();
    publish();
    watchdog();
    auto microphone = audioDeviceID(server_, microphoneUID);
    auto feed = audioDeviceID(server_, feedUID);
    if (!microphone || !feed) {
        if (cleaning_) stopCleaning();
        return;
    }
    bool running = false;
    // With mode off the microphone counts as idle whoever records it, so a running cleaner goes
    // through the same idle wait before it stops.
    if (MicMode::current() != MicMode::off) {
        try {
            running = server_.isSourceRecorded(*microphone);
        } catch (const platform::Error&) {
            running = false;  // an unanswered read counts as idle
        }
    }
    if (running) {
        idleSince_.reset();
        if (cleaner_.isRunning()) {
            // Gating is fixed when the cleaner starts, so changing to or from justMe takes a stop
            // and a new start.
            if (cleaner_.gatesFarVoices() == (MicMode::current() == MicMode::justMe)) return;
            cleaner_.stop();
        }
        startCleaning(*feed);
        return;
    }
    if (!cleaner_.isRunning()) return;
    if (!idleSince_) idleSince_ = now_();
    // With ticks exactly 1 s apart and the first idle one at 0 s, the tick at 3 s is not yet
    // enough and the one at 4 s stops the cleaner. A recorder seen in between resets the wait.
    if (now_() - *idleSince_ > 3s) stopCleaning();
}

void NoiseController::stopCleaning() {
    cleaner_.stop();
    cleaning_ = false;
    idleSince_.reset();
    publish();
}

void NoiseController::watchdog() {
    // A fresh switch gets 2 s for audio to begin. After that a cleaner that is not running, a ring
    // never written, or a last write 1.6 s old leads to the switch back.
    if (!switchedDefault_ || !switchedAt_ || !(now_() - *switchedAt_ > 2s)) return;
    auto last = cleaner_.buffer().lastWrite();
    if (cleaner_.isRunning() && last && now_() - *last <= 1500ms) return;
    noiseLogger().error("Noise cancellation is not producing audio; switching back to the real microphone");
    lastError_ = "Noise cancellation stopped, so Ostrel switched you back to your normal microphone.";
    switchedDefault_ = false;
    switchedAt_.reset();
    if (auto input = physicalInputDevice()) setDefaultInput(*input);
    stopCleaning();
}

// A start that throws leaves the cleaner not running, so the next tick tries again while the
// microphone is still recorded.
void NoiseController::startCleaning(const AudioDeviceID& output) {
    auto input = physicalInputDevice();
    if (!input) {
        lastError_ = "No physical microphone found.";
        publish();
        return;
    }
    const bool highQuality = defaults()->boolean("highQualityIsolation");
    const bool gates = MicMode::current() == MicMode::justMe;
    try {
        cleaner_.start(*input, output, highQuality, gates);
        cleaning_ = true;
        lastError_.reset();
        noiseLogger().notice("Noise cancellation started");
    } catch (const platform::Error& e) {
        cleaning_ = false;
        lastError_ = "Noise cancellation could not start: " + e.description();
        noiseLogger().error("Noise cancellation could not start: " + e.description());
    }
    publish();
}

void NoiseController::switchDefaultInputToVirtual() {
    if (MicMode::current() == MicMode::off || !defaults()->boolean("autoSwitchMic") || !driverLoaded_) return;
    auto microphone = audioDeviceID(server_, microphoneUID);
    if (!microphone) return;
    // Saved only when the current input is not the virtual one; otherwise physicalInputDevice
    // would later return the virtual microphone as the real one.
    if (auto current = defaultInputDevice(server_); current && *current != *microphone)
        if (auto uid = audioDeviceUID(*current)) defaults()->set("realInputUID", *uid);
    bool succeeded = false;
    setDefaultInput(*microphone, &succeeded);
    switchedDefault_ = succeeded;
    switchedAt_ = now_();
    noiseLogger().notice("Switched the default input to Trelisk Microphone");
}

// Prefers the saved input if the server still has it, then the present default unless that is the
// virtual microphone, then the first listed input.
std::optional<AudioDeviceID> NoiseController::physicalInputDevice() {
    if (auto saved = defaults()->string("realInputUID"))
        if (auto device = audioDeviceID(server_, *saved)) return device;
    if (auto current = defaultInputDevice(server_)) {
        auto uid = audioDeviceUID(*current);
        if (!uid || *uid != microphoneUID) return current;
    }
    auto inputs = inputDeviceIDs(server_);
    if (!inputs.empty()) return inputs.front();
    return std::nullopt;
}

void NoiseController::restoreRealInputIfStillVirtual() {
    auto current = defaultInputDevice(server_);
    if (!current || audioDeviceUID(*current) != std::optional<std::string>(microphoneUID)) return;
    if (auto input = physicalInputDevice()) setDefaultInput(*input);
}

void NoiseController::restoreRealInputAfterCall() {
    if (!switchedDefault_) return;
    // Clearing the flag also disarms the watchdog, whether or not the change below succeeds.
    switchedDefault_ = false;
    if (auto input = physicalInputDevice()) setDefaultInput(*input);
}

void NoiseController::setDefaultInput(const AudioDeviceID& device, bool* succeeded) {
    try {
        server_.setDefaultInput(device);
        if (succeeded) *succeeded = true;
    } catch (const platform::Error&) {
        if (succeeded) *succeeded = false;
    }
}

}  // namespace ostrel
