#include "Vocalith/synthesis/supertonic/Supertonic3TextChunker.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <array>
#include <memory>

#include "Vocalith/synthesis/supertonic/Supertonic3Internal.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith::Supertonic3TextChunker {

namespace {

using icu::UnicodeString;
using supertonic3_detail::noText;
using synthesis::fromUtf8;
using synthesis::toUtf8;

constexpr std::array<const char16_t*, 21> abbreviations{
    u"Dr.",  u"Mr.",   u"Mrs.", u"Ms.",  u"Prof.", u"Sr.",  u"Jr.", u"St.",  u"Ave.", u"Rd.",  u"Blvd.",
    u"Dept.", u"Inc.", u"Ltd.", u"Co.",  u"Corp.", u"etc.", u"vs.", u"i.e.", u"e.g.", u"Ph.D."};

const synthesis::Pattern& paragraphBreak() {
    static const synthesis::Pattern p("\\n\\s*\\n");
    return p;
}
const synthesis::Pattern& sentenceEnd() {
    static const synthesis::Pattern p("([.!?])\\s+");
    return p;
}

// One character break iterator per thread: an instance must not be shared between threads.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return it.get();
}

std::int64_t count(const UnicodeString& s) {
    if (s.isEmpty()) return 0;
    auto* it = characterBreaks();
    if (!it) return s.countChar32();
    it->setText(s);
    std::int64_t n = 0;
    for (std::int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) ++n;
    it->setText(noText());
    return n;
}

