/*
 * Sends speech files to the two cloud transcription services and turns their JSON answers into
 * words or transcript lines. The ElevenLabs path uploads one file and reads the answer through a
 * streaming parser into words. The OpenAI path compresses the file into parts, sends them one
 * after another and shifts each part's times by its offset. Malformed JSON and well-formed JSON of
 * the wrong shape raise different errors, the latter naming the place of the fault. Times in both
 * results are still those of the file passed in, so a caller that cut silence out must map them
 * back.
 */
#include <array>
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

// Shared by the tree and streaming decoders, so malformed text gives the same error from both.
[[noreturn]] void throwNotJson() {
    throw platform::Error(std::string(platform::domains::cocoa), 3840,
                          "The data couldn't be read because it isn't in the correct format.");
}

json parseAnswer(std::string_view text) {
    // With exceptions turned off, a syntax fault comes back as a discarded value, which is turned
    // into the common error here.
    auto value = json::parse(text, nullptr, false);
    if (value.is_discarded()) throwNotJson();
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

// The path is a prefix that ends in a dot: "segments[2]." and "text" give "segments[2].text:
// missing". A null value is reported as missing too.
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

// Whole numbers are accepted as well as fractions, and both come back as double.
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

// ElevenLabs' answer read as it streams: a long meeting's answer is tens of megabytes of words,
// which a JSON tree would hold several times over. It is judged as the tree would be: the last of
// a repeated key counts, the language is checked before the words, and each word's text, times,
// type and speaker in that order; a JSON fault anywhere comes before any of these.
class ElevenLabsReader {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return value(Kind::absent); }
    bool boolean(bool) { return value(Kind::other); }
    bool number_integer(number_integer_t v) { return value(Kind::number, static_cast<double>(v)); }
    bool number_unsigned(number_unsigned_t v) { return value(Kind::number, static_cast<double>(v)); }
    bool number_float(number_float_t v, const string_t&) { return value(Kind::number, v); }
    // Passes a pointer so that value can move the text out of the parser's buffer instead of
    // copying it.
    bool string(string_t& v) { return value(Kind::string, 0, &v); }
    // JSON text has no binary values, but the parser's interface requires this handler.
    bool binary(binary_t&) { return value(Kind::other); }
    bool start_object(std::size_t) { return open(Container::object); }
    bool start_array(std::size_t) { return open(Container::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // Returning false makes sax_parse return false, and its caller then throws the common error.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // Depth 1 is inside the answer object, 2 inside the words array and 3 inside one word object.
    // Keys at other depths are ignored, so a "text" nested deeper in a word does not replace the
    // word's own.
    bool key(string_t& k) {
        if (depth_ == 1) {
            topKey_ = k == "language_code" ? TopKey::language : k == "words" ? TopKey::words : TopKey::other;
        } else if (depth_ == 3 && inWord_) {
            // Cleared first, so the value of an unknown key is not stored under the key before it.
            wordKey_ = -1;
            for (std::size_t i = 0; i < wordKeys.size(); ++i)
                if (k == wordKeys[i]) wordKey_ = static_cast<int>(i);
        }
        return true;
    }

    // Called after the whole text has been parsed. It moves the results out, so it can be used
    // once.
    Transcriber::ElevenLabsResponse result() {
        if (!topIsObject_) throwAnswerDecodingError("answer: expected an object");
        if (languageError_) throwAnswerDecodingError(*languageError_);
        if (wordsError_) throwAnswerDecodingError(*wordsError_);
        return {std::move(language_), std::move(words_)};
    }

private:
    enum class Kind { absent, string, number, other };  // null counts as absent
    enum class Container { none, object, array };
    enum class TopKey { other, language, words };
    struct Field {
        Kind kind = Kind::absent;
        double number = 0;
        std::string text;
    };
    // The order here is the order of fields_, which finishWord unpacks by position; the two must
    // change together.
    static constexpr std::array<std::string_view, 5> wordKeys{"text", "start", "end", "type", "speaker_id"};

    bool open(Container container) {
        // The container is first recorded as a value of the level it stands in, so this must come
        // before the depth grows.
        value(Kind::other, 0, nullptr, container);
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        // Depth 2 after the decrement means that an element of the words array has ended. inWord_
        // tells a word object from an element of another kind, for which a fault is already
        // recorded.
        if (depth_ == 2 && inWord_) {
            inWord_ = false;
            finishWord();
        } else if (depth_ == 1) {
            inWords_ = false;
        }
        return true;
    }

    // A value that starts at the current depth: a scalar, or the opening of a container.
    bool value(Kind kind, double number = 0, string_t* text = nullptr, Container container = Container::none) {
        if (depth_ == 0) {
            topIsObject_ = container == Container::object;
        } else if (depth_ == 1 && topKey_ == TopKey::language) {
            // Clearing both the value and the error lets a repeated key replace what the earlier
            // one left, even a fault. A null leaves both empty.
            language_.reset();
            languageError_.reset();
            if (kind == Kind::string) language_ = std::move(*text);
            else if (kind != Kind::absent) languageError_ = "language_code: expected a string";
        } else if (depth_ == 1 && topKey_ == TopKey::words) {
            words_.reset();
            wordsError_.reset();
            // A repeated words key starts a new list, so its numbering starts again at 0.
            index_ = 0;
            if (container == Container::array) {
                words_.emplace();
                inWords_ = true;
            } else if (kind != Kind::absent) {
                wordsError_ = "words: expected an array";
            }
        } else if (depth_ == 2 && inWords_) {
            if (container == Container::object) {
                inWord_ = true;  // each of its values follows its key
                // Without this reset, a word that lacks a key would take over the value from the
                // word before it.
                fields_ = {};
            } else {
                // Null elements end up here as well, since a word has to be an object.
                fail(index_++, "", ": expected an object");
            }
        } else if (depth_ == 3 && inWord_ && wordKey_ >= 0) {
            // A container under a known key is stored as Kind::other, so finishWord reports the
            // wrong type. The container's own contents lie deeper and are skipped.
            Field& f = fields_[static_cast<std::size_t>(wordKey_)];
            f.kind = kind;
            f.number = number;
            if (kind == Kind::string) f.text = std::move(*text);
        }
        return true;
    }

    // Only the first fault among the words is told; the words are of no use after it.
    void fail(std::size_t index, const char* key, const char* what) {
        // Reached only inside a words array, where words_ holds a list, so clearing it below is
        // valid. Parsing goes on after a fault, because a syntax error further on takes
        // precedence.
        if (wordsError_) return;
        wordsError_ = "words[" + std::to_string(index) + "]." + key + what;
        words_->clear();
    }

    // Checks the collected fields once the object has ended, so the order of keys in the text does
    // not affect which fault is reported. Text is required; the other four may be absent.
    void finishWord() {
        const std::size_t at = index_++;
        if (wordsError_) return;
        auto& [text, start, end, type, speaker] = fields_;
        if (text.kind == Kind::absent) return fail(at, "text", ": missing");
        if (text.kind != Kind::string) return fail(at, "text", ": expected a string");
        for (auto [f, key] : {std::pair{&start, "start"}, std::pair{&end, "end"}})
            if (f->kind != Kind::absent && f->kind != Kind::number) return fail(at, key, ": expected a number");
        for (auto [f, key] : {std::pair{&type, "type"}, std::pair{&speaker, "speaker_id"}})
            if (f->kind != Kind::absent && f->kind != Kind::string) return fail(at, key, ": expected a string");
        const auto number = [](const Field& f) { return f.kind == Kind::number ? std::optional(f.number) : std::nullopt; };
        const auto string = [](Field& f) {
            return f.kind == Kind::string ? std::optional(std::move(f.text)) : std::nullopt;
        };
        words_->push_back({std::move(text.text), number(start), number(end), string(type), string(speaker)});
    }

    int depth_ = 0;
    bool topIsObject_ = false;
    TopKey topKey_ = TopKey::other;
    bool inWords_ = false;
    bool inWord_ = false;
    int wordKey_ = -1;
    std::size_t index_ = 0;
    std::array<Field, 5> fields_;
    std::optional<std::string> language_, languageError_, wordsError_;
    std::optional<std::vector<Transcriber::Word>> words_;
};

// Whole numbers keep one fractional digit ("0.0", "6000.0"); others the shortest exact form.
std::string decimalText(double value) {
    // The shortest exact form of a double fits well within 64 characters, so the conversion has
    // room.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    // Exponent forms contain "e", and inf and nan contain "n", so none of these gains a ".0". 6000
    // contains none of the three characters and becomes "6000.0".
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

std::string trimmedWhitespace(const std::string& text) {
    constexpr std::string_view space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    // The length runs from the first to the last non-space character: for "  hi " these are at 2
    // and 3, which gives 2 characters.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool fileExists(const std::optional<std::filesystem::path>& file) {
    std::error_code ec;
    // The overload with an error code returns false for a file that cannot be examined, so that
    // case is treated like a missing file and does not throw.
    return file && std::filesystem::is_regular_file(*file, ec);
}

}  // namespace

Transcriber::ElevenLabsResponse Transcriber::decodeElevenLabsResponse(std::string_view text) {
    ElevenLabsReader reader;
    // Faults of shape are held back in the reader until result, so they are thrown after the
    // syntax of the whole text has been accepted.
    if (!json::sax_parse(text, &reader)) throwNotJson();
    return reader.result();
}

Transcriber::DiarizedResponse Transcriber::decodeDiarizedResponse(std::string_view text) {
    const json answer = parseAnswer(text);
    objectAt(answer, "answer");
    DiarizedResponse r;
    if (const json* segments = optionalArray(answer, "segments")) {
        // An absent list stays nullopt, while an empty one gives an empty vector.
        r.segments.emplace();
        r.segments->reserve(segments->size());
        std::size_t i = 0;
        for (const auto& s : *segments) {
            const std::string path = "segments[" + std::to_string(i++) + "].";
            objectAt(s, path);
            auto start = optionalNumber(s, "start", path), end = optionalNumber(s, "end", path);
            // A segment needs both times, since a line cannot be placed without them.
            if (!start || !end) throwAnswerDecodingError(path + "start/end: missing");
            r.segments->push_back({*start, *end, requiredString(s, "text", path), optionalString(s, "speaker", path)});
        }
    }
    return r;
}

std::optional<Transcriber::ElevenLabsResponse> Transcriber::uploadElevenLabs(
    const std::optional<std::filesystem::path>& file, TranscriptLanguage language, bool diarize,
    const std::string& model, std::stop_token stop) {
    // No file means no request, and nullopt tells this apart from an answer without words.
    if (!fileExists(file)) return std::nullopt;
    MultipartForm form;
    form.field("model_id", model);
    form.field("diarize", diarize ? "true" : "false");
    form.field("timestamps_granularity", "word");
    form.field("tag_audio_events", "false");
    // When there is no code, the field is left out and the request names no language.
    if (auto code = language.uploadCode()) form.field("language_code", *code);
    form.file("file", *file, "audio/mp4");
    return decodeElevenLabsResponse(sendSpeechUpload(RelayAccount::Service::elevenLabs, std::move(form), stop));
}

std::vector<TranscriptSegment> Transcriber::transcribeOpenAI(const std::optional<std::filesystem::path>& file,
                                                             const std::string& baseName, TranscriptLanguage language,
                                                             std::stop_token stop) {
    if (!fileExists(file)) return {};
    // The parts are written next to the source file. If compress throws, it has removed its own
    // files, so the guard below is needed only from here on.
    const auto parts = AudioCompressor::compress(*file, file->parent_path(), baseName);
    // Removes the parts on return and on an exception from an upload or a decoder. It holds a
    // reference, so it must be declared after parts and be destroyed before it.
    struct RemoveParts {
        const std::vector<AudioCompressor::Part>& parts;
        ~RemoveParts() {
            std::error_code ignored;
            for (const auto& p : parts) std::filesystem::remove(p.url, ignored);
        }
    } removeParts{parts};

    std::vector<TranscriptSegment> lines;
    for (const auto& part : parts) {
        // Built anew for each part, because sending moves the form away.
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
            // Each part is labelled on its own, so the same label in two parts need not mean the
            // same person. The offset keeps them apart: "A" in parts at 0 and 6000 becomes "A-0.0"
            // and "A-6000.0". A single part needs no suffix.
            if (parts.size() > 1) speaker.append("-").append(decimalText(part.offset));
            // A segment at 12.5 s in a part that starts at 6000 s lands at 6012.5 s.
            lines.push_back({UUID(), s.start + part.offset, s.end + part.offset, std::move(speaker), std::move(text)});
        }
    }
    return lines;
}

}  // namespace ostrel
