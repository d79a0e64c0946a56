#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/core/detection/BrowserSession.h"
#include "app/core/detection/CallTables.h"
#include "app/core/detection/TabReader.h"
#include "app/core/detection/tests/SessionFiles.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/Wait.h"

namespace ostrel::testing {
namespace {

using Tabs = std::vector<BrowserTab>;

TEST(SessionFileParsing, TabsComeInWindowAndTabOrderWithTheirSelectedEntry) {
    SessionFile file;
    file.tabInWindow(1, 10, 1)
        .navigation(10, 0, "https://example.org/", u"Example")
        .tabInWindow(2, 20, 0)
        .navigation(20, 0, "https://teams.microsoft.com/", u"Teams")
        .tabInWindow(1, 11, 0)
        .navigation(11, 0, "https://news.example/", u"News")
        .navigation(11, 1, "https://meet.google.com/abc-defg-hij", u"Meet – abc-defg-hij 🎥")
        .selected(11, 1)
        .navigation(10, 1, "https://example.org/next", u"Next")
        .selected(10, 0)  // went back
        .tabInWindow(1, 12, 2)
        .navigation(12, 0, "https://closed.example/", u"Closed")
        .tabClosed(12)
        .tabInWindow(3, 30, 0)
        .navigation(30, 0, "https://gone.example/", u"Gone")
        .windowClosed(3);
    auto tabs = parseSessionFile(file.bytes());
    ASSERT_TRUE(tabs);
    EXPECT_EQ(*tabs, (Tabs{{"https://meet.google.com/abc-defg-hij", "Meet – abc-defg-hij 🎥"},
                           {"https://example.org/", "Example"},
                           {"https://teams.microsoft.com/", "Teams"}}));
}

TEST(SessionFileParsing, OutsideDataIsReadSafely) {
    std::string good = SessionFile().tabInWindow(1, 1, 0).navigation(1, 0, "https://zoom.us/wc/1", u"Zoom").bytes();
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<Tabs> expected;
    };
    std::string lone = SessionFile().navigation(1, 0, "https://a.example/", std::u16string{char16_t(0xD800), u'x'}).bytes();
    std::vector<Case> cases = {
        {"empty", "", std::nullopt},
        {"not a session file", "<html>", std::nullopt},
        {"encrypted", SessionFile(2).bytes(), std::nullopt},
        {"version with markers", SessionFile(3).navigation(1, 0, "https://b.example/", u"B").bytes(), Tabs{{"https://b.example/", "B"}}},
        {"header only", SessionFile().bytes(), Tabs{}},
        {"cut inside the last command", good.substr(0, good.size() - 3), Tabs{}},
        {"cut after a whole command", good + std::string("\x30\x00\x06", 3), Tabs{{"https://zoom.us/wc/1", "Zoom"}}},
        {"zero-sized command", good + std::string("\x00\x00", 2), Tabs{{"https://zoom.us/wc/1", "Zoom"}}},
        {"pickle longer than its command", SessionFile().bytes() + std::string("\x09\x00\x06\xff\xff\x00\x00\x01\x00\x00\x00", 11), Tabs{}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSessionFile(c.bytes), c.expected) << c.what;
    EXPECT_EQ(parseSessionFile(lone), (Tabs{{"https://a.example/", "\xEF\xBF\xBDx"}}));  // an unpaired surrogate
}

// Closing a window costs the tabs of that window only: a 720 KB file of many open tabs and many
// closed windows is read in work linear in its commands.
TEST(SessionFileParsing, ClosedWindowsCostOnlyTheirOwnTabs) {
    SessionFile file;
    constexpr int openTabs = 20'000;
    constexpr int closedWindows = 15'000;
    for (int tab = 1; tab <= openTabs; ++tab) file.tabInWindow(tab, tab, 0);
    file.navigation(7, 0, "https://meet.google.com/abc-defg-hij", u"Meet");
    file.tabInWindow(-5, -5, 0).navigation(-5, 0, "https://closed.example/", u"Gone");
    file.windowClosed(-5);
    for (int window = 0; window < closedWindows; ++window) file.windowClosed(openTabs + 1 + window);
    ASSERT_GT(file.bytes().size(), 700'000u);
    const std::size_t commands = 2 * openTabs + 1 + 3 + 1 + closedWindows;

    std::size_t work = 0;
    auto tabs = parseSessionFile(file.bytes(), &work);
    ASSERT_TRUE(tabs);
    EXPECT_EQ(*tabs, (Tabs{{"https://meet.google.com/abc-defg-hij", "Meet"}}));
    EXPECT_LE(work, commands + 1) << "one step per command, one per tab a closed window held";
}

class SessionFolders : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& relative, const std::string& bytes, int ageSeconds = 0) {
        auto path = root_.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        testsupport::writeFile(path, bytes);
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
        return path;
    }
    static std::string tab(const std::string& url, const std::u16string& title) {
        return SessionFile().tabInWindow(1, 1, 0).navigation(1, 0, url, title).bytes();
    }
    testsupport::TempDir root_{"browser"};
};

TEST_F(SessionFolders, TheNewestReadableFileOfEachProfileNewestProfileFirst) {
    write("google-chrome/Default/Sessions/Session_100", tab("https://old.example/", u"Old"), 60);
    write("google-chrome/Default/Sessions/Session_200", tab("https://default.example/", u"Default"), 30);
    write("google-chrome/Default/Sessions/Tabs_300", tab("https://closed-tabs.example/", u"Closed"), 0);
    write("google-chrome/Profile 1/Sessions/Session_300", tab("https://work.example/", u"Work"), 10);
    write("google-chrome/Profile 1/Sessions/Session_400", "damaged beyond reading", 0);
    std::filesystem::create_directories(root_.path() / "google-chrome/Crashpad");
    auto result = readSessionTabs({root_.path() / "google-chrome", root_.path() / "not-installed"});
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.tabs, (Tabs{{"https://work.example/", "Work"}, {"https://default.example/", "Default"}}));
}

