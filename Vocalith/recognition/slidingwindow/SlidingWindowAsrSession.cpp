/*
 * Keeps at most one sliding-window stream and one engine per audio source, and one set of loaded
 * models that new streams copy from. Creation is serialized by busy flags, one per kind and source
 * plus one for model loading, so slow work runs under a flag while mutex_ is held only for short
 * map and flag accesses. createStream loads the models on demand, whereas engines load their own.
 * cleanup empties the maps first, then stops what they held and drops the models.
 */
#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrSession.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrError.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/core/Error.h"

namespace vocalith {

namespace {

std::string name(AudioSource source) { return std::string(audioSourceName(source)); }

// The source's entry of a registry map, or null.
template <class Map>
typename Map::mapped_type entry(const Map& map, AudioSource source) {
    const auto it = map.find(source);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

// Waits until the flag is free (or the caller gives up), takes it, and frees it when it ends.
class SlidingWindowAsrSession::Turn {
public:
    // A free flag is taken even when stop has already been requested, because the wait tests its
    // predicate last, so callers check cancellation themselves. When this throws, the destructor
    // does not run and the flag stays with its owner.
    Turn(SlidingWindowAsrSession& session, bool& busy, std::string_view waiting, std::stop_token stop)
        : session_(session), busy_(busy) {
        std::unique_lock lock(session_.mutex_);
        if (busy_) session_.logger_.debug(waiting);
        if (!session_.turnEnded_.wait(lock, stop, [&] { return !busy_; })) throw platform::CancellationError();
        busy_ = true;
    }
    ~Turn() {
        {
            std::lock_guard lock(session_.mutex_);
            busy_ = false;
        }
        // All flags share this condition variable, so waking a single waiter could pick one whose
        // own flag is still busy and leave the right one asleep.
        session_.turnEnded_.notify_all();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    SlidingWindowAsrSession& session_;
    bool& busy_;
};

SlidingWindowAsrSession::SlidingWindowAsrSession() { logger_.info("Created new SlidingWindowAsrSession"); }

// The reference is used after the lock is released, so entries must never be erased and inserting
// others must not move them.
bool& SlidingWindowAsrSession::creationSlot(Slot slot, AudioSource source) {
    std::lock_guard lock(mutex_);
    return creating_[{slot, source}];
}

// A second caller waits for the first, then finds the models present and returns. After a failure
// the flag is freed with nothing stored, so the next caller tries again.
void SlidingWindowAsrSession::loadModels(std::stop_token stop) {
    const Turn turn(*this, loading_, "Waiting for the models being loaded", stop);
    {
        std::lock_guard lock(mutex_);
        if (loadedModels_) {
            logger_.info("Models already loaded, skipping initialization");
            return;
        }
    }
    logger_.info("Loading ASR models for session...");
    platform::checkCancellation(stop);
    const auto folder = AsrModels::download(std::nullopt, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
    // The download is not given the token, so a stop during it takes effect here, before loading
    // begins.
    platform::checkCancellation(stop);
    auto models = AsrModels::load(folder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
    {
        std::lock_guard lock(mutex_);
        loadedModels_ = std::move(models);
    }
    logger_.info("ASR models loaded successfully");
}

std::shared_ptr<SlidingWindowAsrManager> SlidingWindowAsrSession::createStream(AudioSource source,
                                                                               const SlidingWindowAsrConfig& config,
                                                                               std::stop_token stop) {
    const Turn turn(*this, creationSlot(streamSlot, source),
                    "Waiting for the stream being created for source: " + name(source), stop);
    bool haveModels;
    {
        std::lock_guard lock(mutex_);
        // For a source that already has a stream, the config passed in is ignored.
        if (auto existing = entry(streams_, source)) {
            logger_.warning("Stream already exists for source: " + name(source) + ". Returning existing stream.");
            return existing;
        }
        haveModels = loadedModels_.has_value();
    }
    // Takes the loading turn while holding the stream slot. loadModels never waits for a slot, so
    // the two cannot deadlock.
    if (!haveModels) loadModels(stop);
    std::optional<AsrModels> models;
    {
        std::lock_guard lock(mutex_);
        models = loadedModels_;
    }
    // A cleanup may have cleared the models since the check above.
    if (!models) throw SlidingWindowAsrError::modelsNotLoaded();

    logger_.info("Creating new stream for source: " + name(source));
    auto stream = std::make_shared<SlidingWindowAsrManager>(config);
    stream->loadModels(std::move(*models));
    stream->startStreaming(source);
    // Registered only once started, so a failure above leaves no entry. This lock must be declared
    // after the turn: it is released first, and the turn's destructor locks the same mutex.
    std::lock_guard lock(mutex_);
    streams_[source] = stream;
    return stream;
}

std::shared_ptr<SlidingWindowAsrManager> SlidingWindowAsrSession::getStream(AudioSource source) const {
    std::lock_guard lock(mutex_);
    return entry(streams_, source);
}

// Drops only the session's reference; the stream is not cancelled here, and other holders keep it.
void SlidingWindowAsrSession::removeStream(AudioSource source) {
    std::lock_guard lock(mutex_);
    if (streams_.erase(source) > 0) logger_.info("Removed stream for source: " + name(source));
}

SlidingWindowAsrSession::Streams SlidingWindowAsrSession::activeStreams() const {
    std::lock_guard lock(mutex_);
    return streams_;
}

std::shared_ptr<StreamingAsrManager> SlidingWindowAsrSession::createEngine(StreamingModelVariant variant,
                                                                           AudioSource source, std::stop_token stop) {
    // Engines have their own slot, so a microphone engine and a microphone stream can be created
    // at the same time.
    const Turn turn(*this, creationSlot(engineSlot, source),
                    "Waiting for the engine being created for source: " + name(source), stop);
    {
        std::lock_guard lock(mutex_);
        if (auto existing = entry(engines_, source)) {
            logger_.warning("Engine already exists for source: " + name(source) + ". Returning existing engine.");
            return existing;
        }
    }
    logger_.info("Creating " + std::string(variant.displayName()) + " engine for source: " + name(source));
    std::shared_ptr<StreamingAsrManager> engine = variant.createManager();
    engine->loadModels(stop);
    std::lock_guard lock(mutex_);
    engines_[source] = engine;
    return engine;
}

std::shared_ptr<StreamingAsrManager> SlidingWindowAsrSession::getEngine(AudioSource source) const {
    std::lock_guard lock(mutex_);
    return entry(engines_, source);
}

void SlidingWindowAsrSession::removeEngine(AudioSource source) {
    std::lock_guard lock(mutex_);
    if (engines_.erase(source) > 0) logger_.info("Removed engine for source: " + name(source));
}

void SlidingWindowAsrSession::cleanup() noexcept {
    logger_.info("Cleaning up SlidingWindowAsrSession...");
    // Taken out at once: a creation that ends meanwhile registers in the emptied maps, where the
    // next clean-up finds it, instead of being dropped unvisited with these.
    Streams streams;
    Engines engines;
    {
        std::lock_guard lock(mutex_);
        streams.swap(streams_);
        engines.swap(engines_);
    }
    // Runs without mutex_, so other calls on the session are not held up.
    for (const auto& [source, stream] : streams) {
        stream->cancel();
        logger_.info("Cancelled stream for source: " + name(source));
    }
    for (const auto& [source, engine] : engines) {
        try {
            engine->reset();
        } catch (...) {
            // A reset that fails leaves nothing the session still needs.
        }
        logger_.info("Reset engine for source: " + name(source));
    }
    {
        std::lock_guard lock(mutex_);
        loadedModels_.reset();
    }
    logger_.info("SlidingWindowAsrSession cleanup complete");
}

}  // namespace vocalith
