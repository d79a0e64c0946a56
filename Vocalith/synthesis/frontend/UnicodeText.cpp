/*
 * Wraps ICU for the front end: conversion to and from UTF-8, pattern search and rewriting,
 * grapheme splitting, trimming and integer parsing. Searches share one loop, eachMatch, which
 * hands every match to a callback that can stop it. Match and grapheme offsets count UTF-16 units
 * of the UnicodeString searched, so they are valid only with that same text and not with its UTF-8
 * form. Most functions report trouble through an empty or optional result, while a pattern that
 * does not compile throws.
 */
#include "Vocalith/synthesis/frontend/UnicodeText.h"

#include "Vocalith/foundation/Utf8Scalars.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

namespace vocalith::synthesis {

icu::UnicodeString fromUtf8(std::string_view text) {
    // fromUTF8 replaces each malformed sequence by U+FFFD.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A pattern that fails to compile is treated as a programming error, hence logic_error. Once the
// constructor returns, get() has a pattern to dereference.
Pattern::Pattern(const char* pattern, std::uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, parseError, status));
    if (U_FAILURE(status)) throw std::logic_error(std::string("bad pattern: ") + pattern);
}

icu::UnicodeString Match::group(const icu::UnicodeString& text, std::size_t i) const {
    // A group number beyond the pattern's groups gives the same empty string as a group that took
    // no part, so callers that must tell them apart have to look at groups.
    if (i >= groups.size() || groups[i].first < 0) return {};
    return icu::UnicodeString(text, groups[i].first, groups[i].second - groups[i].first);
}

std::string Match::groupUtf8(const icu::UnicodeString& text, std::size_t i) const { return toUtf8(group(text, i)); }

namespace {

// Calls f with each match from left to right until f returns false. An ICU error, either on making
// the matcher or during the search, ends the loop quietly, and the matches already handed over
// stand.
template <class F>
void eachMatch(const Pattern& pattern, const icu::UnicodeString& text, F&& f) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.get().matcher(text, status));
    if (U_FAILURE(status)) return;
    const auto count = m->groupCount();
    while (m->find(status) && U_SUCCESS(status)) {
        Match match;
        // groupCount leaves out the whole match, so one more slot is needed for group 0.
        match.groups.resize(static_cast<std::size_t>(count) + 1);
        for (std::int32_t g = 0; g <= count; ++g) {
            const auto s = m->start(g, status);
            const auto e = m->end(g, status);
            match.groups[static_cast<std::size_t>(g)] = {s, e};
        }
        match.start = match.groups[0].first;
        match.end = match.groups[0].second;
        if (!f(std::move(match))) return;
    }
}

}  // namespace

std::vector<Match> findAll(const Pattern& pattern, const icu::UnicodeString& text) {
    std::vector<Match> matches;
    eachMatch(pattern, text, [&](Match m) {
        matches.push_back(std::move(m));
        return true;
    });
    return matches;
}

// Returning false from the callback stops the search after one match, so the rest of the text is
// not scanned.
std::optional<Match> findFirst(const Pattern& pattern, const icu::UnicodeString& text) {
    std::optional<Match> first;
    eachMatch(pattern, text, [&](Match m) {
        first = std::move(m);
        return false;
    });
    return first;
}

icu::UnicodeString replaceMatches(
    const Pattern& pattern, const icu::UnicodeString& text,
    const std::function<std::optional<icu::UnicodeString>(const icu::UnicodeString&, const Match&)>& replace) {
    icu::UnicodeString out;
    // End of the source text already written to out. It moves only when a match is replaced, so a
    // declined match is copied later with the text around it. For "a1b2" with "1" replaced by
    // "one" and "2" declined, out becomes "aone" with copied at 2, and the tail "b2" follows after
    // the loop.
    std::int32_t copied = 0;
    bool changed = false;
    eachMatch(pattern, text, [&](Match m) {
        if (auto r = replace(text, m)) {
            out.append(text, copied, m.start - copied);
            out.append(*r);
            copied = m.end;
            changed = true;
        }
        return true;
    });
    if (!changed) return text;
    out.append(text, copied, text.length() - copied);
    return out;
}

std::vector<std::pair<std::int32_t, std::int32_t>> graphemes(const icu::UnicodeString& text) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    UErrorCode status = U_ZERO_ERROR;
    // One break iterator per thread (an instance must not be shared between threads): making one
    // costs more than segmenting a word.
    thread_local std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator, each code point counts as its own cluster; moveIndex32 keeps
    // surrogate pairs whole.
    if (!it) {
        for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) out.emplace_back(i, text.moveIndex32(i, 1));
        return out;
    }
    it->setText(text);
    std::int32_t start = it->first();
    for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.emplace_back(start, end);
    return out;
}

std::vector<std::string> graphemeStrings(std::string_view text) {
    std::vector<std::string> out;
    // Empty text also passes this test and gives an empty list.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::size_t length = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            out.emplace_back(text.substr(i, length));
            // The loop adds one itself, so only the second character of a CR LF pair is skipped
            // here.
            i += length - 1;
        }
        return out;
    }
    const icu::UnicodeString unicode = fromUtf8(text);
    for (const auto& [start, end] : graphemes(unicode)) out.push_back(toUtf8(unicode.tempSubStringBetween(start, end)));
    return out;
}

// U_GET_GC_MASK gives a single bit for the character's category, so one AND tests it against the
// whole group of number categories.
bool isNumeric(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0; }
bool isLetter(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }
bool isBlank(UChar32 c) { return c == ' ' || c == '\t'; }

namespace {
// Moves both ends inwards by whole code points, so a surrogate pair is never split. Text made up
// only of space leaves start equal to end and gives an empty string.
template <class P>
icu::UnicodeString trimBy(const icu::UnicodeString& text, P&& isSpace) {
    std::int32_t start = 0, end = text.length();
    while (start < end && isSpace(text.char32At(start))) start = text.moveIndex32(start, 1);
    while (end > start) {
        const auto before = text.moveIndex32(end, -1);
        if (!isSpace(text.char32At(before))) break;
        end = before;
    }
    return icu::UnicodeString(text, start, end - start);
}
}  // namespace

icu::UnicodeString trimBlanks(const icu::UnicodeString& text) { return trimBy(text, isBlank); }

icu::UnicodeString trimWhiteSpace(const icu::UnicodeString& text) {
    return trimBy(text, [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; });
}

// The result is a view into the caller's bytes, so it must not outlive them.
std::string_view trimWhiteSpace(std::string_view text) {
    return trimScalars(text, [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; });
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A sign alone leaves nothing here and is refused.
    if (text.empty()) return std::nullopt;
    // Only one sign was removed, so a second one, as in "+-5", fails this digit test, as do inner
    // spaces.
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    // Read as unsigned so that the most negative value fits too.
    std::uint64_t magnitude = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // from_chars reports a value beyond 64 bits through ec; leading zeros do no harm.
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    if (negative) {
        if (magnitude > (std::uint64_t{1} << 63)) return std::nullopt;
        // The magnitude 2^63 has no positive int64 form to negate, so "-9223372036854775808" is
        // answered directly, while the same digits without the minus are refused below.
        if (magnitude == (std::uint64_t{1} << 63)) return std::numeric_limits<std::int64_t>::min();
        return -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> parseInteger(const icu::UnicodeString& text) {
    // Text with any character beyond ASCII could not pass the digit test, so it is refused before
    // a UTF-8 copy is made.
    for (std::int32_t i = 0; i < text.length(); ++i)
        if (text.charAt(i) > 0x7F) return std::nullopt;
    return parseInteger(toUtf8(text));
}

}  // namespace vocalith::synthesis
