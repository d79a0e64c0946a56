// The sound server layer on libpulse's threaded main loop: requests are issued under the loop's
// lock and waited for with a deadline, so a server that hangs costs a time-out, not a hang.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "platform/audio/ApplicationIdentity.h"
#include "platform/audio/SoundServer.h"

namespace platform::audio {

namespace {

Error soundServerError(std::int64_t code, std::string text) {
    return Error(std::string(soundServerErrorDomain), code, std::move(text));
}

std::string property(pa_proplist* list, const char* key) {
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? value : "";
}

class PulseSoundServer final : public SoundServer {
public:
    explicit PulseSoundServer(PulseOptions options) : options_(std::move(options)) {}

    ~PulseSoundServer() override {
        if (!loop_) return;
        pa_threaded_mainloop_stop(loop_);
        disconnect();
        pa_threaded_mainloop_free(loop_);
    }

    std::vector<RecordingStream> recordingStreams() override {
        std::lock_guard guard(callMutex_);
        std::vector<Pending> streams;
        std::unordered_set<std::uint32_t> monitors;
        {
            Locked locked(*this);
            connectLocked();
            if (!snapshot_) {
                bool done = waitLocked([&] { return snapshot_.has_value() || refreshFailed_; });
                if (!snapshot_) {
                    auto error = soundServerError(2, done ? "the sound server refused the request"
                                                          : "the sound server did not answer in time");
                    disconnect();
                    throw error;
                }
            }
            streams = snapshot_->streams;
            monitors = snapshot_->monitors;
        }
        // Identities come from /proc, outside the loop's lock, once per stream: a stream keeps its
        // client for life, and its index is not reused while the connection lasts.
        std::vector<RecordingStream> result;
        result.reserve(streams.size());
        std::unordered_map<std::uint32_t, std::string> identities;
        for (auto& p : streams) {
            RecordingStream& s = p.stream;
            s.fromMonitor = monitors.contains(p.sourceIndex);
            auto known = identities_.find(s.index);
            s.applicationIdentity = known != identities_.end()
                                        ? std::move(known->second)
                                        : applicationIdentity(s.processId.value_or(0), {s.applicationId, s.processBinary});
            identities.emplace(s.index, s.applicationIdentity);
            result.push_back(std::move(s));
        }
        identities_ = std::move(identities);
        return result;
    }

private:
    struct Pending {
        RecordingStream stream;
        std::uint32_t sourceIndex = 0;
    };
    struct Request {
        PulseSoundServer* server = nullptr;
        std::vector<Pending> streams;
        std::unordered_set<std::uint32_t> monitors;
        bool sourcesDone = false;
        bool outputsDone = false;
        bool failed = false;
    };
    struct Snapshot {
        std::vector<Pending> streams;
        std::unordered_set<std::uint32_t> monitors;
    };

    // The lists are kept up to date from the server's change events, so that a caller reads
    // them without a round trip. Runs on the loop's thread, or under its lock.
    void startRefreshLocked() {
        if (refresh_) {
            dirty_ = true;
            return;
        }
        dirty_ = false;
        refresh_ = std::make_unique<Request>();
        refresh_->server = this;
        pa_operation* sources = pa_context_get_source_info_list(context_, &PulseSoundServer::onSource, refresh_.get());
        pa_operation* outputs =
            pa_context_get_source_output_info_list(context_, &PulseSoundServer::onSourceOutput, refresh_.get());
        if (sources) pa_operation_unref(sources);
        if (outputs) pa_operation_unref(outputs);
        if (!sources || !outputs) refreshFailed_ = true;
    }

    // Called from the request's last callback; the request is gone afterwards.
    void finishRefresh() {
        std::unique_ptr<Request> done = std::move(refresh_);
        if (done->failed) {
            refreshFailed_ = true;
        } else {
            snapshot_ = Snapshot{std::move(done->streams), std::move(done->monitors)};
        }
        pa_threaded_mainloop_signal(loop_, 0);
        if (dirty_) startRefreshLocked();
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* data) {
        static_cast<PulseSoundServer*>(data)->startRefreshLocked();
    }

    class Locked {
    public:
        explicit Locked(PulseSoundServer& s) : s_(s) {
            s_.ensureLoop();
            pa_threaded_mainloop_lock(s_.loop_);
        }
        ~Locked() { pa_threaded_mainloop_unlock(s_.loop_); }

    private:
        PulseSoundServer& s_;
    };

    static void onSource(pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* request = static_cast<Request*>(data);
        if (eol < 0) request->failed = true;
        if (eol != 0) {
            request->sourcesDone = true;
            if (request->outputsDone) request->server->finishRefresh();
            return;
        }
        if (info->monitor_of_sink != PA_INVALID_INDEX) request->monitors.insert(info->index);
    }

