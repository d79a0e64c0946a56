/*
 * Runs MeetingStore against real folders under a temporary root and checks the list in memory and
 * the files on disk after each step. Tests either put records on disk first and then open a store,
 * which covers loading, repair and sorting, or open a store and call save, update or deleteMeeting
 * on it. Many finish by decoding the file or opening a second store on the same root, which shows
 * what would survive a restart. Log captures confirm that skipped, recovered and altered records
 * are reported.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <utime.h>

#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/core/meetings/MeetingJSON.h"
#include "app/core/meetings/tests/TestDates.h"
#include "app/core/meetings/MeetingStore.h"
#include "platform/log/Log.h"
#include "platform/testsupport/TempDir.h"

using namespace ostrel;
using ostrel::testing::at;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The id is left at its fresh default, so two calls with equal arguments still make different
// meetings with different folders.
Meeting meeting(const char* title, const char* startedAt, MeetingStatus status = MeetingStatus::ready) {
    Meeting m;
    m.title = title;
    m.startedAt = at(startedAt);
    m.status = status;
    return m;
}

// Lowers the process's file size limit for one scope; writes beyond it fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process. It must be ignored before the limit drops, so that
        // an oversized write returns an error which the store can handle.
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        // Just the soft limit is lowered. The hard limit keeps its old value, because an
        // unprivileged process could not raise it again and the destructor could not restore the
        // state.
        rlimit limit{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse: the limit goes back up while the signal is still ignored, then the
    // earlier handler returns.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit old_{};
    sighandler_t previousHandler_;
};

TranscriptSegment line(const char* text) { return {UUID(), 1, 2, "Anna", text}; }

// Sets access and modification time alike. A failed ASSERT leaves this helper but not the calling
// test.
void setModificationTime(const fs::path& file, std::time_t seconds) {
    struct utimbuf times { seconds, seconds };
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
}

std::vector<std::string> titles(const MeetingStore& store) {
    std::vector<std::string> out;
    for (const auto& m : store.meetings()) out.push_back(m.title);
    return out;
}

}  // namespace

class MeetingStoreTest : public ::testing::Test {
protected:
    // Writes a record straight into a folder, as an earlier run would have left it.
    fs::path put(const Meeting& m, const std::string& folderName = "") {
        // Without a name the record goes into the folder of its own id, where the store would save
        // it. A given name puts it elsewhere, as a hand-made copy would be.
        auto dir = root / (folderName.empty() ? m.id.uuidString() : folderName);
        testsupport::writeFile(dir / "meeting.json", encodeMeeting(m));
        return dir / "meeting.json";
    }

    testsupport::TempDir dir;
    // Must be declared after dir, since members are initialised in declaration order. It is just a
    // path: nothing exists there until a store or a test creates it.
    fs::path root = dir / "Trelisk" / "Meetings";
};

TEST_F(MeetingStoreTest, TheDefaultRootIsInTheDataFolderAndIsCreated) {
    // Read from the environment, so XDG_DATA_HOME must be set. The store below opens the temporary
    // root and leaves the default one alone.
    EXPECT_EQ(MeetingStore::defaultRoot(), fs::path(std::getenv("XDG_DATA_HOME")) / "Trelisk" / "Meetings");
    MeetingStore store(root);
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(store.meetings().empty());
}

TEST_F(MeetingStoreTest, LoadRepairsInterruptedStepsAndSortsNewestFirst) {
    auto recording = meeting("recording, no end", "2025-03-01T10:00:00Z", MeetingStatus::recording);
    auto recordingFile = put(recording);
    // 1740830000 is 2025-03-01T11:53:20Z, nearly two hours after the start. With no end in the
    // record, the file's last change is taken as the end.
    setModificationTime(recordingFile, 1740830000);
    auto ended = meeting("recording with end", "2025-03-02T10:00:00Z", MeetingStatus::recording);
    ended.endedAt = at("2025-03-02T11:00:00Z");
    put(ended);
    auto transcribing = meeting("transcribing with lines", "2025-03-03T10:00:00Z", MeetingStatus::transcribing);
    transcribing.transcript = {line("Hello.")};
    transcribing.errorMessage = "kept";
    put(transcribing);
    auto summarising = meeting("summarising without lines", "2025-03-04T10:00:00Z", MeetingStatus::summarising);
    put(summarising);
    // Statuses that name no running step must load untouched. The title repeats the status, so
    // each record carries its own expected value.
    for (auto status : {MeetingStatus::failed, MeetingStatus::ready, MeetingStatus::recorded, MeetingStatus::transcribed})
        put(meeting(std::string(MeetingStatus(status).rawValue()).c_str(), "2025-02-01T10:00:00Z", status));

    MeetingStore store(root);
    auto& list = store.meetings();
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(titles(store)[0], "summarising without lines");
    // An interrupted step falls back to what the data supports: without transcript lines the
    // meeting is recorded, with lines it is transcribed.
    EXPECT_EQ(list[0].status, MeetingStatus::recorded);
    EXPECT_EQ(list[1].status, MeetingStatus::transcribed);
    EXPECT_EQ(list[1].errorMessage, "kept");
    EXPECT_EQ(list[2].status, MeetingStatus::recorded);
    // An end that is already known is kept and not replaced by the file's time.
    EXPECT_EQ(list[2].endedAt, ended.endedAt);
    EXPECT_EQ(list[3].status, MeetingStatus::recorded);
    EXPECT_EQ(list[3].endedAt, Date(std::chrono::seconds(1740830000)));
    // These four share one start date, so the loop compares status with title and does not depend
    // on their order among themselves.
    for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(list[i].status.rawValue(), list[i].title);

    // Nothing was written back.
    EXPECT_EQ(decodeMeeting(testsupport::readFile(recordingFile)).status, MeetingStatus::recording);
}

TEST_F(MeetingStoreTest, StrayFilesAndFoldersAreSkippedAndEqualStartsKeepAFixedOrder) {
    fs::create_directories(root);
    testsupport::writeFile(root / ".DS_Store", "junk");
    testsupport::writeFile(root / "notes.txt", "junk");
    fs::create_directories(root / "empty-folder");
    testsupport::writeFile(root / "not-json" / "meeting.json", "garbage");
    auto a = meeting("A", "2025-01-01T00:00:00Z"), b = meeting("B", "2025-01-01T00:00:00Z");
    // The starts are equal, so the date cannot order these two; the expected order A, B follows
    // the folder names and not the random ids.
    put(a, "1-first");
    put(b, "2-second");
    // Capturing has to begin before the store is built, because loading happens in the constructor
    // and would log unseen.
    platform::log::ScopedCapture capture;
    MeetingStore store(root);
    EXPECT_EQ(titles(store), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(capture.sink().matching("not-json").size(), 1u) << "an unreadable record is logged, not dropped silently";
    EXPECT_TRUE(fs::exists(root / "not-json" / "meeting.json"));
}

TEST_F(MeetingStoreTest, ADamagedRecordStillShowsAndItsFileStaysUntilSaved) {
    auto m = meeting("Damaged", "2025-03-04T10:00:00Z", MeetingStatus::ready);
    m.transcript = {line("One."), line("Two.")};
    m.summary = "Notes";
    auto file = put(m);
    auto object = json::parse(testsupport::readFile(file));
    // One unknown status and one line without speaker are enough for strict reading to fail, so
    // the load has to go through recovery.
    object["status"] = "archived";
    object["transcript"][1].erase("speaker");
    auto damaged = object.dump(2);
    testsupport::writeFile(file, damaged);

    platform::log::ScopedCapture capture;
    MeetingStore store(root);
    ASSERT_EQ(store.meetings().size(), 1u);
    const auto& loaded = store.meetings()[0];
    EXPECT_EQ(loaded.id, m.id);
    EXPECT_EQ(loaded.summary, "Notes");
    // The record was ready and still has its summary, but an unreadable status is judged by the
    // transcript: lines are present, so it becomes transcribed.
    EXPECT_EQ(loaded.status, MeetingStatus::transcribed);
    EXPECT_EQ(loaded.transcript.size(), 2u);
    EXPECT_EQ(capture.sink().matching("Recovered").size(), 1u);
    EXPECT_EQ(testsupport::readFile(file), damaged) << "loading never rewrites a file";

    // The first save after recovery writes a complete record, which the strict decoder accepts
    // again; the lost speaker is now an empty string.
    ASSERT_FALSE(store.update(m.id, [](Meeting& x) { x.title = "Mended"; }));
    auto saved = decodeMeeting(testsupport::readFile(file));
    EXPECT_EQ(saved.title, "Mended");
    EXPECT_EQ(saved.transcript[1].speaker, "");
}

TEST_F(MeetingStoreTest, SaveInsertsAtTheFrontOrReplacesInPlace) {
    put(meeting("Newest", "2025-03-04T10:00:00Z"));
    auto older = meeting("Older", "2025-03-01T10:00:00Z");
    put(older);
    MeetingStore store(root);
    int notifications = 0;
    // Registered after loading, so the count covers the two saves below and nothing from the
    // constructor.
    store.observe([&] { ++notifications; });

    auto ancient = meeting("Ancient", "2020-01-01T00:00:00Z");
    // save returns a std::error_code, so false means the write succeeded.
    EXPECT_FALSE(store.save(ancient));
    EXPECT_EQ(titles(store), (std::vector<std::string>{"Ancient", "Newest", "Older"}));
    older.startedAt = at("2026-01-01T00:00:00Z");
    older.title = "Older, moved";
    EXPECT_FALSE(store.save(older));
    // The changed date would put this meeting first, yet it keeps its place. Sorting belongs to
    // loading: a save adds a new id at the front, whatever its date, and replaces a known one
    // where it stands.
    EXPECT_EQ(titles(store), (std::vector<std::string>{"Ancient", "Newest", "Older, moved"}));
    EXPECT_EQ(notifications, 2);

    EXPECT_EQ(decodeMeeting(testsupport::readFile(store.folder(ancient.id) / "meeting.json")), ancient);
    EXPECT_EQ(store.folder(ancient.id).filename().string(), ancient.id.uuidString());

    MeetingStore reloaded(root);
    // A fresh load sorts by start, giving 2026, 2025, 2020.
    EXPECT_EQ(titles(reloaded), (std::vector<std::string>{"Older, moved", "Newest", "Ancient"}));
}

// The listed copy holds the dates as the file does (whole seconds), so a length shown before the
// next start is the one shown after it: 0.9 s to 61.5 s reads 61 s in both, not 60.6 s at first.
TEST_F(MeetingStoreTest, TheListedCopyHoldsTheDatesAsStored) {
    using namespace std::chrono_literals;
    auto m = meeting("Standup", "2025-03-04T10:00:00Z");
    m.startedAt += 900ms;
    m.endedAt = m.startedAt + 60600ms;
    // This is 10:00:00.901. No line below names it, but the final comparison with the reloaded
    // meeting would fail if the list kept the fraction.
    m.eventStart = m.startedAt + 1ms;
    MeetingStore store(root);
    store.save(m);
    const Meeting& listed = store.meetings().front();
    EXPECT_EQ(listed.startedAt, at("2025-03-04T10:00:00Z"));
    EXPECT_EQ(*listed.endedAt, at("2025-03-04T10:01:01Z"));
    MeetingStore reloaded(root);
    EXPECT_EQ(reloaded.meetings().front(), listed);
}

TEST_F(MeetingStoreTest, UpdateChangesOnlyListedMeetings) {
    auto m = meeting("Sync", "2025-03-04T10:00:00Z");
    MeetingStore store(root);
    store.save(m);
    ASSERT_FALSE(store.update(m.id, [](Meeting& x) { x.status = MeetingStatus::transcribing; }));
    EXPECT_EQ(store.meetings()[0].status, MeetingStatus::transcribing);
    EXPECT_EQ(decodeMeeting(testsupport::readFile(store.folder(m.id) / "meeting.json")).status,
              MeetingStatus::transcribing);

    // A default Meeting has a fresh id that the store does not know. Updating it is no error: the
    // callback does not run and no folder appears, so a late update cannot bring a meeting into
    // being.
    Meeting stranger;
    bool ran = false;
    EXPECT_FALSE(store.update(stranger.id, [&](Meeting&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(fs::exists(store.folder(stranger.id)));
}

TEST_F(MeetingStoreTest, DuplicateIdsBothListedAndOnlyTheFirstChanges) {
    auto m = meeting("Original", "2025-03-04T10:00:00Z");
    put(m);
    auto copy = m;
    copy.title = "Copy";
    copy.startedAt = at("2025-03-01T10:00:00Z");
    // The copy has the same id in another folder and an earlier start, so it is listed second and
    // the update by id reaches the original first.
    put(copy, "copied-folder");
    MeetingStore store(root);
    EXPECT_EQ(titles(store), (std::vector<std::string>{"Original", "Copy"}));

    store.update(m.id, [](Meeting& x) { x.title = "Changed"; });
    EXPECT_EQ(titles(store), (std::vector<std::string>{"Changed", "Copy"}));

    EXPECT_FALSE(store.deleteMeeting(m.id));
    // Both entries leave the list, although the copy's file stays on disk.
    EXPECT_TRUE(store.meetings().empty());
    EXPECT_FALSE(fs::exists(store.folder(m.id)));
    EXPECT_TRUE(fs::exists(root / "copied-folder" / "meeting.json")) << "only the folder named by the id goes";
}

TEST_F(MeetingStoreTest, DeleteRemovesTheFolderAndTheEntryEvenWhenTheFolderIsGone) {
    auto m = meeting("Sync", "2025-03-04T10:00:00Z");
    MeetingStore store(root);
    store.save(m);
    // The folder can hold recordings beside the record, so deletion has to remove a folder that is
    // not empty.
    testsupport::writeFile(store.folder(m.id) / "system.m4a", "audio");
    EXPECT_FALSE(store.deleteMeeting(m.id));
    EXPECT_FALSE(fs::exists(store.folder(m.id)));
    EXPECT_TRUE(store.meetings().empty());

    store.save(m);
    // With the folder already gone there is nothing to delete on disk. That counts as success, and
    // the entry must still leave the list.
    fs::remove_all(store.folder(m.id));
    EXPECT_FALSE(store.deleteMeeting(m.id));
    EXPECT_TRUE(store.meetings().empty());
}

TEST_F(MeetingStoreTest, AFailedWriteKeepsThePreviousFileAndIsReported) {
    auto m = meeting("Before", "2025-03-04T10:00:00Z");
    MeetingStore store(root);
    ASSERT_FALSE(store.save(m));
    auto file = store.folder(m.id) / "meeting.json";
    auto before = testsupport::readFile(file);

    // A file size limit below the record's size fails the write half-way, like a full disk.
    m.title = "After";
    platform::log::ScopedCapture capture;
    std::error_code error;
    {
        // "After" is one letter shorter than "Before", so the new record is one byte smaller than
        // the old and half the old size is sure to cut it short. The inner block restores the
        // limit before the checks below.
        FileSizeLimit limit(before.size() / 2);
        error = store.save(m);
    }
    EXPECT_TRUE(error);
    EXPECT_EQ(testsupport::readFile(file), before);
    EXPECT_EQ(store.meetings()[0].title, "After") << "the list shows the new record for this run";
    EXPECT_EQ(capture.sink().matching("Could not save meeting").size(), 1u);
    // directory_iterator also returns names that begin with a dot, so a hidden temporary file
    // would make this two.
    std::size_t entries = std::distance(fs::directory_iterator(store.folder(m.id)), fs::directory_iterator());
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";

    // The create step fails too when a file stands where the folder belongs.
    Meeting other = meeting("Blocked", "2025-03-04T10:00:00Z");
    // A regular file now has the name the meeting's folder needs, so the directory cannot be
    // created and save must return the error.
    testsupport::writeFile(store.folder(other.id), "in the way");
    EXPECT_TRUE(store.save(other));
}

TEST_F(MeetingStoreTest, ANonFiniteOffsetIsSavedAsZeroAndLogged) {
    auto m = meeting("Sync", "2025-03-04T10:00:00Z");
    m.micAudioOffset = std::numeric_limits<double>::quiet_NaN();
    m.transcript = {line("Hello.")};
    // Negative infinity counts as non-finite just like NaN.
    m.transcript[0].start = -std::numeric_limits<double>::infinity();
    MeetingStore store(root);
    platform::log::ScopedCapture capture;
    EXPECT_FALSE(store.save(m));
    // Both fields are named in a single message, joined by a comma, so one save with several bad
    // numbers logs once.
    EXPECT_EQ(capture.sink().matching("micAudioOffset, transcript[0].start").size(), 1u);
    auto saved = decodeMeeting(testsupport::readFile(store.folder(m.id) / "meeting.json"));
    EXPECT_EQ(saved.micAudioOffset, 0.0);
    EXPECT_EQ(saved.transcript[0].start, 0.0);
    EXPECT_EQ(store.meetings()[0], saved) << "the list holds what the file holds";

    EXPECT_EQ(MeetingStore(root).meetings()[0], saved) << "the meeting survives the next start";
}
