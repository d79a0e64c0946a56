// The plain functions: check the arguments, call one library operation, hand back an owned copy.
#include "textnorm/core/lexwright.h"

#include "textnorm/core/CustomRules.h"
#include "textnorm/core/RuleOperations.h"
#include "textnorm/grammar/Driver.h"
#include "textnorm/unicode/Utf8.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using namespace lexwright;

// A borrowed argument, or nothing when it is NULL or not valid UTF-8.
std::optional<std::string_view> arg(const char* p) {
    if (p == nullptr) return std::nullopt;
    // The length comes from the terminating NUL, and the view borrows the caller's memory, so it
    // must not be kept beyond the call.
    const std::string_view s(p);
    if (!unicode::is_valid_utf8(s)) return std::nullopt;
    return s;
}

// Copies a result into a malloc block, which the caller gives back through lexw_free_string. A
// result with a NUL inside gives nullptr, because a C caller would read it as cut short at that
// byte.
char* owned(const std::string& result) {
    if (result.find('\0') != std::string::npos) return nullptr;
    auto* block = static_cast<char*>(std::malloc(result.size() + 1));
    if (block == nullptr) return nullptr;
    // The extra byte is the terminator that std::string keeps after its data. An empty result
    // therefore still yields a one-byte block, which the caller can tell from the nullptr of a
    // failure.
    std::memcpy(block, result.data(), result.size() + 1);
    return block;
}

