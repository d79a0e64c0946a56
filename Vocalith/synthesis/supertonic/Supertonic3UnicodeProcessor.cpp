/*
 * Turns each text with its language into a fixed-width row of ids and a mask that separates text
 * from padding. A text is decomposed, cleaned character by character, rewritten by phrase,
 * trimmed, closed with punctuation and wrapped in language tags, then each code point is looked up
 * in the id table. process() and taggedScalarCount() share one checked path, so the count agrees
 * with the positions a text needs, while preprocessText() skips the checks. The table is read from
 * a JSON array, and until it is filled every id comes out as -1.
 */
#include "Vocalith/synthesis/supertonic/Supertonic3UnicodeProcessor.h"

#include <nlohmann/json.hpp>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>

#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Constants.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Internal.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace {

using icu::UnicodeString;
using supertonic3_detail::noText;

// Bounds are inclusive. A match vanishes without leaving a blank, so "a", U+1F600, "b" becomes
// "ab".
bool inRemovedRange(UChar32 c) {
    return (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F680 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) ||
           (c >= 0x1F1E6 && c <= 0x1F1FF);
}

// The 17 one-character replacements and the five removed symbols. No replacement writes a
// character that a later row reads, so one pass over the text does what the rows do one after
// the other. -1 removes the character.
UChar32 replacementOf(UChar32 c) {
    switch (c) {
        case 0x2013: case 0x2011: case 0x2014: return '-';
        // These become a blank rather than nothing so that the words around them stay apart:
        // "and/or" gives "and or". Surplus blanks are merged later.
        case '_': case '[': case ']': case '|': case '/': case '#': case 0x2192: case 0x2190: return ' ';
        case 0x201C: case 0x201D: return '"';
        case 0x2018: case 0x2019: case 0x00B4: case '`': return '\'';
        case 0x2665: case 0x2606: case 0x2661: case 0x00A9: case '\\': return -1;
        default: return c;
    }
}

void replaceAll(UnicodeString& s, const char16_t* from, const char16_t* to) {
    const UnicodeString f(from), t(to);
    if (s.indexOf(f) >= 0) s.findAndReplace(f, t);
}

// Repeats because one pass only halves a run: four quotes become two, then one. It ends because
// `single` is shorter than `doubled` and does not contain it.
void collapse(UnicodeString& s, const char16_t* doubled, const char16_t* single) {
    const UnicodeString d(doubled), o(single);
    while (s.indexOf(d) >= 0) s.findAndReplace(d, o);
}

// Patterns are compiled once; a matcher is per thread, since a matcher must not be shared.
const synthesis::Pattern& whiteSpaceRun() {
    static const synthesis::Pattern p("\\s+");
    return p;
}
const synthesis::Pattern& finalPunctuation() {
    static const synthesis::Pattern p(
        "[.!?;:,'\"\\u201C\\u201D\\u2018\\u2019)\\]}\\u2026\\u3002\\u300D\\u300F\\u3011\\u3009\\u300B\\u203A\\u00BB]$");
    return p;
}

// The slot is the caller's thread_local, filled on first use. A failed creation leaves it empty,
// so this returns null and the next call tries again; callers must handle null.
icu::RegexMatcher* matcherFor(const synthesis::Pattern& pattern, std::unique_ptr<icu::RegexMatcher>& slot) {
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(pattern.get().matcher(status));
        if (U_FAILURE(status)) slot.reset();
    }
    return slot.get();
}

