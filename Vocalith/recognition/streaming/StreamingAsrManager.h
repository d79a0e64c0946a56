#pragma once
// The interface every live recognizer offers: feed it platform audio buffers as they arrive, read
// a growing transcript, finish or reset the stream. Adopters serialise their public calls; the
// blocking ones take a stop token. Capabilities that not every engine has are separate
// interfaces, found with dynamic_cast.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/media/AudioFormat.h"

namespace vocalith {

// Receives the whole current transcript; may be called from the recognizer's calling thread.
using PartialTranscriptCallback = std::function<void(const std::string&)>;

class StreamingAsrManager {
public:
    virtual ~StreamingAsrManager() = default;

    virtual std::string displayName() const = 0;
    // Downloads the engine's models into the default models folder when missing, then loads them.
    virtual void loadModels(std::stop_token stop = {}) = 0;
    // Converts to 16 kHz mono float and appends; decodes nothing.
    virtual void appendAudio(const platform::media::PCMBuffer& buffer) = 0;
    // Decodes every complete chunk of the pending samples.
    virtual void processBufferedAudio(std::stop_token stop = {}) = 0;
    // Decodes what is still pending and returns the final transcript.
    virtual std::string finish(std::stop_token stop = {}) = 0;
    // Forgets the stream, keeps the models.
    virtual void reset(std::stop_token stop = {}) = 0;
    // Releases the models and the state bound to them.
    virtual void cleanup(std::stop_token stop = {}) noexcept = 0;
    virtual void setPartialTranscriptCallback(PartialTranscriptCallback callback) = 0;
    virtual std::string getPartialTranscript() = 0;
};

class StreamingAsrTokenTimestampProvider {
public:
    virtual ~StreamingAsrTokenTimestampProvider() = default;
    // One time in milliseconds per decoded token, in token order.
    virtual std::vector<std::int64_t> getTokenTimestampsMs() = 0;
};

class StreamingAsrRawTokenProvider {
public:
    virtual ~StreamingAsrRawTokenProvider() = default;
    // The raw vocabulary piece of each decoded token, in token order.
    virtual std::vector<std::string> getRawTokenStrings() = 0;
};

class StreamingAsrEouProvider {
public:
    virtual ~StreamingAsrEouProvider() = default;
    // The time in milliseconds of each confirmed end of utterance.
    virtual std::vector<std::int64_t> getEouTimestampsMs() = 0;
};

}  // namespace vocalith
