/*
 * Turns a meeting's system and microphone tracks into one list of transcript lines. The tracks are
 * first trimmed to speech-only copies, which are transcribed in the cloud or on the device. The
 * resulting times are mapped back through the trim and then shifted by the track's offset, in that
 * order. Words are joined into lines, speakers are named differently for each track, and
 * microphone lines that repeat the system track are dropped before the merge. Temporary files have
 * fixed names, so that files left by an interrupted run can be recognised and removed later.
 */
#include <algorithm>
#include <charconv>
#include <future>
#include <map>
#include <system_error>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "app/core/transcription/LocalTranscriber.h"
#include "app/core/transcription/SpeechTrimmer.h"
#include "app/core/transcription/Transcriber.h"
#include "app/core/transcription/TranscriptionError.h"
#include "platform/media/AssetWriter.h"

namespace ostrel {

namespace {

// What a transcription writes beside the tracks while it runs: each track's speech-only copy, and
// for OpenAI the parts "<base>-<n>.m4a" of each copy.
constexpr std::string_view micSpeechFile = "mic-speech.m4a";
constexpr std::string_view callSpeechFile = "call-speech.m4a";
// The two bases differ because both tracks' parts can be written into one folder at the same time.
constexpr std::string_view systemUploadBase = "system-upload";
constexpr std::string_view micUploadBase = "mic-upload";

// "<base>-<digits>.m4a".
bool isUploadPart(std::string_view name, std::string_view base) {
    // The bases contain no dot, so base and extension cannot overlap and both can be cut off.
    // "mic-upload-12.m4a" leaves "-12" and passes; "mic-upload-.m4a" leaves no digits and fails.
    constexpr std::string_view extension = ".m4a";
    if (!name.starts_with(base) || !name.ends_with(extension)) return false;
    name.remove_prefix(base.size());
    name.remove_suffix(extension.size());
    if (!name.starts_with('-')) return false;
    name.remove_prefix(1);
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isWrittenByTranscription(std::string_view name) {
    return name == micSpeechFile || name == callSpeechFile || isUploadPart(name, systemUploadBase) ||
           isUploadPart(name, micUploadBase);
}

std::string trimmedSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Without a trim result the time is returned unchanged.
double mapped(const std::optional<SpeechTrimmer::Result>& trim, double t) { return trim ? trim->originalTime(t) : t; }

void mapWords(std::vector<Transcriber::Word>& words, const std::optional<SpeechTrimmer::Result>& trim) {
    for (auto& w : words) {
        if (w.start) w.start = mapped(trim, *w.start);
        if (w.end) w.end = mapped(trim, *w.end);
    }
}

// An empty trim means that the track is absent or that trimming gave no result; both cases are
// then passed over. The offset is added after the trim mapping and places the track on the
// meeting's common time line.
struct Track {
    std::optional<SpeechTrimmer::Result> trim;
    double offset = 0;
    std::optional<std::filesystem::path> speech() const {
        return trim ? std::optional(trim->url) : std::nullopt;
    }
};

// Lines of both tracks from their words (times already on the tracks' own time lines).
std::vector<TranscriptSegment> linesFromWords(const std::vector<Transcriber::Word>& system, const Track& sys,
                                              const std::vector<Transcriber::Word>& mic, const Track& m,
                                              const std::string& myName, bool room) {
    auto systemLines = Transcriber::segments(system, sys.offset, &Transcriber::speakerLabel);
    std::vector<std::optional<std::string>> ids;
    ids.reserve(mic.size());
    // Gathered for the whole track first, because the naming depends on how often each speaker
    // occurs.
    for (const auto& w : mic) ids.push_back(w.speaker_id);
    auto micLines = Transcriber::segments(mic, m.offset, Transcriber::nameMicSpeakers(ids, myName, room));
    return Transcriber::merge(std::move(systemLines), micLines);
}

// Runs both tracks at once; the system track's failure wins and stops the microphone's.
template <class R>
std::pair<R, R> bothTracks(std::stop_token outer, const std::function<R(std::stop_token)>& system,
                           const std::function<R(std::stop_token)>& mic) {
    std::stop_source micStop;
    // Passes a stop of the caller on to the microphone task. If the stop was requested earlier,
    // the callback runs right here.
    std::stop_callback forward(outer, [&] { micStop.request_stop(); });
    // The microphone gets its own thread while the system track runs on the calling one.
    auto micTask = std::async(std::launch::async, mic, micStop.get_token());
    R systemResult;
    try {
        systemResult = system(outer);
    } catch (...) {
        micStop.request_stop();
        try {
            // Waits for the other thread, which may still use objects the callables refer to. Its
            // own error is dropped so that the system track's is the one rethrown.
            micTask.get();
        } catch (...) {
        }
        throw;
    }
    // A microphone failure surfaces here, once the system track has finished.
    return {std::move(systemResult), micTask.get()};
}

Transcriber::Output inCloud(const Transcriber& self, TranscriptionProvider provider, const Track& sys, const Track& mic,
                            TranscriptLanguage language, const std::string& myName, bool room, std::stop_token stop) {
    if (provider == TranscriptionProvider::openAI) {
        using Lines = std::vector<TranscriptSegment>;
        auto [systemRaw, micRaw] = bothTracks<Lines>(
            stop,
            [&](std::stop_token s) {
                return Transcriber::transcribeOpenAI(sys.speech(), std::string(systemUploadBase), language, s);
            },
            [&](std::stop_token s) {
                return Transcriber::transcribeOpenAI(mic.speech(), std::string(micUploadBase), language, s);
            });
        std::map<std::string, std::string> names;
        for (auto& line : systemRaw) {
            auto [it, added] = names.emplace(line.speaker, "");
            // The size already includes the new entry, so labels "A", "B", "A" become Speaker 1,
            // Speaker 2 and Speaker 1. Labels with different part offsets count as different
            // speakers.
            if (added) it->second = "Speaker " + std::to_string(names.size());
            line.speaker = it->second;
            // The trim mapping works on times within the track, so the offset must be added last.
            // If the trim maps 10 s to 14 s and the offset is 2 s, the line starts at 16 s.
            line.start = mapped(sys.trim, line.start) + sys.offset;
            line.end = mapped(sys.trim, line.end) + sys.offset;
        }
        std::vector<std::optional<std::string>> ids;
        // The raw labels are copied before the loop below overwrites them with names.
        for (const auto& line : micRaw) ids.emplace_back(line.speaker);
        auto label = Transcriber::nameMicSpeakers(ids, myName, room);
        for (auto& line : micRaw) {
            line.speaker = label(line.speaker);
            line.start = mapped(mic.trim, line.start) + mic.offset;
            line.end = mapped(mic.trim, line.end) + mic.offset;
        }
        // This path reports no detected language.
        return {Transcriber::merge(std::move(systemRaw), micRaw), std::nullopt};
    }

    using Answer = std::optional<Transcriber::ElevenLabsResponse>;
    // The system track is uploaded with speaker separation on. The microphone needs it only in a
    // room, since otherwise its words all get one name.
    auto [systemAnswer, micAnswer] = bothTracks<Answer>(
        stop, [&](std::stop_token s) { return Transcriber::uploadElevenLabs(sys.speech(), language, true, self.model, s); },
        [&](std::stop_token s) { return Transcriber::uploadElevenLabs(mic.speech(), language, room, self.model, s); });
    auto wordsOf = [](Answer& a, const Track& t) {
        // No upload and an answer without words both become an empty list, so the other track can
        // still give lines.
        std::vector<Transcriber::Word> words = a && a->words ? std::move(*a->words) : std::vector<Transcriber::Word>{};
        mapWords(words, t.trim);
        return words;
    };
    auto systemWords = wordsOf(systemAnswer, sys);
    auto micWords = wordsOf(micAnswer, mic);
    // The system track's language is preferred, and the microphone's is used when the first is
    // absent.
    std::optional<std::string> detected;
    if (systemAnswer && systemAnswer->language_code) detected = systemAnswer->language_code;
    else if (micAnswer && micAnswer->language_code) detected = micAnswer->language_code;
    return {linesFromWords(systemWords, sys, micWords, mic, myName, room), detected};
}

// Transcribes locally first, because the words themselves are needed to recognise the language. If
// Lithuanian is chosen or recognised and the cloud can be used, the local words are discarded and
// the same speech files are uploaded instead.
Transcriber::Output onDevice(const Transcriber& self, const Track& sys, const Track& mic, TranscriptLanguage language,
                             const std::string& myName, bool room, std::stop_token stop) {
    std::vector<Transcriber::Word> systemWords, micWords;
    {
        LocalTranscriber local;
        try {
            if (sys.trim) systemWords = local.transcribe(sys.trim->url, true, stop);
            if (mic.trim) micWords = local.transcribe(mic.trim->url, room, stop);
        } catch (...) {
            // Released on failure as well as on success, and in both cases before an upload could
            // start.
            local.release();
            throw;
        }
        local.release();
    }
    std::string joined;
    // Both tracks are judged together, so words from either one count towards the language.
    for (const auto* list : {&systemWords, &micWords})
        for (const auto& w : *list) joined += w.text;
    std::string detected = "eng";
    if (language == TranscriptLanguage::lt || looksLithuanian(joined)) {
        if (canUseElevenLabs())
            return inCloud(self, TranscriptionProvider::elevenLabs, sys, mic, language, myName, room, stop);
        detected = "lit";
    }
    // Done after the cloud branch, which maps the times of its own answer.
    mapWords(systemWords, sys.trim);
    mapWords(micWords, mic.trim);
    return {linesFromWords(systemWords, sys, micWords, mic, myName, room), detected};
}

}  // namespace

Transcriber::Output Transcriber::transcribe(const std::optional<std::filesystem::path>& systemTrack, double systemOffset,
                                            const std::optional<std::filesystem::path>& micTrack, double micOffset,
                                            TranscriptLanguage language, const std::string& myName, bool room,
                                            std::stop_token stop) const {
    if (!systemTrack && !micTrack) throw TranscriptionError::noAudio();
    std::optional<std::filesystem::path> micSpeech, callSpeech;
    if (micTrack) micSpeech = micTrack->parent_path() / micSpeechFile;
    if (systemTrack) callSpeech = systemTrack->parent_path() / callSpeechFile;
    std::vector<std::filesystem::path> speechFiles;
    // The paths are collected before trimming starts, so a copy left half written by a failed trim
    // is also removed.
    for (const auto& file : {micSpeech, callSpeech})
        if (file) speechFiles.push_back(*file);
    // Whatever happens from the first trim on, no speech-only file stays behind.
    struct RemoveSpeechFiles {
        const std::vector<std::filesystem::path>& files;
        ~RemoveSpeechFiles() {
            std::error_code ignored;
            for (const auto& f : files) std::filesystem::remove(f, ignored);
        }
    } remove{speechFiles};

    const SpeechTrimmer trimmer{0.03, 0.4, 1.2, 0.25};
    Track mic{std::nullopt, micOffset}, sys{std::nullopt, systemOffset};
    if (micTrack) mic.trim = trimmer.trim(*micTrack, *micSpeech);
    if (systemTrack) sys.trim = trimmer.trim(*systemTrack, *callSpeech);
    // With nothing to transcribe on either track the result is empty, and no provider is asked.
    if (!mic.trim && !sys.trim) return {};

    const auto provider = TranscriptionProvider::current();
    if (provider == TranscriptionProvider::local) {
        // With Lithuanian chosen beforehand the local run is skipped, since onDevice would discard
        // its words anyway.
        if (language == TranscriptLanguage::lt && canUseElevenLabs())
            return inCloud(*this, TranscriptionProvider::elevenLabs, sys, mic, language, myName, room, stop);
        return onDevice(*this, sys, mic, language, myName, room, stop);
    }
    return inCloud(*this, provider, sys, mic, language, myName, room, stop);
}

// Also recognises files the writer had not finished, whose tag stands before the extension. For
// those the tag is cut from the stem and the extension put back, so "mic-speech" plus tag plus
// ".m4a" is checked as "mic-speech.m4a".
bool Transcriber::isTemporaryFile(std::string_view name) {
    if (isWrittenByTranscription(name)) return true;
    const std::filesystem::path path(name);
    const std::string stem = path.stem().string();
    const std::string suffix = "." + std::string(platform::media::finishingTag);
    if (!stem.ends_with(suffix)) return false;
    return isWrittenByTranscription(stem.substr(0, stem.size() - suffix.size()) + path.extension().string());
}

void Transcriber::removeLeftovers(const Meeting& meeting, const std::filesystem::path& folder) {
    // A file that the meeting itself refers to is kept even if its name matches a temporary one.
    std::set<std::string> tracks;
    for (const auto* file : {&meeting.systemAudioFile, &meeting.micAudioFile, &meeting.videoFile})
        if (*file) tracks.insert(**file);
    // Collected first and removed afterwards, so the folder does not change while it is being
    // iterated.
    std::vector<std::filesystem::path> leftovers;
    std::error_code ec;
    // An error on opening or advancing ends the search without throwing, and what was found up to
    // then is still removed.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (isTemporaryFile(name) && !tracks.count(name) && it->is_regular_file(typeError)) leftovers.push_back(it->path());
    }
    for (const auto& file : leftovers) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

// Keeps one open line and appends words to it until the speaker changes, a pause is long enough or
// a long line reaches the end of a sentence. Word times are relative to the track, while line
// times include the offset.
std::vector<TranscriptSegment> Transcriber::segments(const std::vector<Word>& words, double offset, const Labeler& label) {
    std::vector<TranscriptSegment> lines;
    std::optional<TranscriptSegment> open;
    std::optional<std::string> openSpeaker;
    auto close = [&] {
        if (!open) return;
        // Spacing may have been appended after the last word, so it is trimmed here, and a line
        // left blank is dropped.
        open->text = trimmedSpacesAndTabs(open->text);
        if (!open->text.empty()) lines.push_back(std::move(*open));
        open.reset();
    };
    auto endsSentence = [](const std::string& text) {
        auto t = trimmedSpacesAndTabs(text);
        return !t.empty() && (t.back() == '.' || t.back() == '?' || t.back() == '!');
    };
    for (const auto& w : words) {
        if (w.type == "spacing") {
            // Spacing joins an open line but does not start one or move its end time.
            if (open) open->text += w.text;
            continue;
        }
        // A word without a type counts as a word; other types are skipped.
        if (w.type && *w.type != "word") continue;
        // A word without a start begins where the open line ends. That end includes the offset,
        // which is taken off here because it is added again below.
        const double start = w.start ? *w.start : open ? open->end - offset : 0;
        const double end = w.end ? *w.end : w.start ? *w.start : 0;
        // After a line that ends at 10 s, a word at 11.5 s still joins it and one at 11.6 s starts
        // a new line. A line longer than 45 s goes on until its text ends in a full stop, question
        // mark or exclamation mark, so sentences are not cut.
        if (open && (w.speaker_id != openSpeaker || start + offset > open->end + 1.5 ||
                     (open->end - open->start > 45 && endsSentence(open->text))))
            close();
        if (!open) {
            open = TranscriptSegment{UUID(), start + offset, end + offset, label(w.speaker_id), ""};
            openSpeaker = w.speaker_id;
        }
        open->text += w.text;
        open->end = end + offset;
    }
    close();
    return lines;
}

// Ids count from 0 and labels from 1, so "speaker_0" becomes "Speaker 1". An id without digits, or
// with a number too large to convert, gives plain "Speaker".
std::string Transcriber::speakerLabel(const std::optional<std::string>& id) {
    if (!id) return "Speaker";
    std::string digits;
    for (char c : *id)
        if (c >= '0' && c <= '9') digits += c;
    long long n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The largest value is excluded because adding 1 below would overflow.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || n == INT64_MAX) return "Speaker";
    return "Speaker " + std::to_string(n + 1);
}

// Outside a room every microphone speaker is given the user's name. In a room the most frequent
// one gets it and the others are numbered by frequency: for ids b, a, a, a gets the name and b
// becomes "In the room 1".
Transcriber::Labeler Transcriber::nameMicSpeakers(const std::vector<std::optional<std::string>>& ids,
                                                  const std::string& myName, bool room) {
    if (!room) return [myName](const std::optional<std::string>&) { return myName; };
    std::vector<std::pair<std::string, std::size_t>> counts;  // first-seen order
    std::map<std::string, std::size_t> index;
    for (const auto& id : ids) {
        if (!id) continue;
        auto [it, added] = index.emplace(*id, counts.size());
        if (added) counts.emplace_back(*id, 0);
        // Counts entries of the list passed in, which are words on one path and whole lines on the
        // other.
        ++counts[it->second].second;
    }
    // The stable sort keeps speakers with equal counts in order of first appearance, so the naming
    // is repeatable.
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::map<std::string, std::string> labels;
    for (std::size_t k = 0; k < counts.size(); ++k)
        labels[counts[k].first] = k == 0 ? myName : "In the room " + std::to_string(k);
    // The function owns copies of the labels and the name, so it stays valid after this call.
    // Unknown and absent ids get the user's name.
    return [labels = std::move(labels), myName](const std::optional<std::string>& id) {
        if (!id) return myName;
        auto it = labels.find(*id);
        return it == labels.end() ? myName : it->second;
    };
}

// Gives the distinct lower-case words of a text for comparing lines. Letters, marks and numbers
// make up words and other characters end them, so "Don't stop, don't" gives don, t and stop.
std::set<std::string> Transcriber::wordSet(std::string_view text) {
    const auto s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size()))).toLower();
    std::set<std::string> words;
    icu::UnicodeString piece;
    auto flush = [&] {
        if (piece.isEmpty()) return;
        std::string out;
        piece.toUTF8String(out);
        words.insert(std::move(out));
        piece.remove();
    };
    // Steps by code point, so a character stored as two UTF-16 units is not split.
    for (std::int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
        const UChar32 c = s.char32At(i);
        const auto category = U_GET_GC_MASK(c);
        if (category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) piece.append(c);
        else flush();
    }
    // Stores a word that runs to the end of the text.
    flush();
    return words;
}

