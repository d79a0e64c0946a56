/*
 * Exercises the logger along its two outputs: entries caught by a scoped capture of the platform
 * log, and the mirror lines written to standard error. Level, mirroring and default subsystem are
 * static settings shared by the whole process, so tests that change them use a fixture that puts
 * them back. Standard error is captured around the calls under test and read back before the next
 * capture starts.
 */
#include <gtest/gtest.h>

#include <regex>

#include "Vocalith/foundation/AppLogger.h"
#include "platform/log/Log.h"

using vocalith::AppLogger;
using platform::log::Type;

namespace {

// Restores the process-wide logger settings after each test.
class AppLoggerTest : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT, so a test that stops early doesn't leak its settings into
    // the next.
    void TearDown() override {
        AppLogger::setMinimumLevel(AppLogger::Level::debug);
        AppLogger::setMirrorsToConsole(true);
        AppLogger::setDefaultSubsystem("com.quenmar");
    }
    // GoogleTest builds a new fixture for every test, so each starts with its own capture.
    platform::log::ScopedCapture capture;
};

TEST_F(AppLoggerTest, LevelsMapToLogTypesAndOnlyWarningsAndWorseAreMirrored) {
    AppLogger logger("AudioConverter");
    struct Case {
        AppLogger::Level level;
        Type type;
        const char* mirrorTag;  // nullptr: not mirrored
    } cases[] = {
        {AppLogger::Level::debug, Type::debug, nullptr},   {AppLogger::Level::info, Type::info, nullptr},
        {AppLogger::Level::notice, Type::defaultType, nullptr}, {AppLogger::Level::warning, Type::error, "WARN"},
        {AppLogger::Level::error, Type::error, "ERROR"},   {AppLogger::Level::fault, Type::fault, "FAULT"},
    };
    for (const auto& c : cases) {
        // Emptied for each level; otherwise the count of one below would fail from the second case
        // on.
        capture.sink().clear();
        testing::internal::CaptureStderr();
        switch (c.level) {
            case AppLogger::Level::debug: logger.debug("msg"); break;
            case AppLogger::Level::info: logger.info("msg"); break;
            case AppLogger::Level::notice: logger.notice("msg"); break;
            case AppLogger::Level::warning: logger.warning("msg"); break;
            case AppLogger::Level::error: logger.error("msg"); break;
            case AppLogger::Level::fault: logger.fault("msg"); break;
        }
        std::string err = testing::internal::GetCapturedStderr();
        auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 1u);
        // Warning and error share one log type, so the mirror tag is what tells them apart.
        EXPECT_EQ(entries[0], (platform::log::Entry{"com.quenmar", "AudioConverter", c.type, "msg"}));
        if (c.mirrorTag) {
            // The line is a time with milliseconds, the tag, the category after "Vocalith." and
            // the message. regex_match must cover the whole text, so extra output fails the test.
            std::regex line(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] \[)" + std::string(c.mirrorTag) +
                            R"(\] \[Vocalith\.AudioConverter\] msg\n)");
            EXPECT_TRUE(std::regex_match(err, line)) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

TEST_F(AppLoggerTest, MinimumLevelAndMirrorSwitchFilter) {
    AppLogger logger("X");
    AppLogger::setMinimumLevel(AppLogger::Level::error);
    testing::internal::CaptureStderr();
    logger.warning("dropped");
    logger.error("kept");
    std::string err = testing::internal::GetCapturedStderr();
    // The minimum level holds back the log entry as well as the mirror line.
    EXPECT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(err.find("dropped"), std::string::npos);
    EXPECT_NE(err.find("[ERROR] [Vocalith.X] kept"), std::string::npos);

    AppLogger::setMirrorsToConsole(false);
    testing::internal::CaptureStderr();
    logger.fault("quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Turning the mirror off leaves the log itself alone: "kept" and "quiet" make two entries.
    EXPECT_EQ(capture.entries().size(), 2u);
}

TEST_F(AppLoggerTest, MultiLineMessagesAreMirroredUnchanged) {
    testing::internal::CaptureStderr();
    AppLogger("X").warning("one\ntwo");
    std::string err = testing::internal::GetCapturedStderr();
    // The last nine characters are the space after the category, both words and two newlines, so
    // the second line carries no prefix of its own.
    EXPECT_EQ(err.substr(err.size() - 9), " one\ntwo\n");
}

TEST_F(AppLoggerTest, DefaultSubsystemIsTakenWhenTheLoggerIsMade) {
    AppLogger before("A");
    AppLogger::setDefaultSubsystem("com.example");
    AppLogger after("A");
    // A logger made earlier keeps the subsystem it started with.
    EXPECT_EQ(before.subsystem(), "com.quenmar");
    EXPECT_EQ(after.subsystem(), "com.example");
    // A subsystem passed by the caller wins over the default, which is still "com.example" here.
    EXPECT_EQ(AppLogger("com.vocalith.tts", "G2P").subsystem(), "com.vocalith.tts");
}

TEST(AppLoggerLevel, RawValues) {
    EXPECT_EQ(AppLogger::levelFromRawValue(0), AppLogger::Level::debug);
    EXPECT_EQ(AppLogger::levelFromRawValue(5), AppLogger::Level::fault);
    // Raw values run from 0 to 5; the neighbours on both sides give no level.
    EXPECT_EQ(AppLogger::levelFromRawValue(6), std::nullopt);
    EXPECT_EQ(AppLogger::levelFromRawValue(-1), std::nullopt);
}

}  // namespace
