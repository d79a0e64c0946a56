#pragma once
// The transcription of a recorded meeting: the timed words both the on-device recognizer and
// ElevenLabs give, and the uploads to the cloud speech services.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/meetings/Meeting.h"
#include "app/core/settings/Settings.h"

namespace ostrel {

struct Transcriber {
    // The ElevenLabs model of every ElevenLabs request.
    std::string model = "scribe_v2";

    // One timed word; times are seconds from the start of the transcribed file.
    struct Word {
        std::string text;
        std::optional<double> start;
        std::optional<double> end;
        std::optional<std::string> type;  // "word", "spacing", or a kind that is ignored
        std::optional<std::string> speaker_id;
        bool operator==(const Word&) const = default;
    };

    // ElevenLabs' answer.
    struct ElevenLabsResponse {
        std::optional<std::string> language_code;
        std::optional<std::vector<Word>> words;
        bool operator==(const ElevenLabsResponse&) const = default;
    };
    // Throws a decoding error for text that is not JSON of this shape; other keys are ignored.
    static ElevenLabsResponse decodeElevenLabsResponse(std::string_view json);

    // OpenAI's diarized answer; times are seconds from the start of the uploaded part.
    struct DiarizedResponse {
        struct Segment {
            double start = 0;
            double end = 0;
            std::string text;
            std::optional<std::string> speaker;
            bool operator==(const Segment&) const = default;
        };
        std::optional<std::vector<Segment>> segments;
        bool operator==(const DiarizedResponse&) const = default;
    };
    static DiarizedResponse decodeDiarizedResponse(std::string_view json);

    // Sends the speech-only file unchanged to ElevenLabs; none when there is no file.
    static std::optional<ElevenLabsResponse> uploadElevenLabs(const std::optional<std::filesystem::path>& file,
                                                              TranscriptLanguage language, bool diarize,
                                                              const std::string& model, std::stop_token stop = {});

    // Compresses the speech-only file into parts "<baseName>-<n>.m4a" beside it, sends them to
    // OpenAI one after another and returns lines in the file's seconds with OpenAI's speaker
    // names (suffixed by the part's offset when there are several parts). The parts are removed
    // on every path. No file: no lines.
    static std::vector<TranscriptSegment> transcribeOpenAI(const std::optional<std::filesystem::path>& file,
                                                           const std::string& baseName, TranscriptLanguage language,
                                                           std::stop_token stop = {});
};

}  // namespace ostrel
