#include "app/core/library/LibrarySearch.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ostrel {
namespace {

bool isTurkicLocale() {
    std::string_view language = icu::Locale::getDefault().getLanguage();
    return language == "tr" || language == "az";
}

// Case-folded and composed, so that a decomposed "é" in a transcript meets a typed one.
std::string fold(std::string_view text, bool turkic) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(u, status);
        if (U_SUCCESS(status)) u = composed;
    }
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool isASCII(std::string_view text) noexcept {
    const char* p = text.data();
    std::size_t n = text.size(), i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) & 0x80) return false;
    return true;
}

// The code points whose folded form (case folding, then composition) holds an ASCII character
// (ß, ſ, the Kelvin sign, ligatures, the Greek question mark that composes to ";"): only through
// them can a text without an ASCII match still contain an ASCII search text.
const std::vector<bool>& foldsToASCII() {
    static const std::vector<bool> table = [] {
        std::vector<bool> t(0x110000, false);
        UErrorCode nfcStatus = U_ZERO_ERROR;
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(nfcStatus);
        for (UChar32 c = 0x80; c < 0x110000; ++c) {
            icu::UnicodeString u(c);
            u.foldCase(U_FOLD_CASE_DEFAULT);
            if (U_SUCCESS(nfcStatus)) {
                UErrorCode status = U_ZERO_ERROR;
                icu::UnicodeString composed = nfc->normalize(u, status);
                if (U_SUCCESS(status)) u = composed;
            }
            for (int32_t i = 0; i < u.length(); ++i)
                if (u.charAt(i) < 0x80) t[c] = true;
        }
        return t;
    }();
    return table;
}

bool holdsCharacterFoldingToASCII(std::string_view text) {
    const auto& table = foldsToASCII();
    auto s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && table[c]) return true;
    }
    return false;
}

constexpr std::array<unsigned char, 256> lowerTable = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return t;
}();

// Where the lower-case ASCII `needle` first occurs in `haystack` with ASCII case ignored
// (Horspool's skip over the last byte of the window), or npos.
std::size_t horspoolIgnoringCase(std::string_view haystack, std::string_view needle) noexcept {
    const std::size_t n = needle.size(), len = haystack.size();
    if (n > len) return std::string_view::npos;
    auto h = reinterpret_cast<const unsigned char*>(haystack.data());
    auto k = reinterpret_cast<const unsigned char*>(needle.data());
    if (n == 1) {
        for (std::size_t i = 0; i < len; ++i)
            if (lowerTable[h[i]] == k[0]) return i;
        return std::string_view::npos;
    }
    std::array<std::uint8_t, 256> skip;
    const std::size_t maxSkip = n < 255 ? n : 255;
    skip.fill(static_cast<std::uint8_t>(maxSkip));
    for (std::size_t i = 0; i + 1 < n; ++i) {
        auto s = static_cast<std::uint8_t>(std::min<std::size_t>(n - 1 - i, 255));
        skip[k[i]] = s;
        if (k[i] >= 'a' && k[i] <= 'z') skip[k[i] - 32] = s;
    }
    const unsigned char last = k[n - 1];
    for (std::size_t i = 0; i + n <= len;) {
        unsigned char c = h[i + n - 1];
        if (lowerTable[c] == last) {
            std::size_t j = 0;
            while (j + 1 < n && lowerTable[h[i + j]] == k[j]) ++j;
            if (j + 1 == n) return i;
        }
        i += skip[c];
    }
    return std::string_view::npos;
}

