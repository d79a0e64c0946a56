/*
 * Checks the texts and flags that the library's views show for a meeting: the row in the list, the
 * detail header, the Notes tab and the remembered tab choice. Each model is built by a plain
 * function from a Meeting plus the moment of drawing or the busy state, so the tests pass fixed
 * values and compare strings. The meetings come from one helper and share a start time. The last
 * test differs, as it swaps the process-wide defaults store and has to put it back.
 */
#include <gtest/gtest.h>

#include "app/core/library/MeetingDetailModel.h"
#include "app/core/library/MeetingRowModel.h"
#include "app/core/library/StatusWords.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;

// A fixed instant keeps the expected texts the same on each run. The dereference relies on the
// literal being a valid ISO 8601 time.
const Date start = *parseISO8601("2025-03-04T10:00:00Z");

// Builds a meeting that began at the shared start. Without a length endedAt stays unset, which the
// models treat as still running.
Meeting meetingLasting(std::optional<std::chrono::milliseconds> length, MeetingStatus status = MeetingStatus::ready) {
    Meeting m;
    m.title = "Planning";
    m.startedAt = start;
    if (length) m.endedAt = start + *length;
    m.status = status;
    return m;
}

TEST(MeetingRow, TextsOfEachStatusAndLength) {
    struct Case {
        std::optional<std::chrono::milliseconds> length;
        MeetingStatus status;
        std::optional<std::string> busy;
        const char* lengthText;
        const char* statusText;
        bool failure;
    };
    // Lengths drop the part of a second: 3725900 ms is 1 h 2 min 5.9 s and shows 01:02:05, and
    // 59990 ms shows 59 seconds, not a minute. Hours do not wrap into days, so 360000000 ms is
    // 100:00:00. A busy text replaces the status word but not the failure flag, which follows the
    // stored status.
    const Case cases[] = {
        {3725900ms, MeetingStatus::ready, std::nullopt, "01:02:05", "Notes ready", false},
        {59990ms, MeetingStatus::recorded, std::nullopt, "00:00:59", "Recorded", false},
        {360000000ms, MeetingStatus::transcribed, std::nullopt, "100:00:00", "Transcribed", false},
        {1000ms, MeetingStatus::summarising, std::nullopt, "00:00:01", "Writing notes", false},
        {1000ms, MeetingStatus::failed, std::nullopt, "00:00:01", "Failed", true},
        {1000ms, MeetingStatus::failed, std::string("Transcribing"), "00:00:01", "Transcribing", true},
        {1000ms, MeetingStatus::transcribing, std::string("Saving recording"), "00:00:01", "Saving recording", false},
        // No end: the length runs to the moment the row is drawn.
        {std::nullopt, MeetingStatus::recording, std::nullopt, "00:01:30", "Recording", false},
    };
    for (const auto& c : cases) {
        // The drawing time of start plus 90 s matters to the row without an end, which gives
        // 00:01:30; rows with an end must ignore it.
        auto row = makeMeetingRow(meetingLasting(c.length, c.status), c.busy, false, start + 90s);
        EXPECT_EQ(row.length, c.lengthText);
        EXPECT_EQ(row.status, c.statusText);
        EXPECT_EQ(row.statusIsFailure, c.failure) << c.statusText;
    }
}

TEST(MeetingRow, MarksAndStartText) {
    auto m = meetingLasting(60s);
    auto row = makeMeetingRow(m, std::nullopt, true, start);
    EXPECT_TRUE(row.live);
    EXPECT_FALSE(row.hasVideo);
    EXPECT_EQ(row.title, "Planning");
    // The start is 10:00 UTC and Vilnius is two hours ahead in early March, hence 12:00. The gap
    // before PM is U+202F, a narrow no-break space, so an ordinary space would not match.
    EXPECT_EQ(row.started, "Mar 4, 2025, 12:00\u202FPM");  // Vilnius time
    m.videoFile = "meeting.mp4";
    // The video mark follows from the file name being set; no such file has to exist for this
    // test.
    EXPECT_TRUE(makeMeetingRow(m, std::nullopt, false, start).hasVideo);
}

TEST(StatusWords, OneWordPerStatus) {
    std::vector<std::string_view> words;
    // Walks the statuses in declaration order, so adding, removing or moving a status breaks the
    // comparison until the list below is changed with it.
    for (auto s : MeetingStatus::allCases()) words.push_back(statusWord(s));
    EXPECT_EQ(words, (std::vector<std::string_view>{"Recording", "Recorded", "Transcribing", "Transcribed",
                                                    "Writing notes", "Notes ready", "Failed"}));
}

