#pragma once
// The transcription of a recorded meeting: the timed words both the on-device recognizer and
// ElevenLabs give, and the uploads to the cloud speech services.

#include <filesystem>
#include <functional>
#include <set>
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

    // The meeting's two tracks (either may be absent) to lines on the meeting's time line, sorted
    // by start, and the detected language. Silence is cut out first into "mic-speech.m4a" and
    // "call-speech.m4a" beside the tracks, which are removed again on every path. Throws
    // TranscriptionError::noAudio without any track; no speech gives no lines and no error.
    struct Output {
        std::vector<TranscriptSegment> segments;
        std::optional<std::string> language;
    };
    Output transcribe(const std::optional<std::filesystem::path>& systemTrack, double systemOffset,
                      const std::optional<std::filesystem::path>& micTrack, double micOffset, TranscriptLanguage language,
                      const std::string& myName, bool room, std::stop_token stop = {}) const;

    // Words to lines: a new line at a change of speaker, a pause over 1.5 s, or a sentence's end
    // once the line is longer than 45 s.
    using Labeler = std::function<std::string(const std::optional<std::string>&)>;
    static std::vector<TranscriptSegment> segments(const std::vector<Word>& words, double offset, const Labeler& label);
    // "speaker_0" gives "Speaker 1"; no number gives "Speaker".
    static std::string speakerLabel(const std::optional<std::string>& id);
    // The microphone's speakers: all the user outside room mode; in the room the most frequent is
    // the user and the others "In the room <k>".
    static Labeler nameMicSpeakers(const std::vector<std::optional<std::string>>& ids, const std::string& myName, bool room);
    // Microphone lines that repeat a system line are the call heard through the microphone.
    static std::vector<TranscriptSegment> dropEchoes(const std::vector<TranscriptSegment>& mic,
                                                     const std::vector<TranscriptSegment>& system);
    static std::set<std::string> wordSet(std::string_view text);
    // System lines, then the kept microphone lines, stably sorted by start.
    static std::vector<TranscriptSegment> merge(std::vector<TranscriptSegment> system,
                                                const std::vector<TranscriptSegment>& mic);

    // Whether `name` is one of the files a transcription writes beside the tracks only while it
    // runs: the speech-only copies, the upload parts, and the copies the media writer finishes
    // those in.
    static bool isTemporaryFile(std::string_view name);
    // Removes from the meeting's `folder` what a transcription cut short (a crash) left there:
    // its temporary files, never a file the meeting names as a track. Only while no
    // transcription of the meeting runs.
    static void removeLeftovers(const Meeting& meeting, const std::filesystem::path& folder);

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
