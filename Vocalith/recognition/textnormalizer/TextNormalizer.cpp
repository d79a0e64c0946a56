#include "Vocalith/recognition/textnormalizer/TextNormalizer.h"

#include "textnorm/core/lexwright.h"

#include <string>
#include <utility>
#include <vector>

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
    lexw_free_string(result);
    return out;
}

template <class Call>
std::string callText(std::string_view text, Call call) {
    const auto c = cString(text);
    return c ? take(call(c->c_str()), text) : std::string(text);
}

// The sentence entries read at most LEXW_MAX_SENTENCE_BYTES at a time. A longer text, such as the
// transcript of a long recording, is read in pieces of at most `limit` bytes, each ending where a
// sentence ends if one does, else at a blank, else on a character's first byte; the readings are
// joined by one blank, as the library joins its tokens. Half the library's bound leaves room for
// the placeholders of protected symbol words.
constexpr std::size_t kSentencePieceBytes = LEXW_MAX_SENTENCE_BYTES / 2;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string_view> sentencePieces(std::string_view text, std::size_t limit) {
    std::vector<std::string_view> pieces;
    while (text.size() > limit) {
        std::size_t cut = 0;
        for (std::size_t i = limit; i > 0 && cut == 0; --i) {
            const char before = text[i - 1];
            if (isBlank(text[i]) && (before == '.' || before == '?' || before == '!')) cut = i;
        }
        for (std::size_t i = limit; i > 0 && cut == 0; --i)
            if (isBlank(text[i])) cut = i;
        if (cut == 0) {
            cut = limit;
            while (cut > 1 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        }
        pieces.push_back(text.substr(0, cut));
        text.remove_prefix(cut);
        while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    }
    if (!text.empty() || pieces.empty()) pieces.push_back(text);
    return pieces;
}

template <class Read>
std::string readInPieces(std::string_view text, Read read) {
    if (text.size() <= kSentencePieceBytes) return read(text);
    std::string out;
    for (const std::string_view piece : sentencePieces(text, kSentencePieceBytes)) {
        std::string reading = read(piece);
        if (reading.empty()) continue;
        if (!out.empty()) out += ' ';
        out += reading;
    }
    return out;
}

}  // namespace

TextNormalizer& TextNormalizer::shared() {
    static TextNormalizer instance(std::make_shared<platform::language::LinkGrammarTagger>());
    return instance;
}

TextNormalizer::TextNormalizer(std::shared_ptr<const platform::language::LexicalTagger> tagger)
    : tagger_(std::move(tagger)) {}

std::string TextNormalizer::normalize(std::string_view text) const { return callText(text, lexw_normalize); }

std::string TextNormalizer::tnNormalize(std::string_view text) const { return callText(text, lexw_tn_normalize); }

std::string TextNormalizer::tnNormalizeSentence(std::string_view text) const {
    return readInPieces(text, [](std::string_view piece) { return callText(piece, lexw_tn_normalize_sentence); });
}

ProtectedText TextNormalizer::protectSymbolWords(std::string_view text) const {
    return vocalith::protectSymbolWords(text, *tagger_);
}

std::string TextNormalizer::sentence(std::string_view text, std::optional<std::uint32_t> maxSpanTokens) const {
    if (text.find('\0') != std::string_view::npos) return std::string(text);
    return readInPieces(text, [&](std::string_view piece) {
        const ProtectedText protectedText = protectSymbolWords(piece);
        char* result = maxSpanTokens
                           ? lexw_normalize_sentence_with_options(protectedText.text.c_str(), 0, *maxSpanTokens, 0)
                           : lexw_normalize_sentence(protectedText.text.c_str());
        if (result == nullptr) return std::string(piece);
        return restoreSymbolWords(take(result, piece), protectedText.placeholders);
    });
}

std::string TextNormalizer::normalizeSentence(std::string_view text) const { return sentence(text, std::nullopt); }

std::string TextNormalizer::normalizeSentence(std::string_view text, std::uint32_t maxSpanTokens) const {
    return sentence(text, maxSpanTokens);
}

ASRResult TextNormalizer::normalize(const ASRResult& result) const {
    std::string text = normalizeSentence(result.text);
    if (text == result.text) return result;
    ASRResult out = result;
    out.text = std::move(text);
    out.performanceMetrics.reset();
    return out;
}

void TextNormalizer::addRule(std::string_view spoken, std::string_view written) const {
    const auto s = cString(spoken);
    const auto w = cString(written);
    if (s && w) lexw_add_rule(s->c_str(), w->c_str());
}

bool TextNormalizer::removeRule(std::string_view spoken) const {
    const auto s = cString(spoken);
    return s && lexw_remove_rule(s->c_str()) != 0;
}

void TextNormalizer::clearRules() const { lexw_clear_rules(); }

std::int64_t TextNormalizer::ruleCount() const { return static_cast<std::int64_t>(lexw_rule_count()); }

std::optional<std::string> TextNormalizer::version() const {
    const char* v = lexw_version();
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

}  // namespace vocalith
