/*
 * Drives the retry loop with scripted failures and checks how often it calls the operation, how
 * long it waits and what it finally throws. Loop supplies the operation, a sleep that merely
 * records, and a log capture, so no test needs a network or real time. A script of errors is
 * played one per attempt, after which the operation succeeds. An unexpected extra attempt
 * therefore shows up as a returned 42 or a wrong call count.
 */
#include <gtest/gtest.h>

#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/RetryPolicy.h"
#include "Vocalith/download/RetryWithBackoff.h"
#include "platform/http/UrlError.h"
#include "platform/log/Log.h"

using namespace vocalith;

namespace {

struct Loop {
    platform::log::ScopedCapture log;
    AppLogger logger{"DownloadUtils"};
    std::vector<double> waits;
    int calls = 0;

    // The returned function writes into this object, so it must not be used after the Loop is
    // gone.
    DownloadUtils::RetrySleep sleep() {
        return [this](std::chrono::duration<double> d, std::stop_token) { waits.push_back(d.count()); };
    }
    // Fails with the given errors in turn, then answers 42.
    template <class... E>
    int run(int maxAttempts, double minBackoff, E... errors) {
        // Each error is stored with its own static type, so the rethrow below gives the loop
        // exactly the type the test passed in.
        std::vector<std::exception_ptr> plan{std::make_exception_ptr(errors)...};
        return DownloadUtils::retryWithBackoff(
            "a.bin", maxAttempts, minBackoff, logger,
            [&](int attempt) {
                // Attempts must be numbered from 1 without gaps. The number also picks the planned
                // error, so attempt 1 throws plan[0].
                EXPECT_EQ(attempt, ++calls);
                if (static_cast<size_t>(attempt) <= plan.size()) std::rethrow_exception(plan[attempt - 1]);
                return 42;
            },
            {}, sleep());
    }
};

DownloadError stalled() { return DownloadError::stalled("a.bin", 120); }
RetryPolicy::RetryAfterHint hint(double seconds) {
    return RetryPolicy::RetryAfterHint(DownloadError::rateLimited(429, "m"), seconds);
}

}  // namespace

TEST(RetryWithBackoff, DoublesTheDelayAndGivesUpWithTheLastError) {
    Loop loop;
    EXPECT_THROW(loop.run(4, 1.0, stalled(), stalled(), stalled(), stalled()), DownloadError);
    EXPECT_EQ(loop.calls, 4);
    // Four attempts have three gaps between them. The last failure is followed by no wait and, as
    // the messages below show, by no log line either.
    EXPECT_EQ(loop.waits, (std::vector<double>{1.0, 2.0, 4.0}));
    const std::string what = stalled().what();
    EXPECT_EQ(loop.log.messages(), (std::vector<std::string>{
                                "Download attempt 1 for a.bin failed: " + what + ". Retrying in 1.0s.",
                                "Download attempt 2 for a.bin failed: " + what + ". Retrying in 2.0s.",
                                "Download attempt 3 for a.bin failed: " + what + ". Retrying in 4.0s.",
                            }));
}

TEST(RetryWithBackoff, ServerDelayWinsOnlyWhenLongerAndIsCapped) {
    struct Case {
        double hintSeconds;
        int failingAttempts;  // the hint comes on the last one
        // The hint on failure 1 competes with a backoff of 1.0, and on failure 2 with 2.0. So 10
        // wins, 120 is cut to 30, and 0.5 loses. A hint of exactly 2.0 changes nothing, and the
        // log does not credit the server.
        double expectedWait;
        bool serverSuffix;
    } cases[] = {
        {10, 1, 10.0, true}, {120, 1, 30.0, true}, {0.5, 2, 2.0, false}, {2.0, 2, 2.0, false},
    };
    for (const auto& c : cases) {
        Loop loop;
        if (c.failingAttempts == 1) EXPECT_EQ(loop.run(4, 1.0, hint(c.hintSeconds)), 42);
        else EXPECT_EQ(loop.run(4, 1.0, stalled(), hint(c.hintSeconds)), 42);
        ASSERT_FALSE(loop.waits.empty());
        // The hint belongs to the last failure, so its wait is the last one recorded; an earlier
        // wait is plain backoff.
        EXPECT_EQ(loop.waits.back(), c.expectedWait) << c.hintSeconds;
        const std::string line = loop.log.messages().back();
        // The suffix is 22 characters long, so finding it at size minus 22 means that the line
        // ends with it.
        EXPECT_EQ(line.find(" (server Retry-After)."), c.serverSuffix ? line.size() - 22 : std::string::npos) << line;
    }
}

TEST(RetryWithBackoff, NonTransientAndUnwrappedErrorsEndAtOnce) {
    Loop single;
    // A transient error with no attempts left is passed on without a log line, as nothing will be
    // retried.
    EXPECT_THROW(single.run(1, 1.0, stalled()), DownloadError);
    EXPECT_TRUE(single.log.messages().empty());

    Loop notFound;
    EXPECT_THROW(notFound.run(4, 1.0, DownloadError::downloadFailed("a.bin", httpStatusError(404).share())),
                 DownloadError);
    EXPECT_EQ(notFound.calls, 1);
    EXPECT_TRUE(notFound.waits.empty());

    // The hint is never thrown itself.
    Loop wrapped;
    try {
        // A hint does not make its inner error retryable. The plan holds one error, so a second
        // attempt would return 42 and run into FAIL().
        wrapped.run(4, 1.0, RetryPolicy::RetryAfterHint(DownloadError::invalidResponse(), 5));
        FAIL();
    } catch (const DownloadError& e) {
        EXPECT_EQ(e.errorCase(), DownloadError::Case::invalidResponse);
    }
    Loop lastHint;
    // The wrapper is removed on the final attempt too, even though the inner rate limit is
    // transient.
    EXPECT_THROW(lastHint.run(1, 1.0, hint(3)), DownloadError);

    Loop cancelled;
    // Cancellation is not retried and keeps its own type instead of turning into a DownloadError.
    EXPECT_THROW(cancelled.run(4, 1.0, platform::http::UrlError(platform::http::UrlErrorCode::cancelled)),
                 platform::http::UrlError);
    EXPECT_EQ(cancelled.calls, 1);
}

TEST(RetryWithBackoff, CancellationDuringTheWaitEndsTheLoop) {
    AppLogger logger("DownloadUtils");
    platform::log::ScopedCapture log;
    std::stop_source stop;
    int calls = 0;
    auto sleep = [&](std::chrono::duration<double> d, std::stop_token token) {
        stop.request_stop();  // the user cancels while the loop waits
        // Hands over to the real sleep with a token that is already stopped. It has to notice the
        // token and throw rather than wait out the 4 seconds.
        DownloadUtils::sleepForRetry(d, token);
    };
    EXPECT_THROW(DownloadUtils::retryWithBackoff(
                     "a.bin", 4, 4.0, logger,
                     [&](int) -> int {
                         ++calls;
                         throw stalled();
                     },
                     stop.get_token(), sleep),
                 platform::CancellationError);
    // The caller sees the cancellation and not the stall that led to the wait, and no second
    // attempt is started.
    EXPECT_EQ(calls, 1);
}
