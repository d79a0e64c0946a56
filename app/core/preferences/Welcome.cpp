/*
 * Drives the first-run window from the services it is given and from the user defaults. refresh()
 * polls the probes, the driver and the account into flags, and stepDone(), steps() and
 * notesButton() then read those flags, so their answers are as old as the last refresh. The
 * calendar and the notes mode are the exceptions, being read at each call. A null probe, voice or
 * login item service counts as not granted, not installed or not registered.
 */
#include "app/core/preferences/Welcome.h"

#include "app/core/preferences/GeneralSettings.h"
#include "app/core/settings/Settings.h"
#include "platform/defaults/UserDefaults.h"

namespace ostrel {

using platform::defaults::UserDefaults;

// Asks all three probes on every call; an empty result means nothing is missing. With just the
// screen unavailable, the list holds the one entry "Screen & System Audio Recording".
std::vector<std::string> missingPermissions(PermissionProbes& probes) {
    std::vector<std::string> missing;
    if (!probes.microphone()) missing.emplace_back("Microphone");
    if (!probes.screen()) missing.emplace_back("Screen & System Audio Recording");
    if (!probes.accessibility()) missing.emplace_back("Accessibility");
    return missing;
}

Welcome::Welcome(WelcomeServices services) : services_(std::move(services)) {
    refresh();
    loginItem_ = services_.loginItem && services_.loginItem->enabled();
    // Taken once at construction; notesMode() falls back to it while no mode is stored.
    displayNotesMode_ = NotesMode::current().rawValue();
}

bool Welcome::driverCurrent() const {
    // A driver that is installed but outdated counts as not current, which keeps its step open and
    // offers the update.
    return services_.voice && services_.voice->driverInstalled() && !services_.voice->needsUpdate();
}

void Welcome::refresh() {
    mic_ = services_.probes && services_.probes->microphone();
    screen_ = services_.probes && services_.probes->screen();
    accessibility_ = services_.probes && services_.probes->accessibility();
    driver_ = driverCurrent();
    account_ = services_.accountReady && services_.accountReady();
}

std::string Welcome::notesMode() const {
    auto stored = UserDefaults::standard()->string("notesMode").value_or(displayNotesMode_);
    // A value of an older version counts as off.
    return stored == "local" || stored == "cloud" ? stored : "off";
}

void Welcome::setNotesMode(std::string_view mode) { UserDefaults::standard()->set("notesMode", std::string(mode)); }

bool Welcome::stepDone(Step step) const {
    switch (step) {
        case Step::calendar: return services_.calendarAuthorised();
        case Step::microphone: return mic_;
        case Step::screen: return screen_;
        case Step::accessibility: return accessibility_;
        case Step::noiseCancellation: return driver_;
        // Off and local need no account, so they count as done at once; cloud is done when
        // account_ is true.
        case Step::notes: return !(notesMode() == "cloud" && !account_);
    }
    return false;
}

std::vector<Welcome::StepView> Welcome::steps() const {
    // Asked of the service directly, while the done state comes from driver_, so the help text can
    // change before the next refresh() does.
    const bool update = services_.voice && services_.voice->needsUpdate();
    struct Text { Step step; std::string_view title, help; };
    const Text texts[] = {
        {Step::calendar, "Calendar", "Fills in meeting titles and attendees from your invites."},
        {Step::microphone, "Microphone", "Records your side of the call."},
        {Step::screen, "Screen & System Audio Recording", "Hears the other people on the call."},
        {Step::accessibility, "Accessibility",
         "Sees when you have actually joined a call, so recording starts then and not on the waiting screen."},
        {Step::noiseCancellation, "Noise cancellation",
         update ? "Updates the Ostrel Microphone." : "Installs the Ostrel Microphone."},
    };
    std::vector<StepView> views;
    for (const auto& t : texts) {
        const bool done = stepDone(t.step);
        // The last value is showsAllow: a step offers its button exactly while it is not done.
        views.push_back({t.step, std::string(t.title), std::string(t.help), done, !done});
    }
    return views;
}

// The settings window's caption, so that both price the chosen model and name where data goes.
std::string Welcome::notesDescription() const { return GeneralSettings(GeneralServices{}).notesCaption(); }

std::optional<std::string> Welcome::notesButton() const {
    const auto mode = notesMode();
    if (mode == "local") return "Choose a local model";
    if (mode == "cloud") return account_ ? "Change API key" : "Add an API key";
    return std::nullopt;
}

void Welcome::registerLoginItemOnFirstAppearance() {
    // Once setup is finished this does nothing, so a user who later turned the login item off does
    // not get it back.
    if (loginItem_ || onboarded() || !services_.loginItem) return;
    services_.loginItem->setEnabled(true);
    // The error text is dropped here; asking the service again makes the switch show what was
    // really registered.
    loginItem_ = services_.loginItem->enabled();
}

void Welcome::setLoginItem(bool on) {
    // Takes the wanted value first and, if the service reports a failure, goes back to the state
    // the service gives. Without a service only the flag changes.
    loginItem_ = on;
    loginItemError_.reset();
    if (!services_.loginItem) return;
    if (auto error = services_.loginItem->setEnabled(on)) {
        loginItemError_ = *error;
        loginItem_ = services_.loginItem->enabled();
    }
}

void Welcome::installDriver() {
    if (!services_.voice) return;
    if (auto failure = services_.voice->install()) error_ = *failure;
    else driver_ = driverCurrent();
}

void Welcome::finish() { UserDefaults::standard()->set("onboarded", true); }
bool Welcome::onboarded() { return UserDefaults::standard()->boolean("onboarded"); }

std::string Welcome::allowHint(Step step) {
    switch (step) {
        case Step::microphone:
            return "Ostrel records through the sound server (PulseAudio or PipeWire). Make sure it runs and offers a "
                   "microphone: pactl list short sources";
        case Step::screen:
            return "Ostrel needs an X11 display, or on Wayland the desktop's screen-cast portal "
                   "(xdg-desktop-portal).";
        case Step::accessibility:
            return "Turn on the accessibility bus: gsettings set org.gnome.desktop.interface toolkit-accessibility true";
        case Step::calendar: return GeneralSettings::calendarHint();
        // The noise cancellation and notes steps have no hint and give empty text.
        default: return {};
    }
}

}  // namespace ostrel
