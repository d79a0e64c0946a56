/*
 * Strips hesitation sounds from transcript text and mends what they leave behind. A fixed list of
 * regular expressions runs in order, each on the output of the one before, and then the first
 * character and the sentence starts are capitalised. The patterns are compiled once and shared,
 * while matchers are created for each call. The overload for segments cleans each text and then
 * decides whether the segment is kept.
 */
#include "app/core/meetings/FillerWords.h"

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <memory>

namespace ostrel {

namespace {

// The filler as a whole word: no letter, digit or apostrophe on either side.
#define FILLER "(?<![\\p{L}\\p{N}'])(?:u+h+m*|u+m+|e+r+m+|e+r+|a+h+m+|h+m+|m{2,}|e{2,}|ė{2,}|y{2,})(?![\\p{L}\\p{N}'])"

// The order matters. "Yes, um?" becomes "Yes, ?" when the filler goes, "Yes,?" when the space
// before the mark goes, and "Yes?" when the stray comma goes. The clause pattern has to run before
// the general one, so that "Well, um, yes" becomes "Well yes" and keeps no comma.
struct Step {
    const char* pattern;
    const char* replacement;
};

// In this order; each runs on the result of the one before.
constexpr std::array<Step, 7> steps{{
    {",\\s*" FILLER "[.…]*\\s*,\\s*", " "},  // ", um, " between two clauses
    {FILLER "[.…]*,?", ""},                  // every other filler, with its dots and one comma
    {"\\s{2,}", " "},
    {"\\s+([,.;:!?])", "$1"},
    {",\\s*([,.!?])", "$1"},
    {"^[\\s,.;:…]+", ""},
    {"[\\s,;:]+$", ""},
}};

#undef FILLER

// Holds the compiled patterns and their replacements under the same index. The member `steps`
// hides the table of the same name, hence the qualified ostrel::steps in the constructor.
struct Compiled {
    std::array<std::unique_ptr<icu::RegexPattern>, 7> steps;
    std::array<icu::UnicodeString, 7> replacements;
    std::unique_ptr<icu::RegexPattern> sentenceStart;

    Compiled() {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            this->steps[i].reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(ostrel::steps[i].pattern),
                                                            UREGEX_CASE_INSENSITIVE, parseError, status));
            // A pattern that fails to compile is left null, and cleanFillerWords then skips that
            // step instead of failing as a whole.
            if (U_FAILURE(status)) this->steps[i].reset();
            replacements[i] = icu::UnicodeString::fromUTF8(ostrel::steps[i].replacement);
        }
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        sentenceStart.reset(icu::RegexPattern::compile(u"([.!?]\\s+)(\\p{Ll})", 0, parseError, status));
        if (U_FAILURE(status)) sentenceStart.reset();
    }
};

const Compiled& compiled() {
    // Built on first use; C++ runs this initialisation once even when several threads arrive
    // together.
    static const Compiled instance;
    return instance;
}

icu::UnicodeString uppercased(const icu::UnicodeString& text) {
    icu::UnicodeString copy(text);
    // The root locale keeps the result independent of the user's language, for example the Turkish
    // rule for "i".
    return copy.toUpper(icu::Locale::getRoot());
}

// Upper-cases the first user-perceived character when it starts with a lower-case letter.
void capitalizeFirst(icu::UnicodeString& text) {
    if (text.isEmpty() || !u_hasBinaryProperty(text.char32At(0), UCHAR_LOWERCASE)) return;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // One code point is the fallback if no break iterator can be made. Otherwise `end` covers the
    // whole character, including combining marks that follow the letter.
    int32_t end = text.moveIndex32(0, 1);
    if (U_SUCCESS(status)) {
        characters->setText(text);
        if (int32_t next = characters->following(0); next != icu::BreakIterator::DONE) end = next;
    }
    text.replace(0, end, uppercased(text.tempSubString(0, end)));
}

// Upper-cases each lower-case letter after ".", "!" or "?" and white space.
icu::UnicodeString capitalizeSentences(const icu::UnicodeString& text) {
    const auto& pattern = compiled().sentenceStart;
    if (!pattern) return text;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status)) return text;
    // Built as a new string because upper-casing can change the length, as "ß" to "SS", and the
    // match offsets refer to the original. For "Yes. ok" the match is 5 to 6: "Yes. " is copied,
    // "O" added, and the tail "k" follows after the loop.
    icu::UnicodeString out;
    int32_t copied = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        int32_t start = matcher->start(2, status), end = matcher->end(2, status);
        out.append(text, copied, start - copied);
        out.append(uppercased(text.tempSubString(start, end - start)));
        copied = end;
    }
    out.append(text, copied, text.length() - copied);
    return out;
}

bool hasLetterOrDigit(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT moves `i` past the character and gives a negative value for malformed UTF-8,
        // which counts as neither letter nor digit.
        if (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK))) return true;
    }
    return false;
}

}  // namespace

std::string cleanFillerWords(std::string_view input) {
    const auto& c = compiled();
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(input.data(), static_cast<int32_t>(input.size())));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        if (!c.steps[i]) continue;
        UErrorCode status = U_ZERO_ERROR;
        // The matcher refers to `text` without copying it, so the result goes to a separate string
        // and replaces `text` only after matching is done.
        std::unique_ptr<icu::RegexMatcher> matcher(c.steps[i]->matcher(text, status));
        if (U_FAILURE(status)) continue;
        auto replaced = matcher->replaceAll(c.replacements[i], status);
        if (U_SUCCESS(status)) text = std::move(replaced);
    }
    capitalizeFirst(text);
    text = capitalizeSentences(text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::vector<TranscriptSegment> cleanFillerWords(const std::vector<TranscriptSegment>& segments) {
    std::vector<TranscriptSegment> out;
    out.reserve(segments.size());
    for (const auto& segment : segments) {
        auto copy = segment;
        copy.text = cleanFillerWords(segment.text);
        // "Hmm." ends up empty and is dropped, as is a segment that held only punctuation. Indexes
        // can therefore shift against the input; id, times and speaker of the kept segments are
        // unchanged.
        if (hasLetterOrDigit(copy.text)) out.push_back(std::move(copy));
    }
    return out;
}

}  // namespace ostrel
