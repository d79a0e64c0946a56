// Every test binary starts here: HOME and the XDG folders point at a private temporary folder,
// so no test ever reads or writes the developer's own data. Started by the test runner as a
// server, it serves tests first, each in a fresh fork of itself (TestServer.h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/TestServer.h"

namespace {

// A death test's child is this binary started again: it keeps the folders of the test that
// started it, and ends without unwinding, so a folder of its own would be left behind.
bool isDeathTestChild(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test")) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::serveTestsWhenAsked(argc, argv);
    std::optional<testsupport::TempDir> home;
    if (!isDeathTestChild(argc, argv)) {
        home.emplace("ostrel-home");
        const auto& root = home->path();
        auto setDir = [&](const char* var, const char* sub) {
            auto dir = root / sub;
            std::filesystem::create_directories(dir);
            ::setenv(var, dir.c_str(), 1);
        };
        ::setenv("HOME", root.c_str(), 1);
        setDir("XDG_DATA_HOME", ".local/share");
        setDir("XDG_CONFIG_HOME", ".config");
        setDir("XDG_CACHE_HOME", ".cache");
        setDir("XDG_STATE_HOME", ".local/state");
    }
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
