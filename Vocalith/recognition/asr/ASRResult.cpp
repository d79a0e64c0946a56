/*
 * Derives word timings from token timings and converts the results to and from JSON. The
 * converters are free functions that nlohmann::json finds by argument type, so nested lists of
 * timings are converted without explicit calls. Writing omits empty optionals and reading restores
 * them as empty.
 */
#include "Vocalith/recognition/asr/ASRResult.h"

#include <nlohmann/json.hpp>

#include "Vocalith/recognition/asr/AsrText.h"

namespace vocalith {

ASRResult ASRResult::withRescoring(std::string newText, std::optional<std::vector<std::string>> detected,
                                   std::optional<std::vector<std::string>> applied) const {
    // Everything not replaced below, such as confidence and metrics, is carried over unchanged.
    ASRResult copy = *this;
    copy.text = std::move(newText);
    copy.ctcDetectedTerms = std::move(detected);
    copy.ctcAppliedTerms = std::move(applied);
    return copy;
}

// A word runs from the start of its first piece to the end of its last. Given " hel" (0 to 0.1),
// "lo" (0.1 to 0.2) and " you" (0.2 to 0.4), the result is "hello" from 0 to 0.2 and "you" from
// 0.2 to 0.4.
std::vector<WordTiming> buildWordTimings(const std::vector<TokenTiming>& tokenTimings) {
    std::vector<WordTiming> words;
    std::string word;
    double start = 0, end = 0;
    // Does not clear the word, so the caller must assign a new one afterwards or be finished.
    auto flush = [&] {
        std::string trimmed = AsrText::trimmingSpacesAndTabs(word);
        if (!trimmed.empty()) words.push_back(WordTiming{std::move(trimmed), start, end});
    };
    for (const auto& t : tokenTimings) {
        // Skipped before any state changes, so a blank neither ends a word nor extends its end
        // time.
        if (t.token.empty() || t.token == "<blank>" || t.token == "<pad>") continue;
        const bool beginsWord = AsrText::isMarked(t.token);
        // An unmarked piece with no open word falls through and starts one. After a lone marker
        // the word is still empty, so the next piece sets the start time anew.
        if (!beginsWord && !word.empty()) {
            word += t.token;
            end = t.endTime;
            continue;
        }
        // Must run before start and end are overwritten, as it stores them with the previous word.
        flush();
        std::string_view piece = t.token;
        // The marker takes several bytes in UTF-8 and a plain space one, so the two are stripped
        // by different lengths.
        if (AsrText::startsWithWordBoundary(piece)) piece.remove_prefix(AsrText::wordBoundary.size());
        else if (beginsWord) piece.remove_prefix(1);
        word.assign(piece);
        start = t.startTime;
        end = t.endTime;
    }
    // The last word has no following piece to trigger its flush.
    flush();
    return words;
}

void to_json(nlohmann::json& json, const TokenTiming& t) {
    json = {{"token", t.token}, {"tokenId", t.tokenId}, {"startTime", t.startTime}, {"endTime", t.endTime},
            {"confidence", t.confidence}};
}

void from_json(const nlohmann::json& json, TokenTiming& t) {
    json.at("token").get_to(t.token);
    json.at("tokenId").get_to(t.tokenId);
    json.at("startTime").get_to(t.startTime);
    json.at("endTime").get_to(t.endTime);
    json.at("confidence").get_to(t.confidence);
}

void to_json(nlohmann::json& json, const WordTiming& w) {
    json = {{"word", w.word}, {"startTime", w.startTime}, {"endTime", w.endTime}};
}

void from_json(const nlohmann::json& json, WordTiming& w) {
    json.at("word").get_to(w.word);
    json.at("startTime").get_to(w.startTime);
    json.at("endTime").get_to(w.endTime);
}

void to_json(nlohmann::json& json, const ASRResult& r) {
    json = {{"text", r.text}, {"confidence", r.confidence}, {"duration", r.duration},
            {"processingTime", r.processingTime}};
    if (r.tokenTimings) json["tokenTimings"] = *r.tokenTimings;
    if (r.performanceMetrics) json["performanceMetrics"] = *r.performanceMetrics;
    if (r.ctcDetectedTerms) json["ctcDetectedTerms"] = *r.ctcDetectedTerms;
    if (r.ctcAppliedTerms) json["ctcAppliedTerms"] = *r.ctcAppliedTerms;
}

namespace {

// An absent key (or null) leaves the optional empty.
template <class T>
void readOptional(const nlohmann::json& json, const char* key, std::optional<T>& into) {
    // find is used because at would throw on an absent key.
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) into.reset();
    else into = it->get<T>();
}

}  // namespace

void from_json(const nlohmann::json& json, ASRResult& r) {
    // Fields are assigned as they are read, so an exception leaves the result partly overwritten.
    json.at("text").get_to(r.text);
    json.at("confidence").get_to(r.confidence);
    json.at("duration").get_to(r.duration);
    json.at("processingTime").get_to(r.processingTime);
    readOptional(json, "tokenTimings", r.tokenTimings);
    readOptional(json, "performanceMetrics", r.performanceMetrics);
    readOptional(json, "ctcDetectedTerms", r.ctcDetectedTerms);
    readOptional(json, "ctcAppliedTerms", r.ctcAppliedTerms);
}

}  // namespace vocalith
