/*
 * Text is decoded to UTF-16, cut into Characters by ICU, and handed on either as UTF-8 pieces or
 * in canonical decomposition. The punctuation normaliser rebuilds a sentence from those pieces.
 * The token matcher prepares its tokens once in the constructor, and split then compares them with
 * the decomposed text, one Character at a time. Its three vectors are parallel: one index names a
 * token, its decomposed form and its length, so they have to be filled and ordered together.
 */
#include "Vocalith/synthesis/chatterbox/Graphemes.h"

#include <algorithm>
#include <memory>
#include <numeric>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace vocalith::chatterbox_text {
namespace {

icu::UnicodeString unicodeOf(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

// An empty text gives no Characters. When ICU cannot create the iterator, the whole text comes
// back as a single Character, so a text that is not empty gives at least one piece;
// normalizePunctuation relies on this when it takes front() and back().
std::vector<icu::UnicodeString> unicodeGraphemes(const icu::UnicodeString& text) {
    std::vector<icu::UnicodeString> out;
    if (text.isEmpty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        out.push_back(text);
        return out;
    }
    // The iterator refers to the text instead of owning it, so the text must stay alive and
    // unchanged until the loop ends.
    it->setText(text);
    std::int32_t start = it->first();
    for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.emplace_back(text, start, end - start);  // a copy: the text may be a temporary
    return out;
}

// Both the text and the token contents pass through here, which is what makes them comparable:
// U+00E9 and "e" followed by U+0301 give the same two units. If the normaliser is unavailable or
// fails, the text is used undecomposed.
std::u16string canonicalOf(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString out = U_SUCCESS(status) ? nfd->normalize(text, status) : text;
    if (U_FAILURE(status)) out = text;
    // The ICU buffer need not end in a null, so the length is passed explicitly.
    return std::u16string(reinterpret_cast<const char16_t*>(out.getBuffer()), static_cast<std::size_t>(out.length()));
}

// Judges a Character by its first code point, so CR LF, which is one Character, counts as white
// space through its CR. Ill-formed bytes decode to a negative value and count as not white.
bool isWhiteSpace(std::string_view character) {
    if (character.empty()) return false;
    UChar32 c = 0;
    std::int32_t i = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(character.data()), i, static_cast<std::int32_t>(character.size()), c);
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// The root locale keeps the mapping independent of the system language; under Turkish rules, for
// example, "i" would not become "I". The result may be longer than the input, as "ß" becomes "SS".
std::string caseMapped(std::string_view character, bool upper) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(character.data(), static_cast<std::int32_t>(character.size())));
    if (upper) u.toUpper(icu::Locale::getRoot());
    else u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

std::vector<std::string> graphemes(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& g : unicodeGraphemes(unicodeOf(text))) {
        std::string s;
        g.toUTF8String(s);
        out.push_back(std::move(s));
    }
    return out;
}

