// The sound server layer on libpulse's threaded main loop: requests are issued under the loop's
// lock and waited for with a deadline, so a server that hangs costs a time-out, not a hang.
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "platform/audio/ApplicationIdentity.h"
#include "platform/audio/CaptureClock.h"
#include "platform/audio/SoundServer.h"

namespace platform::audio {

namespace {

// The codes used here: 1 for no client or connection, 2 for a request refused or unanswered, 3 for
// a stream the server ended, 4 for a capture or format that cannot be had, 5 for a playback that
// cannot be opened.
Error soundServerError(std::int64_t code, std::string text) {
    return Error(std::string(soundServerErrorDomain), code, std::move(text));
}

std::string property(pa_proplist* list, const char* key) {
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? value : "";
}

// Two locks guard the state, taken in this order: callMutex_, then the loop's lock. callMutex_
// lets one caller at a time connect, wait and use identities_; a wait gives up the loop's lock, so
// that lock alone would not keep callers apart. The loop's lock guards what the library's
// callbacks touch: the context, the refresh and the snapshot. Those callbacks run with it held and
// must not take callMutex_, or they would block the loop that a waiting caller depends on.
class PulseSoundServer final : public SoundServer {
public:
    // Nothing is started or connected here; the first call that needs the server does both.
    explicit PulseSoundServer(PulseOptions options) : options_(std::move(options)) {}

    ~PulseSoundServer() override {
        // Without a loop nothing was ever connected. Otherwise the loop's thread is stopped first,
        // so that no callback can run while the context is taken down without the lock, and the
        // loop is freed last because the context uses its API.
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
            // The lock is held only for copying the snapshot. Reading files under it would hold up
            // the callbacks, and with them the audio of running streams.
            Locked locked(*this);
            snapshotLocked();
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
            // The new map holds only streams that are still listed, so entries of ended streams
            // drop out with the swap below. The identity is copied here before the stream is moved
            // into the result.
            identities.emplace(s.index, s.applicationIdentity);
            result.push_back(std::move(s));
        }
        identities_ = std::move(identities);
        return result;
    }

    bool isSourceRecorded(const std::string& id) override {
        std::lock_guard guard(callMutex_);
        Locked locked(*this);
        snapshotLocked();
        // This process's own recordings do not count, nor do corked (paused) ones. A stream that
        // gave no process id compares unequal to `self` and so counts as somebody else's.
        const int self = static_cast<int>(::getpid());
        for (const auto& p : snapshot_->streams) {
            auto name = snapshot_->sourceNames.find(p.sourceIndex);
            if (name != snapshot_->sourceNames.end() && name->second == id && !p.stream.corked &&
                p.stream.processId != self)
                return true;
        }
        return false;
    }

    std::vector<InputDevice> inputDevices() override {
        struct Listing {
            std::vector<InputDevice> devices;
        };
        return query<Listing>(
                   [](pa_context* c, Query<Listing>* q) {
                       return pa_context_get_source_info_list(
                           c,
                           [](pa_context*, const pa_source_info* info, int eol, void* data) {
                               auto* q = static_cast<Query<Listing>*>(data);
                               // A list callback runs once per entry with eol 0, then once more
                               // with a positive value at the end or a negative one on error;
                               // `info` may be read only in the first case.
                               if (eol != 0) return q->finish(eol > 0);
                               // Monitors carry what a sink plays and are no input devices.
                               if (info->monitor_of_sink != PA_INVALID_INDEX || !info->name) return;
                               if (info->name == virtualMicrophoneSourceName) return;
                               q->result.devices.push_back({info->name, info->description ? info->description : info->name});
                           },
                           q);
                   })
            .devices;
    }

    // Looks through the sources and then the sinks by exact name. Unlike inputDevices() it filters
    // nothing, so monitors are found too. These are two separate requests, each with its own
    // time-out.
    bool hasDevice(const std::string& id) override {
        struct Found {
            bool found = false;
        };
        auto sources = query<Found>([](pa_context* c, Query<Found>* q) {
            return pa_context_get_source_info_list(
                c,
                [](pa_context*, const pa_source_info* info, int eol, void* data) {
                    auto* q = static_cast<Query<Found>*>(data);
                    if (eol != 0) return q->finish(eol > 0);
                    // A match does not finish the query: the library goes on calling with the
                    // remaining entries, and the query must live until the closing call. The id is
                    // reached through `context` because a C callback cannot capture; the pointer
                    // stays valid since query() blocks until the answer.
                    if (info->name && *static_cast<const std::string*>(q->context) == info->name) q->result.found = true;
                },
                q);
        }, &id);
        if (sources.found) return true;
        return query<Found>([](pa_context* c, Query<Found>* q) {
                   return pa_context_get_sink_info_list(
                       c,
                       [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                           auto* q = static_cast<Query<Found>*>(data);
                           if (eol != 0) return q->finish(eol > 0);
                           if (info->name && *static_cast<const std::string*>(q->context) == info->name)
                               q->result.found = true;
                       },
                       q);
               }, &id)
            .found;
    }

