#pragma once
// The stop of the whole process: an application requests it once, when it quits, and every
// network call and retry wait of the process ends at it as at the caller's own token. A download
// deep inside a model loader that was handed no token therefore cannot keep a quitting process
// alive until its time-out.

#include <stop_token>

namespace platform {

std::stop_token processStopToken();
// Never undone: the process is on its way out.
void requestProcessStop();

// A token that stops when `own` or the process stop does. Keep the object alive while the token
// is in use.
class StopWithProcess {
public:
    explicit StopWithProcess(std::stop_token own);
    StopWithProcess(const StopWithProcess&) = delete;
    StopWithProcess& operator=(const StopWithProcess&) = delete;
    std::stop_token token() const noexcept { return source_.get_token(); }

private:
    struct Request {
        std::stop_source source;
        void operator()() noexcept { source.request_stop(); }
    };
    std::stop_source source_;
    std::stop_callback<Request> own_;
    std::stop_callback<Request> process_;
};

}  // namespace platform
