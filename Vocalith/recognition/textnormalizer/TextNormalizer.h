#pragma once
// The speech package's face of Lexwright's rule-based operations (lexwright.h): strings in, the
// plain functions called, results copied and released at once. Whatever the library refuses comes
// back as the caller's text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Vocalith/recognition/asr/ASRResult.h"
#include "Vocalith/recognition/textnormalizer/SymbolWords.h"

namespace vocalith {

class TextNormalizer {
public:
    // The shared instance, made once, tagging with link-grammar.
    static TextNormalizer& shared();

    explicit TextNormalizer(std::shared_ptr<const platform::language::LexicalTagger> tagger);

    const bool isNativeAvailable = true;

    // English spoken to written, one text.
    std::string normalize(std::string_view text) const;
    // English written to spoken, one text and running text.
    std::string tnNormalize(std::string_view text) const;
    std::string tnNormalizeSentence(std::string_view text) const;
    // English spoken to written over running text, symbol words used as ordinary words protected;
    // a maximum span of 0 means the default 16.
    std::string normalizeSentence(std::string_view text) const;
    std::string normalizeSentence(std::string_view text, std::uint32_t maxSpanTokens) const;
    // The result with its text through normalizeSentence; unchanged when the text is. A changed
    // text drops the performance metrics (they no longer describe it); token timings are kept as
    // they are.
    ASRResult normalize(const ASRResult& result) const;

    ProtectedText protectSymbolWords(std::string_view text) const;

    // The process-wide custom rules of Lexwright, shared with every other caller.
    void addRule(std::string_view spoken, std::string_view written) const;
    bool removeRule(std::string_view spoken) const;
    void clearRules() const;
    std::int64_t ruleCount() const;

    std::optional<std::string> version() const;

private:
    std::string sentence(std::string_view text, std::optional<std::uint32_t> maxSpanTokens) const;

    std::shared_ptr<const platform::language::LexicalTagger> tagger_;
};

}  // namespace vocalith