    std::optional<std::string> defaultInput() override {
        struct Answer {
            std::optional<std::string> name;
        };
        return query<Answer>([](pa_context* c, Query<Answer>* q) {
                   return pa_context_get_server_info(
                       c,
                       [](pa_context*, const pa_server_info* info, void* data) {
                           auto* q = static_cast<Query<Answer>*>(data);
                           // A missing or empty name leaves the answer without a value, which is a
                           // successful reply. Only a null `info` is a failed request.
                           if (info && info->default_source_name && *info->default_source_name)
                               q->result.name = info->default_source_name;
                           q->finish(info != nullptr);
                       },
                       q);
               })
            .name;
    }

    void setDefaultInput(const std::string& id) override {
        struct Nothing {};
        query<Nothing>([&id](pa_context* c, Query<Nothing>* q) {
            return pa_context_set_default_source(
                c, id.c_str(), [](pa_context*, int ok, void* data) { static_cast<Query<Nothing>*>(data)->finish(ok != 0); }, q);
        });
    }

    std::unique_ptr<AudioCapture> captureSystemAudio(CaptureFormat format, BufferHandler onBuffer,
                                                     FailureHandler onFailure) override {
        // The server resolves this special name, the monitor of the default sink, when the stream
        // connects.
        return capture("@DEFAULT_MONITOR@", format, std::move(onBuffer), std::move(onFailure));
    }

    std::unique_ptr<AudioCapture> captureInput(const std::string& id, CaptureFormat format, BufferHandler onBuffer,
                                               FailureHandler onFailure) override {
        return capture(id, format, std::move(onBuffer), std::move(onFailure));
    }

    std::unique_ptr<AudioPlayback> playOutput(const std::string& id, CaptureFormat format, PullHandler pull,
                                              FailureHandler onFailure) override;

private:
    // One request and its answer; finish() runs on the loop's thread.
    template <class Result>
    struct Query {
        pa_threaded_mainloop* loop = nullptr;
        // Borrowed from the caller of query(), which is still waiting while callbacks read it.
        const void* context = nullptr;  // what the request's callback compares against
        Result result;
        bool done = false;
        // Has a meaning only once `done` is set.
        bool ok = false;
        void finish(bool succeeded) {
            ok = succeeded;
            done = true;
            pa_threaded_mainloop_signal(loop, 0);
        }
    };

    // Issues a request and waits for its answer; a request that times out is cancelled, so its
    // callback never sees the query freed.
    template <class Result, class Issue>
    Result query(Issue issue, const void* context = nullptr) {
        std::lock_guard guard(callMutex_);
        Locked locked(*this);
        // Connecting has a wait of its own, so a first call can take up to two time-outs: one for
        // the connection and one for the answer.
        connectLocked();
        auto q = std::make_unique<Query<Result>>();
        q->loop = loop_;
        q->context = context;
        pa_operation* op = issue(context_, q.get());
        if (!op) throw soundServerError(2, std::string("the sound server refused the request: ") +
                                               pa_strerror(pa_context_errno(context_)));
        bool answered = waitLocked([&] { return q->done; });
        if (!answered) {
            pa_operation_cancel(op);
            pa_operation_unref(op);
            // A server that missed the deadline is not asked again over the same connection: the
            // next call starts with a new one. Streams opened on this context end with it.
            disconnect();
            throw soundServerError(2, "the sound server did not answer in time");
        }
        pa_operation_unref(op);
        // The answer came but was a refusal. The connection is sound, so it is kept for the next
        // call.
        if (!q->ok)
            throw soundServerError(2, std::string("the sound server refused the request: ") +
                                          pa_strerror(pa_context_errno(context_)));
        return std::move(q->result);
    }

    void snapshotLocked() {
        connectLocked();
        // After the first listing has arrived, callers return here without waiting; change events
        // replace the snapshot behind them.
        if (snapshot_) return;
        bool done = waitLocked([&] { return snapshot_.has_value() || refreshFailed_; });
        if (!snapshot_) {
            auto error = soundServerError(2, done ? "the sound server refused the request"
                                                  : "the sound server did not answer in time");
            // Also clears refreshFailed_. If that stayed set, the next caller's wait would end at
            // once with the same failure instead of trying again.
            disconnect();
            throw error;
        }
    }

