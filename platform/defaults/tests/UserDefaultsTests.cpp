#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;
using platform::defaults::UserDefaults;
using nlohmann::json;

class UserDefaultsTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    fs::path file = dir / "Ostrel" / "defaults.json";
};

TEST_F(UserDefaultsTest, StoredValuesWinOverRegisteredOnesAndPersistAcrossRuns) {
    {
        UserDefaults defaults(file);
        defaults.registerDefaults({{"autoRecord", true}, {"micMode", "justMe"}, {"videoFPS", 15}});
        EXPECT_TRUE(defaults.boolean("autoRecord"));
        EXPECT_EQ(defaults.string("micMode"), "justMe");
        EXPECT_FALSE(defaults.persistentObject("micMode"));
        EXPECT_TRUE(defaults.set("micMode", "room"));
        EXPECT_TRUE(defaults.set("autoRecord", false));
        EXPECT_EQ(defaults.string("micMode"), "room");
        EXPECT_FALSE(defaults.boolean("autoRecord"));
    }
    // The next run: the registration domain is gone, the stored values are back.
    UserDefaults next(file);
    EXPECT_EQ(next.string("micMode"), "room");
    EXPECT_FALSE(next.object("videoFPS"));
    EXPECT_EQ(next.integer("videoFPS"), 0);
    EXPECT_TRUE(next.remove("micMode"));
    EXPECT_FALSE(UserDefaults(file).object("micMode"));
    EXPECT_EQ(json::parse(testsupport::readFile(file)), json({{"autoRecord", false}}));
}

TEST_F(UserDefaultsTest, TypedReadsConvertOrFallBack) {
    UserDefaults defaults(file);
    defaults.set("number", 30);
    defaults.set("fraction", 2.9);
    defaults.set("yes", "YES");
    defaults.set("zero", "0");
    defaults.set("list", json::array({1, 2}));
    EXPECT_FALSE(defaults.string("number")) << "a number where a string is expected reads as missing";
    EXPECT_EQ(defaults.integer("number"), 30);
    EXPECT_EQ(defaults.integer("fraction"), 2);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("fraction"), 2.9);
    EXPECT_TRUE(defaults.boolean("number"));
    EXPECT_TRUE(defaults.boolean("yes"));
    EXPECT_FALSE(defaults.boolean("zero"));
    EXPECT_FALSE(defaults.boolean("list"));
    EXPECT_EQ(defaults.integer("list"), 0);
    EXPECT_FALSE(defaults.boolean("missing"));
    EXPECT_FALSE(defaults.string("missing"));
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsMovedAsideNotOverwritten) {
    testsupport::writeFile(file, "{ not json");
    platform::log::ScopedCapture capture;
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.object("anything"));
    EXPECT_EQ(capture.sink().matching("Unreadable user defaults").size(), 1u);
    defaults.set("myName", "Anna");
    auto aside = file;
    aside += ".broken";
    EXPECT_EQ(testsupport::readFile(aside), "{ not json");
    EXPECT_EQ(UserDefaults(file).string("myName"), "Anna");
}

TEST_F(UserDefaultsTest, AFailedWriteIsReportedAndLoggedAndTheValueStillApplies) {
    UserDefaults defaults(file);
    fs::create_directories(file);  // a folder in the way of the file
    platform::log::ScopedCapture capture;
    EXPECT_FALSE(defaults.set("myName", "Anna"));
    EXPECT_EQ(defaults.string("myName"), "Anna");
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].type, platform::log::Type::error);
}

TEST_F(UserDefaultsTest, InvalidUtf8NeverMakesTheFileUnwritable) {
    UserDefaults defaults(file);
    EXPECT_TRUE(defaults.set("myName", std::string("An\xff" "na")));
    EXPECT_EQ(UserDefaults(file).string("myName"), "An\xEF\xBF\xBDna");
}

TEST_F(UserDefaultsTest, TheStandardDefaultsLiveInTheConfigFolderAndCanBeReplaced) {
    EXPECT_EQ(UserDefaults::standardFile(),
              fs::path(std::getenv("XDG_CONFIG_HOME")) / "Ostrel" / "defaults.json");
    auto mine = std::make_shared<UserDefaults>(file);
    auto previous = UserDefaults::setStandard(mine);
    EXPECT_EQ(UserDefaults::standard(), mine);
    UserDefaults::setStandard(previous);
}

