/*
 * Keeps one stop source for the process and joins its token with a caller's own into a single
 * token.
 */
#include "platform/core/ProcessStop.h"

namespace platform {

namespace {

std::stop_source& processSource() {
    // Made on first use, so it is ready even for code that runs during static initialization.
    static std::stop_source source;
    return source;
}

}  // namespace

std::stop_token processStopToken() { return processSource().get_token(); }

void requestProcessStop() { processSource().request_stop(); }

// Each callback holds a copy of the source, and copies share one stop state. If either token is
// already stopped, its callback runs right here, so the joined token starts out stopped.
StopWithProcess::StopWithProcess(std::stop_token own)
    : own_(std::move(own), Request{source_}), process_(processStopToken(), Request{source_}) {}

}  // namespace platform