    class Stream;
    class Capture;
    class Playback;
    std::unique_ptr<AudioCapture> capture(const std::string& device, CaptureFormat format, BufferHandler onBuffer,
                                          FailureHandler onFailure);
    // Makes the server stream of a Capture or Playback, connects it to `device` and waits until it
    // is ready. One that does not become ready is released and `refusal` thrown with the reason.
    template <class S>
    void openStream(S& stream, const std::string& device, const char* name, std::int64_t code,
                    const std::string& refusal);

    struct Pending {
        RecordingStream stream;
        // Kept beside the stream because the source and stream lists arrive separately: whether
        // this source is a monitor, and its name, can be looked up only when both are in.
        std::uint32_t sourceIndex = 0;
    };
    // Collects one refresh. Two list requests fill it, and whichever ends last hands it to
    // finishRefresh(). The callbacks hold a plain pointer to it, so it must stay alive until both
    // have ended or been cancelled.
    struct Request {
        PulseSoundServer* server = nullptr;
        std::vector<Pending> streams;
        std::unordered_set<std::uint32_t> monitors;
        std::unordered_map<std::uint32_t, std::string> sourceNames;
        bool sourcesDone = false;
        bool outputsDone = false;
        bool failed = false;
    };
    // Replaced as a whole, so streams are always matched against the sources gathered by the same
    // refresh.
    struct Snapshot {
        std::vector<Pending> streams;
        std::unordered_set<std::uint32_t> monitors;
        std::unordered_map<std::uint32_t, std::string> sourceNames;
    };

    // The lists are kept up to date from the server's change events, so that a caller reads
    // them without a round trip. Runs on the loop's thread, or under its lock.
    void startRefreshLocked() {
        // One refresh runs at a time. Changes during it only leave a mark, so ten events in a row
        // cost one further refresh rather than ten. The mark is needed because the running lists
        // may have passed the changed entry already.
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
        // Dropping this reference does not cancel the request; the library holds its own until the
        // last callback.
        if (sources) pa_operation_unref(sources);
        if (outputs) pa_operation_unref(outputs);
        if (!sources || !outputs) refreshFailed_ = true;
    }

    // Called from the request's last callback; the request is gone afterwards.
    void finishRefresh() {
        // Taken out of refresh_ first: startRefreshLocked() below must find it empty to start a
        // new refresh, and the old request has to live until its contents have been moved into the
        // snapshot.
        std::unique_ptr<Request> done = std::move(refresh_);
        if (done->failed) {
            refreshFailed_ = true;
        } else {
            snapshot_ = Snapshot{std::move(done->streams), std::move(done->monitors), std::move(done->sourceNames)};
        }
        pa_threaded_mainloop_signal(loop_, 0);
        if (dirty_) startRefreshLocked();
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* data) {
        static_cast<PulseSoundServer*>(data)->startRefreshLocked();
    }

    // Holds the loop's lock for a scope, starting the loop first if there is none. The caller must
    // already hold callMutex_, since ensureLoop() reads and sets loop_ before the loop's lock can
    // exist. Declared after the mutex guard, it is released before it.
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
        // An error also closes the list, so it is noted and then counted as an end. The refresh
        // thus still completes once the other list is in, and waiters hear of the failure without
        // sitting out the deadline.
        if (eol < 0) request->failed = true;
        if (eol != 0) {
            request->sourcesDone = true;
            if (request->outputsDone) request->server->finishRefresh();
            return;
        }
        if (info->monitor_of_sink != PA_INVALID_INDEX) request->monitors.insert(info->index);
        request->sourceNames.emplace(info->index, info->name ? info->name : "");
    }

    static void onSourceOutput(pa_context*, const pa_source_output_info* info, int eol, void* data) {
        auto* request = static_cast<Request*>(data);
        if (eol < 0) request->failed = true;
        if (eol != 0) {
            request->outputsDone = true;
            if (request->sourcesDone) request->server->finishRefresh();
            return;
        }
        // Streams of the server's own modules (loopbacks, remapped sources) have no client: no
        // process records through them.
        if (info->client == PA_INVALID_INDEX) return;
        Pending p;
        p.sourceIndex = info->source;
        RecordingStream& s = p.stream;
        s.index = info->index;
        std::string pid = property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        if (!pid.empty()) {
            // Accepted only if the text is a number to its last character, positive and below
            // 2^31: "1234" gives 1234, while "12a", "0" and "-5" leave the id unset, and the
            // identity then rests on the hints alone.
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
        // Only wakes the waiting caller, which reads the state again for itself.
        pa_threaded_mainloop_signal(static_cast<PulseSoundServer*>(data)->loop_, 0);
    }

    static void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        auto* server = static_cast<PulseSoundServer*>(data);
        server->timedOut_ = true;
        pa_threaded_mainloop_signal(server->loop_, 0);
    }

