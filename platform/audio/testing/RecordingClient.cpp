/*
 * Poses as an application that talks to the sound server and, when asked, records from a source,
 * throwing away the data it gets. The constructor and setCorked run on the caller's thread: they
 * take the mainloop's lock, issue a request and sleep until a callback on the loop's own thread
 * signals that something changed. The loop, the context and the stream are kept in State, whose
 * destructor takes them down in reverse order, also after a constructor that failed halfway.
 */
#include "platform/audio/testing/RecordingClient.h"

#include <pulse/pulseaudio.h>

#include <stdexcept>

namespace platform::audio::testing {

struct RecordingClient::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool done = false;

    // state_ is a finished member before the constructor's body runs, so this also runs when that
    // body throws; context and stream may still be null then.
    ~State() {
        if (!loop) return;
        pa_threaded_mainloop_lock(loop);
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        // Stopping joins the loop's thread, which needs this lock to finish, so the lock must be
        // released first.
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }
};

namespace {

void signalLoop(void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

}  // namespace

RecordingClient::RecordingClient(Options options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(s.loop);
    pa_threaded_mainloop_lock(s.loop);
    pa_proplist* props = pa_proplist_new();
    for (const auto& [key, value] : options.properties) pa_proplist_sets(props, key.c_str(), value.c_str());
    s.context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(s.loop), "ostrel-test-recorder", props);
    pa_context_set_state_callback(
        s.context, [](pa_context*, void* loop) { signalLoop(loop); }, s.loop);
    std::string failure;
    if (pa_context_connect(s.context, options.server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        failure = "connect failed";
    } else {
        // Each state change signals the loop, not just the last one, so the state is read again
        // after every wakeup. The wait gives up the lock while it sleeps.
        while (true) {
            auto state = pa_context_get_state(s.context);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                failure = "context failed";
                break;
            }
            pa_threaded_mainloop_wait(s.loop);
        }
    }
    if (failure.empty() && options.record) {
        pa_sample_spec spec{PA_SAMPLE_S16LE, 16000, 1};
        s.stream = pa_stream_new_with_proplist(s.context, "recording", &spec, nullptr, props);
        pa_stream_set_state_callback(
            s.stream, [](pa_stream*, void* loop) { signalLoop(loop); }, s.loop);
        pa_stream_set_read_callback(
            s.stream,
            [](pa_stream* stream, size_t, void*) {
                const void* data;
                size_t bytes;
                while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0) {
                    // Zero bytes means there is nothing to drop. A hole has a size but no data and
                    // must still be dropped, or the next peek returns it again.
                    if (bytes == 0) break;
                    pa_stream_drop(stream);
                }
            },
            nullptr);
        auto flags = options.corked ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS;
        if (pa_stream_connect_record(s.stream, options.source.c_str(), nullptr, flags) < 0) {
            failure = "record failed";
        } else {
            while (true) {
                auto state = pa_stream_get_state(s.stream);
                if (state == PA_STREAM_READY) break;
                if (!PA_STREAM_IS_GOOD(state)) {
                    failure = "stream failed";
                    break;
                }
                pa_threaded_mainloop_wait(s.loop);
            }
        }
    }
    pa_proplist_free(props);
    pa_threaded_mainloop_unlock(s.loop);
    // Thrown only after the unlock: unwinding runs ~State, which joins the loop's thread and would
    // hang if this thread still held the lock.
    if (!failure.empty()) throw std::runtime_error("recording client: " + failure);
}

RecordingClient::~RecordingClient() = default;

void RecordingClient::setCorked(bool corked) {
    State& s = *state_;
    if (!s.stream) return;
    pa_threaded_mainloop_lock(s.loop);
    // Cleared under the lock before the request, so a confirmation of an earlier call cannot end
    // this wait.
    s.done = false;
    pa_operation* op = pa_stream_cork(
        s.stream, corked ? 1 : 0,
        [](pa_stream*, int, void* state) {
            auto* st = static_cast<State*>(state);
            st->done = true;
            pa_threaded_mainloop_signal(st->loop, 0);
        },
        &s);
    while (op && !s.done) pa_threaded_mainloop_wait(s.loop);
    if (op) pa_operation_unref(op);
    pa_threaded_mainloop_unlock(s.loop);
}

}  // namespace platform::audio::testing