TEST_F(SessionFolders, AProfileThatCannotBeReadGivesAClearMessage) {
    write("vivaldi/Default/Sessions/Session_1", "damaged");
    std::filesystem::create_directories(root_.path() / "vivaldi/Default/Sessions/Session_2");  // not a file
    auto damaged = readSessionTabs({root_.path() / "vivaldi"});
    ASSERT_TRUE(damaged.error);
    EXPECT_NE(damaged.error->find("Session_"), std::string::npos) << *damaged.error;
    EXPECT_TRUE(damaged.tabs.empty());

    std::filesystem::create_directories(root_.path() / "edge/Default/Sessions");
    EXPECT_EQ(readSessionTabs({root_.path() / "edge"}).error,
              "no session file in " + (root_.path() / "edge/Default/Sessions").string());
    EXPECT_EQ(readSessionTabs({root_.path() / "none"}).error, "the browser's profile folder was not found");
}

// A profile the system closes to us is a refusal the menu bar can name; a damaged or missing one
// is not.
TEST_F(SessionFolders, AFolderClosedToUsIsARefusal) {
    write("chromium/Default/Sessions/Session_1", tab("https://meet.google.com/abc-defg-hij", u"Meet"));
    const auto browser = root_.path() / "chromium";
    ::chmod(root_.path().c_str(), 0755);
    ::chmod(browser.c_str(), 0700);
    const bool refused = testsupport::asUnprivilegedUser([&] {
        const auto read = readSessionTabs({browser});
        return read.denied && read.tabs.empty() && read.error &&
               read.error->find("Permission denied") != std::string::npos;
    });
    ::chmod(browser.c_str(), 0755);
    EXPECT_TRUE(refused);

    EXPECT_FALSE(readSessionTabs({browser}).denied);
    write("vivaldi/Default/Sessions/Session_1", "damaged");
    EXPECT_FALSE(readSessionTabs({root_.path() / "vivaldi"}).denied);
    EXPECT_FALSE(readSessionTabs({root_.path() / "none"}).denied);
}

TEST(BrowserFolders, ProfilesOfTheUserAndOfTheFlatpak) {
    const BrowserRow* chrome = browserRowFor("chrome");
    ASSERT_TRUE(chrome);
    auto folders = browserFolders(*chrome, "/h/.config", "/h");
    EXPECT_EQ(folders.front(), "/h/.config/google-chrome");
    EXPECT_NE(std::find(folders.begin(), folders.end(), "/h/.var/app/com.google.Chrome/config/google-chrome"), folders.end());
}

// Calls `tabs` until it gives an answer rather than the time-out (a busy machine may start the
// read late).
SessionTabs answered(TabReader& reader, const BrowserRow& row) {
    SessionTabs tabs;
    testsupport::waitUntil([&] {
        tabs = reader.tabs(row);
        return !tabs.error;
    });
    return tabs;
}

