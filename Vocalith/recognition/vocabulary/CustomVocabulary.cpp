/*
 * Turns the bytes of a vocabulary file into a CustomVocabularyContext. loadVocabularyFile picks
 * one of two parsers by the first non-blank byte, and both send term texts and aliases through
 * sanitizeTermText before they build a CustomVocabularyTerm, which adds the lower-cased copy. The
 * JSON parser logs the warnings about term texts, while the line parser drops them. Malformed
 * input ends in an exception, not in a partly filled context. Character tests run on UTF-32
 * scalars, so that one element is one code point, with ICU supplying the character classes.
 */
#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/recognition/vocabulary/ContextBiasingConstants.h"
#include "platform/core/Error.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace vocalith {

namespace {

constexpr std::int64_t decodingCorrupt = 4864;  // a value of the wrong type, or text that is not UTF-8
constexpr std::int64_t decodingMissing = 4865;  // a required key

// Being noreturn lets integerValue end on this call without a return value, and lets callers
// dereference a pointer right after the null check that leads here.
[[noreturn]] void decodingError(std::int64_t code, std::string text) {
    throw platform::Error(std::string(platform::domains::cocoa), code, std::move(text));
}

// Strict decoding: the first ill-formed sequence throws, whereas sanitizeTermText puts U+FFFD in
// its place. One reserved element per byte is enough, since a scalar takes at least one byte.
std::u32string scalarsOf(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) decodingError(decodingCorrupt, "The file couldn't be opened because the text is not valid UTF-8.");
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Spaces and tabs: the space separators and the tab.
bool isBlank(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

bool isWhiteSpaceOrLineBreak(char32_t c) { return isBlank(c) || isLineBreak(c) || u_isUWhiteSpace(static_cast<UChar32>(c)); }

// Opens the removal step in sanitizeTermText. U+200B is a format character and opens it just as a
// line feed does; a no-break space is a space separator and does not.
bool isControlOrFormat(char32_t c) {
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Characters that change how a term reads or matches without being seen.
bool isInvisibleControl(char32_t c) {
    if (u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR) return true;  // NUL and the C0/C1 controls
    switch (c) {
        case 0x061C: case 0x200E: case 0x200F:                          // directional marks
        case 0x202A: case 0x202B: case 0x202C: case 0x202D: case 0x202E:  // embeddings and overrides
        case 0x2066: case 0x2067: case 0x2068: case 0x2069:              // isolates
        case 0x200B: case 0x200C: case 0x200D: case 0x2060: case 0xFEFF:  // zero-width characters
            return true;
        default:
            return false;
    }
}

// Decomposes first, so that a precomposed U+00E9 and an e followed by U+0301 both show a
// non-spacing mark. An ICU failure gives false, which costs only the warning.
bool hasDiacritics(const std::u32string& scalars) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return false;
    const auto text = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(scalars.data()),
                                                    static_cast<std::int32_t>(scalars.size()));
    const icu::UnicodeString decomposed = nfd->normalize(text, status);
    if (U_FAILURE(status)) return false;
    for (std::int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1))
        if (u_charType(decomposed.char32At(i)) == U_NON_SPACING_MARK) return true;
    return false;
}