// Drops microphone lines whose words were also heard on the system track at about the same time.
// Each line is compared with single system lines, and one match is enough.
std::vector<TranscriptSegment> Transcriber::dropEchoes(const std::vector<TranscriptSegment>& mic,
                                                       const std::vector<TranscriptSegment>& system) {
    std::vector<std::set<std::string>> systemWords;
    systemWords.reserve(system.size());
    // Computed once per system line, since each may be compared with many microphone lines.
    for (const auto& s : system) systemWords.push_back(wordSet(s.text));
    std::vector<TranscriptSegment> kept;
    for (const auto& m : mic) {
        const auto w = wordSet(m.text);
        bool echo = false;
        for (std::size_t i = 0; i < system.size() && !echo; ++i) {
            const auto& s = system[i];
            std::size_t shared = 0;
            for (const auto& word : w) shared += systemWords[i].count(word);
            // One or two words recur easily in normal talk, so short lines must start within 1.5 s
            // of each other and share all their words. Longer lines need to overlap within 2 s and
            // share more than 60%: 4 of 5 words is an echo, 3 of 5 is not. A line without words is
            // kept.
            if (w.size() < 3)
                echo = !w.empty() && std::abs(s.start - m.start) < 1.5 && shared == w.size();
            else
                echo = s.end >= m.start - 2.0 && s.start <= m.end + 2.0 && double(shared) / double(w.size()) > 0.6;
        }
        if (!echo) kept.push_back(m);
    }
    return kept;
}

std::vector<TranscriptSegment> Transcriber::merge(std::vector<TranscriptSegment> system,
                                                  const std::vector<TranscriptSegment>& mic) {
    auto kept = dropEchoes(mic, system);
    // System lines come first, and the stable sort keeps that order for equal start times.
    system.insert(system.end(), kept.begin(), kept.end());
    std::stable_sort(system.begin(), system.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return system;
}

}  // namespace ostrel
