#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

extern char** environ;

using namespace testsupport;

namespace {

ProcessResult runThroughRunner(const std::string& test) {
    return runProcess({OSTREL_TEST_RUNNER, OSTREL_SERVER_CHILD, "--gtest_filter=Child." + test});
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

}  // namespace

// The runner ends as its test ends: with the test's exit code, or killed by the same signal.
TEST(TestRunner, EndsAsTheTestEnds) {
    EXPECT_EQ(runThroughRunner("ExitsWithSeven").exitCode, 7);
    EXPECT_EQ(runThroughRunner("Aborts").exitCode, 128 + SIGABRT);
    const auto passed = runThroughRunner("Tells");
    EXPECT_EQ(passed.exitCode, 0) << passed.output;
    EXPECT_NE(passed.output.find("[  PASSED  ] 1 test."), std::string::npos) << passed.output;
}

// Each test runs in a fork of a server, in the runner's folder, with its environment, standard
// output and standard error; a changed environment is served by a server of its own.
TEST(TestRunner, TheTestRunsWhereAndWithWhatTheRunnerHas) {
    TempDir folder("runner");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    for (const char* value : {"one", "one", "two"}) {
        ::setenv("SERVER_CHILD_VALUE", value, 1);
        const auto told = runThroughRunner("Tells");
        EXPECT_NE(told.output.find("cwd=" + folder.path().string() + "\n"), std::string::npos) << told.output;
        EXPECT_NE(told.output.find(std::string("value=") + value + "\n"), std::string::npos) << told.output;
        EXPECT_NE(told.output.find("served=1\n"), std::string::npos) << told.output;
        EXPECT_NE(told.output.find("on standard error\n"), std::string::npos) << told.output;
    }
    ::unsetenv("SERVER_CHILD_VALUE");
    std::filesystem::current_path(before);

    ::setenv("OSTREL_TEST_SERVER_OFF", "1", 1);
    const auto direct = runThroughRunner("Tells");
    ::unsetenv("OSTREL_TEST_SERVER_OFF");
    EXPECT_NE(direct.output.find("served=0\n"), std::string::npos) << direct.output;
}

// CTest ends a test that runs too long by killing its runner: the test goes with it.
TEST(TestRunner, ATestWhoseRunnerIsKilledIsKilled) {
    TempDir folder("runner");
    const auto pidFile = folder / "pid";
    ::setenv("SERVER_CHILD_PID_FILE", pidFile.c_str(), 1);
    const std::string filter = "--gtest_filter=Child.Sleeps";
    char* argv[] = {const_cast<char*>(OSTREL_TEST_RUNNER), const_cast<char*>(OSTREL_SERVER_CHILD),
                    const_cast<char*>(filter.c_str()), nullptr};
    pid_t runner = 0;
    ASSERT_EQ(::posix_spawn(&runner, argv[0], nullptr, nullptr, argv, environ), 0);
    ::unsetenv("SERVER_CHILD_PID_FILE");
    pid_t test = 0;
    for (int i = 0; i < 600 && test == 0; ++i) {
        std::ifstream(pidFile) >> test;
        if (test == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(test, 0) << "the test never started";
    EXPECT_TRUE(alive(test));
    ::kill(runner, SIGKILL);
    ::waitpid(runner, nullptr, 0);
    for (int i = 0; i < 200 && alive(test); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(alive(test));
}
