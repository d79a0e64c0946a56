#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/ProcessStop.h"

// A joined token stops with its own token, and with the process stop (asked in a child process,
// since it is never undone), also when that was requested before the token was made.
TEST(ProcessStop, AJoinedTokenStopsWithItsOwnTokenOrTheProcess) {
    std::stop_source own;
    platform::StopWithProcess joined(own.get_token());
    EXPECT_FALSE(joined.token().stop_requested());
    own.request_stop();
    EXPECT_TRUE(joined.token().stop_requested());

    const pid_t child = ::fork();
    if (child == 0) {
        platform::StopWithProcess before(std::stop_token{});
        platform::requestProcessStop();
        platform::StopWithProcess after(std::stop_token{});
        ::_exit(before.token().stop_requested() && after.token().stop_requested() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(platform::processStopToken().stop_requested());
}