    static void onSourceOutput(pa_context*, const pa_source_output_info* info, int eol, void* data) {
        auto* request = static_cast<Request*>(data);
        if (eol < 0) request->failed = true;
        if (eol != 0) {
            request->outputsDone = true;
            if (request->sourcesDone) request->server->finishRefresh();
            return;
        }
        Pending p;
        p.sourceIndex = info->source;
        RecordingStream& s = p.stream;
        s.index = info->index;
        std::string pid = property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        if (!pid.empty()) {
            char* end = nullptr;
            long value = std::strtol(pid.c_str(), &end, 10);
            if (end && *end == '\0' && value > 0 && value < (1L << 31)) s.processId = static_cast<int>(value);
        }
        s.processBinary = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
        s.applicationId = property(info->proplist, PA_PROP_APPLICATION_ID);
        s.applicationName = property(info->proplist, PA_PROP_APPLICATION_NAME);
        s.corked = info->corked != 0;
        request->streams.push_back(std::move(p));
    }

    static void onContextState(pa_context*, void* data) {
        pa_threaded_mainloop_signal(static_cast<PulseSoundServer*>(data)->loop_, 0);
    }

    static void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        auto* server = static_cast<PulseSoundServer*>(data);
        server->timedOut_ = true;
        pa_threaded_mainloop_signal(server->loop_, 0);
    }

    void ensureLoop() {
        if (loop_) return;
        loop_ = pa_threaded_mainloop_new();
        if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
            if (loop_) pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
            throw soundServerError(1, "cannot start the sound server client");
        }
    }

    // Waits on the loop until `done` holds or the request's time-out passes.
    template <class Done>
    bool waitLocked(Done done) {
        timedOut_ = false;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
        struct timeval when;
        pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(options_.timeoutMilliseconds) * 1000);
        pa_time_event* deadline = api->time_new(api, &when, &PulseSoundServer::onDeadline, this);
        while (!done() && !timedOut_) {
            if (context_) {
                auto state = pa_context_get_state(context_);
                if (!PA_CONTEXT_IS_GOOD(state)) break;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        api->time_free(deadline);
        return done();
    }

    void connectLocked() {
        if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return;
        disconnect();
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, options_.clientName.c_str());
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), options_.clientName.c_str(), props);
        pa_proplist_free(props);
        if (!context_) throw soundServerError(1, "cannot create a sound server client");
        pa_context_set_state_callback(context_, &PulseSoundServer::onContextState, this);
        const char* server = options_.server ? options_.server->c_str() : nullptr;
        if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            auto error = soundServerError(1, std::string("cannot connect to the sound server: ") +
                                                 pa_strerror(pa_context_errno(context_)));
            disconnect();
            throw error;
        }
        bool ready = waitLocked([&] { return pa_context_get_state(context_) == PA_CONTEXT_READY; });
        if (!ready) {
            auto error = soundServerError(1, "cannot connect to the sound server");
            disconnect();
            throw error;
        }
        // Subscribed before the first listing, so that no change falls between the two.
        pa_context_set_subscribe_callback(context_, &PulseSoundServer::onEvent, this);
        pa_operation* subscribed = pa_context_subscribe(
            context_,
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
            nullptr, nullptr);
        if (subscribed) pa_operation_unref(subscribed);
        startRefreshLocked();
    }

    void disconnect() {
        identities_.clear();
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);  // cancels the requests still running
            pa_context_unref(context_);
            context_ = nullptr;
        }
        refresh_.reset();
        snapshot_.reset();
        dirty_ = false;
        refreshFailed_ = false;
    }

    PulseOptions options_;
    std::mutex callMutex_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool timedOut_ = false;
    std::unordered_map<std::uint32_t, std::string> identities_;  // by stream index
    std::unique_ptr<Request> refresh_;
    std::optional<Snapshot> snapshot_;
    bool dirty_ = false;
    bool refreshFailed_ = false;
};

}  // namespace

std::unique_ptr<SoundServer> makePulseSoundServer(PulseOptions options) {
    return std::make_unique<PulseSoundServer>(std::move(options));
}

std::vector<RecordingStream> InMemorySoundServer::recordingStreams() {
    std::lock_guard guard(mutex_);
    if (failing_) throw Error(std::string(soundServerErrorDomain), 1, "cannot connect to the sound server");
    return streams_;
}

void InMemorySoundServer::setStreams(std::vector<RecordingStream> streams) {
    std::lock_guard guard(mutex_);
    streams_ = std::move(streams);
}

void InMemorySoundServer::setFailing(bool failing) {
    std::lock_guard guard(mutex_);
    failing_ = failing;
}

}  // namespace platform::audio