// A browser that takes long to read must not hold up the detector's tick.
TEST(TabReaderTimeouts, ASlowReadNeverBlocksTheTick) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    int reads = 0;
    // A wait for the read would last this long: far longer than any stall of a busy machine.
    const auto timeout = std::chrono::milliseconds(2000);
    TabReader reader(
        [&](const BrowserRow&) {
            std::unique_lock lock(m);
            ++reads;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            return SessionTabs{{{"https://meet.google.com/abc-defg-hij", "Meet"}}, std::nullopt};
        },
        {timeout, std::chrono::milliseconds(60000)});
    const BrowserRow& chrome = *browserRowFor("google-chrome");

    // The read is held until the end: a tick that waited for it would never return.
    SessionTabs first = reader.tabs(chrome);
    EXPECT_EQ(first.error, "reading the session files took too long");
    EXPECT_TRUE(first.late);
    SessionTabs second = reader.tabs(chrome);  // the read still runs: no second read, no wait
    EXPECT_EQ(second.error, "reading the session files took too long");
    {
        std::lock_guard lock(m);
        EXPECT_LE(reads, 1) << "a second read started while the first still ran";
        release = true;
    }
    cv.notify_all();
    // The late answer serves the next tick, which also starts a fresh read.
    auto third = answered(reader, chrome);
    EXPECT_FALSE(third.error);
    ASSERT_EQ(third.tabs.size(), 1u);
    std::unique_lock lock(m);
    cv.wait_for(lock, testsupport::generousDeadline, [&] { return reads >= 2; });
    EXPECT_EQ(reads, 2);
}

TEST(TabReaderTimeouts, AnEarlierAnswerStandsInForALateOneForAWhile) {
    std::mutex m;
    std::condition_variable cv;
    bool slow = false, release = false;
    TabReader reader(
        [&](const BrowserRow&) {
            std::unique_lock lock(m);
            // Late by construction, however long the reader waits.
            if (slow) cv.wait(lock, [&] { return release; });
            return SessionTabs{{{"https://example.org/", "Example"}}, std::nullopt};
        },
        {std::chrono::milliseconds(30), std::chrono::milliseconds(60000)});
    const BrowserRow& brave = *browserRowFor("brave-browser");
    EXPECT_EQ(answered(reader, brave).tabs.size(), 1u);
    {
        std::lock_guard lock(m);
        slow = true;
    }
    auto late = reader.tabs(brave);
    EXPECT_FALSE(late.error);
    EXPECT_EQ(late.tabs.size(), 1u);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
}

// A read that finished while no tick asked is as old as when it ran: once the tab changed and the
// next read is late, the old tab does not come back as if just read (the next call would be
// named after the last one).
TEST(TabReaderTimeouts, AnAnswerPickedUpLateIsAsOldAsItsRead) {
    std::mutex m;
    std::condition_variable cv;
    bool slow = false, release = false, ran = false;
    std::string title = "Weekly sync";
    const auto keep = std::chrono::milliseconds(100);
    TabReader reader(
        [&](const BrowserRow&) {
            std::unique_lock lock(m);
            SessionTabs tabs{{{"https://meet.google.com/abc-defg-hij", title}}, std::nullopt};
            ran = true;
            cv.notify_all();
            if (slow) cv.wait(lock, [&] { return release; });
            return tabs;
        },
        {std::chrono::milliseconds(30), keep});
    const BrowserRow& chrome = *browserRowFor("google-chrome");
    EXPECT_EQ(answered(reader, chrome).tabs.at(0).title, "Weekly sync");

    // A read of the old tab, late for its tick, ends while no tick asks.
    {
        std::lock_guard lock(m);
        slow = true;
        ran = false;
    }
    reader.tabs(chrome);
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, testsupport::generousDeadline, [&] { return ran; }));
        release = true;
    }
    cv.notify_all();
    // Past the time an answer may stand in, counted from that read (a lower bound on the wait
    // whatever the machine's speed).
    std::this_thread::sleep_for(3 * keep);
    {
        std::lock_guard lock(m);
        title = "Design review";
        release = false;
    }
    // This tick picks the old answer up and starts a read that is late again.
    const SessionTabs now = reader.tabs(chrome);
    if (!now.late) {
        ASSERT_EQ(now.tabs.size(), 1u);
        EXPECT_EQ(now.tabs[0].title, "Design review");
    }
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_EQ(answered(reader, chrome).tabs.at(0).title, "Design review");
}

}  // namespace
}  // namespace ostrel::testing
