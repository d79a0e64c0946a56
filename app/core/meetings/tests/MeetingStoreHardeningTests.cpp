#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/core/meetings/MeetingJSON.h"
#include "app/core/meetings/MeetingStore.h"
#include "platform/log/Log.h"
#include "platform/testsupport/TempDir.h"

using namespace ostrel;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class MeetingStoreHardening : public ::testing::Test {
protected:
    Meeting meeting(const char* title) {
        Meeting m;
        m.title = title;
        m.startedAt = *parseISO8601("2025-03-04T10:00:00Z");
        m.status = MeetingStatus::ready;
        return m;
    }
    // A record as an earlier run (or another program) left it.
    fs::path put(const Meeting& m, const std::string& folderName = "") {
        auto file = root / (folderName.empty() ? m.id.uuidString() : folderName) / "meeting.json";
        testsupport::writeFile(file, encodeMeeting(m));
        return file;
    }
    std::vector<std::string> titles(const MeetingStore& store) {
        std::vector<std::string> out;
        for (const auto& m : store.meetings()) out.push_back(m.title);
        return out;
    }

    platform::log::ScopedCapture capture;
    testsupport::TempDir dir;
    fs::path root = dir / "Meetings";
};

}  // namespace

// A number beyond double's range is a decoding error like any other; the other meetings still show.
TEST_F(MeetingStoreHardening, ARecordWithAnOutOfRangeNumberHidesNoOther) {
    put(meeting("Kept"));
    auto broken = meeting("Huge");
    auto file = put(broken);
    auto text = testsupport::readFile(file);
    text.insert(text.rfind('}'), ", \"extra\": 1e400");
    testsupport::writeFile(file, text);

    EXPECT_THROW(decodeMeeting(text), MeetingDecodingError);
    std::optional<MeetingStore> store;
    ASSERT_NO_THROW(store.emplace(root));
    EXPECT_EQ(titles(*store), std::vector<std::string>{"Kept"});
}

// Dates a Date cannot hold are refused, never read as another date and saved back wrong.
TEST_F(MeetingStoreHardening, DatesBeyondTheRangeAreRefused) {
    for (const char* far : {"4050-01-01T00:00:00Z", "1600-01-01T00:00:00Z", "2262-04-12T00:00:00Z"})
        EXPECT_FALSE(parseISO8601(far)) << far;
    for (const char* near : {"2262-04-10T00:00:00Z", "1677-09-22T00:00:00Z"})
        EXPECT_EQ(iso8601String(*parseISO8601(near)), near);

    auto m = meeting("Far");
    auto file = put(m);
    auto object = json::parse(testsupport::readFile(file));
    object["startedAt"] = "4050-01-01T00:00:00Z";
    testsupport::writeFile(file, object.dump());
    MeetingStore store(root);
    ASSERT_EQ(store.meetings().size(), 1u);
    EXPECT_NE(iso8601String(store.meetings()[0].startedAt).substr(0, 4), "1712");
    EXPECT_EQ(capture.sink().matching("startedAt").size(), 1u);
}

TEST_F(MeetingStoreHardening, InterruptedSavesAreRemovedOnLoad) {
    auto m = meeting("Kept");
    auto file = put(m);
    auto leftover = file.parent_path() / ".meeting.json.Ab3xYz";
    auto unrelated = file.parent_path() / ".meeting.json.notes";
    testsupport::writeFile(leftover, "{\"half\": ");
    testsupport::writeFile(unrelated, "mine");
    MeetingStore store(root);
    EXPECT_EQ(titles(store), std::vector<std::string>{"Kept"});
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(unrelated));
    EXPECT_TRUE(fs::exists(file));
}

// A record in a folder of another name is saved and deleted where it lives, and no other
// meeting's folder is touched.
TEST_F(MeetingStoreHardening, ARecordInAFolderOfAnotherNameStaysThere) {
    auto other = meeting("Other");
    auto otherFile = put(other);
    auto moved = meeting("Moved");
    auto movedFile = put(moved, "copied by hand");
    // The folder named by the moved record's id belongs to nobody here, but it must not be made.
    MeetingStore store(root);
    ASSERT_EQ(store.meetings().size(), 2u);

    ASSERT_FALSE(store.update(moved.id, [](Meeting& x) { x.title = "Renamed"; }));
    EXPECT_EQ(decodeMeeting(testsupport::readFile(movedFile)).title, "Renamed");
    EXPECT_FALSE(fs::exists(root / moved.id.uuidString()));

    ASSERT_FALSE(store.deleteMeeting(moved.id));
    EXPECT_FALSE(fs::exists(movedFile.parent_path()));
    EXPECT_TRUE(fs::exists(otherFile));
    EXPECT_EQ(titles(store), std::vector<std::string>{"Other"});
}

// What a damaged record held is kept once, beside, before its first save replaces it.
TEST_F(MeetingStoreHardening, TheDamagedOriginalIsKeptOnce) {
    auto m = meeting("Damaged");
    auto file = put(m);
    auto object = json::parse(testsupport::readFile(file));
    object["status"] = "archived";
    const auto damaged = object.dump(2);
    testsupport::writeFile(file, damaged);

    MeetingStore store(root);
    EXPECT_FALSE(fs::exists(file.parent_path() / "meeting.json.damaged")) << "loading writes nothing";
    ASSERT_FALSE(store.update(m.id, [](Meeting& x) { x.title = "First"; }));
    ASSERT_FALSE(store.update(m.id, [](Meeting& x) { x.title = "Second"; }));
    EXPECT_EQ(testsupport::readFile(file.parent_path() / "meeting.json.damaged"), damaged);
    EXPECT_EQ(decodeMeeting(testsupport::readFile(file)).title, "Second");
}

// A record holds what was said: a new one is for the user alone, and one the user has opened up
// or closed down keeps its permissions when saved again.
TEST_F(MeetingStoreHardening, ARecordIsTheUsersAloneAndASavedOneKeepsItsMode) {
    const mode_t saved = ::umask(022);
    MeetingStore store(root);
    auto m = meeting("New");
    ASSERT_FALSE(store.save(m));
    const auto file = store.folder(m.id) / "meeting.json";
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    m.title = "Again";
    ASSERT_FALSE(store.save(m));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ::umask(saved);
}
