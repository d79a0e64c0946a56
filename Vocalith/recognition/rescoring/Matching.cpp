// The matching functions and word lists that the rescorer's passes share.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "Vocalith/foundation/StringUtils.h"
#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"

namespace vocalith {

namespace {

// Marks count as well as letters and numbers, so combining accents and vowel signs stay attached
// to their words.
bool isAlphanumeric(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

int spaceSeparatedWordCount(std::string_view text) {
    int count = 0;
    bool inWord = false;
    for (const char c : text) {
        if (c == ' ') inWord = false;
        else if (!inWord) inWord = true, ++count;
    }
    return count;
}

}  // namespace

// Produces the common form in which transcript and vocabulary texts are compared. Letters, marks,
// numbers, apostrophes and hyphens stay, whitespace shrinks to single spaces, and other characters
// vanish without leaving a gap: "Foo,  Bar!" becomes "foo bar", but "a/b" becomes "ab". The result
// may be empty, which callers here check for.
std::string normalizeForMatching(std::string_view text) {
    const std::string lowered = lowercasedText(text);
    const auto* s = reinterpret_cast<const std::uint8_t*>(lowered.data());
    const auto length = static_cast<std::int32_t>(lowered.size());
    std::string out;
    out.reserve(lowered.size());
    bool lastWasSeparator = false;
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t begin = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // Ill-formed bytes decode to a negative value and are dropped. U8_NEXT has already moved
        // the index on, so the loop still advances.
        if (c < 0) continue;
        if (isAlphanumeric(c) || c == '\'' || c == '-') {
            out.append(lowered, static_cast<std::size_t>(begin), static_cast<std::size_t>(i - begin));
            lastWasSeparator = false;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            // Dropped characters do not reset the flag, so "a & b" gives one space rather than
            // two. The check for empty output prevents a leading space.
            if (!lastWasSeparator && !out.empty()) out += ' ';
            lastWasSeparator = true;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Edit distance relative to the longer text, ignoring case: "kitten" and "sitting" differ by 3
// edits over 7 characters, giving about 0.57. Two empty texts count as identical, which also
// avoids a division by zero.
float stringSimilarity(std::string_view a, std::string_view b) {
    const std::string la = lowercasedText(a), lb = lowercasedText(b);
    const std::size_t longer = std::max(characterCount(la), characterCount(lb));
    if (longer == 0) return 1.0f;
    const auto distance = StringUtils::levenshteinDistance(la, lb);
    return 1.0f - static_cast<float>(distance) / static_cast<float>(longer);
}

// Holds normalized texts, so a lookup must pass its word through normalizeForMatching first. Texts
// that normalize to nothing are left out.
std::unordered_set<std::string> vocabularyForms(const CustomVocabularyContext& vocabulary) {
    std::unordered_set<std::string> forms;
    const auto add = [&](std::string_view text) {
        if (auto n = normalizeForMatching(text); !n.empty()) forms.insert(std::move(n));
    };
    for (const auto& term : vocabulary.terms) {
        add(term.text);
        if (term.aliases)
            for (const auto& alias : *term.aliases) add(alias);
    }
    return forms;
}

// The term's own text goes in first and without an alias. An alias that normalizes to an earlier
// form is dropped, so a form equal to the text is not credited to an alias.
NormalizedFormList normalizedForms(std::string_view text, const std::vector<std::string>& aliases) {
    NormalizedFormList forms;
    const auto add = [&](std::string_view source, std::optional<std::string> alias) {
        std::string n = normalizeForMatching(source);
        if (n.empty()) return;
        if (std::any_of(forms.begin(), forms.end(), [&](const auto& f) { return f.normalized == n; })) return;
        // The words are counted before the string is moved; inside the braces the move would come
        // first and leave nothing dependable to count.
        const int words = spaceSeparatedWordCount(n);
        forms.push_back({std::move(n), words, std::move(alias)});
    };
    add(text, std::nullopt);
    for (const auto& alias : aliases) add(alias, alias);
    return forms;
}

// Entries with the same lowercased text pool their aliases. The term's own are appended as well,
// which matters if it is not itself in the vocabulary; when it is, normalizedForms discards the
// repeats.
NormalizedFormList termNormalizedForms(const CustomVocabularyTerm& term, const CustomVocabularyContext& vocabulary) {
    std::vector<std::string> aliases;
    for (const auto& other : vocabulary.terms)
        if (other.textLowercased == term.textLowercased && other.aliases)
            aliases.insert(aliases.end(), other.aliases->begin(), other.aliases->end());
    if (term.aliases) aliases.insert(aliases.end(), term.aliases->begin(), term.aliases->end());
    return normalizedForms(term.text, aliases);
}

// Joins the token ranges of neighbouring words into one: [7, 9) and [9, 12) give [7, 12). One bad
// index, missing range or gap voids the whole span, so a caller does not get a partial range.
std::optional<IndexRange> tokenRangeOfSpan(const std::vector<int>& spanIndices,
                                           const std::vector<VocabularyRescorer::WordTiming>& words) {
    if (spanIndices.empty()) return std::nullopt;
    std::optional<IndexRange> range;
    for (std::size_t k = 0; k < spanIndices.size(); ++k) {
        const int i = spanIndices[k];
        if (i < 0 || static_cast<std::size_t>(i) >= words.size()) return std::nullopt;
        // Indices must rise by exactly one, which rules out repeats and reversed order as well as
        // skipped words.
        if (k > 0 && i != spanIndices[k - 1] + 1) return std::nullopt;
        const auto& tokens = words[static_cast<std::size_t>(i)].tokenRange;
        if (!tokens) return std::nullopt;
        // Adjacent words are not enough: their tokens must also meet exactly, or the merged range
        // would cover tokens belonging to neither word.
        if (range && tokens->lowerBound != range->upperBound) return std::nullopt;
        range = range ? IndexRange{range->lowerBound, tokens->upperBound} : *tokens;
    }
    return range;
}

// Indices outside the list are skipped silently, so the output can be shorter than the input and
// positions need not correspond.
std::vector<std::string> wordsAtIndices(const std::vector<int>& indices,
                                        const std::vector<VocabularyRescorer::WordTiming>& words) {
    std::vector<std::string> out;
    out.reserve(indices.size());
    for (const int i : indices)
        if (i >= 0 && static_cast<std::size_t>(i) < words.size()) out.push_back(words[static_cast<std::size_t>(i)].word);
    return out;
}

// The CTC tokens take precedence over the general ones, even if their list is empty. The pointer
// refers into the term, so it must not outlive the term or a change to its tokens; null means that
// neither list is set.
const std::vector<int>* termTokens(const CustomVocabularyTerm& term) {
    if (term.ctcTokenIds) return &*term.ctcTokenIds;
    if (term.tokenIds) return &*term.tokenIds;
    return nullptr;
}

// At 0.9 a single edit already fails when the longer text has fewer than ten characters (8/9 is
// about 0.89), so short words must be equal apart from case. One edit in twenty characters gives
// 0.95 and passes.
bool anyFormNearlyMatches(const NormalizedFormList& forms, std::string_view word1, std::string_view word2) {
    return std::any_of(forms.begin(), forms.end(), [&](const auto& f) {
        return stringSimilarity(f.normalized, word1) >= 0.9f || stringSimilarity(f.normalized, word2) >= 0.9f;
    });
}

// Entries are lowercase and the lookup is exact, so words must be lowercased before they are
// checked. The set is built on first use and shared by reference afterwards.
const std::unordered_set<std::string>& spanStopwords() {
    static const std::unordered_set<std::string> words{
        "a", "an", "the", "some", "any", "no", "every", "each", "all", "and", "or", "but", "so", "if", "then", "than",
        "as", "in", "on", "at", "to", "for", "of", "with", "by", "from", "up", "down", "out", "about", "into", "over",
        "after", "before", "between", "under", "is", "are", "was", "were", "be", "been", "being", "am", "have", "has",
        "had", "do", "does", "did", "will", "would", "can", "could", "i", "you", "he", "she", "it", "we", "they", "me",
        "him", "her", "us", "them", "my", "your", "his", "its", "our", "their", "this", "that", "these", "those", "who",
        "what", "which", "where", "when", "how", "why"};
    return words;
}

const std::unordered_set<std::string>& stopwords() {
    static const std::unordered_set<std::string> words = [] {
        // Starts from a copy of the span list, so whatever counts as a stopword there counts here
        // too, and an addition to that list reaches both.
        auto all = spanStopwords();
        for (const char* w : {"go", "goes", "went", "come", "comes", "came", "get", "got", "take", "took", "make",
                              "made", "say", "said", "see", "saw", "know", "knew", "think", "thought", "just", "also",
                              "only", "even", "still", "now", "here", "there", "very", "well", "back", "way", "own",
                              "new", "old", "good", "great", "first", "last"})
            all.insert(w);
        return all;
    }();
    return words;
}

}  // namespace vocalith
