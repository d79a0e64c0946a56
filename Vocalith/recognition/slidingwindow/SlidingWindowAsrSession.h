#pragma once
// Serves several audio sources at once (the microphone and the system audio of a call): the batch
// Parakeet models are loaded once and each source gets its own sliding-window recognizer over
// them; beside that each source may keep one streaming recognizer of any variant. A registry
// only: it does no audio work itself.
//
// Creation is serialised per source (and per map), and loading once for the session: a caller
// that overlaps another for the same source waits for it and then gets the recognizer it
// registered, so no recognizer is made that the registry, and so cleanup(), would not know.
// A waiting caller says so in a debug line. Different sources create side by side. Nothing is held locked while models load or a
// recognizer starts.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/audio/AudioSampleSource.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrConfig.h"
#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrManager.h"
#include "Vocalith/recognition/slidingwindow/StreamingModelVariant.h"
#include "Vocalith/recognition/streaming/StreamingAsrManager.h"

namespace vocalith {

class SlidingWindowAsrSession {
public:
    using Streams = std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>>;
    using Engines = std::map<AudioSource, std::shared_ptr<StreamingAsrManager>>;

    SlidingWindowAsrSession();
    SlidingWindowAsrSession(const SlidingWindowAsrSession&) = delete;
    SlidingWindowAsrSession& operator=(const SlidingWindowAsrSession&) = delete;

    // Fetches the v3 set (int8 encoder) into its cache folder and loads it, unless the session
    // holds models already. A failure propagates and leaves the session without models.
    void loadModels(std::stop_token stop = {});

    // The source's sliding-window recognizer, started; an existing one is returned as it is (the
    // configuration is then ignored). Loads the models first when the session has none. Errors of
    // loading and of the new recognizer propagate, and nothing is stored.
    std::shared_ptr<SlidingWindowAsrManager> createStream(AudioSource source, const SlidingWindowAsrConfig& config,
                                                          std::stop_token stop = {});
    std::shared_ptr<SlidingWindowAsrManager> getStream(AudioSource source) const;
    // Forgets the recognizer without cancelling it: its worker runs until its input ends.
    void removeStream(AudioSource source);
    Streams activeStreams() const;

    // The source's streaming recognizer with its models loaded; an existing one is returned as it
    // is (the variant is then ignored). The session's batch models play no part in it.
    std::shared_ptr<StreamingAsrManager> createEngine(StreamingModelVariant variant, AudioSource source,
                                                      std::stop_token stop = {});
    std::shared_ptr<StreamingAsrManager> getEngine(AudioSource source) const;
    // Forgets the engine without resetting it.
    void removeEngine(AudioSource source);

    // Cancels every stream, resets every engine (ignoring its errors), forgets them all and drops
    // the models; the session can load and serve again afterwards.
    void cleanup() noexcept;

private:
    enum Slot { streamSlot, engineSlot };
    // Holds one creation slot of a source, or the loading slot, from construction to destruction.
    class Turn;
    bool& creationSlot(Slot slot, AudioSource source);

    const AppLogger logger_{"SlidingWindowSession"};
    mutable std::mutex mutex_;
    std::condition_variable_any turnEnded_;
    std::optional<AsrModels> loadedModels_;
    Streams streams_;
    Engines engines_;
    bool loading_ = false;
    std::map<std::pair<Slot, AudioSource>, bool> creating_;
};

}  // namespace vocalith
