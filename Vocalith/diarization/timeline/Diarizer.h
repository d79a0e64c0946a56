#pragma once
// The interface of the streaming diarizers that publish into a speaker timeline. Conformers are
// shared (held by shared_ptr), never copied; each says how its calls may overlap.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Vocalith/diarization/timeline/DiarizerTimeline.h"

namespace vocalith {

// (work done so far, total work, chunks done); the units are the conformer's.
using DiarizerProgressCallback = std::function<void(std::int64_t, std::int64_t, std::int64_t)>;

class Diarizer {
public:
    virtual ~Diarizer() = default;

    virtual bool isAvailable() const = 0;
    // Model frames published as finalized frames.
    virtual std::int64_t numFramesProcessed() const = 0;
    virtual std::optional<int> targetSampleRate() const = 0;
    virtual std::optional<double> modelFrameHz() const = 0;
    virtual std::optional<int> numSpeakers() const = 0;
    virtual std::shared_ptr<DiarizerTimeline> timeline() const = 0;

    // Without a source rate the samples are at targetSampleRate already.
    virtual void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) = 0;
    virtual std::optional<DiarizerTimelineUpdate> process() = 0;
    virtual std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples,
                                                          std::optional<double> sourceSampleRate) = 0;
    virtual std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                              std::optional<double> sourceSampleRate,
                                                              std::optional<bool> keepingEnrolledSpeakers,
                                                              bool finalizeOnCompletion,
                                                              const DiarizerProgressCallback& progressCallback) = 0;
    virtual std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFile,
                                                              std::optional<bool> keepingEnrolledSpeakers,
                                                              bool finalizeOnCompletion,
                                                              const DiarizerProgressCallback& progressCallback) = 0;
    virtual void reset() = 0;
    virtual void cleanup() = 0;
    virtual std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                           std::optional<double> sourceSampleRate,
                                                           std::optional<std::string> name,
                                                           bool overwritingAssignedSpeakerName) = 0;
    virtual std::optional<DiarizerTimelineUpdate> finalizeSession() = 0;
};

}  // namespace vocalith
