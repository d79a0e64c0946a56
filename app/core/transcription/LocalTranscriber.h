#pragma once
// Transcribes one audio file on this machine: the batch recognizer gives timed words, the
// offline diarizer (when asked) the speaker of each. Models load on first use and stay until
// release(); one instance per meeting transcription, used by one task at a time.

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/transcription/Transcriber.h"

namespace vocalith {
class AsrManager;
class OfflineDiarizerManager;
}  // namespace vocalith

namespace ostrel {

class LocalTranscriber {
public:
    // A diarized stretch: seconds from the file's start and "speaker_<n>".
    struct SpeakerSpan {
        double start = 0;
        double end = 0;
        std::string speaker;
    };

    LocalTranscriber();
    ~LocalTranscriber();
    LocalTranscriber(const LocalTranscriber&) = delete;
    LocalTranscriber& operator=(const LocalTranscriber&) = delete;

    // One word per recognised word, in order, each text led by a space; with `diarize`, each with
    // the speaker of the diarized span around its middle. A stop ends it between its steps with
    // CancellationError; the model downloads within end at the process's stop as well.
    std::vector<Transcriber::Word> transcribe(const std::filesystem::path& file, bool diarize,
                                              std::stop_token stop = {});
    // Frees both models; the next call loads them afresh.
    void release();

    bool recognizerLoaded() const noexcept { return asr_ != nullptr; }
    bool diarizerPrepared() const noexcept { return diarizer_ != nullptr; }

    // The speaker of a word from `start` to `end`: the first span holding its middle, else the
    // nearest (the earlier on a tie); none without spans.
    static std::optional<std::string> speakerOf(double start, double end, const std::vector<SpeakerSpan>& spans);

private:
    std::unique_ptr<vocalith::AsrManager> asr_;
    std::unique_ptr<vocalith::OfflineDiarizerManager> diarizer_;
};

// Whether text reads as Lithuanian: more than 1.5 % of its letters (over 40 of them) are of
// "ąčęėįšųūžĄČĘĖĮŠŲŪŽ".
bool looksLithuanian(std::string_view text);

}  // namespace ostrel