    void ensureLoop() {
        // The loop is started once and outlives reconnects; disconnect() drops only the context.
        if (loop_) return;
        loop_ = pa_threaded_mainloop_new();
        if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
            if (loop_) pa_threaded_mainloop_free(loop_);
            // Reset so that the next call tries to start a loop again rather than locking a freed
            // one.
            loop_ = nullptr;
            throw soundServerError(1, "cannot start the sound server client");
        }
    }

    // Waits on the loop until `done` holds or the request's time-out passes.
    template <class Done>
    bool waitLocked(Done done) {
        // The flag is shared by all waits and may still be set from an earlier one. That works
        // because callMutex_ admits a single waiter.
        timedOut_ = false;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
        struct timeval when;
        pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(options_.timeoutMilliseconds) * 1000);
        pa_time_event* deadline = api->time_new(api, &when, &PulseSoundServer::onDeadline, this);
        // A wake-up says only that something happened, so the condition is checked each time.
        // Waiting releases the loop's lock, and only then can the callbacks that fulfil `done`
        // run.
        while (!done() && !timedOut_) {
            if (context_) {
                auto state = pa_context_get_state(context_);
                // A context that failed or was closed will bring no more answers, so the wait ends
                // early instead of using up the time-out.
                if (!PA_CONTEXT_IS_GOOD(state)) break;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        // Left in place, the timer would fire into a later wait and cut it short.
        api->time_free(deadline);
        // Asked once more, so an answer that arrived together with the deadline still counts.
        return done();
    }

    void connectLocked() {
        // Called before each request, which is how a lost connection gets replaced: in any state
        // but ready, the old context and all it had listed are dropped and a new one is made.
        if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return;
        disconnect();
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, options_.clientName.c_str());
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), options_.clientName.c_str(), props);
        pa_proplist_free(props);
        if (!context_) throw soundServerError(1, "cannot create a sound server client");
        pa_context_set_state_callback(context_, &PulseSoundServer::onContextState, this);
        const char* server = options_.server ? options_.server->c_str() : nullptr;
        // Without autospawn, a missing server is an error here and is not launched as a side
        // effect.
        if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            // Built before disconnect(), because the reason is read from the context that it
            // releases.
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
        // Gives snapshotLocked() a first listing to wait for.
        startRefreshLocked();
    }

    // Needs the loop's lock, or a stopped loop. Works from any state, including no context at all,
    // and leaves the members as they were before the first connection.
    void disconnect() {
        // Stream indexes are unique only within one connection; kept across a reconnect, an old
        // entry could name the wrong application.
        identities_.clear();
        if (context_) {
            // Callbacks are removed first so that the disconnect does not call back into this
            // object. refresh_ is freed only after it, since running requests still point there.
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
    // Used under callMutex_ and not by the loop's callbacks, which is why recordingStreams() may
    // work on it without the loop's lock.
    std::unordered_map<std::uint32_t, std::string> identities_;  // by stream index
    std::unique_ptr<Request> refresh_;
    std::optional<Snapshot> snapshot_;
    bool dirty_ = false;
    bool refreshFailed_ = false;
};

// What a capture and a playback share: a stream on the server's context and the one report of
// the server ending it. Its callbacks run on the loop's thread and get the Stream itself as their
// data, whatever derives from it.
class PulseSoundServer::Stream {
public:
    // The library keeps this object's address for its callbacks, so it can be neither copied nor
    // moved.
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // The caller holds the loop's lock. With the callbacks removed before the disconnect, closing
    // the stream ourselves is not reported as the server ending it. A second call does nothing.
    void releaseLocked() {
        if (!stream_) return;
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    static void onState(pa_stream* s, void* data) {
        auto* stream = static_cast<Stream*>(data);
        auto state = pa_stream_get_state(s);
        // Before running_ is set, a failure belongs to openStream(), which throws it; afterwards
        // it goes to the handler, and reported_ keeps that to one call.
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && stream->running_ && !stream->reported_) {
            stream->reported_ = true;
            // Comes before the report, so a capture hands out the buffers it still holds before
            // its owner hears of the end.
            stream->ending();
            std::string reason = pa_strerror(pa_context_errno(pa_stream_get_context(s)));
            // The handler runs on the loop's thread with its lock held. It must not call into the
            // server or destroy the stream from there, as both take that lock and the library
            // forbids this on its own thread.
            if (stream->onFailure_)
                stream->onFailure_(soundServerError(3, std::string("the sound server ended the ") + stream->kind_ + ": " +
                                                           reason));
        }
        // openStream() may be waiting for this change of state.
        pa_threaded_mainloop_signal(stream->loop_, 0);
    }

    // Borrowed from the server, which therefore has to outlive its streams: release() still locks
    // it.
    pa_threaded_mainloop* loop_ = nullptr;  // set when it is opened
    CaptureFormat format_;
    FailureHandler onFailure_;
    const char* kind_;  // "capture" or "playback", for the messages
    pa_stream* stream_ = nullptr;
    bool running_ = false;
    bool reported_ = false;

protected:
    Stream(CaptureFormat format, FailureHandler onFailure, const char* kind)
        : format_(format), onFailure_(std::move(onFailure)), kind_(kind) {}

    // Each derived destructor calls release() first: until then a callback may still reach the
    // derived handlers.
    virtual ~Stream() = default;

    // Called on the loop's thread when the server ends the stream, before the failure is reported.
    virtual void ending() {}

    void release() {
        // The check comes first because a stream that was never opened has no loop to lock.
        if (!stream_) return;
        pa_threaded_mainloop_lock(loop_);
        releaseLocked();
        pa_threaded_mainloop_unlock(loop_);
    }
};

// The sample spec of `format`, or the error that `kind` streams do not support it.
pa_sample_spec sampleSpec(CaptureFormat format, const char* kind) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(format.sampleRate),
                        static_cast<std::uint8_t>(format.channelCount)};
    // The checks use the original numbers because the casts above can hide a bad one: 257 channels
    // become 1 in eight bits, which the library would accept.
    if (format.sampleRate <= 0 || format.channelCount <= 0 || format.channelCount > static_cast<int>(PA_CHANNELS_MAX) ||
        !pa_sample_spec_valid(&spec))
        throw soundServerError(4, std::string("the ") + kind + " format is not supported");
    return spec;
}

