#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/accessibility/AccessibilityTree.h"
#include "platform/audio/SoundServer.h"
#include "platform/permissions/Permissions.h"

using namespace platform;

TEST(Permissions, MicrophoneNeedsAnAnsweringServerWithAnInput) {
    audio::InMemorySoundServer server;
    EXPECT_FALSE(permissions::microphoneAvailable(server));
    server.setInputs({audio::InputDevice{"mic", "Built-in microphone"}}, "mic");
    EXPECT_TRUE(permissions::microphoneAvailable(server));
    // The input set above stays configured, so the failure alone turns the answer to false.
    server.setFailing(true);
    EXPECT_FALSE(permissions::microphoneAvailable(server)) << "a server that does not answer";
}

TEST(Permissions, ADisplayThatCannotBeOpenedIsNoScreen) {
    ::unsetenv("WAYLAND_DISPLAY");
    // With WAYLAND_DISPLAY unset the portal is not asked, so the failed X11 connection alone
    // decides.
    EXPECT_FALSE(permissions::screenAvailable(":4711"));
    EXPECT_FALSE(permissions::screenAvailable("not a display"));
}

TEST(Permissions, AccessibilityFollowsTheBus) {
    accessibility::InMemoryAccessibilityTree tree;
    tree.setEnabled(false);
    EXPECT_FALSE(permissions::accessibilityEnabled(tree));
    tree.setEnabled(true);
    EXPECT_TRUE(permissions::accessibilityEnabled(tree));
}
