#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "StateFixture.h"
#include "platform/log/Log.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

class StateRecordingTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        start();
        // Most cases look at the recording alone.
        defaults->set("autoTranscribe", false);
    }
    const Meeting& only() {
        EXPECT_EQ(state->store().meetings().size(), 1u);
        return state->store().meetings().front();
    }
};

TEST_F(StateRecordingTest, WarmingWithAutoRecordOffOnlyAsksForTheInputSwitch) {
    defaults->set("autoRecord", false);
    state->callWarming(zoomCall());
    settle();
    EXPECT_EQ(noise->switchRequests, 1);
    EXPECT_TRUE(state->store().meetings().empty());
    EXPECT_FALSE(state->recordingID());
    EXPECT_TRUE(recorder->startedIn.empty());
}

TEST_F(StateRecordingTest, LeavingBeforeJoiningDeletesTheWaitingScreenRecording) {
    platform::log::ScopedCapture log;
    state->callWarming(zoomCall(false));
    settle();
    ASSERT_TRUE(state->recordingID());
    EXPECT_TRUE(state->standby());
    EXPECT_TRUE(state->recordingWasAutomatic());
    EXPECT_EQ(only().status, MeetingStatus::recording);
    auto folder = state->store().folder(only().id);
    EXPECT_TRUE(std::filesystem::exists(folder / "meeting.json"));

    state->callEnded(std::nullopt);
    settle();
    EXPECT_FALSE(state->recordingID());
    EXPECT_FALSE(state->standby());
    EXPECT_TRUE(state->store().meetings().empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_FALSE(recorder->recording);
    EXPECT_TRUE(notifier->posted.empty());
    EXPECT_EQ(log.sink().matching("Left before joining; the waiting-screen recording was deleted").size(), 1u);
    EXPECT_EQ(log.sink().matching("Recording started in ").size(), 1u);
}

TEST_F(StateRecordingTest, AConfirmedJoinKeepsTheRecordingFromASecondBeforeIt) {
    const Date warmedAt = clock;
    state->callWarming(zoomCall());
    settle();
    clock += 30s;
    const Date joined = clock;
    state->callStarted(zoomCall(true));
    settle();
    EXPECT_FALSE(state->standby());
    ASSERT_EQ(notifier->posted.size(), 1u);
    EXPECT_EQ(notifier->posted[0].title, "Recording: " + only().title);
    EXPECT_EQ(notifier->posted[0].body, "Ostrel is recording this call. Stop it from the tray icon.");
    EXPECT_EQ(notifier->posted[0].identifier, only().id.uuidString());
    EXPECT_EQ(only().startedAt, warmedAt);

    clock += 600s;
    const Date lastSeen = clock - 5s;
    state->callEnded(lastSeen);
    settle();
    ASSERT_EQ(recorder->stops.size(), 1u);
    EXPECT_EQ(recorder->stops[0].first, joined - 1s);
    EXPECT_EQ(recorder->stops[0].second, lastSeen);
    const Meeting& m = only();
    EXPECT_EQ(m.startedAt, joined - 1s);
    EXPECT_EQ(m.endedAt, clock);
    EXPECT_EQ(m.status, MeetingStatus::recorded);
    EXPECT_EQ(m.systemAudioFile, "system.m4a");
    EXPECT_EQ(m.micAudioFile, "mic.m4a");
    EXPECT_EQ(m.systemAudioOffset, 0.5);
    EXPECT_EQ(m.micAudioOffset, 0.25);
    EXPECT_EQ(m.micMode, "justMe");
    EXPECT_EQ(busyHistory[m.id], (std::vector<std::string>{"Saving recording", "Cleaning your microphone", ""}));
    ASSERT_EQ(cleaner->cleaned.size(), 1u);
    EXPECT_EQ(cleaner->cleaned[0].first, state->store().folder(m.id) / "mic.m4a");
    EXPECT_EQ(cleaner->cleaned[0].second, "justMe");
}

TEST_F(StateRecordingTest, AJoinNotConfirmedKeepsTheWaitingScreen) {
    const Date warmedAt = clock;
    state->callWarming(zoomCall(false));
    settle();
    clock += 20s;
    state->callStarted(zoomCall(false));
    settle();
    state->stopRecording();
    settle();
    ASSERT_EQ(recorder->stops.size(), 1u);
    EXPECT_EQ(recorder->stops[0].first, std::nullopt);
    EXPECT_EQ(recorder->stops[0].second, std::nullopt);
    EXPECT_EQ(only().startedAt, warmedAt);
}

TEST_F(StateRecordingTest, ACallStartedWithoutWarmingRecordsAsJoined) {
    state->callStarted(zoomCall());
    settle();
    ASSERT_TRUE(state->recordingID());
    EXPECT_FALSE(state->standby());
    EXPECT_FALSE(state->joinedAt());
    EXPECT_EQ(state->recordingCall(), zoomCall());
    ASSERT_EQ(notifier->posted.size(), 1u);
    EXPECT_EQ(notifier->posted[0].title.rfind("Recording: Meeting ", 0), 0u);
    // A second start while recording changes nothing.
    state->callStarted(zoomCall());
    state->recordNow(CaptureMode::audio);
    settle();
    EXPECT_EQ(recorder->startedIn.size(), 1u);
    EXPECT_EQ(state->store().meetings().size(), 1u);
}

TEST_F(StateRecordingTest, CallEndedStopsOnlyRecordingsBoundToTheCall) {
    noise->switched = true;
    noise->physical = "alsa_input.usb";
    state->setRecordingWasAutomatic(false);
    state->recordNow(CaptureMode::audio);
    settle();
    ASSERT_TRUE(state->recordingID());
    state->callEnded(clock);
    settle();
    EXPECT_TRUE(state->recordingID()) << "a recording the user started with no call goes on";
    EXPECT_TRUE(recorder->stops.empty());
    EXPECT_EQ(noise->defaultInputs, std::vector<std::string>{"alsa_input.usb"});
    EXPECT_FALSE(noise->switched);

    // The menu bar marks a recording started during a detected call as bound to it.
    state->stopRecording();
    settle();
    state->setRecordingWasAutomatic(true);
    state->recordNow(CaptureMode::audio, zoomCall());
    settle();
    state->callEnded(clock);
    settle();
    EXPECT_FALSE(state->recordingID());
    EXPECT_EQ(recorder->stops.size(), 2u);
    // The input was put back once; nothing was switched since.
    EXPECT_EQ(noise->defaultInputs.size(), 1u);
}

TEST_F(StateRecordingTest, AFailedStartLeavesAFailedMeetingAndTellsTheUser) {
    recorder->startError = "No microphone is connected";
    state->callWarming(zoomCall());
    settle();
    EXPECT_FALSE(state->recordingID());
    EXPECT_FALSE(state->standby());
    EXPECT_EQ(state->lastError(), "No microphone is connected");
    const Meeting& m = only();
    EXPECT_EQ(m.status, MeetingStatus::failed);
    EXPECT_EQ(m.endedAt, clock);
    EXPECT_EQ(m.errorMessage, "No microphone is connected");
    ASSERT_EQ(notifier->posted.size(), 1u);
    EXPECT_EQ(notifier->posted[0].title, "Ostrel could not record " + m.title);
    EXPECT_EQ(notifier->posted[0].body, "No microphone is connected");
    EXPECT_NE(notifier->posted[0].identifier, m.id.uuidString());
    EXPECT_TRUE(UUID::fromString(notifier->posted[0].identifier));
}

TEST_F(StateRecordingTest, AMicrophoneOnlyRecordingSaysSo) {
    recorder->micOnlyStart = true;
    state->recordNow(CaptureMode::audio);
    settle();
    const Meeting& m = only();
    EXPECT_EQ(m.status, MeetingStatus::recording);
    EXPECT_EQ(m.errorMessage, std::string(AppState::micOnlyText));
    ASSERT_EQ(notifier->posted.size(), 1u);
    EXPECT_EQ(notifier->posted[0].title, "Recording your side only: " + m.title);
    EXPECT_EQ(notifier->posted[0].body, std::string(AppState::micOnlyText));
    EXPECT_EQ(notifier->posted[0].identifier, m.id.uuidString());
    // No filming on a microphone-only recording, and no error either.
    targets->target = CaptureTarget{nullptr, "Zoom window"};
    state->setFilming(CaptureMode::window);
    settle();
    EXPECT_FALSE(state->filming());
    EXPECT_FALSE(state->lastError());
}

// A call that ends while its recorder is still starting: the stop waits for the start, so the
// recording is not left running with no meeting bound to it.
TEST_F(StateRecordingTest, CallEndedWhileTheRecorderStartsStopsTheRecording) {
    newestFirst = true;  // the stop's work would overtake the start's
    state->callStarted(zoomCall());
    loop.runUntilIdle();
    ASSERT_TRUE(state->recordingID());
    ASSERT_FALSE(recorder->recording);
    state->callEnded(clock);
    settle();
    EXPECT_FALSE(recorder->recording);
    EXPECT_FALSE(state->recordingID());
    EXPECT_EQ(recorder->stops.size(), 1u);
    EXPECT_EQ(only().status, MeetingStatus::recorded);

    // The same for a waiting-screen recording: it is discarded, not left running.
    state->callWarming(zoomCall());
    loop.runUntilIdle();
    state->callEnded(std::nullopt);
    settle();
    EXPECT_FALSE(recorder->recording);
    EXPECT_EQ(state->store().meetings().size(), 1u);
}

TEST_F(StateRecordingTest, AStreamFailureStopsTheRecordingAndShowsTheError) {
    recorder->streamError(platform::Error("Test", 3, "The sound server went away"));
    settle();
    EXPECT_EQ(state->lastError(), "The sound server went away");
    EXPECT_TRUE(recorder->stops.empty());

    state->recordNow(CaptureMode::audio);
    settle();
    recorder->streamError(platform::Error("Test", 3, "The sound server went away again"));
    settle();
    EXPECT_EQ(state->lastError(), "The sound server went away again");
    EXPECT_FALSE(state->recordingID());
    ASSERT_EQ(recorder->stops.size(), 1u);
    EXPECT_EQ(recorder->stops[0].second, std::nullopt);
    EXPECT_EQ(only().status, MeetingStatus::recorded);
}

// Once the user stops the recording of a detected call, that call stays unrecorded until it ends:
// its join (or the detector giving up waiting for it) and a second warming start nothing. The
// next call is recorded. A stop that is not the user's leaves the call to be recorded again.
TEST_F(StateRecordingTest, ACallWhoseRecordingTheUserStoppedStaysUnrecordedUntilItEnds) {
    struct Case {
        const char* name;
        std::function<void()> recordAndStop;
        bool staysUnrecorded;
    } cases[] = {
        {"stopped on the waiting screen",
         [&] {
             state->callWarming(zoomCall(false));
             settle();
             ASSERT_TRUE(state->standby());
             state->stopRecording();
         },
         true},
        {"stopped after the join",
         [&] {
             state->callWarming(zoomCall(false));
             state->callStarted(zoomCall(true));
             settle();
             ASSERT_FALSE(state->standby());
             state->stopRecording();
         },
         true},
        {"started from the menu during the call",
         [&] {
             state->setRecordingWasAutomatic(true);
             state->recordNow(CaptureMode::audio, zoomCall());
             settle();
             state->stopRecording();
         },
         true},
        {"started from the menu with no call",
         [&] {
             state->setRecordingWasAutomatic(false);
             state->recordNow(CaptureMode::audio);
             settle();
             state->stopRecording();
         },
         false},
        {"ended by a failed capture stream",
         [&] {
             state->callWarming(zoomCall(false));
             settle();
             recorder->streamError(platform::Error("Test", 3, "The sound server went away"));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.recordAndStop();
        settle();
        ASSERT_FALSE(state->recordingID());
        const auto meetings = state->store().meetings().size();
        const auto starts = recorder->startedIn.size();

        state->callWarming(zoomCall(false));
        state->callStarted(zoomCall(false));
        settle();
        if (c.staysUnrecorded) {
            EXPECT_FALSE(state->recordingID());
            EXPECT_FALSE(state->standby());
            EXPECT_EQ(state->store().meetings().size(), meetings);
            EXPECT_EQ(recorder->startedIn.size(), starts);
        } else {
            EXPECT_TRUE(state->recordingID());
        }
        state->callEnded(clock);
        settle();
        EXPECT_FALSE(state->recordingID());

        // The next call is recorded from its waiting screen on.
        state->callWarming(zoomCall(false));
        settle();
        EXPECT_TRUE(state->recordingID());
        EXPECT_TRUE(state->standby());
        state->callEnded(std::nullopt);
        settle();
        EXPECT_FALSE(state->recordingID());
    }
}

TEST_F(StateRecordingTest, UsableTabTitles) {
    struct Case {
        std::optional<std::string> tab;
        std::optional<std::string> usable;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"Meet", std::nullopt},
        {"  Meet\t", std::nullopt},
        {"Meet - abc-defg-hij", std::nullopt},
        {"Meet\xE2\x80\x93 abc", std::nullopt},
        {"Meet  \xE2\x80\x94 abc", std::nullopt},
        {"Meeting notes", "Meeting notes"},
        {"Meet with Ann", "Meet with Ann"},
        {"  Sprint review \t", "Sprint review"},
        {"\nStandup", "\nStandup"},
    };
    for (const auto& c : cases) {
        DetectedCall call = zoomCall();
        call.tabTitle = c.tab;
        EXPECT_EQ(AppState::usableTabTitle(call), c.usable) << c.tab.value_or("<none>");
    }
    EXPECT_EQ(AppState::usableTabTitle(std::nullopt), std::nullopt);
}

TEST_F(StateRecordingTest, TitlePlatformAndJoinLinkOfANewMeeting) {
    MeetingInvite invite;
    invite.title = "Planning";
    invite.start = clock - 60s;
    invite.end = clock + 3600s;
    invite.platform = Platform::zoom;
    invite.joinURL = "https://zoom.us/j/1";
    invite.organizer = "ann@example.com";
    invite.attendees = {Attendee{"Ann", "ann@example.com"}};
    invite.agenda = "Roadmap";
    DetectedCall meet;
    meet.platform = Platform::meet;
    meet.appBundleID = "org.mozilla.firefox";
    meet.tabURL = "https://meet.google.com/abc-defg-hij";
    DetectedCall meetTitled = meet;
    meetTitled.tabTitle = " Design sync ";
    DetectedCall meetPlain = meet;
    meetPlain.tabTitle = "Meet - abc";
    DetectedCall teams;
    teams.platform = Platform::teams;
    MeetingInvite untitledPlatform = invite;
    untitledPlatform.platform.reset();
    untitledPlatform.joinURL.reset();

    struct Case {
        const char* name;
        std::optional<DetectedCall> call;
        std::optional<MeetingInvite> invite;
        std::optional<std::string> title;  // none: "Meeting " and the date
        Platform platform;
        std::optional<std::string> joinURL;
    } cases[] = {
        {"invite wins over tab", meetTitled, invite, "Planning", Platform::meet, "https://zoom.us/j/1"},
        {"tab title", meetTitled, std::nullopt, "Design sync", Platform::meet, "https://meet.google.com/abc-defg-hij"},
        {"meet tab", meetPlain, std::nullopt, "Google Meet call", Platform::meet, "https://meet.google.com/abc-defg-hij"},
        {"zoom without invite", zoomCall(), std::nullopt, std::nullopt, Platform::zoom, std::nullopt},
        {"call platform over invite", teams, invite, "Planning", Platform::teams, "https://zoom.us/j/1"},
        {"no call, invite platform", std::nullopt, invite, "Planning", Platform::zoom, "https://zoom.us/j/1"},
        {"no call, invite without platform", std::nullopt, untitledPlatform, "Planning", Platform::other, std::nullopt},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, Platform::other, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calendar->invite = c.invite;
        calendar->asked.clear();
        state->recordNow(CaptureMode::audio, c.call);
        settle();
        auto m = state->recordingMeeting();
        ASSERT_TRUE(m);
        ASSERT_EQ(calendar->asked.size(), 1u);
        EXPECT_EQ(calendar->asked[0], c.call ? std::optional<Platform>(c.call->platform) : std::nullopt);
        if (c.title)
            EXPECT_EQ(m->title, *c.title);
        else
            EXPECT_EQ(m->title.rfind("Meeting ", 0), 0u);
        if (!c.title) {
            EXPECT_GT(m->title.size(), std::string("Meeting ").size());
        }
        EXPECT_EQ(m->platform, c.platform);
        EXPECT_EQ(m->joinURL, c.joinURL);
        EXPECT_EQ(m->startedAt, clock);
        EXPECT_EQ(m->captureMode, CaptureMode::audio);
        if (c.invite) {
            EXPECT_EQ(m->eventStart, c.invite->start);
            EXPECT_EQ(m->eventEnd, c.invite->end);
            EXPECT_EQ(m->organizer, c.invite->organizer);
            EXPECT_EQ(m->attendees, c.invite->attendees);
            EXPECT_EQ(m->agenda, c.invite->agenda);
        } else {
            EXPECT_FALSE(m->eventStart);
            EXPECT_TRUE(m->attendees.empty());
        }
        state->stopRecording();
        settle();
    }
}

// A calendar that does not answer (an address that hangs, a file that takes long to expand)
// never holds the recorder back: past the deadline the meeting is made without an invite, and
// the late answer is dropped.
TEST_F(StateTest, ACalendarThatDoesNotAnswerNeverHoldsTheRecorderBack) {
    std::vector<std::thread> lookups;
    calendarWork = [&](std::function<void()> work) { lookups.emplace_back(std::move(work)); };
    inviteDeadline = 20ms;
    start();
    defaults->set("autoTranscribe", false);
    std::mutex mutex;
    std::condition_variable answer;
    bool answered = false;
    MeetingInvite invite;
    invite.title = "Planning";
    calendar->invite = invite;
    calendar->beforeAnswer = [&] {
        std::unique_lock lock(mutex);
        answer.wait(lock, [&] { return answered; });
    };

    state->recordNow(CaptureMode::audio, zoomCall());
    const bool started = loop.runUntil(
        [&] {
            while (!background.empty()) runBackground();
            return recorder->recording;
        },
        60s);
    EXPECT_TRUE(started) << "the recorder waited for the calendar";
    {
        std::lock_guard lock(mutex);
        answered = true;
    }
    answer.notify_all();
    for (auto& lookup : lookups) lookup.join();
    settle();
    ASSERT_TRUE(started);
    auto m = state->recordingMeeting();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->title.rfind("Meeting ", 0), 0u) << "made without the invite";
    EXPECT_FALSE(m->eventStart);
    EXPECT_EQ(recorder->startedIn.size(), 1u);
    EXPECT_EQ(state->store().meetings().size(), 1u) << "the late answer starts nothing";
    EXPECT_EQ(state->recordingMeeting()->title, m->title);
}

TEST_F(StateRecordingTest, FilmingAtStartAndDuringTheRecording) {
    recorder->videoStream = true;
    targets->target = CaptureTarget{nullptr, "Zoom window"};
    state->recordNow(CaptureMode::window, zoomCall());
    settle();
    EXPECT_EQ(state->filming(), "Zoom window");
    EXPECT_EQ(state->recordingMeeting()->captureMode, CaptureMode::window);
    // Already filming: nothing happens.
    state->setFilming(CaptureMode::screen);
    settle();
    EXPECT_EQ(targets->asked.size(), 1u);

    state->stopFilming();
    settle();
    EXPECT_FALSE(state->filming());
    EXPECT_FALSE(recorder->filming);
    targets->target = CaptureTarget{nullptr, "the whole screen"};
    state->setFilming(CaptureMode::screen);
    settle();
    EXPECT_EQ(state->filming(), "the whole screen");
    EXPECT_EQ(state->recordingMeeting()->captureMode, CaptureMode::window) << "a filmed meeting keeps its mode";
    state->stopRecording();
    settle();
    EXPECT_FALSE(state->filming());
    EXPECT_FALSE(state->recordingCall());
}

TEST_F(StateRecordingTest, FilmingFromTheMenuDuringAnAudioRecording) {
    state->setFilming(CaptureMode::window);  // nothing recorded: nothing happens
    settle();
    EXPECT_TRUE(targets->asked.empty());

    state->recordNow(CaptureMode::audio);
    settle();
    detector->active = zoomCall();
    state->setFilming(CaptureMode::audio);
    settle();
    EXPECT_TRUE(targets->asked.empty());

    state->setFilming(CaptureMode::window);
    settle();
    ASSERT_EQ(targets->asked.size(), 1u);
    EXPECT_EQ(targets->asked[0], zoomCall()) << "with no call recorded, the detector's call is filmed";
    EXPECT_EQ(state->lastError(), "Ostrel could not find a window to film.");

    targets->target = CaptureTarget{nullptr, "call window"};
    recorder->filmingError = "The window closed";
    state->setFilming(CaptureMode::window);
    settle();
    EXPECT_EQ(state->lastError(), "Could not start filming: The window closed");
    EXPECT_FALSE(state->filming());

    recorder->filmingError.reset();
    state->setFilming(CaptureMode::window);
    settle();
    EXPECT_EQ(state->filming(), "call window");
    EXPECT_EQ(state->recordingMeeting()->captureMode, CaptureMode::window);
}

TEST_F(StateRecordingTest, AWindowStartWithNothingToFilmRecordsAudioAndSaysSo) {
    recorder->videoStream = true;
    state->recordNow(CaptureMode::window, zoomCall());
    settle();
    EXPECT_TRUE(state->recordingID());
    EXPECT_FALSE(state->filming());
    EXPECT_EQ(state->lastError(), "Ostrel could not find a window to film.");
    EXPECT_EQ(state->recordingMeeting()->captureMode, CaptureMode::audio);
    // A film started later marks the record as filmed.
    targets->target = CaptureTarget{nullptr, "Zoom window"};
    state->setFilming(CaptureMode::window);
    settle();
    EXPECT_EQ(state->filming(), "Zoom window");
    EXPECT_EQ(state->recordingMeeting()->captureMode, CaptureMode::window);
}

TEST_F(StateRecordingTest, AScreenStartWhoseRecorderFilmsNothingKeepsAnAudioRecord) {
    recorder->videoStream = false;
    targets->target = CaptureTarget{nullptr, "the whole screen"};
    state->recordNow(CaptureMode::screen);
    settle();
    EXPECT_FALSE(state->filming());
    EXPECT_EQ(state->recordingMeeting()->captureMode, CaptureMode::audio);
}

TEST_F(StateRecordingTest, WhatFollowsAStop) {
    struct Case {
        const char* name;
        std::string micMode;
        bool autoTranscribe, autoSummarise;
        std::string notesMode;
        bool micFile;
        bool cleaned;
        MeetingStatus status;
    } cases[] = {
        {"mic off", "off", false, false, "cloud", true, false, MeetingStatus::recorded},
        {"room", "room", false, false, "cloud", true, true, MeetingStatus::recorded},
        {"no mic file", "justMe", false, false, "cloud", false, false, MeetingStatus::recorded},
        {"transcribe and notes", "justMe", true, true, "cloud", true, true, MeetingStatus::ready},
        {"notes mode off", "justMe", true, true, "off", true, true, MeetingStatus::transcribed},
        {"no summarise", "justMe", true, false, "local", true, true, MeetingStatus::transcribed},
    };
    pipeline->transcript = [] { return PipelineServices::Transcript{{line("Hello there")}, "en"}; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->set("micMode", c.micMode);
        defaults->set("autoTranscribe", c.autoTranscribe);
        defaults->set("autoSummarise", c.autoSummarise);
        defaults->set("notesMode", c.notesMode);
        recorder->result.micAudioFile = c.micFile ? std::optional<std::string>("mic.m4a") : std::nullopt;
        cleaner->cleaned.clear();
        state->recordNow(CaptureMode::audio);
        settle();
        UUID id = *state->recordingID();
        bool finished = false;
        state->stopRecording(std::nullopt, [&] { finished = true; });
        settle();
        EXPECT_TRUE(finished);
        auto m = find(id);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->status, c.status);
        EXPECT_EQ(m->micMode, c.micMode);
        EXPECT_EQ(m->micAudioFile, recorder->result.micAudioFile);
        EXPECT_EQ(cleaner->cleaned.size(), c.cleaned ? 1u : 0u);
        if (c.cleaned) {
            EXPECT_EQ(cleaner->cleaned[0].second, c.micMode);
        }
    }
}

TEST_F(StateRecordingTest, AMeetingDeletedDuringTheRecordingIsNotBroughtBack) {
    defaults->set("autoTranscribe", true);
    state->recordNow(CaptureMode::audio);
    settle();
    UUID id = *state->recordingID();
    state->deleteMeeting(id);  // the recording's own meeting cannot be deleted
    EXPECT_TRUE(find(id));
    state->store().deleteMeeting(id);
    state->stopRecording();
    settle();
    EXPECT_FALSE(find(id));
    EXPECT_FALSE(std::filesystem::exists(state->store().folder(id) / "meeting.json"));
    EXPECT_TRUE(pipeline->transcribeCalls.empty());
    EXPECT_TRUE(state->busy().empty());
}

}  // namespace
}  // namespace ostrel::testing