// Steps 1 to 6 of the normalisation: the text that goes between the tags.
UnicodeString normalize(std::string_view input) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    const UnicodeString source = synthesis::fromUtf8(input);
    // Decomposing first lets the later steps see plain forms: a full-width U+FF20 turns into "@"
    // and is then spoken as "at". It also splits an accented letter such as U+00E9 into two code
    // points, which take two positions in the id row. If ICU fails, the text goes on undecomposed.
    UnicodeString decomposed = U_SUCCESS(status) ? nfkd->normalize(source, status) : source;
    if (U_FAILURE(status)) decomposed = source;

    UnicodeString s(decomposed.length(), 0, 0);  // empty, with room for the whole text
    for (std::int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (inRemovedRange(c)) continue;
        const UChar32 r = replacementOf(c);
        if (r >= 0) s.append(r);
    }

    // The blanks written here may double existing ones ("a @ b" gives "a  at  b"), so these rows
    // must run before the white space is collapsed.
    replaceAll(s, u"@", u" at ");
    replaceAll(s, u"e.g.,", u"for example, ");
    replaceAll(s, u"i.e.,", u"that is, ");
    // mark + 1 is the same literal without its leading blank: "Hi , you" becomes "Hi, you".
    for (const char16_t* mark : {u" ,", u" .", u" !", u" ?", u" ;", u" :", u" '"}) replaceAll(s, mark, mark + 1);
    collapse(s, u"\"\"", u"\"");
    collapse(s, u"''", u"'");
    collapse(s, u"``", u"`");

    thread_local std::unique_ptr<icu::RegexMatcher> spaceMatcher;
    if (auto* m = matcherFor(whiteSpaceRun(), spaceMatcher)) {
        m->reset(s);
        status = U_ZERO_ERROR;
        UnicodeString collapsed = m->replaceAll(UnicodeString(u" "), status);
        // The matcher refers to s instead of copying it and outlives this call, so it is detached
        // before s is assigned or destroyed.
        m->reset(noText());
        if (U_SUCCESS(status)) s = std::move(collapsed);
    }

    // White_Space is exactly category Z with U+0009 to U+000D and U+0085: the trimmed set.
    s = synthesis::trimWhiteSpace(s);

    // An empty result gets no full stop; otherwise checkedTagged() could not tell that nothing was
    // left to speak.
    if (!s.isEmpty()) {
        thread_local std::unique_ptr<icu::RegexMatcher> endMatcher;
        bool ends = false;
        if (auto* m = matcherFor(finalPunctuation(), endMatcher)) {
            // The class matches one scalar, so only the last can start the match.
            m->reset(s);
            status = U_ZERO_ERROR;
            ends = m->find(s.moveIndex32(s.length(), -1), status) && U_SUCCESS(status);
            m->reset(noText());
        }
        // "Hello" becomes "Hello." while "Hello!" stays. A matcher that is missing or fails also
        // lands here, so the text then gets a full stop whatever its ending.
        if (!ends) s.append(u'.');
    }
    return s;
}

// "Hello." in "en" gives "<en>Hello.</en>", 15 code points, so the tags use up 9 of the row's
// positions.
UnicodeString tagged(const UnicodeString& normalized, std::string_view language) {
    const UnicodeString code = synthesis::fromUtf8(language);
    UnicodeString out;
    out.append(u'<').append(code).append(u'>').append(normalized).append(u"</", 2).append(code).append(u'>');
    return out;
}

// The tagged form of a text that passes the language and emptiness checks.
UnicodeString checkedTagged(std::string_view text, std::string_view language) {
    if (!Supertonic3Constants::isAvailableLanguage(language))
        throw Supertonic3Error::unsupportedLanguage(std::string(language));
    const UnicodeString normalized = normalize(text);
    if (normalized.isEmpty()) throw Supertonic3Error::emptyText();
    return tagged(normalized, language);
}

// SAX reader of the id table: one flat array of integers and nothing else, without building a
// document first (the table has one entry per code point).
class IndexerReader : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<std::int64_t> values;
    std::string problem;

    bool null() override { return fail("expected an array of integers, found null"); }
    bool boolean(bool) override { return fail("expected an array of integers, found a boolean"); }
    bool number_integer(number_integer_t v) override { return value(v); }
    // The parser reports non-negative integers here and negative ones to number_integer(). Values
    // above 2^63 - 1 are refused because the cast would turn them negative.
    bool number_unsigned(number_unsigned_t v) override {
        if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return fail("a value does not fit a 64-bit integer");
        return value(static_cast<std::int64_t>(v));
    }
    bool number_float(number_float_t, const string_t&) override {
        return fail("expected an array of integers, found a non-integer number");
    }
    bool string(string_t&) override { return fail("expected an array of integers, found a string"); }
    bool binary(binary_t&) override { return fail("expected an array of integers, found binary data"); }
    bool start_object(std::size_t) override { return fail("expected an array of integers, found an object"); }
    bool key(string_t&) override { return fail("expected an array of integers, found an object"); }
    bool end_object() override { return fail("expected an array of integers, found an object"); }
    bool start_array(std::size_t) override {
        if (depth_++ > 0) return fail("expected an array of integers, found a nested array");
        return true;
    }
    bool end_array() override {
        --depth_;
        done_ = true;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        return fail("the data is not valid JSON (at byte " + std::to_string(position) + ")");
    }
    bool sawArray() const { return done_; }

