/*
 * Wraps the C text normalization library in C++ strings. Text is copied into a terminated string,
 * passed to the library, and the returned buffer is copied and released; where the library cannot
 * take the text or returns NULL, the input comes back unchanged. Sentence normalization adds a
 * step on both sides: symbol words are replaced by placeholders before the call and restored after
 * it.
 */
#include "Vocalith/textnormalizer/TextNormalizer.h"

#include "textnorm/core/lexwright.h"

#include <utility>

namespace vocalith {

namespace {

// A C string of the text for the call; nothing when the text holds a zero byte, which the library
// would take for its end and so see only part of the text.
std::optional<std::string> cString(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(text);
}

// The returned string copied and released; the fallback when the library returned NULL.
std::string take(char* result, std::string_view fallback) {
    if (result == nullptr) return std::string(fallback);
    std::string out(result);
    // Release comes after the copy, since `out` is built from this memory.
    lexw_free_string(result);
    return out;
}

// Runs one library function on the text. The pointer handed to `call` is valid during that call
// alone, because `c` ends with this function.
template <class Call>
std::string callText(std::string_view text, Call call) {
    const auto c = cString(text);
    return c ? take(call(c->c_str()), text) : std::string(text);
}

}  // namespace

TextNormalizer& TextNormalizer::shared() {
    // Built on first use, and the language guarantees one construction even when several threads
    // arrive together.
    static TextNormalizer instance(std::make_shared<platform::language::LinkGrammarTagger>());
    return instance;
}

TextNormalizer::TextNormalizer(std::shared_ptr<const platform::language::LexicalTagger> tagger)
    : tagger_(std::move(tagger)) {}

std::string TextNormalizer::normalize(std::string_view text) const { return callText(text, lexw_normalize); }

std::string TextNormalizer::tnNormalize(std::string_view text) const { return callText(text, lexw_tn_normalize); }

std::string TextNormalizer::tnNormalizeSentence(std::string_view text) const {
    return callText(text, lexw_tn_normalize_sentence);
}

ProtectedText TextNormalizer::protectSymbolWords(std::string_view text) const {
    // The qualified name selects the free function; unqualified, the member would be found
    // instead. The tagger is dereferenced here, so it must not be null.
    return vocalith::protectSymbolWords(text, *tagger_);
}

std::string TextNormalizer::sentence(std::string_view text, std::optional<std::uint32_t> maxSpanTokens) const {
    // Checked before tagging, so text that cannot be passed on costs no tagging work.
    if (text.find('\0') != std::string_view::npos) return std::string(text);
    const ProtectedText protectedText = protectSymbolWords(text);
    char* result = maxSpanTokens ? lexw_normalize_sentence_with_options(protectedText.text.c_str(), 0, *maxSpanTokens, 0)
                                 : lexw_normalize_sentence(protectedText.text.c_str());
    // Returns the caller's text and not the protected one, which may still contain placeholders.
    if (result == nullptr) return std::string(text);
    return restoreSymbolWords(take(result, text), protectedText.placeholders);
}

std::string TextNormalizer::normalizeSentence(std::string_view text) const { return sentence(text, std::nullopt); }

std::string TextNormalizer::normalizeSentence(std::string_view text, std::uint32_t maxSpanTokens) const {
    return sentence(text, maxSpanTokens);
}

ASRResult TextNormalizer::normalize(const ASRResult& result) const {
    std::string text = normalizeSentence(result.text);
    // Unchanged text keeps the whole result, metrics included; changed text gives a copy without
    // its performance metrics.
    if (text == result.text) return result;
    ASRResult out = result;
    out.text = std::move(text);
    out.performanceMetrics.reset();
    return out;
}

void TextNormalizer::addRule(std::string_view spoken, std::string_view written) const {
    const auto s = cString(spoken);
    const auto w = cString(written);
    // A rule is added when both sides can be passed on; if either holds a zero byte, nothing
    // happens and the caller is not told. The call takes no handle, so the rule is kept by the
    // library and not by this object.
    if (s && w) lexw_add_rule(s->c_str(), w->c_str());
}

bool TextNormalizer::removeRule(std::string_view spoken) const {
    const auto s = cString(spoken);
    // False also covers a phrase with a zero byte, which never reaches the library.
    return s && lexw_remove_rule(s->c_str()) != 0;
}

void TextNormalizer::clearRules() const { lexw_clear_rules(); }

std::int64_t TextNormalizer::ruleCount() const { return static_cast<std::int64_t>(lexw_rule_count()); }

std::optional<std::string> TextNormalizer::version() const {
    const char* v = lexw_version();
    if (v == nullptr) return std::nullopt;
    // Copied but not released, unlike the strings that go through take().
    return std::string(v);
}

}  // namespace vocalith
