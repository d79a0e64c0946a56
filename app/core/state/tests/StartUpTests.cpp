/*
 * Checks what the application state does as it starts, mostly by reading the counters its fakes
 * keep. Inputs go in first, as fields on the shared fakes, as defaults or as meetings on disk;
 * start() then builds the state and drains its queues. Resetting the state and starting again
 * keeps the directory, the defaults and the shared fakes, which is how a test plays a second
 * launch. The fakes owned by the state are new after each start, so their counters begin at zero.
 */
#include <filesystem>
#include <set>

#include "StateFixture.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

class StateStartUpTest : public StateTest {
protected:
    // Meetings on disk before the application starts.
    Meeting stored(std::vector<TranscriptSegment> transcript, bool translated = false) {
        // This store is gone on return, so a state started later learns of the meeting only from
        // the folder on disk.
        MeetingStore store(root());
        Meeting m;
        m.title = "Stored";
        m.status = MeetingStatus::transcribed;
        m.transcript = std::move(transcript);
        // One German line per transcript line, so both lists have the same length and match by
        // index.
        if (translated)
            for (const auto& l : m.transcript) m.translations["German"].push_back("DE " + l.text);
        store.save(m);
        return m;
    }
};

TEST_F(StateStartUpTest, SetUpInstallsEveryServiceOnce) {
    relay->invite = "INVITE";
    start();
    EXPECT_TRUE(state->isSetUp());
    EXPECT_EQ(installer->oldCopiesRemoved, 1);
    EXPECT_EQ(detector->starts, 1);
    EXPECT_TRUE(detector->warming && detector->started && detector->ended);
    EXPECT_TRUE(recorder->streamError);
    EXPECT_EQ(noise->starts, 1);
    EXPECT_EQ(notifier->authorisations, 1);
    EXPECT_EQ(calendar->accessRequests, 1);
    EXPECT_EQ(relay->registered, std::vector<std::string>{"INVITE"});
    EXPECT_TRUE(defaults->boolean("autoRecord")) << "the defaults are registered";
    // A second call must change nothing; settling first runs whatever it might have posted, so the
    // unchanged counters mean something.
    state->setUp();
    settle();
    EXPECT_EQ(detector->starts, 1);
    EXPECT_EQ(installer->oldCopiesRemoved, 1);
}

TEST_F(StateStartUpTest, TheDetectorsEventsReachTheHandlersThroughTheMainLoop) {
    start();
    detector->warming(zoomCall());
    EXPECT_FALSE(state->recordingID()) << "the callback returns before the handler runs";
    EXPECT_EQ(noise->switchRequests, 0);
    settle();
    EXPECT_TRUE(state->standby());
    detector->started(zoomCall());
    settle();
    EXPECT_FALSE(state->standby());
    defaults->set("autoTranscribe", false);
    detector->ended(clock);
    settle();
    EXPECT_FALSE(state->recordingID());
    // Counted over the whole test: zero before the first settle, two once warming, start and end
    // are handled.
    EXPECT_EQ(noise->switchRequests, 2);
}

TEST_F(StateStartUpTest, AMoveIntoApplicationsDefersSetUpToItsFailure) {
    // The fake returns this from moveToApplicationsIfNeeded, so the state takes the move as under
    // way and waits.
    installer->moving = true;
    start();
    EXPECT_FALSE(state->isSetUp());
    EXPECT_EQ(detector->starts, 0);
    EXPECT_EQ(noise->starts, 0);
    EXPECT_EQ(notifier->authorisations, 0);
    EXPECT_EQ(installer->oldCopiesRemoved, 0);
    // Calling an empty std::function throws, hence ASSERT and not EXPECT.
    ASSERT_TRUE(installer->completion);
    installer->completion();  // opening the moved copy failed
    settle();
    EXPECT_TRUE(state->isSetUp());
    EXPECT_EQ(detector->starts, 1);
    // A completion that outlives the state does nothing.
    auto completion = installer->completion;
    // The installer belongs to the fixture and the completion was copied, so both outlive the
    // state; the call must notice that the state is gone.
    state.reset();
    completion();
}

TEST_F(StateStartUpTest, RelayRegistrationOnlyWithAnInviteAndNoToken) {
    struct Case {
        bool token;
        std::optional<std::string> invite;
        std::size_t registrations;
    } cases[] = {{true, "INVITE", 0}, {false, "", 0}, {false, std::nullopt, 0}, {false, "INVITE", 1}};
    for (const auto& c : cases) {
        relay->token = c.token;
        relay->invite = c.invite;
        // The same relay serves every case, so earlier registrations would be counted again.
        relay->registered.clear();
        start();
        EXPECT_EQ(relay->registered.size(), c.registrations);
        // start() builds the new state before it replaces the old one; without the reset two
        // states would share the loop and the store for a moment.
        state.reset();
    }
}