// Blanks alone (category Zs and the tab, no line breaks): the trim before the abbreviation test.
bool isBlank(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

// Whether text[from, to) followed by `mark` ends with one of the abbreviations, on whole
// characters: a text whose last characters merely hold its code units (a prepended mark joined to
// its first letter) does not. Reads only the end of the text, through a break iterator over the
// same buffer, so that a run of abbreviations costs no copies.
bool endsWithAbbreviation(const UnicodeString& text, std::int32_t from, std::int32_t to, UChar mark) {
    if (mark != u'.') return false;  // every abbreviation ends with a full stop
    for (const char16_t* a : abbreviations) {
        const UnicodeString abbreviation(a);
        const std::int32_t stem = abbreviation.length() - 1;
        if (to - from < stem || text.compare(to - stem, stem, abbreviation, 0, stem) != 0) continue;
        const std::int32_t at = to - stem - from;
        if (at == 0) return true;
        auto* it = characterBreaks();
        if (!it) return true;
        UErrorCode status = U_ZERO_ERROR;
        UText* ut = utext_openUChars(nullptr, text.getBuffer() + from, to - from, &status);
        if (U_FAILURE(status)) return true;
        it->setText(ut, status);
        const bool boundary = U_FAILURE(status) || it->isBoundary(at);
        it->setText(noText());
        utext_close(ut);
        if (boundary) return true;
    }
    return false;
}

std::vector<UnicodeString> paragraphsOf(const UnicodeString& text) {
    std::vector<UnicodeString> pieces;
    std::int32_t start = 0;
    for (const auto& m : synthesis::findAll(paragraphBreak(), text)) {
        pieces.emplace_back(text, start, m.start - start);
        start = m.end;
    }
    if (start < text.length()) pieces.emplace_back(text, start, text.length() - start);
    if (pieces.empty()) pieces.push_back(text);
    return pieces;
}

std::vector<UnicodeString> sentencesOf(const UnicodeString& text) {
    std::vector<UnicodeString> sentences;
    std::int32_t start = 0;
    for (const auto& m : synthesis::findAll(sentenceEnd(), text)) {
        // The text before the mark, trimmed of blanks, then the mark.
        std::int32_t from = start, to = m.start;
        while (to > from && isBlank(text.char32At(text.moveIndex32(to, -1)))) to = text.moveIndex32(to, -1);
        while (from < to && isBlank(text.char32At(from))) from = text.moveIndex32(from, 1);
        if (endsWithAbbreviation(text, from, to, text.charAt(m.groups[1].first))) continue;
        sentences.emplace_back(text, start, m.end - start);
        start = m.end;
    }
    if (start < text.length()) sentences.emplace_back(text, start, text.length() - start);
    if (sentences.empty()) sentences.push_back(text);
    return sentences;
}

using Cut = void (*)(const UnicodeString&, std::int64_t, std::vector<std::string>&);

// Greedy packing shared by the three levels: pieces join with `joint` while the chunk's length
// plus the piece's plus the joint's stays within maxLength. With `cutFurther`, a piece longer than
// maxLength closes the chunk before it and is cut at the next level; without, it stays whole.
void pack(const std::vector<UnicodeString>& pieces, std::int64_t maxLength, const UnicodeString& joint,
          std::vector<std::string>& chunks, Cut cutFurther) {
    UnicodeString current;
    std::int64_t currentLength = 0;
    const std::int64_t jointLength = joint.length();
    const auto flush = [&] {
        const UnicodeString trimmed = synthesis::trimWhiteSpace(current);
        if (!trimmed.isEmpty()) chunks.push_back(toUtf8(trimmed));
        current.remove();
        currentLength = 0;
    };
    for (const UnicodeString& raw : pieces) {
        const UnicodeString piece = synthesis::trimWhiteSpace(raw);
        if (piece.isEmpty()) continue;
        const std::int64_t length = count(piece);
        if (length > maxLength && cutFurther) {
            flush();
            cutFurther(piece, maxLength, chunks);
            continue;
        }
        if (currentLength + length + jointLength > maxLength && !current.isEmpty()) flush();
        if (current.isEmpty()) {
            current = piece;
        } else {
            current.append(joint).append(piece);
        }
        // Counted whole: a piece beginning with a combining mark joins the blank before it.
        currentLength = count(current);
    }
    flush();
}

void packWords(const UnicodeString& part, std::int64_t maxLength, std::vector<std::string>& chunks) {
    std::vector<UnicodeString> words;
    for (const auto& w : splitOnWhitespace(toUtf8(part))) words.push_back(fromUtf8(w));
    pack(words, maxLength, UnicodeString(u" "), chunks, nullptr);
}

void packClauses(const UnicodeString& sentence, std::int64_t maxLength, std::vector<std::string>& chunks) {
    std::vector<UnicodeString> parts;
    std::int32_t start = 0;
    for (std::int32_t i = sentence.indexOf(u','); i >= 0; i = sentence.indexOf(u',', start)) {
        parts.emplace_back(sentence, start, i - start);
        start = i + 1;
    }
    parts.emplace_back(sentence, start, sentence.length() - start);
    pack(parts, maxLength, UnicodeString(u", "), chunks, packWords);
}

void packSentences(const UnicodeString& paragraph, std::int64_t maxLength, std::vector<std::string>& chunks) {
    pack(sentencesOf(paragraph), maxLength, UnicodeString(u" "), chunks, packClauses);
}

}  // namespace

std::vector<std::string> chunkText(std::string_view input, std::int64_t maxLength) {
    std::vector<std::string> chunks;
    const UnicodeString text = synthesis::trimWhiteSpace(fromUtf8(input));
    if (text.isEmpty()) return chunks;
    for (const UnicodeString& raw : paragraphsOf(text)) {
        const UnicodeString paragraph = synthesis::trimWhiteSpace(raw);
        if (paragraph.isEmpty()) continue;
        if (count(paragraph) > maxLength) {
            packSentences(paragraph, maxLength, chunks);
        } else {
            chunks.push_back(toUtf8(paragraph));
        }
    }
    return chunks;
}

std::vector<std::string> splitParagraphs(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& p : paragraphsOf(fromUtf8(text))) out.push_back(toUtf8(p));
    return out;
}

std::vector<std::string> splitSentences(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& s : sentencesOf(fromUtf8(text))) out.push_back(toUtf8(s));
    return out;
}

std::int64_t characterCount(std::string_view text) { return count(fromUtf8(text)); }

}  // namespace vocalith::Supertonic3TextChunker
