#pragma once
// The first-run window: its six steps, their done rules and texts, the login switch and Done.
// The window calls refresh() every 1.5 s. Used on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/preferences/AudioSettings.h"
#include "app/core/preferences/LoginItem.h"
#include "app/core/preferences/Permissions.h"

namespace ostrel {

struct WelcomeServices {
    std::shared_ptr<PermissionProbes> probes;
    std::shared_ptr<VoiceServices> voice;
    std::shared_ptr<LoginItem> loginItem;
    std::function<bool()> calendarAuthorised = [] { return false; };
    // The relay account is active, or a key for OpenAI or Anthropic is stored.
    std::function<bool()> accountReady;
};

class Welcome {
public:
    explicit Welcome(WelcomeServices services);

    enum class Step { calendar, microphone, screen, accessibility, noiseCancellation, notes };
    struct StepView {
        Step step;
        std::string title;
        std::string help;
        bool done;
        bool showsAllow;
    };
    // The five permission-like steps; the notes step has its own accessors.
    std::vector<StepView> steps() const;
    bool stepDone(Step step) const;

    // The notes step.
    std::string notesMode() const;
    void setNotesMode(std::string_view mode);
    std::string notesDescription() const;
    // None in the off mode.
    std::optional<std::string> notesButton() const;

    void refresh();
    // On a first run (not yet onboarded) registers the login item.
    void registerLoginItemOnFirstAppearance();
    bool loginItem() const noexcept { return loginItem_; }
    void setLoginItem(bool on);
    const std::optional<std::string>& loginItemError() const noexcept { return loginItemError_; }

    // Blocking; on failure the message stays until the window is made anew.
    void installDriver();
    const std::optional<std::string>& error() const noexcept { return error_; }

    // Marks the setup as finished.
    void finish();
    static bool onboarded();

    // Linux has no prompt for these: what "Allow" explains instead.
    static std::string allowHint(Step step);

private:
    bool driverCurrent() const;

    WelcomeServices services_;
    bool mic_ = false, screen_ = false, accessibility_ = false, driver_ = false, account_ = false;
    bool loginItem_ = false;
    std::optional<std::string> loginItemError_;
    std::optional<std::string> error_;
    std::string displayNotesMode_;
};

}  // namespace ostrel
