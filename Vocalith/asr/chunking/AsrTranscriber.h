#pragma once
// Whole recordings into one result: from a file (in memory, or through a memory-mapped
// temporary file when long), from a PCM buffer, or from samples. Up to one model window is
// decoded in one pass; longer audio goes through the chunk processor.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "Vocalith/asr/ASRResult.h"
#include "Vocalith/asr/AsrModels.h"
#include "Vocalith/asr/TdtDecoderState.h"
#include "Vocalith/foundation/Language.h"
#include "Vocalith/foundation/ProgressEmitter.h"

namespace platform::media {
class PCMBuffer;
}

namespace vocalith {

class AsrManager;
class AudioSampleSource;

class AsrTranscriber {
public:
    // `models` is the set `manager` was given; its extra chunk workers share it.
    AsrTranscriber(std::shared_ptr<AsrManager> manager, std::optional<AsrModels> models);

    AsrManager& manager() const noexcept { return *manager_; }
    // Progress of transcriptions longer than one model window.
    ProgressEmitter& progress() noexcept { return progress_; }

    ASRResult transcribe(const std::filesystem::path& file, TdtDecoderState& decoderState,
                         std::optional<Language> language = std::nullopt, std::stop_token stop = {});
    ASRResult transcribe(const platform::media::PCMBuffer& buffer, TdtDecoderState& decoderState,
                         std::optional<Language> language = std::nullopt, std::stop_token stop = {});
    ASRResult transcribe(std::vector<float> samples, TdtDecoderState& decoderState,
                         std::optional<Language> language = std::nullopt, std::stop_token stop = {});
    ASRResult transcribeDiskBacked(const std::filesystem::path& file, TdtDecoderState& decoderState,
                                   std::optional<Language> language = std::nullopt, std::stop_token stop = {});
    ASRResult transcribeWithState(std::vector<float> samples, TdtDecoderState& decoderState,
                                  std::optional<Language> language = std::nullopt, std::stop_token stop = {});

    void emitProgress(double fraction) { progress_.report(fraction); }

private:
    ASRResult runChunked(std::shared_ptr<const AudioSampleSource> source, std::int64_t sampleCount,
                         std::chrono::steady_clock::time_point startTime, std::optional<Language> language,
                         std::stop_token stop);
    template <typename F>
    ASRResult withProgressSession(bool longAudio, F&& body);

    std::shared_ptr<AsrManager> manager_;
    std::optional<AsrModels> models_;
    ProgressEmitter progress_;
};

}  // namespace vocalith
