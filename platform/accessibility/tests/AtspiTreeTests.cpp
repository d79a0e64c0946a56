/*
 * Checks the AT-SPI tree against a real Qt window on a private desktop. Each test gets a new tree,
 * but the desktop and its accessibility switch are shared by the whole process. Windows are found
 * by process id, and since the bus learns of changes with a delay, the tests poll for what they
 * expect instead of reading once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/accessibility/AccessibilityTree.h"
#include "platform/accessibility/testing/PrivateDesktop.h"

namespace platform::accessibility {
namespace {

using testing::PrivateDesktop;
using testing::TestWindow;

class AtspiTreeTest : public ::testing::Test {
protected:
    // Switches accessibility on each time, so a test that failed while it was off does not spoil
    // the next. A fatal failure here keeps the test body from running with a null tree_.
    void SetUp() override {
        auto& desktop = PrivateDesktop::shared();
        if (!desktop.ok()) GTEST_FAIL() << desktop.error();
        ASSERT_TRUE(desktop.setAccessibilityEnabled(true));
        tree_ = makeAtspiTree();
    }

    // Polls up to 200 times with 50 ms between, so at least 10 s, because a window can be shown
    // before its application has registered on the bus.
    std::optional<Application> waitForApplication(int pid) {
        for (int i = 0; i < 200; ++i) {
            for (auto& app : tree_->applications())
                if (app.processId == pid) return app;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }

    std::vector<std::pair<Element, Attributes>> everything(const Element& root) { return testing::readAll(*tree_, root); }

    std::unique_ptr<AccessibilityTree> tree_;
};

TEST_F(AtspiTreeTest, ReadsTheWindowsAndButtonsOfAQtWindow) {
    TestWindow window({"--window-title", "Weekly sync", "--button", "Leave call", "--described-button", "Hang up"});
    ASSERT_TRUE(window.ok());
    auto app = waitForApplication(window.pid());
    ASSERT_TRUE(app) << "the window never showed on the accessibility bus";
    auto root = tree_->read(app->root);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->role, Role::application);
    // Tests that the children could be read; the next line tests that there are some.
    ASSERT_TRUE(root->children);
    ASSERT_FALSE(root->children->empty());
    auto first = tree_->read(root->children->front());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->role, Role::window);
    EXPECT_EQ(first->name, "Weekly sync");

    bool leave = false;
    bool hangUp = false;
    // Looks at any depth, since Qt puts its own containers between window and buttons. The second
    // button is labelled "X", so only its description identifies it.
    for (auto& [e, a] : everything(app->root)) {
        if (a.role != Role::button) continue;
        leave = leave || a.name == "Leave call";
        hangUp = hangUp || a.description == "Hang up";
    }
    EXPECT_TRUE(leave);
    EXPECT_TRUE(hangUp);

    // What the window shows now, not what it showed before.
    window.renameButton("Leave call", "Rejoin");
    bool rejoin = false;
    for (int i = 0; i < 200 && !rejoin; ++i) {  // at least 10 s on a busy machine
        for (auto& [e, a] : everything(app->root)) rejoin = rejoin || (a.role == Role::button && a.name == "Rejoin");
        if (!rejoin) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(rejoin);
}

TEST_F(AtspiTreeTest, EnabledFollowsTheDesktopsAccessibilitySwitch) {
    EXPECT_TRUE(tree_->isEnabled());
    ASSERT_TRUE(PrivateDesktop::shared().setAccessibilityEnabled(false));
    EXPECT_FALSE(tree_->isEnabled());
    // Shows that the tree sees the switch come back without being made anew, and leaves the shared
    // desktop enabled.
    ASSERT_TRUE(PrivateDesktop::shared().setAccessibilityEnabled(true));
    EXPECT_TRUE(tree_->isEnabled());
}

TEST_F(AtspiTreeTest, AnElementThatIsGoneCannotBeRead) {
    std::optional<Element> root;
    {
        TestWindow window({"--window-title", "Short lived", "--button", "OK"});
        ASSERT_TRUE(window.ok());
        auto app = waitForApplication(window.pid());
        ASSERT_TRUE(app);
        // Copied out because the window's process ends with this block; the element then names a
        // connection that no longer exists, and the role request fails.
        root = app->root;
    }
    EXPECT_FALSE(tree_->read(*root));
}

}  // namespace
}  // namespace platform::accessibility