// Letters and marks of any script pass, but digits do not: "GPT-4" is reported for unusual
// characters as well as for numbers.
bool isAllowedCharacter(char32_t c) {
    if (c == U'-' || c == U'\'' || isBlank(c)) return true;
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

// The result is a view into the caller's buffer, which must outlive it.
template <class Trim>
std::u32string_view trimmed(std::u32string_view s, Trim&& trim) {
    while (!s.empty() && trim(s.front())) s.remove_prefix(1);
    while (!s.empty() && trim(s.back())) s.remove_suffix(1);
    return s;
}

const AppLogger& logger() {
    static const AppLogger log("CustomVocabulary");
    return log;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// Sanitised aliases without the empty ones; absent when none is left.
std::optional<std::vector<std::string>> cleanAliases(const std::optional<std::vector<std::string>>& aliases) {
    if (!aliases) return std::nullopt;
    std::vector<std::string> kept;
    for (const auto& alias : *aliases) {
        // The warnings about an alias are dropped, and its text is not trimmed: " kube" keeps its
        // space, while a lone U+200B becomes empty and goes.
        auto cleaned = sanitizeTermText(alias).first;
        if (!cleaned.empty()) kept.push_back(std::move(cleaned));
    }
    if (kept.empty()) return std::nullopt;
    return kept;
}

// The JSON shape, strictly: a present key of the wrong type is an error; null counts as absent.
const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<float> optionalFloat(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_number()) decodingError(decodingCorrupt, std::string("Expected a number for \"") + key + "\".");
    return static_cast<float>(value->get<double>());
}

int integerValue(const json& value, const char* key) {
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) return static_cast<int>(v);
    } else if (value.is_number_unsigned()) {
        // too large for an int
    } else if (value.is_number_float()) {
        const double v = value.get<double>();
        // A float passes when it has no fraction: 3.0 gives 3, while trunc(3.5) is 3, not 3.5, so
        // that value reaches the error below. The range test precedes the cast because converting
        // a double outside the int range is undefined.
        if (std::trunc(v) == v && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return static_cast<int>(v);
    }
    decodingError(decodingCorrupt, std::string("Expected an integer for \"") + key + "\".");
}

std::optional<std::vector<int>> optionalIntegers(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) decodingError(decodingCorrupt, std::string("Expected an array for \"") + key + "\".");
    std::vector<int> out;
    out.reserve(value->size());
    // A null inside the array is an error, because only member() treats null as absent.
    for (const auto& item : *value) out.push_back(integerValue(item, key));
    return out;
}

std::string requiredString(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value) decodingError(decodingMissing, std::string("No value associated with key \"") + key + "\".");
    if (!value->is_string()) decodingError(decodingCorrupt, std::string("Expected a string for \"") + key + "\".");
    return value->get<std::string>();
}

std::optional<std::vector<std::string>> optionalStrings(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) decodingError(decodingCorrupt, std::string("Expected an array for \"") + key + "\".");
    std::vector<std::string> out;
    for (const auto& item : *value) {
        if (!item.is_string()) decodingError(decodingCorrupt, std::string("Expected a string in \"") + key + "\".");
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw fs::filesystem_error("read vocabulary", file, std::make_error_code(std::errc::no_such_file_or_directory));
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw fs::filesystem_error("read vocabulary", file, std::make_error_code(std::errc::io_error));
    return bytes;
}

}  // namespace

// The lower-cased copy is made from the member `text`, not from the moved-from `text_`. That works
// because `text` is declared before `textLowercased` and members are initialised in declaration
// order; swapping the declarations would read an unconstructed string.
CustomVocabularyTerm::CustomVocabularyTerm(std::string text_, std::optional<float> weight_,
                                           std::optional<std::vector<std::string>> aliases_,
                                           std::optional<std::vector<int>> tokenIds_,
                                           std::optional<std::vector<int>> ctcTokenIds_,
                                           std::optional<float> minSimilarity_)
    : text(std::move(text_)),
      weight(weight_),
      aliases(std::move(aliases_)),
      tokenIds(std::move(tokenIds_)),
      ctcTokenIds(std::move(ctcTokenIds_)),
      textLowercased(lowercasedText(text)) {
    if (minSimilarity_) minSimilarity = std::clamp(*minSimilarity_, 0.0f, 1.0f);
}