TEST(DetailHeader, FactsAndTheErrorHiddenWhileBusy) {
    auto m = meetingLasting(std::nullopt, MeetingStatus::recorded);
    m.platform = Platform::teams;
    m.detectedLanguage = "lt";
    m.errorMessage = "The transcription failed.";
    // The meeting has no end, so the duration runs to the moment passed in: 3725 s is 1 h 2 min 5
    // s.
    auto h = makeDetailHeader(m, std::nullopt, start + 3725s);
    EXPECT_EQ(h.platform, "Microsoft Teams");
    EXPECT_EQ(h.duration, "01:02:05");
    EXPECT_EQ(h.language, "LT");
    EXPECT_EQ(h.error, "The transcription failed.");
    // The same meeting, with its error message still set: the header hides the message while work
    // is under way, but the meeting keeps it.
    auto busy = makeDetailHeader(m, std::string("Transcribing"), start);
    EXPECT_EQ(busy.busy, "Transcribing");
    EXPECT_FALSE(busy.error);
    // Without a detected language the header holds no value, rather than an empty text.
    m.detectedLanguage.reset();
    EXPECT_FALSE(makeDetailHeader(m, std::nullopt, start).language);
}

TEST(NotesTab, FiveStatesInTheirOrder) {
    // The rows fix the precedence: stored notes come before a running recording, that before a
    // missing transcript, and the notes mode is looked at last. The second row has notes with no
    // mode at all and still shows them.
    struct Case { bool summary; bool recording; bool transcript; std::optional<std::string> mode; NotesTabState state; const char* title; };
    const Case cases[] = {
        {true, true, false, "off", NotesTabState::notes, ""},          // stored notes show in every mode
        {true, false, true, std::nullopt, NotesTabState::notes, ""},
        {false, true, true, "cloud", NotesTabState::recording, "Recording"},
        {false, false, false, "cloud", NotesTabState::notTranscribed, "Not transcribed"},
        {false, false, true, "local", NotesTabState::noNotesYet, "No notes yet"},
        {false, false, true, "cloud", NotesTabState::noNotesYet, "No notes yet"},
        {false, false, true, "off", NotesTabState::notesOff, "Notes are off"},
        {false, false, true, "Cloud", NotesTabState::notesOff, "Notes are off"},  // unrecognised is off
        {false, false, true, std::nullopt, NotesTabState::notesOff, "Notes are off"},
    };
    for (const auto& c : cases) {
        Meeting m = meetingLasting(60s);
        if (c.summary) m.summary = "## Summary";
        // One default segment is enough, since these cases turn on whether the transcript is empty
        // and not on its content.
        if (c.transcript) m.transcript.push_back(TranscriptSegment{});
        auto tab = makeNotesTab(m, c.recording, false, notesModeIsOn(c.mode), "French");
        EXPECT_EQ(tab.state, c.state) << c.title;
        EXPECT_EQ(tab.title, c.title);
    }
}

TEST(NotesTab, ActionsDisabledWhileBusyOrRecording) {
    Meeting m = meetingLasting(60s);
    auto idle = makeNotesTab(m, false, false, true, "French");
    EXPECT_TRUE(idle.transcribeEnabled);
    EXPECT_TRUE(idle.notesActionsEnabled);
    EXPECT_EQ(idle.writeNotesTitle, "Write notes in French");
    // The two flags act differently: busy disables both kinds of action, while recording blocks
    // transcribing and leaves the notes actions enabled.
    auto busy = makeNotesTab(m, false, true, true, "French");
    EXPECT_FALSE(busy.transcribeEnabled);
    EXPECT_FALSE(busy.notesActionsEnabled);
    auto recording = makeNotesTab(m, true, false, true, "French");
    EXPECT_FALSE(recording.transcribeEnabled);
    EXPECT_TRUE(recording.notesActionsEnabled);
}

TEST(DetailTab, StoredUnderLibraryTabAndNotesWhenUnknown) {
    testsupport::TempDir dir;
    // The store is shared by the whole process, so the test works on a file in its own temporary
    // directory and keeps the previous store.
    auto previous = platform::defaults::UserDefaults::setStandard(
        std::make_shared<platform::defaults::UserDefaults>(dir / "defaults.json"));
    // Nothing has been written yet, so this is the fallback for a missing value; the check after
    // the raw set covers an unknown one.
    EXPECT_EQ(DetailTab::stored(), DetailTab::notes);
    DetailTab(DetailTab::transcript).store();
    EXPECT_EQ(DetailTab::stored(), DetailTab::transcript);
    platform::defaults::UserDefaults::standard()->set("libraryTab", "transcript");  // not a raw value
    EXPECT_EQ(DetailTab::stored(), DetailTab::notes);
    // Puts the earlier store back for tests that run later. The checks above are EXPECTs, which do
    // not return early, so a failed one cannot skip this step.
    platform::defaults::UserDefaults::setStandard(previous);
}

}  // namespace
}  // namespace ostrel
