#include <charconv>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/core/ai/RelayAccount.h"
#include "app/core/transcription/AudioCompressor.h"
#include "app/core/transcription/SpeechUpload.h"
#include "app/core/transcription/Transcriber.h"
#include "app/core/transcription/TranscriptionError.h"

namespace ostrel {

namespace {

using nlohmann::json;

json parseAnswer(std::string_view text) {
    auto value = json::parse(text, nullptr, false);
    if (value.is_discarded())
        throw platform::Error(std::string(platform::domains::cocoa), 3840,
                              "The data couldn't be read because it isn't in the correct format.");
    return value;
}

const json& objectAt(const json& value, const std::string& path) {
    if (!value.is_object()) throwAnswerDecodingError(path + ": expected an object");
    return value;
}

// A key that is absent or null counts as absent.
const json* optionalKey(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string requiredString(const json& object, const char* key, const std::string& path) {
    const json* v = optionalKey(object, key);
    if (!v) throwAnswerDecodingError(path + key + ": missing");
    if (!v->is_string()) throwAnswerDecodingError(path + key + ": expected a string");
    return v->get<std::string>();
}

std::optional<std::string> optionalString(const json& object, const char* key, const std::string& path) {
    const json* v = optionalKey(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throwAnswerDecodingError(path + key + ": expected a string");
    return v->get<std::string>();
}

std::optional<double> optionalNumber(const json& object, const char* key, const std::string& path) {
    const json* v = optionalKey(object, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) throwAnswerDecodingError(path + key + ": expected a number");
    return v->get<double>();
}

const json* optionalArray(const json& object, const char* key) {
    const json* v = optionalKey(object, key);
    if (v && !v->is_array()) throwAnswerDecodingError(std::string(key) + ": expected an array");
    return v;
}

// Whole numbers keep one fractional digit ("0.0", "6000.0"); others the shortest exact form.
std::string decimalText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

std::string trimmedWhitespace(const std::string& text) {
    constexpr std::string_view space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool fileExists(const std::optional<std::filesystem::path>& file) {
    std::error_code ec;
    return file && std::filesystem::is_regular_file(*file, ec);
}

}  // namespace

Transcriber::ElevenLabsResponse Transcriber::decodeElevenLabsResponse(std::string_view text) {
    const json answer = parseAnswer(text);
    objectAt(answer, "answer");
    ElevenLabsResponse r;
    r.language_code = optionalString(answer, "language_code", "");
    if (const json* words = optionalArray(answer, "words")) {
        r.words.emplace();
        r.words->reserve(words->size());
        std::size_t i = 0;
        for (const auto& w : *words) {
            const std::string path = "words[" + std::to_string(i++) + "].";
            objectAt(w, path);
            r.words->push_back({requiredString(w, "text", path), optionalNumber(w, "start", path),
                                optionalNumber(w, "end", path), optionalString(w, "type", path),
                                optionalString(w, "speaker_id", path)});
        }
    }
    return r;
}

Transcriber::DiarizedResponse Transcriber::decodeDiarizedResponse(std::string_view text) {
    const json answer = parseAnswer(text);
    objectAt(answer, "answer");
    DiarizedResponse r;
    if (const json* segments = optionalArray(answer, "segments")) {
        r.segments.emplace();
        r.segments->reserve(segments->size());
        std::size_t i = 0;
        for (const auto& s : *segments) {
            const std::string path = "segments[" + std::to_string(i++) + "].";
            objectAt(s, path);
            auto start = optionalNumber(s, "start", path), end = optionalNumber(s, "end", path);
            if (!start || !end) throwAnswerDecodingError(path + "start/end: missing");
            r.segments->push_back({*start, *end, requiredString(s, "text", path), optionalString(s, "speaker", path)});
        }
    }
    return r;
}

std::optional<Transcriber::ElevenLabsResponse> Transcriber::uploadElevenLabs(
    const std::optional<std::filesystem::path>& file, TranscriptLanguage language, bool diarize,
    const std::string& model, std::stop_token stop) {
    if (!fileExists(file)) return std::nullopt;
    MultipartForm form;
    form.field("model_id", model);
    form.field("diarize", diarize ? "true" : "false");
    form.field("timestamps_granularity", "word");
    form.field("tag_audio_events", "false");
    if (auto code = language.uploadCode()) form.field("language_code", *code);
    form.file("file", *file, "audio/mp4");
    return decodeElevenLabsResponse(sendSpeechUpload(RelayAccount::Service::elevenLabs, std::move(form), stop));
}

std::vector<TranscriptSegment> Transcriber::transcribeOpenAI(const std::optional<std::filesystem::path>& file,
                                                             const std::string& baseName, TranscriptLanguage language,
                                                             std::stop_token stop) {
    if (!fileExists(file)) return {};
    const auto parts = AudioCompressor::compress(*file, file->parent_path(), baseName);
    struct RemoveParts {
        const std::vector<AudioCompressor::Part>& parts;
        ~RemoveParts() {
            std::error_code ignored;
            for (const auto& p : parts) std::filesystem::remove(p.url, ignored);
        }
    } removeParts{parts};

    std::vector<TranscriptSegment> lines;
    for (const auto& part : parts) {
        MultipartForm form;
        form.field("model", "gpt-4o-transcribe-diarize");
        form.field("response_format", "diarized_json");
        form.field("chunking_strategy", "auto");
        if (auto code = language.uploadCode()) form.field("language", *code);
        form.file("file", part.url, "audio/mp4");
        const auto answer =
            decodeDiarizedResponse(sendSpeechUpload(RelayAccount::Service::openAITranscriptions, std::move(form), stop));
        if (!answer.segments) continue;
        for (const auto& s : *answer.segments) {
            auto text = trimmedWhitespace(s.text);
            if (text.empty()) continue;
            std::string speaker = s.speaker.value_or("?");
            if (parts.size() > 1) speaker.append("-").append(decimalText(part.offset));
            lines.push_back({UUID(), s.start + part.offset, s.end + part.offset, std::move(speaker), std::move(text)});
        }
    }
    return lines;
}

}  // namespace ostrel
