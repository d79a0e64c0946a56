/*
 * Corrects a transcript with custom vocabulary terms that a CTC keyword spotter hears in the same
 * audio. boost gives the terms token ids, runs the spotter and passes its detections to
 * applyDetections, which edits the text and needs only the length of the audio. There a detected
 * term replaces the most similar stretch of words or, if allowed, is inserted where its start time
 * suggests. Terms are handled one after another on a shared word list, so each sees the edits made
 * before it.
 */
#include "Vocalith/recognition/recognizers/canary/CanaryKeywordBooster.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "Vocalith/recognition/ctc/CtcModels.h"
#include "Vocalith/recognition/rescoring/RescorerText.h"
#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"

namespace vocalith {

namespace {

// The range from `from` to `from + count` must lie within `words`; a count of 0 gives an empty
// string.
std::string joinedWithSpaces(const std::vector<std::string>& words, std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < from + count; ++i) {
        if (i > from) out.push_back(' ');
        out += words[i];
    }
    return out;
}

}  // namespace

std::string normalizedWindowText(std::string_view text) {
    const auto lowered = icu::UnicodeString::fromUTF8(lowercasedText(text));
    icu::UnicodeString kept;
    for (std::int32_t i = 0; i < lowered.length();) {
        const UChar32 c = lowered.char32At(i);
        if (!u_ispunct(c)) kept.append(c);
        // Steps by whole code points, so a character stored as a surrogate pair is neither split
        // nor visited twice. "Don't," becomes "dont"; spaces and symbols such as "+" stay.
        i += U16_LENGTH(c);
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

CanaryKeywordBooster CanaryKeywordBooster::load(float minScore, float minSimilarity, bool insertOnMiss,
                                                float insertScoreFloor) {
    const auto folder = CtcModels::download(std::nullopt, CtcModelVariant::ctc110m, false);
    auto models = CtcModels::load(folder, CtcModelVariant::ctc110m);
    auto tokenizer = std::make_shared<const CtcTokenizer>(CtcTokenizer::defaultModelDirectory());
    CtcKeywordSpotter spotter(std::move(models), 1024);
    spotter.sampleRate = 16000;
    // At 16000 samples a second this is 15 seconds, and the overlap below is 2 seconds.
    spotter.maxModelSamples = 240000;
    spotter.chunkOverlapSamples = 32000;
    spotter.debugMode = false;
    spotter.temperature = 1.0f;
    spotter.blankBias = 0.0f;
    // The values are matched by position and several are neighbouring floats, so a swapped pair
    // would still compile.
    return CanaryKeywordBooster{std::move(spotter), std::move(tokenizer), minScore, minSimilarity, 0.97f, insertOnMiss,
                                insertScoreFloor};
}

CanaryKeywordBooster::Result CanaryKeywordBooster::boost(const std::string& transcript, std::span<const float> audioSamples,
                                                         const CustomVocabularyContext& vocabulary) const {
    // A copy, because terms may be rebuilt with token ids while the caller's vocabulary stays
    // unchanged.
    CustomVocabularyContext prepared = vocabulary;
    for (auto& term : prepared.terms) {
        // Ids supplied by the caller win; only terms without them are encoded, from their text and
        // not their aliases.
        if (term.ctcTokenIds && !term.ctcTokenIds->empty()) continue;
        term = CustomVocabularyTerm(term.text, term.weight, term.aliases, term.tokenIds, tokenizer->encode(term.text),
                                    std::nullopt);
    }
    const auto spotted = spotter.spotKeywordsWithLogProbs(audioSamples, prepared, minScore);
    return applyDetections(transcript, audioSamples.size(), spotted.detections);
}

CanaryKeywordBooster::Result CanaryKeywordBooster::applyDetections(
    const std::string& transcript, std::size_t sampleCount,
    const std::vector<CtcKeywordSpotter::KeywordDetection>& detections) const {
    struct Record {
        CustomVocabularyTerm term;
        float score;
        double startTime;
        std::size_t words;
    };
    // The best detection per term, in the order the terms were first detected.
    std::vector<Record> records;
    std::map<std::string, std::size_t> byKey;
    for (const auto& d : detections) {
        if (d.score < minScore) continue;
        // records.size() is the index the new record is about to take. Indexes stay valid while
        // the vector grows, but not past the sort below, after which the map is no longer used.
        const auto [it, fresh] = byKey.emplace(d.term.textLowercased, records.size());
        if (fresh) records.push_back({d.term, d.score, d.startTime, rescoring::spaceSeparated(d.term.text).size()});
        else if (d.score > records[it->second].score)
            records[it->second] = {d.term, d.score, d.startTime, rescoring::spaceSeparated(d.term.text).size()};
    }
    Result result;
    // Lists the detected terms whether or not they end up changing the text.
    for (const auto& r : records) result.detected.push_back(r.term.text);
    std::sort(result.detected.begin(), result.detected.end());
    if (records.empty()) {
        result.text = transcript;
        return result;
    }
    // More words first, then the higher score; ties keep the detection order.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return a.words != b.words ? a.words > b.words : a.score > b.score;
    });

    auto words = rescoring::spaceSeparated(transcript);
    // The lower bound keeps the division further down defined when there are no samples.
    const double duration = std::max(double(sampleCount) / 16000.0, 0.001);
    // Longer terms go first so that a short one contained in them is then found in the text and
    // skipped: once "river bank" is placed, "bank" needs no edit.
    for (const auto& record : records) {
        const auto& text = record.term.text;
        const auto& lowered = record.term.textLowercased;
        const auto termWords = rescoring::spaceSeparated(text);
        const std::size_t k = std::max<std::size_t>(termWords.size(), 1);
        // Joined afresh for each term, because earlier terms may have changed the words.
        if (lowercasedText(joinedWithSpaces(words, 0, words.size())).find(lowered) != std::string::npos) continue;

        float best = 0.0f;
        std::size_t bestAt = 0;
        if (words.size() >= k)
            for (std::size_t i = 0; i + k <= words.size(); ++i) {
                const float similarity = stringSimilarity(normalizedWindowText(joinedWithSpaces(words, i, k)), lowered);
                // Strictly greater, so the leftmost of equally similar stretches is taken.
                if (similarity > best) {
                    best = similarity;
                    bestAt = i;
                }
            }
        // A stretch that matches once its punctuation is gone is the term already.
        if (best > 0.0f && best >= maxSimilarity) continue;
        // Requiring `best` above 0 matters when minSimilarity is 0 or less: without it, a term
        // resembling nothing, or longer than the transcript, would overwrite from the first word.
        if (best > 0.0f && best >= minSimilarity) {
            words.erase(words.begin() + std::ptrdiff_t(bestAt), words.begin() + std::ptrdiff_t(bestAt + k));
            words.insert(words.begin() + std::ptrdiff_t(bestAt), termWords.begin(), termWords.end());
            result.applied.push_back(text);
            continue;
        }
        // An empty transcript is left empty, however high the score.
        if (insertOnMiss && record.score >= insertScoreFloor && !words.empty()) {
            // Treats the words as evenly spread over the audio: a start at 3 s of 12 s in an
            // 8-word text gives 0.25 * 8 = 2, so the term goes before the third word. The clamp
            // keeps the position between the front and the end of the list, both valid for insert.
            const double at = std::clamp(record.startTime / duration, 0.0, 1.0) * double(words.size());
            const auto position = static_cast<std::size_t>(std::lround(at));
            words.insert(words.begin() + std::ptrdiff_t(position), termWords.begin(), termWords.end());
            result.applied.push_back(text);
        }
    }
    // Words are rejoined with single spaces, whereas the early return without records hands back
    // the transcript exactly as it came.
    result.text = joinedWithSpaces(words, 0, words.size());
    return result;
}

}  // namespace vocalith
