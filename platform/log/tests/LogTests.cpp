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
