/*
 * Stores the microphone preferences in the user defaults and turns the state of the voice services
 * into the tab's status line, buttons and error. Preferences and driver state are read anew at
 * each call; the object itself holds just the running flag and the last command's failure. run()
 * sets that flag, hands the driver work to the caller's `post`, and the posted work records the
 * outcome.
 */
#include "app/core/preferences/AudioSettings.h"

#include "platform/defaults/UserDefaults.h"

namespace ostrel {

using platform::defaults::UserDefaults;

AudioSettings::AudioSettings(std::shared_ptr<VoiceServices> voice) : voice_(std::move(voice)) {}

// The tags are the values stored under "micMode". micMode() falls back to "justMe" and
// cleaningOptionsEnabled() compares with "off", so renaming a tag means changing those too.
const std::vector<AudioSettings::MicModeRow>& AudioSettings::micModeRows() {
    static const std::vector<MicModeRow> rows{
        {"Just me", "Removes background noise and quieter voices further away.", "justMe"},
        {"Room", "Removes background noise, keeps every voice in the room.", "room"},
        {"Off", "Your microphone exactly as it is.", "off"},
    };
    return rows;
}

std::string AudioSettings::micMode() const { return UserDefaults::standard()->string("micMode").value_or("justMe"); }
void AudioSettings::setMicMode(std::string_view mode) { UserDefaults::standard()->set("micMode", std::string(mode)); }

bool AudioSettings::autoSwitchMic() const {
    auto d = UserDefaults::standard();
    // The key's presence is tested first, so that a switch never touched reads as on while a
    // stored false stays false.
    return d->object("autoSwitchMic") ? d->boolean("autoSwitchMic") : true;
}
void AudioSettings::setAutoSwitchMic(bool on) { UserDefaults::standard()->set("autoSwitchMic", on); }
bool AudioSettings::highQuality() const { return UserDefaults::standard()->boolean("highQualityIsolation"); }
void AudioSettings::setHighQuality(bool on) { UserDefaults::standard()->set("highQualityIsolation", on); }
std::vector<Choice<bool>> AudioSettings::qualityChoices() {
    return {{"Standard (lowest delay)", false}, {"High quality", true}};
}
bool AudioSettings::cleaningOptionsEnabled() const { return micMode() != "off"; }

AudioSettings::Status AudioSettings::status() const {
    // The first match wins, from the strongest state down: a loaded driver that is also cleaning
    // reports the cleaning.
    if (voice_->cleaning()) return {"Cleaning your microphone now", Tone::green};
    if (voice_->driverLoaded()) return {"Installed", Tone::green};
    if (voice_->driverInstalled()) return {"Installed, waiting for the sound server to load it", Tone::secondary};
    return {"Not installed", Tone::secondary};
}

std::vector<AudioSettings::Button> AudioSettings::buttons() const {
    const bool installed = voice_->driverInstalled();
    if (!installed || voice_->needsUpdate())
        return {{installed ? "Update driver" : "Install driver", Command::install}};
    return {{"Reinstall", Command::install}, {"Uninstall", Command::uninstall}};
}

std::optional<std::string> AudioSettings::message() const { return error_ ? error_ : voice_->lastError(); }

bool AudioSettings::run(Command command, const std::function<void(std::function<void()>)>& post) {
    if (working_) return false;
    working_ = true;
    error_.reset();
    // The work captures `this`, so the object must outlive it. Nothing else sets working_ back to
    // false: if `post` dropped the work, every later command would be refused.
    post([this, command] {
        error_ = command == Command::install ? voice_->install() : voice_->uninstall();
        working_ = false;
    });
    return true;
}

}  // namespace ostrel