template <class S>
void PulseSoundServer::openStream(S& opened, const std::string& device, const char* name, std::int64_t code,
                                  const std::string& refusal) {
    // Capture and Playback have two bases, so the address of their Stream part can differ from
    // their own. A void pointer forgets which one it was: what goes in as a Stream* must be cast
    // back to Stream* first and only then to the derived class.
    Stream& stream = opened;  // what the callbacks get as their data
    std::lock_guard guard(callMutex_);
    Locked locked(*this);
    connectLocked();
    const pa_sample_spec spec = sampleSpec(stream.format_, stream.kind_);
    // Set before the stream exists, so that release() has a lock to take as soon as there is
    // something to release.
    stream.loop_ = loop_;
    stream.stream_ = pa_stream_new(context_, name, &spec, nullptr);
    if (!stream.stream_) throw soundServerError(4, std::string("cannot create a ") + stream.kind_ + " stream");
    pa_stream_set_state_callback(stream.stream_, &Stream::onState, &stream);
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);  // the server's defaults, where the stream sets none
    std::string failure;
    // The derived class installs its data callback and fills in its buffer sizes here. False means
    // refused on the spot; true means only that the request is under way.
    if (!opened.connect(device, spec, attr)) {
        failure = pa_strerror(pa_context_errno(context_));
    } else {
        bool ready = waitLocked([&] {
            auto state = pa_stream_get_state(stream.stream_);
            // A failed state ends the wait too, so a refusal is reported at once; the check after
            // the wait tells the two apart.
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!ready) failure = "no answer in time";
        else if (pa_stream_get_state(stream.stream_) != PA_STREAM_READY) failure = pa_strerror(pa_context_errno(context_));
    }
    if (!failure.empty()) {
        // Done under the lock still held. With stream_ null again, the destructor that follows the
        // throw finds nothing to release.
        stream.releaseLocked();
        throw soundServerError(code, refusal + failure);
    }
    // From here on a failure goes to the handler.
    stream.running_ = true;
}

// A record stream on the server's context.
class PulseSoundServer::Capture final : public AudioCapture, public Stream {
public:
    Capture(CaptureFormat format, BufferHandler onBuffer, FailureHandler onFailure)
        : Stream(format, std::move(onFailure), "capture"), onBuffer_(std::move(onBuffer)) {}

    // What was held while the timing settled goes out once no callback can run any more.
    ~Capture() override {
        release();
        // Runs on the destroying thread, so the buffer handler must still work while its capture
        // is being destroyed. After a server-side end the clock was emptied already and nothing is
        // sent twice.
        send(clock_.flush());
    }