// Runs `op` on the checked arguments (text before language); nothing may unwind into the caller.
template <class Op>
char* text_entry(Op op, const char* text) {
    // Both `op` and the copy run inside the try, so an exception from either becomes nullptr, the
    // same answer as for a bad argument.
    try {
        const auto t = arg(text);
        return t ? owned(op(*t)) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// The form for operations that also need a language: `op` runs only when both arguments pass, so
// it never sees a missing or malformed one.
template <class Op>
char* text_entry(Op op, const char* text, const char* language) {
    try {
        const auto t = arg(text);
        if (!t) return nullptr;
        const auto lang = arg(language);
        return lang ? owned(op(*t, *lang)) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// C has no bool in this interface, so any non-zero flag, negative ones included, counts as set.
bool on(int32_t flag) { return flag != 0; }

// Codes are matched exactly and case-sensitively: "en" is served, "EN" is not. An unlisted code
// gives nothing, and no other language is tried in its place.
std::optional<std::string> tn_fst(std::string_view text, std::string_view language) {
    if (language == "en") return fst::en::normalize(text);
    if (language == "zh") return fst::zh::normalize(text);
    if (language == "ja") return fst::ja::normalize(text);
    if (language == "fr") return fst::fr::normalize(text);
    if (language == "es") return fst::es::normalize(text);
    if (language == "de") return fst::de::normalize(text);
    if (language == "hi") return fst::hi::normalize(text);
    return std::nullopt;
}

}  // namespace

extern "C" {

// Written out instead of using text_entry, because tn_fst may itself have no answer. An unserved
// language then gives NULL, just as a bad argument or an exception does.
char* lexw_tn_fst(const char* text, const char* language) {
    try {
        const auto t = arg(text);
        if (!t) return nullptr;
        const auto lang = arg(language);
        if (!lang) return nullptr;
        const auto spoken = tn_fst(*t, *lang);
        return spoken ? owned(*spoken) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Takes NULL as well, since free ignores it. The pointer from lexw_version must not come here, as
// it is not from malloc.
void lexw_free_string(char* text) { std::free(text); }

#define LEXW_STRING_OF(x) #x
// The extra macro level lets the arguments expand before `#` quotes them; applied directly, it
// would quote the macro names. Parts 1, 2 and 3 give "1" "." "2" "." "3", which the language joins
// into "1.2.3".
#define LEXW_VERSION_TEXT(major, minor, patch) LEXW_STRING_OF(major) "." LEXW_STRING_OF(minor) "." LEXW_STRING_OF(patch)

const char* lexw_version(void) {
    static const char kVersion[] = LEXW_VERSION_TEXT(LEXW_VERSION_MAJOR, LEXW_VERSION_MINOR, LEXW_VERSION_PATCH);
    return kVersion;
}

char* lexw_normalize(const char* text) {
    return text_entry([](std::string_view t) { return normalize(t); }, text);
}

char* lexw_normalize_with_options(const char* text, int32_t aviation_numbers, int32_t keep_lone_second) {
    // A single text is not split into spans, so the first option, the span limit, stays unset.
    // Capturing the options by reference is enough because text_entry runs the lambda before it
    // returns.
    NormalizeOptions options{std::nullopt, on(aviation_numbers), on(keep_lone_second)};
    return text_entry([&](std::string_view t) { return normalize_with_options(t, options); }, text);
}

char* lexw_normalize_sentence(const char* text) {
    return text_entry([](std::string_view t) { return normalize_sentence(t); }, text);
}

char* lexw_normalize_sentence_with_options(const char* text, int32_t aviation_numbers, uint32_t max_span,
                                           int32_t keep_lone_second) {
    // A max_span of 0 asks for the default here, whereas lexw_tn_normalize_sentence_with_max_span
    // hands its 0 on unchanged.
    NormalizeOptions options{max_span == 0 ? kDefaultMaxSpan : max_span, on(aviation_numbers), on(keep_lone_second)};
    return text_entry(
        [&](std::string_view t) { return normalize_sentence_with_options(t, options); }, text);
}

char* lexw_normalize_sentence_lang(const char* text, const char* language) {
    return text_entry(
        [](std::string_view t, std::string_view lang) {
            return normalize_sentence_with_max_span_lang(t, lang, kDefaultMaxSpan);
        },
        text, language);
}

char* lexw_tn_normalize(const char* text) {
    return text_entry([](std::string_view t) { return tn_normalize(t); }, text);
}

char* lexw_tn_normalize_lang(const char* text, const char* language) {
    return text_entry([](std::string_view t, std::string_view lang) { return tn_normalize_lang(t, lang); }, text,
                      language);
}

char* lexw_tn_normalize_sentence(const char* text) {
    return text_entry(
        [](std::string_view t) { return tn_normalize_sentence_with_max_span(t, kDefaultMaxSpan); },
        text);
}

char* lexw_tn_normalize_sentence_with_max_span(const char* text, uint32_t max_span) {
    return text_entry(
        [=](std::string_view t) { return tn_normalize_sentence_with_max_span(t, max_span); }, text);
}

char* lexw_tn_normalize_sentence_lang(const char* text, const char* language) {
    return text_entry(
        [](std::string_view t, std::string_view lang) {
            return tn_normalize_sentence_with_max_span_lang(t, lang, kDefaultMaxSpan);
        },
        text, language);
}

char* lexw_tn_normalize_sentence_with_max_span_lang(const char* text, const char* language, uint32_t max_span) {
    return text_entry(
        [=](std::string_view t, std::string_view lang) {
            return tn_normalize_sentence_with_max_span_lang(t, lang, max_span);
        },
        text, language);
}

// Nothing is reported back: a bad argument, or a form that add_rule rejects as too long, leaves
// the table as it was. A stored rule acts on the whole process, not just on this caller.
void lexw_add_rule(const char* spoken, const char* written) {
    try {
        const auto s = arg(spoken);
        if (!s) return;
        const auto w = arg(written);
        if (!w) return;
        custom_rules::add_rule(*s, *w);
    } catch (...) {
    }
}

// Gives 1 only when a rule was really erased. An unknown form, a bad argument and an exception all
// give 0.
int32_t lexw_remove_rule(const char* spoken) {
    try {
        const auto s = arg(spoken);
        return s && custom_rules::remove_rule(*s) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void lexw_clear_rules(void) { custom_rules::clear_rules(); }

uint32_t lexw_rule_count(void) { return static_cast<uint32_t>(custom_rules::rule_count()); }

}  // extern "C"
