#pragma once
// Text helpers of the front end over ICU: UTF-8 in and out (malformed bytes repaired to U+FFFD),
// patterns compiled once and shared by every thread, rewriting by a pattern, grapheme clusters and
// the character classes the rules test. Used only by the front end's own sources.

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vocalith::synthesis {

icu::UnicodeString fromUtf8(std::string_view text);
std::string toUtf8(const icu::UnicodeString& text);

// A compiled pattern; matchers made from it are per call, so one pattern serves every thread.
class Pattern {
public:
    explicit Pattern(const char* pattern, std::uint32_t flags = 0);
    const icu::RegexPattern& get() const { return *pattern_; }

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

struct Match {
    std::int32_t start = 0, end = 0;
    // Per group (0 the whole match): start and end, or -1 and -1 when it took no part.
    std::vector<std::pair<std::int32_t, std::int32_t>> groups;

    // The group's text; empty when it took no part.
    icu::UnicodeString group(const icu::UnicodeString& text, std::size_t i) const;
    std::string groupUtf8(const icu::UnicodeString& text, std::size_t i) const;
};

// Every match, left to right, without overlap.
std::vector<Match> findAll(const Pattern& pattern, const icu::UnicodeString& text);
std::optional<Match> findFirst(const Pattern& pattern, const icu::UnicodeString& text);

// Puts `replace`'s answer in place of each match; a match without an answer stays. Matches never
// overlap, so building the result front to back gives what replacing from the last match to the
// first gives.
icu::UnicodeString replaceMatches(
    const Pattern& pattern, const icu::UnicodeString& text,
    const std::function<std::optional<icu::UnicodeString>(const icu::UnicodeString&, const Match&)>& replace);

// The extended grapheme clusters as [start, end) offsets.
std::vector<std::pair<std::int32_t, std::int32_t>> graphemes(const icu::UnicodeString& text);
// The extended grapheme clusters of UTF-8 text, each as UTF-8 (malformed bytes read as U+FFFD).
// ASCII text is split without ICU: each character is a cluster of its own but CR LF.
std::vector<std::string> graphemeStrings(std::string_view text);

// General category N (decimal digits, letter numbers, other numbers such as "½").
bool isNumeric(UChar32 c);
bool isLetter(UChar32 c);
// Spaces and tabs: the white space of SSML and say-as handling.
bool isBlank(UChar32 c);
icu::UnicodeString trimBlanks(const icu::UnicodeString& text);
// White_Space with line breaks, for trimming whole pieces.
icu::UnicodeString trimWhiteSpace(const icu::UnicodeString& text);
// The same trim over UTF-8, every other byte kept as it is (malformed bytes are not white space).
std::string_view trimWhiteSpace(std::string_view text);

// An optional "+" or "-" and one or more ASCII digits, within a signed 64-bit integer.
std::optional<std::int64_t> parseInteger(const icu::UnicodeString& text);
std::optional<std::int64_t> parseInteger(std::string_view text);

}  // namespace vocalith::synthesis
