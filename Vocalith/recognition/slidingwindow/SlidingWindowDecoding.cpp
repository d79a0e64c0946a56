/*
 * Updates a recognizer's token lists and its confirmed and volatile transcripts, which callers own
 * and pass in by reference; nothing is remembered here between calls. Tokens and frame indices are
 * cut and appended as parallel lists. Text is cut by exact match at a transcript's end, while
 * boosted words are looked up ignoring case and outer punctuation.
 */
#include "Vocalith/recognition/slidingwindow/SlidingWindowDecoding.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/recognition/rescoring/RescorerText.h"
#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"

namespace vocalith::slidingwindow {

namespace {

// The text less its last `count` user-perceived characters; none when it has fewer. Only the
// tail is walked: the transcript grows with the stream, the removed tail does not.
bool dropLastCharacters(std::string& text, std::size_t count) {
    const auto start = rescoring::lastCharactersStart(text, count);
    if (!start) return false;
    text.resize(*start);
    return true;
}

// Equality comes first because a sole word has no space before it. Otherwise the word must follow
// a space: "saw" is cut from "we saw", leaving "we", but not from "foresaw".
bool removeFrom(std::string& transcript, const std::string& candidate) {
    if (transcript == candidate) {
        transcript.clear();
        return true;
    }
    // The size test must stay first, as it keeps the unsigned index from wrapping. For "we saw"
    // and "saw" the index is 6 - 3 - 1 = 2, the space, which the extra 1 in the count removes too.
    if (transcript.size() > candidate.size() && transcript.ends_with(candidate) &&
        transcript[transcript.size() - candidate.size() - 1] == ' ')
        return dropLastCharacters(transcript, characterCount(candidate) + 1);
    return false;
}

// joinNonEmpty into `a` itself: the confirmed transcript grows with the stream, and a fresh copy
// of it per window would too.
void appendJoined(std::string& a, const std::string& b) {
    if (b.empty()) return;
    if (!a.empty()) a += ' ';
    a += b;
}

// ICU's U8_NEXT and U8_PREV give a negative code point for malformed UTF-8, so broken bytes at
// either end go like punctuation.
bool isTrimmed(UChar32 c) { return c < 0 || u_ispunct(c) || u_isUWhiteSpace(c); }

// Lower-cased, without punctuation and white space at either end.
std::string comparable(const std::string& word) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(word.data());
    const auto length = static_cast<std::int32_t>(word.size());
    std::int32_t begin = 0, end = length;
    // Reading advances a copy, so the first kept character stays in range: "(Hello)," ends with
    // begin 1 and end 6, giving "hello".
    while (begin < end) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, end, c);
        if (!isTrimmed(c)) break;
        begin = next;
    }
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(s, begin, previous, c);
        if (!isTrimmed(c)) break;
        end = previous;
    }
    return lowercasedText(std::string_view(word).substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

}  // namespace

std::vector<std::int64_t> dropRepeatedTokens(std::vector<std::int64_t>& tokens, std::vector<std::int64_t>& timestamps,
                                             std::int64_t count) {
    // A count equal to the size is refused too, so a removal leaves at least one token.
    if (count < 1 || count >= static_cast<std::int64_t>(tokens.size())) return {};
    const auto n = static_cast<std::size_t>(count);
    std::vector<std::int64_t> dropped(tokens.end() - static_cast<std::ptrdiff_t>(n), tokens.end());
    tokens.resize(tokens.size() - n);
    // Capped because the subtraction is unsigned: one index less n = 2 would wrap to a huge size.
    timestamps.resize(timestamps.size() - std::min(n, timestamps.size()));
    return dropped;
}

bool removeSeamText(std::string& volatileTranscript, std::string& confirmedTranscript,
                    const std::vector<std::string>& candidates) {
    for (const auto& c : candidates) {
        // An empty candidate would equal an empty transcript and end the search with a removal
        // reported though no text went.
        if (c.empty()) continue;
        if (removeFrom(volatileTranscript, c) || removeFrom(confirmedTranscript, c)) return true;
    }
    return false;
}

std::vector<std::int64_t> absoluteFrames(std::span<const std::int64_t> localFrames, std::int64_t start) {
    // Integer division drops a partial frame: a start of 32000 or 33000 gives 25, so local frame 3
    // becomes 28.
    const std::int64_t offset = start / samplesPerFrame;
    std::vector<std::int64_t> out;
    out.reserve(localFrames.size());
    for (const auto f : localFrames) out.push_back(f + offset);
    return out;
}

void keepTokens(std::vector<std::int64_t>& tokens, std::vector<std::int64_t>& timestamps,
                std::span<const std::int64_t> windowTokens, std::span<const std::int64_t> windowFrames) {
    tokens.insert(tokens.end(), windowTokens.begin(), windowTokens.end());
    // Three tokens with two frame indices add both indices and one -1, so both lists grow equally.
    const auto kept = std::min(windowFrames.size(), windowTokens.size());
    timestamps.insert(timestamps.end(), windowFrames.begin(), windowFrames.begin() + static_cast<std::ptrdiff_t>(kept));
    timestamps.insert(timestamps.end(), windowTokens.size() - kept, -1);
}

std::optional<std::string> renderedLastWord(const std::string& decodedText, const std::string& finalText,
                                            const std::vector<VocabularyRescorer::RescoringResult>& replacements) {
    const auto decoded = rescoring::spaceSeparated(decodedText);
    if (decoded.empty()) return std::nullopt;
    const auto last = comparable(decoded.back());
    // Searched from the end so that the latest replacement of a repeated word counts. If that one
    // has no text, the search stops and the final text decides, not an older result.
    for (auto r = replacements.rbegin(); r != replacements.rend(); ++r) {
        if (!r->shouldReplace || comparable(r->originalWord) != last) continue;
        if (r->replacementWord && !r->replacementWord->empty()) return *r->replacementWord;
        break;
    }
    const auto final = rescoring::spaceSeparated(finalText);
    if (final.empty()) return std::nullopt;
    return final.back();
}

std::string joinNonEmpty(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + " " + b;
}

std::string updateTranscripts(std::string& volatileTranscript, std::string& confirmedTranscript,
                              const std::string& finalText, float confidence, bool confirms, double contextSeconds,
                              double minContextForConfirmation) {
    const auto context = fixedDecimalText(contextSeconds, 1);
    // Confirming promotes the earlier volatile text, not this window's: confirmed "a", volatile
    // "b" and final "c" become "a b" and "c". The append must precede the assignment, which
    // overwrites the volatile text.
    if (confirms) {
        appendJoined(confirmedTranscript, volatileTranscript);
        volatileTranscript = finalText;
        return "CONFIRMED (" + decimalText(confidence) + ", " + context + "s context): promoted to confirmed; new volatile '" +
               finalText + "'";
    }
    appendJoined(volatileTranscript, finalText);
    const std::string reason =
        contextSeconds >= minContextForConfirmation ? "low confidence" : "insufficient context (" + context + "s)";
    return "VOLATILE (" + decimalText(confidence) + "): " + reason + " - updated volatile '" + finalText + "'";
}

}  // namespace vocalith::slidingwindow