    // Small fragments: buffers reach the writers within tens of milliseconds.
    bool connect(const std::string& device, const pa_sample_spec& spec, pa_buffer_attr& attr) {
        pa_stream_set_read_callback(stream_, &Capture::onRead, static_cast<Stream*>(this));
        // 20,000 microseconds: at 48,000 Hz in stereo that is 960 frames of 8 bytes, 7,680 bytes a
        // fragment.
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20'000, &spec));
        // The automatic timing updates supply the source latency that take() reads, and DONT_MOVE
        // keeps the stream on the source it was opened for.
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                                    PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_DONT_MOVE);
        return pa_stream_connect_record(stream_, device.c_str(), &attr, flags) >= 0;
    }

    static void onRead(pa_stream* s, std::size_t, void* data) {
        auto* c = static_cast<Capture*>(static_cast<Stream*>(data));
        // Drains all that is waiting, since one call may stand for several fragments.
        while (pa_stream_readable_size(s) > 0) {
            const void* bytes = nullptr;
            std::size_t size = 0;
            // A size of zero means nothing is left, and then nothing may be dropped. A null
            // pointer with a size is a hole in the recording: it is passed on and dropped like any
            // fragment.
            if (pa_stream_peek(s, &bytes, &size) < 0 || size == 0) return;
            c->take(s, bytes, size);
            // Dropped only after take() has copied the bytes, as they belong to the stream until
            // then.
            pa_stream_drop(s);
        }
    }

    // Stamps the fragment and hands out what the clock lets go, by what waits unread in the stream
    // (this fragment included) and the source's latency as last reported. (The stream's
    // interpolated latency is no help: it keeps growing while the device idles.)
    void take(pa_stream* s, const void* bytes, std::size_t size) {
        const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(format_.channelCount);
        const auto frames = static_cast<std::uint64_t>(size / frameBytes);
        if (frames == 0) return;
        const std::int64_t arrived = platform::media::HostClock::now().value;
        const std::size_t unread = std::max(pa_stream_readable_size(s), size) / frameBytes;
        // Frames to nanoseconds, multiplied before the division to keep the fraction: 1,920 unread
        // frames at 48,000 Hz are 40,000,000 ns.
        const std::int64_t waiting = static_cast<std::int64_t>(unread) * 1'000'000'000 / format_.sampleRate;
        std::optional<std::int64_t> sourceLatency;
        // Microseconds to nanoseconds. Before the first timing report there is none, and the clock
        // goes by the least value it has seen, or zero.
        if (const pa_timing_info* timing = pa_stream_get_timing_info(s))
            sourceLatency = static_cast<std::int64_t>(timing->source_usec) * 1000;
        std::optional<std::vector<std::byte>> data;
        if (bytes) {  // else a hole: time passes, nothing was recorded
            data.emplace(frames * frameBytes);
            std::memcpy(data->data(), bytes, data->size());
        }
        send(clock_.take(arrived, waiting, sourceLatency, frames, std::move(data)));
    }

    // On the loop's thread like onRead(), so the clock needs no lock of its own.
    void ending() override { send(clock_.flush()); }

private:
    void send(std::vector<CaptureClock::Stamped> ready) {
        platform::media::AudioFormat audio{static_cast<double>(format_.sampleRate), format_.channelCount,
                                           platform::media::CommonFormat::pcmFloat32, true};
        // One call of the clock may release no buffer, one, or a whole settling period's worth;
        // they go out in recording order.
        for (auto& r : ready) {
            auto pts = platform::media::MediaTime::make(r.time, platform::media::HostClock::timescale);
            onBuffer_(platform::media::SampleBuffer::audio(audio, pts, static_cast<std::uint32_t>(r.frames),
                                                           std::move(r.data)));
        }
    }

    BufferHandler onBuffer_;
    // Initialised from format_, which lies in the base class and is therefore set by then.
    CaptureClock clock_{format_.sampleRate};
};

std::unique_ptr<AudioCapture> PulseSoundServer::capture(const std::string& device, CaptureFormat format,
                                                        BufferHandler onBuffer, FailureHandler onFailure) {
    // Created on the heap before it is opened, because its final address goes to the callbacks. If
    // opening throws, the pointer destroys it.
    auto capture = std::make_unique<Capture>(format, std::move(onBuffer), std::move(onFailure));
    openStream(*capture, device, "Ostrel capture", 4, "cannot record from \"" + device + "\": ");
    return capture;
}

// A playback stream on the server's context.
class PulseSoundServer::Playback final : public AudioPlayback, public Stream {
public:
    Playback(CaptureFormat format, PullHandler pull, FailureHandler onFailure)
        : Stream(format, std::move(onFailure), "playback"), pull_(std::move(pull)) {}

    // Released here and not in the base class, because onWrite() uses pull_, which is gone by the
    // time the base destructor runs.
    ~Playback() override { release(); }

