#pragma once
// The audio tab: how the microphone is cleaned and the state of the virtual microphone's driver
// with the commands that install, update, reinstall or remove it. Used on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/preferences/Choices.h"

namespace ostrel {

// The live noise controller and the driver installer, as the audio tab and the first-run window
// see them. The application wires the real services in; tests fake them.
class VoiceServices {
public:
    virtual ~VoiceServices() = default;
    // The sound server offers both virtual devices.
    virtual bool driverLoaded() const = 0;
    virtual bool cleaning() const = 0;
    virtual std::optional<std::string> lastError() const = 0;
    // Something exists at the installed driver's location.
    virtual bool driverInstalled() const = 0;
    virtual bool needsUpdate() const = 0;
    // Each returns the failure's message, or none on success.
    virtual std::optional<std::string> install() = 0;
    virtual std::optional<std::string> uninstall() = 0;
};

class AudioSettings {
public:
    explicit AudioSettings(std::shared_ptr<VoiceServices> voice);

    struct MicModeRow {
        std::string title;
        std::string caption;
        std::string tag;
    };
    static const std::vector<MicModeRow>& micModeRows();
    std::string micMode() const;
    void setMicMode(std::string_view mode);
    bool autoSwitchMic() const;
    void setAutoSwitchMic(bool on);
    bool highQuality() const;
    void setHighQuality(bool on);
    static std::vector<Choice<bool>> qualityChoices();
    // The switch and the quality picker.
    bool cleaningOptionsEnabled() const;

    enum class Tone { green, secondary };
    struct Status {
        std::string text;
        Tone tone;
    };
    Status status() const;

    enum class Command { install, uninstall };
    struct Button {
        std::string title;
        Command command;
    };
    std::vector<Button> buttons() const;
    bool working() const noexcept { return working_; }
    // No second command while one runs.
    bool buttonsEnabled() const noexcept { return !working_; }
    // The red line: the tab's own failure first, else the noise controller's.
    std::optional<std::string> message() const;

    // Marks the command as running and hands the rest to `post`, so that the window can draw the
    // progress first; false while another command runs.
    bool run(Command command, const std::function<void(std::function<void()>)>& post);

    static constexpr std::string_view footer =
        "Applies to your recordings and, when the call app uses \"Ostrel Microphone\", to what people hear. Use Room "
        "when you share one laptop with people in the room, so their voices are kept and told apart in the transcript.";

private:
    std::shared_ptr<VoiceServices> voice_;
    bool working_ = false;
    std::optional<std::string> error_;
};

}  // namespace ostrel