// The user edits the file while the program runs: the program reads the edit, and its own next
// write keeps it (writing only the key it changes). A half-written edit changes nothing read.
TEST_F(UserDefaultsTest, AnEditOfTheFileWhileRunningIsReadAndKeptByTheNextWrite) {
    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.set("micMode", "justMe"));
    testsupport::writeFile(file, R"({"micMode": "justMe", "calendarSources": ["/home/anna/work.ics"]})");
    EXPECT_EQ(defaults.object("calendarSources"), json::array({"/home/anna/work.ics"}));
    ASSERT_TRUE(defaults.set("micMode", "room"));
    EXPECT_EQ(json::parse(testsupport::readFile(file)),
              json({{"micMode", "room"}, {"calendarSources", json::array({"/home/anna/work.ics"})}}));

    // Another writer of the same file (a second copy of the defaults) loses nothing either.
    UserDefaults other(file);
    ASSERT_TRUE(other.set("autoRecord", true));
    ASSERT_TRUE(defaults.remove("micMode"));
    EXPECT_EQ(json::parse(testsupport::readFile(file)),
              json({{"autoRecord", true}, {"calendarSources", json::array({"/home/anna/work.ics"})}}));

    testsupport::writeFile(file, R"({"autoRecord": false, "calendarSou)");
    EXPECT_TRUE(defaults.boolean("autoRecord")) << "a half-written file is not read";
    platform::log::ScopedCapture capture;
    ASSERT_TRUE(defaults.set("myName", "Anna"));
    auto aside = file;
    aside += ".broken";
    EXPECT_EQ(testsupport::readFile(aside), R"({"autoRecord": false, "calendarSou)") << "kept aside, not overwritten";
    EXPECT_EQ(capture.sink().matching("Unreadable user defaults").size(), 1u);
}

// Views that show a value are told when it changes, and only then: a write of the value already
// stored, a removal of a missing key and a registration tell nothing. A callback may read the
// values and change them again.
TEST_F(UserDefaultsTest, ObserversAreToldOfEachChangeOfAStoredValue) {
    UserDefaults defaults(file);
    std::vector<std::string> told;
    auto observation = defaults.observe([&] {
        told.push_back(defaults.string("notesMode").value_or("-"));
        if (told.size() == 1) defaults.set("notesModeSeen", true);  // a change from inside the callback
    });
    defaults.registerDefaults({{"notesMode", "off"}});
    defaults.set("notesMode", "cloud");
    defaults.set("notesMode", "cloud");
    defaults.remove("missing");
    defaults.set("notesMode", "local");
    defaults.remove("notesMode");
    EXPECT_EQ(told, (std::vector<std::string>{"cloud", "cloud", "local", "off"}));
    EXPECT_TRUE(defaults.boolean("notesModeSeen"));

    // Without its handle an observer is told nothing more.
    observation.reset();
    defaults.set("notesMode", "cloud");
    EXPECT_EQ(told.size(), 4u);
}

// The owner of a callback may go right after dropping its handle (the application at its end,
// while a window's thread still writes a setting): a call under way on another thread ends before
// the drop returns, and none begins after it. A callback may drop its own handle.
TEST_F(UserDefaultsTest, DroppingAHandleWaitsForACallUnderWayAndEndsTheCalls) {
    using namespace std::chrono_literals;
    UserDefaults defaults(file);
    std::atomic<bool> entered{false}, dropping{false}, finished{false};
    std::atomic<int> calls{0};
    auto observation = defaults.observe([&] {
        ++calls;
        entered = true;
        while (!dropping) std::this_thread::yield();
        std::this_thread::sleep_for(50ms);  // still under way as the handle is dropped
        finished = true;
    });
    std::thread writer([&] { defaults.set("useRelay", true); });
    while (!entered) std::this_thread::yield();
    dropping = true;
    observation.reset();
    EXPECT_TRUE(finished) << "the handle was dropped while its callback still ran";
    writer.join();
    defaults.set("useRelay", false);
    EXPECT_EQ(calls, 1);

    UserDefaults::Observation self;
    int selfCalls = 0;
    self = defaults.observe([&] {
        ++selfCalls;
        self.reset();
    });
    defaults.set("useRelay", true);
    defaults.set("useRelay", false);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_FALSE(self);
}

// Two observers whose callbacks each write a setting, told on two threads at once: each write
// made inside a callback is told after it, and no thread waits for the other for ever.
TEST_F(UserDefaultsTest, ObserversThatWriteASettingOnTwoThreadsGoOn) {
    UserDefaults defaults(file);
    auto copy = [&](const char* from, const char* to) {
        return defaults.observe([&defaults, from, to] { defaults.set(to, defaults.integer(from)); });
    };
    auto first = copy("x", "copyOfX");
    auto second = copy("y", "copyOfY");
    constexpr int rounds = 100;
    std::atomic<int> ready{0};
    auto writer = [&](const char* key, int side) {
        for (int round = 1; round <= rounds; ++round) {
            // Both threads write in the same moment, round after round.
            ++ready;
            while (ready.load() < 2 * round) std::this_thread::yield();
            defaults.set(key, round * 2 + side);
        }
    };
    auto done = std::async(std::launch::async, [&] {
        std::thread a(writer, "x", 0), b(writer, "y", 1);
        a.join();
        b.join();
    });
    if (done.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        std::fprintf(stderr, "the two writers still wait for each other\n");
        std::_Exit(1);  // their threads cannot be joined
    }
    EXPECT_EQ(defaults.integer("copyOfX"), rounds * 2);
    EXPECT_EQ(defaults.integer("copyOfY"), rounds * 2 + 1);
}
