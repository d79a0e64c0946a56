#include <gtest/gtest.h>

#include "platform/log/Log.h"

using namespace platform::log;

TEST(Log, CaptureSeesEntriesAndRestoresThePreviousSink) {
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
