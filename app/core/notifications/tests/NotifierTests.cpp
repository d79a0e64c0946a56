/*
 * Runs Notifier over DesktopNotifications connected to a mock daemon's bus, so the checks see what
 * reaches the server.
 */
#include <gtest/gtest.h>

#include "app/core/notifications/Notifier.h"
#include "platform/core/UUID.h"
#include "platform/notify/testing/MockNotificationDaemon.h"

using namespace ostrel;

TEST(Notifier, AJoinedCallReplacesItsStartNotification) {
    platform::notify::MockNotificationDaemon daemon;
    ASSERT_TRUE(daemon.ok()) << daemon.error();
    auto center = std::make_shared<platform::notify::DesktopNotifications>("Ostrel", daemon.busAddress());
    auto previous = Notifier::shared().setCenter(center);

    // The first and third posts share this identifier; the second has its own.
    const std::string meeting = platform::UUID().uuidString();
    Notifier::shared().post("Recording your side only: Sync",
                            "Only your microphone is being recorded. To capture everyone, make sure the sound "
                            "server (PulseAudio or PipeWire) runs with an output device whose sound Ostrel can "
                            "record: pactl list short sources",
                            meeting);
    Notifier::shared().post("Notes ready: Earlier call", "Open the Ostrel library to read them.",
                            platform::UUID().uuidString());
    Notifier::shared().post("Recording: Sync", "Ostrel is recording this call. Stop it from the tray icon.", meeting);
    // Flushed before the daemon's calls are read, so that all three have arrived.
    center->flush();
    // The shared instance outlives this test, so it must not keep a centre tied to the local
    // daemon.
    Notifier::shared().setCenter(previous);

    auto calls = daemon.notifyCalls();
    ASSERT_EQ(calls.size(), 3u);
    // In the desktop notification protocol a replaced id of 0 means a new notification, so the
    // second post stands alone.
    EXPECT_EQ(calls[1].replacesId, 0u);
    EXPECT_EQ(calls[2].title, "Recording: Sync");
    EXPECT_NE(calls[2].replacesId, 0u);
    EXPECT_EQ(calls[2].replacesId, 1u) << "the first notification's id";
}

TEST(Notifier, PostingWithoutANotificationServerRaisesNothing) {
    platform::notify::MockNotificationDaemon busOnly(false);
    ASSERT_TRUE(busOnly.ok()) << busOnly.error();
    auto center = std::make_shared<platform::notify::DesktopNotifications>("Ostrel", busOnly.busAddress());
    Notifier notifier(center);
    EXPECT_NO_THROW(notifier.post("Recording: Sync", "body", "id"));
    // An exception here would fail the test too, although it is outside EXPECT_NO_THROW.
    center->flush();
}
