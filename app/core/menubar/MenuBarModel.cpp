/*
 * Turns a snapshot of the application's state into the texts and flags of the menu-bar window, and
 * the window's clicks into calls on injected operations. makeMenuBarModel keeps nothing between
 * calls; sameRows then tells whether two of its results differ in more than the values updated in
 * place. The controller tests each operation before calling it, so any of them may be left unset.
 */
#include "app/core/menubar/MenuBarModel.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>

#include <memory>

#include "app/core/library/MeetingRowModel.h"
#include "app/core/library/StatusWords.h"
#include "app/core/meetings/TranscriptExport.h"

namespace ostrel {
namespace {

// The names in the list form of the user's locale ("a, b, and c" in English).
std::string joinAsList(const std::vector<std::string>& names) {
    // ICU calls do nothing when handed a status that already holds a failure, so it has to start
    // at zero. If creating the format or joining the names fails, the plain comma join below takes
    // over.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> format(icu::ListFormatter::createInstance(icu::Locale::getDefault(), status));
    if (U_SUCCESS(status) && format) {
        std::vector<icu::UnicodeString> items;
        for (const auto& n : names) items.push_back(icu::UnicodeString::fromUTF8(n));
        icu::UnicodeString joined;
        format->format(items.data(), static_cast<int32_t>(items.size()), joined, status);
        if (U_SUCCESS(status)) {
            std::string out;
            joined.toUTF8String(out);
            return out;
        }
    }
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

const std::array<CaptureChoice, 3>& captureChoices() {
    // Static storage keeps the returned reference valid for the life of the program, and the
    // string views point at literals.
    static const std::array<CaptureChoice, 3> choices{{
        {CaptureMode::audio, "Audio only", "mic.fill"},
        {CaptureMode::window, "Audio + meeting window", "macwindow"},
        {CaptureMode::screen, "Audio + whole screen", "display"},
    }};
    return choices;
}

const std::array<MicChoice, 3>& micChoices() {
    // The position here is the segment number: makeMenuBarModel looks it up and chooseMicMode
    // indexes with it. The first entry also supplies the fallback description, so reordering
    // changes both.
    static const std::array<MicChoice, 3> choices{{
        {"justMe", "Just me", "Removes background noise and quieter voices further away."},
        {"room", "Room", "Removes background noise, keeps every voice in the room."},
        {"off", "Off", "Your microphone exactly as it is."},
    }};
    return choices;
}

std::string_view callPlatformName(Platform platform) noexcept {
    return platformDisplayName(platform);
}

MenuBarModel makeMenuBarModel(const MenuBarInputs& in) {
    // Gives the reference below something lasting to bind to when no list is passed; a null
    // pointer then reads as no meetings.
    static const std::vector<Meeting> none;
    const auto& meetings = in.meetings ? *in.meetings : none;
    MenuBarModel m;

    // Stays null when the id matches no meeting, and the model then has no recording part even
    // though recordingID is set.
    const Meeting* recording = nullptr;
    if (in.recordingID)
        for (const auto& meeting : meetings)
            if (meeting.id == *in.recordingID) {
                recording = &meeting;
                break;
            }
    if (recording) {
        MenuBarModel::Recording r;
        r.standby = in.standby;
        r.elapsed = formatClockTime(meetingDuration(*recording, in.now));
        r.capture = in.filming ? "Audio and video" : "Audio";
        r.title = recording->title;
        if (!recording->attendees.empty()) r.attendees = attendeeNames(*recording);
        r.filmingBox = !in.standby;
        if (in.filming) r.filming = "Filming " + *in.filming;
        m.recording = std::move(r);
    }
    m.callDetected = in.activeCall.has_value();
    // Filled in during a recording too, so a reader has to look at the recording field first.
    m.notRecordingText = in.activeCall ? std::string(callPlatformName(in.activeCall->platform)) + " call in progress"
                                       : "Not recording";

    m.prompterShown = in.prompterShown;
    m.scriptTitles = in.scriptTitles;

    // Set before the search so that an unknown stored value still has a description: "loud" leaves
    // micSegment at -1 with the first entry's text. A missing value counts as "justMe" and gives
    // segment 0.
    m.micDescription = micChoices()[0].description;
    for (std::size_t i = 0; i < micChoices().size(); ++i)
        if (in.micMode.value_or("justMe") == micChoices()[i].raw) {
            m.micSegment = static_cast<int>(i);
            m.micDescription = micChoices()[i].description;
        }
    m.cleaning = in.cleaning;
    m.autoRecord = in.autoRecord;

    // Takes the first meeting that is not being recorded, which is the newest one because the list
    // runs newest first.
    for (const auto& meeting : meetings) {
        if (in.recordingID && meeting.id == *in.recordingID) continue;
        auto busy = in.busy.find(meeting.id);
        m.lastMeeting = MenuBarModel::LastMeeting{
            meeting.id, "Last: " + meeting.title,
            busy != in.busy.end() ? busy->second : std::string(statusWord(meeting.status))};
        break;
    }
    if (!in.missingPermissions.empty())
        m.setupWarning = "Finish setting up Ostrel: allow " + joinAsList(in.missingPermissions);
    if (in.blockedBrowser)
        m.automationHint = "Allow Ostrel to see " + *in.blockedBrowser + " tabs so calls are named and timed correctly.";
    m.lastError = in.lastError;
    return m;
}

bool sameRows(const MenuBarModel& a, const MenuBarModel& b) {
    // Works on copies and gives the in-place fields the same value on both sides, so the
    // comparison sees only the rest. A field added to MenuBarModel counts as a row change unless
    // it is levelled here as well.
    auto rows = [](MenuBarModel m) {
        if (m.recording) m.recording->elapsed.clear();
        m.micSegment = -1;
        m.micDescription = {};
        m.autoRecord = true;
        return m;
    };
    return rows(a) == rows(b);
}

void MenuBarController::record(CaptureMode mode) {
    // Asked once, so the automatic flag and the recording refer to the same call. The flag is sent
    // first, to be in place when recordNow runs.
    auto call = ops_.activeCall ? ops_.activeCall() : std::nullopt;
    if (ops_.setRecordingWasAutomatic) ops_.setRecordingWasAutomatic(call.has_value());
    if (ops_.recordNow) ops_.recordNow(mode, std::move(call));
}

void MenuBarController::stopRecording() {
    // Passes an empty function that can be called, not a null one, since nothing has to follow the
    // save.
    if (ops_.stopRecording) ops_.stopRecording([] {});
}

void MenuBarController::film(CaptureMode mode) {
    if (ops_.setFilming) ops_.setFilming(mode);
}

void MenuBarController::stopFilming() {
    if (ops_.stopFilming) ops_.stopFilming();
}

void MenuBarController::startScript(std::size_t index) {
    if (ops_.startScript) ops_.startScript(index);
}

void MenuBarController::hidePrompter() {
    if (ops_.closePrompter) ops_.closePrompter();
}

void MenuBarController::manageScripts() { open("scripts"); }

void MenuBarController::setAutoRecord(bool on) {
    if (ops_.setAutoRecord) ops_.setAutoRecord(on);
}

void MenuBarController::chooseMicMode(std::size_t segment) {
    // A segment past the end is ignored. The raw word handed on is the one makeMenuBarModel
    // matches against micMode.
    if (segment < micChoices().size() && ops_.setMicMode) ops_.setMicMode(micChoices()[segment].raw);
}

void MenuBarController::openLastMeeting(const UUID& id) {
    // The selection is set before the window opens, so the library can come up with this meeting
    // chosen.
    if (ops_.setSelection) ops_.setSelection(id);
    open("library");
}

void MenuBarController::openSetUp() { open("welcome"); }

void MenuBarController::openAutomationSettings() {
    if (ops_.openAutomationSettings) ops_.openAutomationSettings();
}

void MenuBarController::tapLastError() {
    if (ops_.clearLastError) ops_.clearLastError();
}

void MenuBarController::openLibrary() { open("library"); }

void MenuBarController::openSettings() {
    if (ops_.bringForward) ops_.bringForward();
    if (ops_.openSettings) ops_.openSettings();
}

void MenuBarController::quit() {
    // The flag is never reset, so further clicks while the recording is being saved neither stop
    // it again nor terminate early.
    if (quitting_) return;
    quitting_ = true;
    // The callback holds its own copy instead of this, so it still works if the controller is gone
    // by the time the recording is saved.
    auto terminate = ops_.terminate;
    if (ops_.isRecording && ops_.isRecording() && ops_.stopRecording) {
        ops_.stopRecording([terminate] {
            if (terminate) terminate();
        });
        return;
    }
    if (terminate) terminate();
}

void MenuBarController::open(std::string_view window) {
    if (ops_.bringForward) ops_.bringForward();
    if (ops_.openWindow) ops_.openWindow(window);
}

}  // namespace ostrel