private:
    bool value(std::int64_t v) {
        // Depth 0 means a bare number at the top level, which is not a table.
        if (depth_ != 1) return fail("expected an array of integers, found a number");
        values.push_back(v);
        return true;
    }
    // Returning false stops the parser. Only the first problem is kept, as the one nearest the
    // cause.
    bool fail(std::string why) {
        if (problem.empty()) problem = std::move(why);
        return false;
    }
    int depth_ = 0;
    bool done_ = false;
};

}  // namespace

// Checks neither language nor emptiness: a blank text in "en" gives "<en></en>" instead of
// throwing.
std::string Supertonic3UnicodeProcessor::preprocessText(std::string_view text, std::string_view language) {
    return synthesis::toUtf8(tagged(normalize(text), language));
}

// Counts code points, the unit process() gives one position each. A result above the row width
// means process() would cut the end off, closing tag included.
std::int64_t Supertonic3UnicodeProcessor::taggedScalarCount(std::string_view text, std::string_view language) {
    const UnicodeString t = checkedTagged(text, language);
    return t.countChar32();
}

// The result is items x 1 x maxLength. Length 3 in width 5 gives 1 1 1 0 0; negative lengths give
// all zeros and lengths past the width all ones.
std::vector<std::vector<std::vector<float>>> Supertonic3UnicodeProcessor::textMask(
    const std::vector<std::int64_t>& lengths, std::int64_t maxLength) {
    std::vector<std::vector<std::vector<float>>> mask;
    mask.reserve(lengths.size());
    const auto width = static_cast<std::size_t>(std::max<std::int64_t>(maxLength, 0));
    for (const std::int64_t l : lengths) {
        std::vector<float> row(width, 0.0f);
        std::fill_n(row.begin(), static_cast<std::size_t>(std::clamp<std::int64_t>(l, 0, std::int64_t(width))), 1.0f);
        mask.push_back({std::move(row)});
    }
    return mask;
}

Supertonic3UnicodeProcessor::Output Supertonic3UnicodeProcessor::process(const std::vector<std::string>& texts,
                                                                         const std::vector<std::string>& languages) const {
    constexpr std::int64_t T = Supertonic3Constants::textTFixed;
    // Texts and languages pair by index, and entries past the shorter list are ignored.
    const std::size_t count = std::min(texts.size(), languages.size());
    std::vector<UnicodeString> taggedTexts;
    taggedTexts.reserve(count);
    // All texts are checked before any row is built, so one bad text makes the whole batch throw.
    for (std::size_t i = 0; i < count; ++i) taggedTexts.push_back(checkedTagged(texts[i], languages[i]));

    Output out;
    std::vector<std::int64_t> lengths;
    out.ids.reserve(count);
    const auto tableSize = static_cast<std::int64_t>(indexer.size());
    for (const UnicodeString& t : taggedTexts) {
        // Positions after the text keep id 0; the mask, not the id, marks them as padding.
        std::vector<std::int64_t> row(T, 0);
        std::int64_t n = 0;
        for (std::int32_t i = 0; i < t.length() && n < T; ++n) {
            const UChar32 c = t.char32At(i);
            i += U16_LENGTH(c);
            // The code point itself is the index. With a table of 65536 entries, U+20000 (131072)
            // lies past the end and gets -1.
            row[static_cast<std::size_t>(n)] = c < tableSize ? indexer[static_cast<std::size_t>(c)] : -1;
        }
        out.ids.push_back(std::move(row));
        lengths.push_back(n);
    }
    out.mask = textMask(lengths, T);
    return out;
}

std::vector<std::int64_t> Supertonic3UnicodeProcessor::decodeIndexer(std::string_view json) {
    IndexerReader reader;
    const bool ok = parseOutsideJsonSax(json, &reader);
    if (!ok || !reader.sawArray())
        throw std::invalid_argument(reader.problem.empty() ? "expected an array of integers" : reader.problem);
    // A member is not moved implicitly on return, so without std::move the whole table would be
    // copied.
    return std::move(reader.values);
}

std::vector<std::int64_t> Supertonic3UnicodeProcessor::loadIndexer(const std::filesystem::path& path) {
    try {
        return decodeIndexer(platform::paths::readModelFolderFile(path, "read unicode_indexer.json"));
    } catch (const Supertonic3Error&) {
        // Passes on unchanged, keeping its own kind and message; other standard exceptions,
        // including decodeIndexer()'s invalid_argument, become a load failure carrying their text.
        throw;
    } catch (const std::exception& e) {
        throw Supertonic3Error::unicodeIndexerLoadFailed(e.what());
    }
}

}  // namespace vocalith
