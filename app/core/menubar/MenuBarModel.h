#pragma once
// What the menu-bar window shows, computed afresh from the application's state at each rebuild,
// and what its controls do. The widgets draw the model and call the controller.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/detection/DetectedCall.h"
#include "app/core/foundation/Date.h"
#include "app/core/foundation/UUID.h"
#include "app/core/meetings/Meeting.h"

namespace ostrel {

// Everything the menu-bar window reads, as it stands now.
struct MenuBarInputs {
    const std::vector<Meeting>* meetings = nullptr;  // newest first
    std::optional<UUID> recordingID;
    bool standby = false;
    std::optional<std::string> filming;
    std::map<UUID, std::string> busy;
    std::optional<std::string> lastError;
    std::optional<DetectedCall> activeCall;
    std::optional<std::string> blockedBrowser;
    std::vector<std::string> scriptTitles;
    bool prompterShown = false;
    bool cleaning = false;
    bool autoRecord = true;
    std::optional<std::string> micMode;  // the stored "micMode"
    std::vector<std::string> missingPermissions;
    Date now;
};

struct CaptureChoice {
    CaptureMode mode;
    std::string_view label;
    std::string_view symbol;
};
// "Audio only", "Audio + meeting window", "Audio + whole screen".
const std::array<CaptureChoice, 3>& captureChoices();

struct MicChoice {
    std::string_view raw;
    std::string_view segment;
    std::string_view description;
};
const std::array<MicChoice, 3>& micChoices();

struct MenuBarModel {
    struct Recording {
        bool standby = false;
        std::string elapsed;                  // formatClockTime from start to end, or to now
        std::string_view capture;             // "Audio and video" while filmed, else "Audio"
        std::string title;
        std::optional<std::string> attendees; // only when the meeting has attendees
        bool filmingBox = false;              // not in standby
        std::optional<std::string> filming;   // "Filming " + what, when filmed
        bool operator==(const Recording&) const = default;
    };
    std::optional<Recording> recording;
    // Without a recording: "<platform> call in progress" when a call is detected, else "Not recording".
    std::string notRecordingText;
    bool callDetected = false;

    bool prompterShown = false;
    std::vector<std::string> scriptTitles;  // the "Start" menu; a divider follows when not empty

    int micSegment = -1;                    // -1: the stored value is none of the three
    std::string_view micDescription;
    bool cleaning = false;
    bool autoRecord = true;

    struct LastMeeting {
        UUID id;
        std::string text;    // "Last: " + title
        std::string status;  // busy text, else the status word
        bool operator==(const LastMeeting&) const = default;
    };
    std::optional<LastMeeting> lastMeeting;
    std::optional<std::string> setupWarning;   // "Finish setting up Ostrel: allow ..."
    std::optional<std::string> automationHint;
    std::optional<std::string> lastError;
    bool operator==(const MenuBarModel&) const = default;
};

MenuBarModel makeMenuBarModel(const MenuBarInputs& in);

// Whether two models show the same rows with the same contents, apart from the values a window
// changes in place: the elapsed time, the chosen microphone mode with its description and the
// automatic-recording switch. The clock ticks every second while a call is recorded; a window
// that made new widgets at each tick would lose the clicks that straddle one.
bool sameRows(const MenuBarModel& a, const MenuBarModel& b);

// The name a detected call's platform is announced by.
std::string_view callPlatformName(Platform platform) noexcept;

// The operations the menu-bar window's controls reach: the application state, the recorder, the
// teleprompter, the windows and the process. Each is set by whoever builds the window.
struct MenuBarOperations {
    std::function<std::optional<DetectedCall>()> activeCall;
    std::function<bool()> isRecording;
    std::function<void(bool)> setRecordingWasAutomatic;
    std::function<void(CaptureMode, std::optional<DetectedCall>)> recordNow;
    // Ends the recording now; `done` runs once it is saved (or at once when nothing recorded).
    std::function<void(std::function<void()> done)> stopRecording;
    std::function<void(CaptureMode)> setFilming;
    std::function<void()> stopFilming;  // the recorder stops filming, then `filming` is cleared
    std::function<void(std::size_t)> startScript;
    std::function<void()> closePrompter;
    std::function<void(bool)> setAutoRecord;
    std::function<void(std::string_view)> setMicMode;
    std::function<void(UUID)> setSelection;
    std::function<void()> clearLastError;
    std::function<void()> bringForward;
    std::function<void(std::string_view)> openWindow;
    std::function<void()> openSettings;
    std::function<void()> openAutomationSettings;
    std::function<void()> terminate;
};

class MenuBarController {
public:
    explicit MenuBarController(MenuBarOperations operations) : ops_(std::move(operations)) {}

    // A capture button: the recording belongs to the call detected at this moment, if any.
    void record(CaptureMode mode);
    void stopRecording();
    void film(CaptureMode mode);
    void stopFilming();
    void startScript(std::size_t index);
    void hidePrompter();
    void manageScripts();
    void setAutoRecord(bool on);
    void chooseMicMode(std::size_t segment);
    void openLastMeeting(const UUID& id);
    void openSetUp();
    void openAutomationSettings();
    void tapLastError();
    void openLibrary();
    void openSettings();
    // Quits; a running recording is stopped and saved first, so quitting never loses it.
    void quit();

private:
    void open(std::string_view window);
    MenuBarOperations ops_;
    bool quitting_ = false;
};

}  // namespace ostrel
