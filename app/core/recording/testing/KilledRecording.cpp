/*
 * Forks a child that records, reports one byte over a pipe once its queue is drained, then sleeps
 * until the parent's SIGKILL.
 */
#include "app/core/recording/testing/KilledRecording.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel::testing {

::testing::AssertionResult recordUntilKilled(const std::function<void(Recorder&)>& record) {
    int ready[2];
    if (pipe(ready) != 0) return ::testing::AssertionFailure() << "pipe failed";
    const pid_t child = fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork failed";
    if (child == 0) {
        close(ready[0]);
        try {
            Recorder recorder;
            record(recorder);
            recorder.drainQueue();
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1) _exit(2);
            for (;;) pause();  // killed here, mid-recording
        } catch (...) {
            _exit(3);
        }
    }
    // The parent must drop its own write end: only then does read return 0 when the child dies
    // early, instead of blocking.
    close(ready[1]);
    char byte = 0;
    const bool recording = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    // Reaps the child and tells death by signal from an exit with code 2 or 3.
    waitpid(child, &status, 0);
    if (!recording) return ::testing::AssertionFailure() << "the recording process ended before it recorded";
    if (!WIFSIGNALED(status)) return ::testing::AssertionFailure() << "the recording process was not killed";
    return ::testing::AssertionSuccess();
}

}  // namespace ostrel::testing
