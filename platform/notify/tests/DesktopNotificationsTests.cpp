/*
 * Posts notifications through the real sender to a private bus and checks what arrived there, or
 * what was logged when nothing could arrive. Each test flushes before it looks, because posting
 * returns before anything is sent.
 */
#include <gtest/gtest.h>

#include "platform/log/Log.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/notify/testing/MockNotificationDaemon.h"

using namespace platform::notify;

TEST(DesktopNotifications, TheSameIdentifierReplacesTheEarlierNotification) {
    MockNotificationDaemon daemon;
    ASSERT_TRUE(daemon.ok()) << daemon.error();
    DesktopNotifications center("Ostrel", daemon.busAddress());
    center.add({"M-1", "Recording your side only: Sync", "Only your microphone is being recorded."});
    center.add({"N-1", "Notes ready: Other", "Open the Ostrel library to read them."});
    // Reuses "M-1" with another identifier posted in between, so replacement has to go by
    // identifier and not by the latest post.
    center.add({"M-1", "Recording: Sync", "Ostrel is recording this call. Stop it from the tray icon."});
    center.flush();

    auto calls = daemon.notifyCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].applicationName, "Ostrel");
    EXPECT_EQ(calls[0].replacesId, 0u);
    EXPECT_EQ(calls[0].title, "Recording your side only: Sync");
    EXPECT_EQ(calls[1].replacesId, 0u) << "another identifier is another notification";
    // The mock's first id is 1, so the third call carries the id given to the first.
    EXPECT_EQ(calls[2].replacesId, 1u) << "the id the server gave the first one";
    EXPECT_EQ(calls[2].title, "Recording: Sync");
}

TEST(DesktopNotifications, BodiesAreEscapedForServersThatReadMarkup) {
    MockNotificationDaemon daemon;  // its default capabilities include body markup
    ASSERT_TRUE(daemon.ok()) << daemon.error();
    DesktopNotifications center("Ostrel", daemon.busAddress());
    // The byte \xff is never valid in UTF-8; in the body it must arrive as U+FFFD, the bytes EF BF
    // BD.
    center.add({"x", "Ostrel could not record <A & B>", "Failed: <b>disk</b> & more \xff"});
    center.flush();
    auto calls = daemon.notifyCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, "Ostrel could not record <A & B>") << "the title is plain text";
    EXPECT_EQ(calls[0].body, "Failed: &lt;b&gt;disk&lt;/b&gt; &amp; more \xef\xbf\xbd");
}

TEST(DesktopNotifications, WithoutAServerPostsAreDropped) {
    // Created before the senders so that it catches their messages.
    platform::log::ScopedCapture capture;
    MockNotificationDaemon busOnly(false);
    ASSERT_TRUE(busOnly.ok()) << busOnly.error();
    DesktopNotifications noServer("Ostrel", busOnly.busAddress());
    // The bus accepts the connection, but no one owns the notification service, so it is the
    // Notify call that fails.
    noServer.add({"a", "t", "b"});
    noServer.flush();
    EXPECT_FALSE(capture.sink().matching("Notification dropped").empty());

    // Here the connection itself fails, which takes the earlier exit in send() and logs a
    // different message.
    DesktopNotifications noBus("Ostrel", "unix:path=/nonexistent/bus");
    noBus.add({"a", "t", "b"});
    noBus.flush();
    EXPECT_FALSE(capture.sink().matching("No session bus for notifications").empty());
}