TEST_F(StateStartUpTest, FillersAreRemovedFromStoredTranscriptsOnce) {
    // Here "Um, so." becomes "So." and "Uh." disappears, taking three lines to two. With a
    // translation the emptied line stays, so that index 1 still pairs with "DE Uh.".
    Meeting plain = stored({line("Um, so."), line("Uh."), line("Hello.")});
    Meeting translated = stored({line("Um, so."), line("Uh.")}, true);
    Meeting empty = stored({});
    auto emptyFile = MeetingStore(root()).folder(empty.id) / "meeting.json";
    // A day-old time makes any rewrite visible, however coarse the file system's clock.
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(emptyFile, old);

    // With the setting off neither the lines nor the marker change, so the next start still has
    // the work to do.
    defaults->set("removeFillers", false);
    start();
    EXPECT_EQ(find(plain.id)->transcript.size(), 3u);
    EXPECT_FALSE(defaults->boolean("fillersRemovedV1"));
    state.reset();

    defaults->set("removeFillers", true);
    start();
    EXPECT_TRUE(defaults->boolean("fillersRemovedV1"));
    auto cleaned = find(plain.id)->transcript;
    ASSERT_EQ(cleaned.size(), 2u);
    EXPECT_EQ(cleaned[0].text, "So.");
    EXPECT_EQ(cleaned[1].text, "Hello.");
    auto kept = find(translated.id)->transcript;
    ASSERT_EQ(kept.size(), 2u) << "translated lines are matched by index";
    EXPECT_EQ(kept[0].text, "So.");
    EXPECT_EQ(kept[1].text, "");
    EXPECT_EQ(fs::last_write_time(emptyFile), old) << "an empty transcript is not rewritten";
    state.reset();

    // Written to disk, and not run again.
    MeetingStore reread(root());
    // A new store reads the folder, not the memory of the state that did the cleaning.
    for (const auto& m : reread.meetings()) {
        if (m.id == plain.id) {
            EXPECT_EQ(m.transcript.size(), 2u);
        }
    }
    // Stored after the marker was set, so its filler must survive the next start.
    stored({line("Um.")});
    start();
    std::size_t untouched = 0;
    for (const auto& m : state->store().meetings())
        if (m.transcript.size() == 1 && m.transcript[0].text == "Um.") ++untouched;
    EXPECT_EQ(untouched, 1u);
}

TEST_F(StateStartUpTest, RecordingMeetingFollowsTheStore) {
    start();
    defaults->set("autoTranscribe", false);
    EXPECT_FALSE(state->recordingMeeting());
    state->recordNow(CaptureMode::audio);
    settle();
    ASSERT_TRUE(state->recordingMeeting());
    // The meeting goes through the store, without telling the state, yet recordingMeeting() must
    // come back empty.
    state->store().deleteMeeting(*state->recordingID());
    EXPECT_FALSE(state->recordingMeeting());
    // Clearing a busy text that is not there tells nobody.
    changes.clear();
    state->clearBusy(UUID());
    EXPECT_TRUE(changes.empty());
}

// A transcription cut short by a crash leaves its speech-only files beside the tracks; the next
// start clears them, and only them.
TEST_F(StateStartUpTest, TheFilesOfAnInterruptedTranscriptionAreClearedAtStart) {
    fs::path folder;
    {
        MeetingStore store(root());
        Meeting m;
        m.status = MeetingStatus::transcribing;  // as the crash left it
        m.systemAudioFile = "system.m4a";
        m.micAudioFile = "mic.m4a";
        store.save(m);
        folder = store.folder(m.id);
    }
    for (const auto* name : {"call-speech.m4a", "mic-speech.m4a", "mic-upload-0.m4a", "system.m4a", "mic.m4a", "notes.txt"})
        testsupport::writeFile(folder / name, "x");
    start();
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"meeting.json", "system.m4a", "mic.m4a", "notes.txt"}));
    // The interrupted run cannot go on, so the meeting drops from transcribing to recorded, with
    // its two tracks still in place.
    EXPECT_EQ(state->store().meetings().at(0).status, MeetingStatus::recorded);
}

}  // namespace
}  // namespace ostrel::testing