std::string lowercasedText(std::string_view text) {
    // ASCII lower-cases byte by byte; the rescorer calls this for every term and word it compares.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    // The root locale avoids language-specific mappings such as the Turkish dotless i. The byte
    // length may change, so offsets into the result do not carry over to the input.
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    s.toLower(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

std::size_t characterCount(std::string_view text) {
    if (text.empty()) return 0;
    // In ASCII one byte is one cluster, except that CR LF forms a single one. Texts with a CR
    // therefore take the ICU path, where "a\r\n" counts 2, not 3.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; }))
        return text.size();
    UErrorCode status = U_ZERO_ERROR;
    // One iterator per thread saves building it at every call and avoids sharing its text and
    // position. If creation fails, the pointer stays null for this thread and the count falls back
    // to bytes.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!iterator) return text.size();
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The iterator refers to `s` without copying it, so `s` must live until the loop is done and
    // each call has to set its own text. Stepping starts at boundary 0 and each further boundary
    // closes one cluster: "Cafe" plus U+0301 gives 4.
    iterator->setText(s);
    std::size_t count = 0;
    for (std::int32_t b = iterator->next(); b != icu::BreakIterator::DONE; b = iterator->next()) ++count;
    return count;
}

std::pair<std::string, std::vector<std::string>> sanitizeTermText(std::string_view text) {
    std::vector<std::string> warnings;
    std::u32string scalars;
    {
        // Malformed bytes cannot come from a decoded file; replace them rather than fail here.
        const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto length = static_cast<std::int32_t>(text.size());
        for (std::int32_t i = 0; i < length;) {
            UChar32 c;
            U8_NEXT_OR_FFFD(s, i, length, c);
            scalars.push_back(static_cast<char32_t>(c));
        }
    }
    // The whole removal hangs on this test. "a", U+00A0, "b" stays as it is, but with a line feed
    // added both the no-break space and the line feed go, leaving "ab". The plain space survives
    // either way.
    if (std::any_of(scalars.begin(), scalars.end(), isControlOrFormat)) {
        warnings.emplace_back("contains control characters");
        std::erase_if(scalars, [](char32_t c) {
            return isLineBreak(c) || (c != U' ' && isWhiteSpaceOrLineBreak(c)) || isInvisibleControl(c);
        });
    }
    if (hasDiacritics(scalars)) warnings.emplace_back("contains diacritics - consider adding ASCII alias");
    if (std::any_of(scalars.begin(), scalars.end(), [](char32_t c) { return u_isdigit(static_cast<UChar32>(c)) != 0; }))
        warnings.emplace_back("contains numbers");
    if (!std::all_of(scalars.begin(), scalars.end(), isAllowedCharacter)) warnings.emplace_back("contains unusual characters");
    return {utf8Of(scalars), std::move(warnings)};
}

CustomVocabularyContext CustomVocabularyContext::parseJson(std::string_view bytes) {
    // Syntax errors and invalid UTF-8 leave as the library's own exceptions, a wrong shape as
    // platform::Error. Unknown keys are ignored.
    const json root = json::parse(bytes);
    if (!root.is_object()) decodingError(decodingCorrupt, "Expected a JSON object for the vocabulary.");
    const json* terms = member(root, "terms");
    if (!terms) decodingError(decodingMissing, "No value associated with key \"terms\".");
    if (!terms->is_array()) decodingError(decodingCorrupt, "Expected an array for \"terms\".");

    CustomVocabularyContext context;
    context.alpha = optionalFloat(root, "alpha").value_or(ContextBiasingConstants::defaultAlpha);
    context.minCtcScore = optionalFloat(root, "minCtcScore").value_or(ContextBiasingConstants::defaultMinVocabCtcScore);
    context.minSimilarity = optionalFloat(root, "minSimilarity").value_or(ContextBiasingConstants::defaultMinSimilarity);
    context.minCombinedConfidence =
        optionalFloat(root, "minCombinedConfidence").value_or(ContextBiasingConstants::defaultMinCombinedConfidence);
    if (const json* length = member(root, "minTermLength")) context.minTermLength = integerValue(*length, "minTermLength");

    // Decode every term before logging anything: a malformed file logs nothing.
    struct Decoded {
        std::string text;
        std::optional<float> weight;
        std::optional<std::vector<std::string>> aliases;
        std::optional<std::vector<int>> tokenIds, ctcTokenIds;
        std::optional<float> minSimilarity;
    };
    std::vector<Decoded> decoded;
    for (const auto& term : *terms) {
        if (!term.is_object()) decodingError(decodingCorrupt, "Expected an object for a term.");
        // Braced initialisers are evaluated left to right, so the first bad key in this order
        // decides which error is thrown.
        decoded.push_back({requiredString(term, "text"), optionalFloat(term, "weight"), optionalStrings(term, "aliases"),
                           optionalIntegers(term, "tokenIds"), optionalIntegers(term, "ctcTokenIds"),
                           optionalFloat(term, "minSimilarity")});
    }

    const auto& log = logger();
    for (auto& d : decoded) {
        auto [text, warnings] = sanitizeTermText(d.text);
        // The log shows the raw text, before the removal. This comes ahead of the emptiness test,
        // so "\t\n" leaves two messages.
        if (!warnings.empty()) log.warning("Term '" + d.text + "': " + joined(warnings, ", "));
        if (text.empty()) {
            log.warning("Term '" + d.text + "' is empty after sanitization, skipping");
            continue;
        }
        context.terms.emplace_back(std::move(text), d.weight, cleanAliases(d.aliases), std::move(d.tokenIds),
                                   std::move(d.ctcTokenIds), d.minSimilarity);
    }
    return context;
}

CustomVocabularyContext CustomVocabularyContext::parseSimpleFormat(std::string_view bytes) {
    // Decoding everything first means that an ill-formed byte in the last line rejects the input
    // before a term is stored. `scalars` owns the text that the views below point into.
    const std::u32string scalars = scalarsOf(bytes);
    CustomVocabularyContext context;
    const auto blank = [](char32_t c) { return isBlank(c); };
    std::u32string_view rest(scalars);
    while (!rest.empty()) {
        const auto end = std::find_if(rest.begin(), rest.end(), isLineBreak);
        const auto length = static_cast<std::size_t>(end - rest.begin());
        const std::u32string_view line = trimmed(rest.substr(0, length), isWhiteSpaceOrLineBreak);
        // Drops the line and its break. The last line may have no break: with 4 characters left
        // and length 4, min(4, 5) removes 4, since remove_prefix past the end is undefined.
        rest.remove_prefix(std::min(rest.size(), length + 1));
        if (line.empty() || line.front() == U'#') continue;

        std::u32string_view termPart = line;
        std::optional<std::vector<std::string>> aliases;
        // Only the first colon splits: "a:b:c" is the term "a" with the alias "b:c". ":orphan" has
        // an empty term and is skipped below. After a final colon the list is empty, as substr at
        // size() is allowed.
        if (const auto colon = line.find(U':'); colon != std::u32string_view::npos) {
            termPart = trimmed(line.substr(0, colon), blank);
            std::vector<std::string> pieces;
            std::u32string_view list = line.substr(colon + 1);
            while (true) {
                const auto comma = list.find(U',');
                const auto piece = trimmed(list.substr(0, comma), blank);
                if (!piece.empty()) pieces.push_back(utf8Of(piece));
                // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed
                // and the loop would not end.
                if (comma == std::u32string_view::npos) break;
                list.remove_prefix(comma + 1);
            }
            if (!pieces.empty()) aliases = std::move(pieces);
        }
        auto text = sanitizeTermText(utf8Of(termPart)).first;
        if (text.empty()) continue;
        // This format has no field for a weight, so each term gets 10; a JSON term without one
        // stays without.
        context.terms.emplace_back(std::move(text), 10.0f, cleanAliases(aliases), std::nullopt, std::nullopt, std::nullopt);
    }
    return context;
}

CustomVocabularyContext CustomVocabularyContext::load(const fs::path& from) { return parseJson(readBytes(from)); }

CustomVocabularyContext CustomVocabularyContext::loadFromSimpleFormat(const fs::path& from) {
    return parseSimpleFormat(readBytes(from));
}

CustomVocabularyContext CustomVocabularyContext::loadVocabularyFile(const fs::path& at) {
    const std::string bytes = readBytes(at);
    // Only "{" selects JSON: a file starting with "[" is read line by line, and an empty or blank
    // one gives npos and ends as a context without terms.
    const auto first = bytes.find_first_not_of(" \t\n\r");
    if (first != std::string::npos && bytes[first] == '{') return load(at);
    return parseSimpleFormat(bytes);
}

}  // namespace vocalith