    // A short buffer: what is pulled plays within tens of milliseconds.
    bool connect(const std::string& device, const pa_sample_spec& spec, pa_buffer_attr& attr) {
        pa_stream_set_write_callback(stream_, &Playback::onWrite, static_cast<Stream*>(this));
        // At 48,000 Hz in stereo, the target of 20 ms is 7,680 bytes and the smallest request of 5
        // ms is 1,920.
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(20'000, &spec));
        attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(5'000, &spec));
        attr.prebuf = 0;  // play from the first pull; never stop on an underrun
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        return pa_stream_connect_playback(stream_, device.c_str(), &attr, flags, nullptr, nullptr) >= 0;
    }

    // The server asks for what it will play next: the handler fills the server's own buffer.
    static void onWrite(pa_stream* s, std::size_t bytes, void* data) {
        auto* p = static_cast<Playback*>(static_cast<Stream*>(data));
        const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(p->format_.channelCount);
        while (bytes >= frameBytes) {
            void* buffer = nullptr;
            // Asked for as much as is wanted, the library may offer less and says so in `size`;
            // the loop then goes round again. Of 7,680 stereo bytes with 4,096 offered, 512 frames
            // are written and 3,584 bytes remain.
            std::size_t size = bytes;
            if (pa_stream_begin_write(s, &buffer, &size) < 0 || !buffer || size < frameBytes) return;
            const std::size_t frames = size / frameBytes;
            // The handler must fill all `frames`, since the buffer is written whatever it holds.
            // It runs on the loop's thread, so a slow one delays every stream and request of this
            // server.
            p->pull_(static_cast<float*>(buffer), frames);
            if (pa_stream_write(s, buffer, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
            // The minimum keeps the unsigned count from wrapping below zero.
            bytes -= std::min(bytes, frames * frameBytes);
        }
    }

    PullHandler pull_;
};

std::unique_ptr<AudioPlayback> PulseSoundServer::playOutput(const std::string& id, CaptureFormat format,
                                                            PullHandler pull, FailureHandler onFailure) {
    auto playback = std::make_unique<Playback>(format, std::move(pull), std::move(onFailure));
    openStream(*playback, id, "Ostrel playback", 5, "cannot play into \"" + id + "\": ");
    return playback;
}

}  // namespace

std::unique_ptr<SoundServer> makePulseSoundServer(PulseOptions options) {
    // Succeeds even with no server running; the error comes from the first call that needs a
    // connection.
    return std::make_unique<PulseSoundServer>(std::move(options));
}

std::vector<RecordingStream> InMemorySoundServer::recordingStreams() {
    std::lock_guard guard(mutex_);
    // The same domain and code as a real connection that cannot be made, so callers can be tried
    // against that case.
    if (failing_) throw Error(std::string(soundServerErrorDomain), 1, "cannot connect to the sound server");
    return streams_;
}

// Owned by the caller and known to the server by plain pointer, so the server must outlive it. The
// destructor removes that pointer under the mutex; after fail() it is no longer listed and the
// removal does nothing.
struct InMemorySoundServer::Capture final : AudioCapture {
    InMemorySoundServer* server = nullptr;
    std::string id;
    BufferHandler onBuffer;
    FailureHandler onFailure;
    ~Capture() override {
        std::lock_guard guard(server->mutex_);
        std::erase(server->captures_, this);
    }
};

bool InMemorySoundServer::isSourceRecorded(const std::string& id) {
    std::lock_guard guard(mutex_);
    if (failing_) throw Error(std::string(soundServerErrorDomain), 1, "cannot connect to the sound server");
    // Answers from the list given to setRecordedSources(); the streams given to setStreams() play
    // no part.
    return std::find(recorded_.begin(), recorded_.end(), id) != recorded_.end();
}

std::vector<InputDevice> InMemorySoundServer::inputDevices() {
    std::lock_guard guard(mutex_);
    if (failing_) throw Error(std::string(soundServerErrorDomain), 1, "cannot connect to the sound server");
    std::vector<InputDevice> result;
    for (const auto& d : inputs_)
        if (d.id != virtualMicrophoneSourceName) result.push_back(d);
    return result;
}

bool InMemorySoundServer::hasDevice(const std::string& id) {
    std::lock_guard guard(mutex_);
    if (failing_) throw Error(std::string(soundServerErrorDomain), 1, "cannot connect to the sound server");
    return std::any_of(inputs_.begin(), inputs_.end(), [&](const InputDevice& d) { return d.id == id; }) ||
           std::find(otherDevices_.begin(), otherDevices_.end(), id) != otherDevices_.end();
}

void InMemorySoundServer::setOtherDevices(std::vector<std::string> ids) {
    std::lock_guard guard(mutex_);
    otherDevices_ = std::move(ids);
}

std::optional<std::string> InMemorySoundServer::defaultInput() {
    std::lock_guard guard(mutex_);
    if (failing_) throw Error(std::string(soundServerErrorDomain), 1, "cannot connect to the sound server");
    return defaultInput_;
}

void InMemorySoundServer::setDefaultInput(const std::string& id) {
    std::lock_guard guard(mutex_);
    if (failing_) throw Error(std::string(soundServerErrorDomain), 1, "cannot connect to the sound server");
    // An unknown id is refused with the code of a refused request, and the previous default stays.
    if (std::none_of(inputs_.begin(), inputs_.end(), [&](const InputDevice& d) { return d.id == id; }))
        throw Error(std::string(soundServerErrorDomain), 2, "the sound server refused the request: No such entity");
    defaultInput_ = id;
}

std::unique_ptr<AudioCapture> InMemorySoundServer::startCapture(const std::string& id, BufferHandler onBuffer,
                                                                FailureHandler onFailure) {
    std::lock_guard guard(mutex_);
    // A failing server and a refused device both give code 4 here, the code of a capture that
    // cannot be opened.
    if (failing_ || std::find(refused_.begin(), refused_.end(), id) != refused_.end())
        throw Error(std::string(soundServerErrorDomain), 4, "cannot record from \"" + id + "\"");
    auto capture = std::make_unique<Capture>();
    capture->server = this;
    capture->id = id;
    capture->onBuffer = std::move(onBuffer);
    capture->onFailure = std::move(onFailure);
    // Listed last, so that a refused capture leaves no trace.
    captures_.push_back(capture.get());
    return capture;
}

std::unique_ptr<AudioCapture> InMemorySoundServer::captureSystemAudio(CaptureFormat, BufferHandler onBuffer,
                                                                      FailureHandler onFailure) {
    return startCapture("", std::move(onBuffer), std::move(onFailure));
}

std::unique_ptr<AudioCapture> InMemorySoundServer::captureInput(const std::string& id, CaptureFormat,
                                                                BufferHandler onBuffer, FailureHandler onFailure) {
    return startCapture(id, std::move(onBuffer), std::move(onFailure));
}

struct InMemorySoundServer::Playback final : AudioPlayback {
    InMemorySoundServer* server = nullptr;
    std::string id;
    PullHandler pull;
    ~Playback() override {
        std::lock_guard guard(server->mutex_);
        std::erase(server->playbacks_, this);
    }
};

// The failure handler is not kept: fail() reaches captures only.
std::unique_ptr<AudioPlayback> InMemorySoundServer::playOutput(const std::string& id, CaptureFormat, PullHandler pull,
                                                               FailureHandler) {
    std::lock_guard guard(mutex_);
    if (failing_ || std::find(refused_.begin(), refused_.end(), id) != refused_.end())
        throw Error(std::string(soundServerErrorDomain), 5, "cannot play into \"" + id + "\"");
    auto playback = std::make_unique<Playback>();
    playback->server = this;
    playback->id = id;
    playback->pull = std::move(pull);
    playbacks_.push_back(playback.get());
    return playback;
}

void InMemorySoundServer::setRefused(std::vector<std::string> ids) {
    std::lock_guard guard(mutex_);
    refused_ = std::move(ids);
}

// Plays the server's part by asking the oldest playback on `id` for samples. The handler runs with
// the mutex held, which keeps the playback from being destroyed meanwhile. False means nothing
// plays there and `samples` is untouched.
bool InMemorySoundServer::pull(const std::string& id, float* samples, std::size_t frames) {
    std::lock_guard guard(mutex_);
    for (auto* p : playbacks_)
        if (p->id == id) {
            p->pull(samples, frames);
            return true;
        }
    return false;
}

bool InMemorySoundServer::deliver(const std::string& id, platform::media::SampleBuffer buffer) {
    std::lock_guard guard(mutex_);
    for (auto* c : captures_)
        if (c->id == id) {
            // The buffer is moved into the first match, so with two captures on one id only the
            // older one receives it.
            c->onBuffer(std::move(buffer));
            return true;
        }
    return false;
}

void InMemorySoundServer::fail(const Error& error) {
    std::vector<Capture*> broken;
    {
        std::lock_guard guard(mutex_);
        // The list is emptied under the mutex and the handlers are called without it, so a handler
        // may call the server. The captures are no longer listed, so deliver() does not reach them
        // and a second fail() does not report to them again.
        broken.swap(captures_);
    }
    for (auto* c : broken)
        if (c->onFailure) c->onFailure(error);
}

void InMemorySoundServer::setInputs(std::vector<InputDevice> inputs, std::optional<std::string> defaultInput) {
    std::lock_guard guard(mutex_);
    inputs_ = std::move(inputs);
    // Taken as given: unlike setDefaultInput(), this does not check that the default is among the
    // inputs.
    defaultInput_ = std::move(defaultInput);
}

void InMemorySoundServer::setRecordedSources(std::vector<std::string> ids) {
    std::lock_guard guard(mutex_);
    recorded_ = std::move(ids);
}

void InMemorySoundServer::setStreams(std::vector<RecordingStream> streams) {
    std::lock_guard guard(mutex_);
    streams_ = std::move(streams);
}

void InMemorySoundServer::setFailing(bool failing) {
    std::lock_guard guard(mutex_);
    // Affects later calls only. Captures and playbacks already open stay listed, and deliver() and
    // pull() still reach them.
    failing_ = failing;
}

}  // namespace platform::audio