void replaceAll(std::string& text, std::string_view find, std::string_view with) {
    std::string out;
    std::size_t from = 0;
    // The search resumes behind the match in the source text, so inserted text is not searched
    // again and a replacement that contains `find` cannot loop. With "aaa", "aa" and "b" the
    // result is "ba".
    for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, from)) {
        out.append(text, from, at - from).append(with);
        from = at + find.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

std::string normalizePunctuation(std::string_view input,
                                 std::span<const std::pair<std::string_view, std::string_view>> replacements,
                                 std::span<const std::string_view> enders) {
    if (input.empty()) return "You need to add some text for me to talk.";
    auto characters = graphemes(input);
    // A lower-case first letter: changed by upper-casing, unchanged by lower-casing.
    const std::string& first = characters.front();
    // Two tests are needed: digits and punctuation do not change under upper-casing, and a
    // title-case letter changes under both mappings and so is left alone. A text that starts with
    // white space keeps its first letter as it is, since the white space is the first Character
    // here.
    if (const std::string upper = caseMapped(first, true); upper != first && caseMapped(first, false) == first)
        characters.front() = upper;

    std::string text;
    std::string word;
    // The separator goes in front of a word, and not before the first one, so white space at
    // either end leaves no trace and a run of it gives one space.
    const auto flush = [&] {
        if (word.empty()) return;
        if (!text.empty()) text += ' ';
        text += word;
        word.clear();
    };
    for (const std::string& c : characters) {
        if (isWhiteSpace(c)) flush();
        else word += c;
    }
    flush();

    // Order matters, because a later pair also sees what an earlier one inserted. The pairs may
    // leave spaces at the end, which is why these are removed before the last Character is
    // checked.
    for (const auto& [find, with] : replacements) replaceAll(text, find, with);

    while (!text.empty() && text.back() == ' ') text.pop_back();
    // A text of white space alone is empty by now and is returned so, without a full stop; the
    // request for text covers just an input of no bytes.
    if (!text.empty()) {
        const std::string last = graphemes(text).back();
        if (std::find(enders.begin(), enders.end(), last) == enders.end()) text += '.';
    }
    return text;
}

std::u16string canonical(std::string_view text) { return canonicalOf(unicodeOf(text)); }

AddedTokenMatcher::AddedTokenMatcher(std::vector<Token> tokens) {
    std::erase_if(tokens, [](const Token& t) { return t.content.empty(); });
    std::vector<std::size_t> lengths;
    for (const Token& t : tokens) lengths.push_back(unicodeGraphemes(unicodeOf(t.content)).size());
    // Indices are sorted instead of the tokens, so that the token, its length and its decomposed
    // form can be added in the same order afterwards. Tokens of equal length keep the order they
    // were given in.
    std::vector<std::size_t> order(tokens.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
    for (std::size_t i : order) {
        tokens_.push_back(std::move(tokens[i]));
        lengths_.push_back(lengths[i]);
        canonical_.push_back(canonical(tokens_.back().content));
    }
}

std::vector<AddedTokenMatcher::Segment> AddedTokenMatcher::split(std::string_view text, std::string_view start) const {
    std::vector<Segment> segments;
    const auto characters = unicodeGraphemes(unicodeOf(text));
    // With no tokens the text is still rebuilt from its Characters, so invalid bytes become U+FFFD
    // here just as they do on the path below.
    if (tokens_.empty()) {
        if (!text.empty()) {
            std::string whole;
            for (const auto& g : characters) g.toUTF8String(whole);
            segments.push_back(Segment{false, 0, std::move(whole)});
        }
        return segments;
    }
    // Canonical decomposition per Character: a Character boundary never falls before a combining
    // mark, so the decomposition of a run of Characters is the run of their decompositions.
    std::vector<std::u16string> decomposed;
    decomposed.reserve(characters.size());
    for (const auto& g : characters) decomposed.push_back(canonicalOf(g));

    std::string pending;
    std::size_t i = 0;
    while (i < characters.size()) {
        bool matched = false;
        // This test is exact, without canonical equivalence, and compares with one Character; a
        // `start` of several Characters would therefore rule out every match.
        const bool candidate = start.empty() || characters[i] == icu::UnicodeString::fromUTF8(icu::StringPiece(
                                                                   start.data(), static_cast<std::int32_t>(start.size())));
        for (std::size_t t = 0; candidate && t < tokens_.size() && !matched; ++t) {
            const std::size_t count = lengths_[t];
            // A token longer than the rest of the text is passed over, but the search goes on,
            // since the shorter ones behind it may still fit.
            if (count > characters.size() - i) continue;
            const std::u16string& want = canonical_[t];
            std::size_t at = 0;
            bool equal = true;
            // The pieces are compared against consecutive stretches of the token's decomposition,
            // with `at` as the position reached. The size test comes first and keeps that position
            // inside the token.
            for (std::size_t k = 0; k < count && equal; ++k) {
                const std::u16string& piece = decomposed[i + k];
                equal = at + piece.size() <= want.size() && want.compare(at, piece.size(), piece) == 0;
                at += piece.size();
            }
            // The whole token must be used up. Text "e" against token "é" has the same count of 1
            // and matches as a prefix, but stops at 1 of 2 units and is rejected.
            if (!equal || at != want.size()) continue;
            // Ordinary text collected so far goes out before the token, which keeps the segments
            // in text order: "a[X]b" with the token "[X]" gives "a", the token, then "b".
            if (!pending.empty()) segments.push_back(Segment{false, 0, std::move(pending)});
            pending.clear();
            segments.push_back(Segment{true, tokens_[t].id, {}});
            i += count;
            matched = true;
        }
        if (!matched) characters[i++].toUTF8String(pending);
    }
    if (!pending.empty()) segments.push_back(Segment{false, 0, std::move(pending)});
    return segments;
}

}  // namespace vocalith::chatterbox_text