bool isASCIILetter(unsigned char c) noexcept { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// As horspoolIgnoringCase, sixteen windows at a time: a window is looked at only when its first
// and last bytes match (letters compared with their case bit set).
std::size_t findASCIIIgnoringCase(std::string_view haystack, std::string_view needle) noexcept {
#if defined(__SSE2__)
    const std::size_t n = needle.size(), len = haystack.size();
    if (n == 0) return 0;
    if (len < n + 16) return horspoolIgnoringCase(haystack, needle);
    auto h = reinterpret_cast<const unsigned char*>(haystack.data());
    auto k = reinterpret_cast<const unsigned char*>(needle.data());
    const unsigned char first = k[0], last = k[n - 1];
    const __m128i F = _mm_set1_epi8(static_cast<char>(first)), L = _mm_set1_epi8(static_cast<char>(last));
    const __m128i FM = _mm_set1_epi8(isASCIILetter(first) ? 0x20 : 0);
    const __m128i LM = _mm_set1_epi8(isASCIILetter(last) ? 0x20 : 0);
    std::size_t i = 0;
    for (; i + n - 1 + 16 <= len; i += 16) {
        __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i)), FM);
        __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + n - 1)), LM);
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, F), _mm_cmpeq_epi8(b, L))));
        while (mask) {
            std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            std::size_t j = 0;
            while (j < n && lowerTable[h[at + j]] == k[j]) ++j;
            if (j == n) return at;
            mask &= mask - 1;
        }
    }
    std::size_t rest = horspoolIgnoringCase(haystack.substr(i), needle);
    return rest == std::string_view::npos ? rest : i + rest;
#else
    return horspoolIgnoringCase(haystack, needle);
#endif
}

// The longest run of ASCII bytes in `text`.
std::string longestASCIIRun(std::string_view text) {
    std::size_t best = 0, bestAt = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t j = i;
        while (j < text.size() && !(static_cast<unsigned char>(text[j]) & 0x80)) ++j;
        if (j - i > best) best = j - i, bestAt = i;
        i = j + 1;
    }
    return std::string(text.substr(bestAt, best));
}

}  // namespace

CaseInsensitiveNeedle::CaseInsensitiveNeedle(std::string_view text)
    : turkic_(isTurkicLocale()) {
    folded_ = fold(text, turkic_);
    ascii_ = isASCII(folded_);
    if (!ascii_) asciiRun_ = longestASCIIRun(folded_);
}

bool CaseInsensitiveNeedle::foundIn(std::string_view haystack) const {
    if (folded_.empty()) return true;
    // Folding maps ASCII to ASCII (the Turkic dotless i aside), so an ASCII search text is looked
    // for in the text as it stands. A hit followed by a non-ASCII byte may be a letter with a
    // combining accent, and a miss may hide in a letter that folds to ASCII ("ß" holds "ss"):
    // those texts are decided on their folded form.
    if (!turkic_) {
        if (ascii_) {
            std::size_t at = findASCIIIgnoringCase(haystack, folded_);
            if (at != std::string_view::npos) {
                std::size_t after = at + folded_.size();
                if (after == haystack.size() || !(static_cast<unsigned char>(haystack[after]) & 0x80)) return true;
            } else if (isASCII(haystack) || !holdsCharacterFoldingToASCII(haystack)) {
                return false;
            }
        } else if (isASCII(haystack)) {
            return false;
        } else if (!asciiRun_.empty() && findASCIIIgnoringCase(haystack, asciiRun_) == std::string_view::npos &&
                   !holdsCharacterFoldingToASCII(haystack)) {
            // Every match holds the search text's ASCII part, and nothing here can fold into it.
            return false;
        }
    }
    return fold(haystack, turkic_).find(folded_) != std::string::npos;
}

bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle) {
    return CaseInsensitiveNeedle(needle).foundIn(haystack);
}

std::vector<std::size_t> filteredMeetings(const std::vector<Meeting>& meetings, std::string_view search) {
    std::vector<std::size_t> shown;
    shown.reserve(meetings.size());
    if (search.empty()) {
        for (std::size_t i = 0; i < meetings.size(); ++i) shown.push_back(i);
        return shown;
    }
    CaseInsensitiveNeedle needle(search);
    auto matches = [&](const Meeting& m) {
        if (needle.foundIn(m.title)) return true;
        for (const auto& a : m.attendees)
            if (needle.foundIn(a.name ? *a.name : a.email ? *a.email : std::string_view("Unknown"))) return true;
        for (const auto& line : m.transcript)
            if (needle.foundIn(line.text)) return true;
        return false;
    };
    for (std::size_t i = 0; i < meetings.size(); ++i)
        if (matches(meetings[i])) shown.push_back(i);
    return shown;
}

}  // namespace ostrel
