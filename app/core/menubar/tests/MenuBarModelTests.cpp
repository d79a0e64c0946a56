/*
 * Drives makeMenuBarModel with hand-built inputs and MenuBarController with fake operations that
 * log their calls. The model tests change inputs step by step and compare the resulting fields.
 * The controller tests mostly compare the whole log, so the order of calls counts as much as their
 * presence. Times are fixed offsets from one start instant, which keeps the results independent of
 * the real clock.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/core/menubar/MenuBarModel.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;

const Date start = *parseISO8601("2025-03-04T10:00:00Z");

// Only the platform is set, as the tests look at nothing else in the call than its platform and
// whether it is there.
DetectedCall callOn(Platform platform) {
    DetectedCall call;
    call.platform = platform;
    return call;
}

// The meetings share one start time, so which counts as newest depends on their place in the
// vector alone. Their ids have to differ, because the model finds the recording by id.
Meeting meeting(const char* title, MeetingStatus status = MeetingStatus::ready) {
    Meeting m;
    m.id = UUID();
    m.title = title;
    m.startedAt = start;
    m.status = status;
    return m;
}

TEST(MenuBarModel, RecordingForms) {
    std::vector<Meeting> meetings{meeting("Standup", MeetingStatus::recording), meeting("Earlier")};
    // One attendee for each form the line can take: a name, an address in place of a missing name,
    // and neither.
    meetings[0].attendees = {Attendee{"Ana", "ana@example.org"}, Attendee{std::nullopt, "bo@example.org"},
                             Attendee{std::nullopt, std::nullopt}};
    MenuBarInputs in;
    in.meetings = &meetings;
    // 100 hours and 61 seconds make 100:01:01, which shows both the three-digit hour and the carry
    // from seconds into minutes.
    in.now = start + 100h + 61s;

    // Nothing records: the newest meeting is the last one.
    auto idle = makeMenuBarModel(in);
    EXPECT_FALSE(idle.recording);
    EXPECT_EQ(idle.notRecordingText, "Not recording");
    ASSERT_TRUE(idle.lastMeeting);
    EXPECT_EQ(idle.lastMeeting->text, "Last: Standup");

    // A joined recording: elapsed time past 100 hours, the attendees, the filming box.
    in.recordingID = meetings[0].id;
    auto joined = makeMenuBarModel(in);
    ASSERT_TRUE(joined.recording);
    EXPECT_EQ(joined.recording->elapsed, "100:01:01");
    EXPECT_EQ(joined.recording->capture, "Audio");
    EXPECT_EQ(joined.recording->attendees, "Ana, bo@example.org, Unknown");
    EXPECT_TRUE(joined.recording->filmingBox);
    EXPECT_FALSE(joined.recording->filming);
    EXPECT_EQ(joined.lastMeeting->text, "Last: Earlier");  // the newest other meeting

    // This one input changes two fields, the capture text and the filming line.
    in.filming = "Zoom window";
    auto filmed = makeMenuBarModel(in);
    EXPECT_EQ(filmed.recording->capture, "Audio and video");
    EXPECT_EQ(filmed.recording->filming, "Filming Zoom window");

    // An end time stops the clock.
    meetings[0].endedAt = start + 65s;
    // The recording ended 65 seconds after its start, so the clock reads 00:01:05 although now is
    // still more than 100 hours on.
    EXPECT_EQ(makeMenuBarModel(in).recording->elapsed, "00:01:05");

    // Standby: status only, no filming box; no attendees line without attendees.
    in.standby = true;
    // Without attendees the field has to be absent, not an empty string, since a window would
    // otherwise have an empty line to show.
    meetings[0].attendees.clear();
    auto standby = makeMenuBarModel(in);
    EXPECT_TRUE(standby.recording->standby);
    EXPECT_FALSE(standby.recording->filmingBox);
    EXPECT_FALSE(standby.recording->attendees);

    // An id the store does not hold shows the not-recording form.
    in.recordingID = UUID();
    EXPECT_FALSE(makeMenuBarModel(in).recording);
}

TEST(MenuBarModel, LastMeetingAbsentWithNoOtherMeeting) {
    std::vector<Meeting> meetings;
    MenuBarInputs in;
    in.meetings = &meetings;
    EXPECT_FALSE(makeMenuBarModel(in).lastMeeting);
    // The inputs point at the vector itself, so meetings added later are seen without setting the
    // pointer again, even when the elements move in memory.
    meetings.push_back(meeting("Live", MeetingStatus::recording));
    in.recordingID = meetings[0].id;
    // The only meeting is the one being recorded, and it is skipped.
    EXPECT_FALSE(makeMenuBarModel(in).lastMeeting);
    // A running step's text replaces the status word.
    meetings.push_back(meeting("Older", MeetingStatus::recorded));
    // Busy texts are looked up by meeting id, so this one belongs to "Older" and not to the live
    // recording.
    in.busy[meetings[1].id] = "Transcribing";
    EXPECT_EQ(makeMenuBarModel(in).lastMeeting->status, "Transcribing");
    in.busy.clear();
    EXPECT_EQ(makeMenuBarModel(in).lastMeeting->status, "Recorded");
}

TEST(MenuBarModel, DetectedCallNames) {
    struct Case { Platform platform; const char* text; };
    // The last platform's display name is itself "Call", which is why the word appears twice in
    // its text.
    const Case cases[] = {{Platform::meet, "Google Meet call in progress"}, {Platform::zoom, "Zoom call in progress"},
                          {Platform::teams, "Microsoft Teams call in progress"}, {Platform::other, "Call call in progress"}};
    for (const auto& c : cases) {
        // No meetings are set here: the null list has to be taken as an empty one.
        MenuBarInputs in;
        in.activeCall = callOn(c.platform);
        auto m = makeMenuBarModel(in);
        EXPECT_TRUE(m.callDetected);
        EXPECT_EQ(m.notRecordingText, c.text);
    }
}

TEST(MenuBarModel, MicrophoneModes) {
    struct Case { std::optional<std::string> stored; int segment; std::string_view description; };
    // A missing value selects the first mode. "loud" matches none of the three, so no segment is
    // selected, yet the first description is still shown.
    const Case cases[] = {
        {std::nullopt, 0, "Removes background noise and quieter voices further away."},
        {"justMe", 0, "Removes background noise and quieter voices further away."},
        {"room", 1, "Removes background noise, keeps every voice in the room."},
        {"off", 2, "Your microphone exactly as it is."},
        {"loud", -1, "Removes background noise and quieter voices further away."},
    };
    for (const auto& c : cases) {
        MenuBarInputs in;
        in.micMode = c.stored;
        auto m = makeMenuBarModel(in);
        EXPECT_EQ(m.micSegment, c.segment) << c.stored.value_or("(none)");
        EXPECT_EQ(m.micDescription, c.description);
    }
}

// A window rebuilds its widgets only when the rows change; the clock, the microphone mode and the
// switch change in place.
TEST(MenuBarModel, SameRowsIgnoresOnlyWhatChangesInPlace) {
    std::vector<Meeting> meetings{meeting("Standup", MeetingStatus::recording), meeting("Earlier")};
    MenuBarInputs base;
    base.meetings = &meetings;
    base.recordingID = meetings[0].id;
    // Ten seconds in, the tick below moves the elapsed text from 00:00:10 to 00:00:11, a real
    // difference that sameRows has to overlook.
    base.now = start + 10s;
    // Each change is applied to its own copy of the base inputs, so the cases do not build on one
    // another. The flag says whether the window may keep its widgets.
    struct Case { const char* change; std::function<void(MenuBarInputs&)> apply; bool same; };
    const Case cases[] = {
        {"a clock tick", [](MenuBarInputs& in) { in.now += 1s; }, true},
        {"the microphone mode", [](MenuBarInputs& in) { in.micMode = "room"; }, true},
        {"the switch", [](MenuBarInputs& in) { in.autoRecord = false; }, true},
        {"filming", [](MenuBarInputs& in) { in.filming = "the whole screen"; }, false},
        {"standby", [](MenuBarInputs& in) { in.standby = true; }, false},
        {"a busy text", [&](MenuBarInputs& in) { in.busy[meetings[1].id] = "Transcribing"; }, false},
        {"an error", [](MenuBarInputs& in) { in.lastError = "Ostrel could not find a window to film."; }, false},
        {"the cleaning", [](MenuBarInputs& in) { in.cleaning = true; }, false},
        {"the recording stopped", [](MenuBarInputs& in) { in.recordingID.reset(); }, false},
    };
    // Built once from the unchanged inputs, as the common left side of the comparisons.
    const auto before = makeMenuBarModel(base);
    for (const auto& c : cases) {
        auto in = base;
        c.apply(in);
        EXPECT_EQ(sameRows(before, makeMenuBarModel(in)), c.same) << c.change;
    }
}

TEST(MenuBarModel, SetUpWarningHintAndError) {
    MenuBarInputs in;
    // Default inputs leave all three notices absent, so a window has no row to show for them.
    auto plain = makeMenuBarModel(in);
    EXPECT_FALSE(plain.setupWarning);
    EXPECT_FALSE(plain.automationHint);
    EXPECT_FALSE(plain.lastError);
    in.missingPermissions = {"Accessibility"};
    // A single name is joined without commas or "and".
    EXPECT_EQ(makeMenuBarModel(in).setupWarning, "Finish setting up Ostrel: allow Accessibility");
    in.missingPermissions = {"Microphone", "Screen & System Audio Recording", "Accessibility"};
    // The comma before "and" is US English list style, taken from the default locale, so this text
    // depends on the locale the test runs in.
    EXPECT_EQ(makeMenuBarModel(in).setupWarning,
              "Finish setting up Ostrel: allow Microphone, Screen & System Audio Recording, and Accessibility");
    in.blockedBrowser = "Firefox";
    EXPECT_EQ(makeMenuBarModel(in).automationHint,
              "Allow Ostrel to see Firefox tabs so calls are named and timed correctly.");
    in.lastError = "Ostrel could not find a window to film.";
    EXPECT_EQ(makeMenuBarModel(in).lastError, "Ostrel could not find a window to film.");
}

// The log the fake operations write to. They hold it by reference, so it has to outlive the
// controller. pendingStop keeps the callback given to stopRecording, which lets a test decide when
// the recording counts as saved.
struct Recorded {
    std::vector<std::string> calls;
    std::function<void()> pendingStop;
    bool recording = false;
};

// Sets only the operations these tests reach; the others stay empty, which the controller accepts.
// The call is captured by value, so each query returns the same one.
MenuBarOperations fakeOperations(Recorded& r, std::optional<DetectedCall> call = std::nullopt) {
    MenuBarOperations ops;
    ops.activeCall = [call] { return call; };
    ops.isRecording = [&r] { return r.recording; };
    ops.setRecordingWasAutomatic = [&r](bool a) { r.calls.push_back(a ? "automatic" : "manual"); };
    ops.recordNow = [&r](CaptureMode mode, std::optional<DetectedCall> c) {
        r.calls.push_back("recordNow " + std::string(mode.rawValue()) + (c ? " with call" : ""));
    };
    // Stores the callback instead of running it, to imitate a save that takes time. Running it
    // here would hide whether quit waits.
    ops.stopRecording = [&r](std::function<void()> done) {
        r.calls.push_back("stopRecording");
        r.pendingStop = std::move(done);
    };
    ops.setSelection = [&r](UUID) { r.calls.push_back("select"); };
    ops.bringForward = [&r] { r.calls.push_back("forward"); };
    ops.openWindow = [&r](std::string_view id) { r.calls.push_back("open " + std::string(id)); };
    ops.terminate = [&r] { r.calls.push_back("terminate"); };
    return ops;
}

TEST(MenuBarController, CaptureButtonsBelongToTheCallSeenAtTheClick) {
    Recorded r;
    MenuBarController(fakeOperations(r, callOn(Platform::zoom))).record(CaptureMode::window);
    // The automatic flag comes before recordNow, and the detected call travels with the recording.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"automatic", "recordNow window with call"}));
    Recorded manual;
    MenuBarController(fakeOperations(manual)).record(CaptureMode::audio);
    EXPECT_EQ(manual.calls, (std::vector<std::string>{"manual", "recordNow audio"}));
}

// Selecting first means the library window opens on the chosen meeting; coming forward before
// opening is what open does for every window.
TEST(MenuBarController, LastMeetingSelectsThenBringsForwardThenOpensLibrary) {
    Recorded r;
    MenuBarController(fakeOperations(r)).openLastMeeting(UUID());
    EXPECT_EQ(r.calls, (std::vector<std::string>{"select", "forward", "open library"}));
}

TEST(MenuBarController, QuitDuringARecordingSavesItFirst) {
    Recorded r;
    r.recording = true;
    MenuBarController controller(fakeOperations(r));
    controller.quit();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"stopRecording"}));  // not yet terminated
    controller.quit();                                                 // a second click waits too
    EXPECT_EQ(r.calls.size(), 1u);
    ASSERT_TRUE(r.pendingStop);
    // Plays the moment the recording is saved; only now may terminate appear in the log.
    r.pendingStop();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"stopRecording", "terminate"}));

    Recorded idle;
    // With nothing recording, quit terminates at once and never asks for a stop.
    MenuBarController(fakeOperations(idle)).quit();
    EXPECT_EQ(idle.calls, (std::vector<std::string>{"terminate"}));
}

}  // namespace
}  // namespace ostrel
