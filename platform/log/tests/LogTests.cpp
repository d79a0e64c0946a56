/*
 * Checks that captures nest and filter, and that the syslog sink counts its connects as promised.
 * The sink tests use a socket path in a temporary directory, so they need no real log daemon and
 * can start one at a chosen moment.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/log/Log.h"
#include "platform/log/SyslogSink.h"
#include "platform/testsupport/TempDir.h"

using namespace platform::log;

TEST(Log, CaptureSeesEntriesAndRestoresThePreviousSink) {
    // Installed as the outer sink so that the entry logged after the capture ends can be observed.
    auto outer = std::make_shared<CapturingSink>();
    auto previous = setSink(outer);
    {
        ScopedCapture capture;
        Logger("keychain").error("could not save");
        ASSERT_EQ(capture.entries().size(), 1u);
        EXPECT_EQ(capture.entries()[0],
                  (Entry{"com.trelisk.Ostrel", "keychain", Type::error, "could not save"}));
    }
    Logger("recording").info("after");
    EXPECT_EQ(outer->matching("after").size(), 1u);
    setSink(previous);
}

TEST(Log, CaptureMessagesKeepOrderAndFilterByCategory) {
    ScopedCapture capture;
    Logger("keychain").error("could not save");
    Logger("recording").info("started");
    Logger("keychain").notice("saved");
    struct Case {
        std::optional<std::string_view> category;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, {"could not save", "started", "saved"}},
        {"keychain", {"could not save", "saved"}},
        {"recording", {"started"}},
        {"missing", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(capture.messages(c.category), c.expected) << c.category.value_or("(all)");
}

TEST(SyslogSink, LooksForTheDaemonOnceNotPerLine) {
    const testsupport::TempDir dir("log");
    const std::string path = (dir / "dev-log").string();
    // A longer path would be refused before any connect, and the later bind could not use it.
    ASSERT_LT(path.size(), sizeof(sockaddr_un{}.sun_path));
    const Entry line{"com.trelisk.Ostrel", "recording", Type::info, "started"};

    // No daemon yet: lines are dropped and the socket is not tried again before the retry time.
    SyslogSink patient(path, std::chrono::hours(1));
    for (int i = 0; i < 20; ++i) patient.write(line);
    EXPECT_FALSE(patient.isListening());
    // The one attempt is the constructor's own look.
    EXPECT_EQ(patient.connectAttempts(), 1);

    // With a retry time of zero the next look is due at once: the constructor makes attempt one
    // and the first line attempt two.
    SyslogSink eager(path, std::chrono::seconds(0));
    eager.write(line);
    EXPECT_FALSE(eager.isListening());
    EXPECT_EQ(eager.connectAttempts(), 2);

    // A daemon that starts later is found at the next look; from then on a line connects nothing.
    const int daemon = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(daemon, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(::bind(daemon, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // This line triggers attempt three, which finds the bound socket; the twenty after it leave
    // the count at three.
    eager.write(line);
    EXPECT_TRUE(eager.isListening());
    for (int i = 0; i < 20; ++i) eager.write(line);
    EXPECT_EQ(eager.connectAttempts(), 3);
    ::close(daemon);
}
