#pragma once
// The streaming diarizer on the LS-EEND model: audio in pieces, every complete chunk through the
// model, all output frames published as finalized frames into the timeline; whole recordings in
// one call; enrolment of a named speaker from an excerpt. No lock of its own: one thread drives it,
// while its parts (feature stream, model, timeline) lock themselves.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Vocalith/diarization/lseend/LSEENDFeatureProvider.h"
#include "Vocalith/diarization/lseend/LSEENDModel.h"
#include "Vocalith/diarization/timeline/Diarizer.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

class LSEENDDiarizer : public Diarizer {
public:
    // Unloaded; without settings: 1 slot, 0.1 s frames, the default thresholds.
    explicit LSEENDDiarizer(std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);
    // Loaded: the slot count and frame duration come from the model.
    LSEENDDiarizer(std::shared_ptr<LSEENDModel> model, std::optional<DiarizerTimelineConfig> timelineConfig);
    // Loads the variant from the default models folder on the CPU.
    static std::shared_ptr<LSEENDDiarizer> load(ModelNames::LSEEND::Variant variant,
                                                ModelNames::LSEEND::StepSize stepSize,
                                                std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);

    // A failed load keeps the previous model, stream and timeline.
    void initialize(ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
                    const std::optional<std::filesystem::path>& cacheDirectory,
                    platform::ml::MLComputeUnits computeUnits, const DownloadProgressHandler& progressHandler = {});
    // A new stream and a new timeline (speakers, enrolled ones included, are gone).
    void initialize(std::shared_ptr<LSEENDModel> model);

    bool isAvailable() const override { return isAvailable_; }
    std::int64_t numFramesProcessed() const override { return timeline_->numFinalizedFrames(); }
    std::optional<int> targetSampleRate() const override { return targetSampleRate_; }
    std::optional<double> modelFrameHz() const override { return modelFrameHz_; }
    std::optional<int> numSpeakers() const override { return numSpeakers_; }
    std::shared_ptr<DiarizerTimeline> timeline() const override { return timeline_; }
    void setTimeline(std::shared_ptr<DiarizerTimeline> timeline) { timeline_ = std::move(timeline); }
    const DiarizerTimelineConfig& timelineConfig() const noexcept { return timelineConfig_; }

    void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) override;
    std::optional<DiarizerTimelineUpdate> process() override;
    std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples,
                                                  std::optional<double> sourceSampleRate) override;
    std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                      std::optional<double> sourceSampleRate,
                                                      std::optional<bool> keepingEnrolledSpeakers,
                                                      bool finalizeOnCompletion,
                                                      const DiarizerProgressCallback& progressCallback) override;
    std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFile,
                                                      std::optional<bool> keepingEnrolledSpeakers,
                                                      bool finalizeOnCompletion,
                                                      const DiarizerProgressCallback& progressCallback) override;
    void reset() override;
    void cleanup() override;
    std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                   std::optional<double> sourceSampleRate,
                                                   std::optional<std::string> name,
                                                   bool overwritingAssignedSpeakerName) override;
    std::optional<DiarizerTimelineUpdate> finalizeSession() override;

private:
    // Runs every ready chunk and publishes their frames in one timeline call. When a step fails,
    // the frames of the steps that ran are published and the failing chunk stays in the stream.
    std::optional<DiarizerTimelineUpdate> processPendingChunks(bool countingFrames,
                                                               const DiarizerProgressCallback& progressCallback);
    void startSession(bool keepingSpeakers);
    void completeProcessing(bool finalize, const DiarizerProgressCallback& progressCallback);
    void install(std::shared_ptr<LSEENDModel> model, std::unique_ptr<LSEENDFeatureProvider> session);

    std::shared_ptr<LSEENDModel> model_;
    std::unique_ptr<LSEENDFeatureProvider> session_;
    std::shared_ptr<DiarizerTimeline> timeline_;
    bool isAvailable_ = false;
    std::optional<int> targetSampleRate_;
    std::optional<double> modelFrameHz_;
    std::optional<int> numSpeakers_;
    std::int64_t framesFedToModel_ = 0;
    DiarizerTimelineConfig timelineConfig_;
    bool finalized_ = false;
    AppLogger logger_{"LSEENDDiarizer"};
};

}  // namespace vocalith
