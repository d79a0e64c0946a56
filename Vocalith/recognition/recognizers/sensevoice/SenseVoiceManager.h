#pragma once
// The SenseVoice recognizer: one CTC pass whose text carries language, emotion and event tags
// written "<|...|>"; the tags are collected and removed. Calls into one instance run one at a time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/recognition/recognizers/sensevoice/SenseVoiceModels.h"

namespace vocalith {

struct SenseVoiceTranscription {
    std::string text;
    std::optional<std::string> language;
    std::vector<std::string> tags;
    bool operator==(const SenseVoiceTranscription&) const = default;
};

class SenseVoiceManager {
public:
    SenseVoiceManager(SenseVoiceModels models, std::int32_t language, std::int32_t textNorm)
        : models_(std::move(models)), language_(language), textNorm_(textNorm) {}

    static std::unique_ptr<SenseVoiceManager> load(
        SenseVoiceEncoderPrecision precision = SenseVoiceEncoderPrecision::int8,
        const DownloadProgressHandler& progressHandler = {});

    std::string transcribe(const std::filesystem::path& audioURL);
    std::string transcribe(std::span<const float> audio);
    SenseVoiceTranscription transcribeDetailed(std::span<const float> audio);

    // The raw decoded text split into text, language and tags.
    static SenseVoiceTranscription parseTags(const std::string& raw);
    // Greedy CTC over the first `frames` frames (capped at the logits' frames).
    std::string ctcGreedyDecode(const platform::ml::MLMultiArray& logits, std::int64_t frames) const;

private:
    std::mutex mutex_;
    SenseVoiceModels models_;
    std::int32_t language_;
    std::int32_t textNorm_;
};

}  // namespace vocalith
