/*
 * Turns custom terms into logit bonuses for a greedy decoder. make builds the fixed part: a trie
 * of term forms, a trie of vocabulary pieces and the boosts for starting a term. While decoding,
 * choose picks a token from the logits plus the boosts of candidates, and observe appends an
 * emitted token's piece to the tail on which the next candidates depend. Terms and pieces go
 * through the same normalisation, without which the tries would not match. The candidate list is
 * cached until the tail changes.
 */
#include "Vocalith/recognition/nemotron/multilingual/NemotronVocabularyBias.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualTokenizer.h"

namespace vocalith {

namespace vocabulary_bias {

constexpr char32_t marker = U'\u2581';

// Kana and Hangul syllables count here as well as Chinese characters; code points beyond U+FFFF do
// not.
bool ideographic(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

bool whitespace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::u32string scalars(const icu::UnicodeString& text) {
    std::u32string out;
    out.reserve(static_cast<std::size_t>(text.length()));
    for (std::int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        out.push_back(static_cast<char32_t>(c));
        // Advances by one or two UTF-16 units, so a surrogate pair yields one scalar.
        i += U16_LENGTH(c);
    }
    return out;
}

// Lower-cased, then canonically composed.
std::u32string normalised(std::string_view text) {
    // Composing last lets a letter with a separate accent equal its single-scalar form. If ICU
    // cannot compose, the lower-cased text is used as it is.
    icu::UnicodeString lower =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    lower.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return scalars(lower);
    icu::UnicodeString composed = nfc->normalize(lower, status);
    return scalars(U_SUCCESS(status) ? composed : lower);
}

std::u32string utf8Scalars(std::string_view text) {
    std::u32string out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        // Ill-formed bytes give a negative value and are dropped.
        U8_NEXT(s, i, length, c);
        if (c >= 0) out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

// Counts characters after white space is removed: "a b" has two and is refused, while "東京" has two
// and passes. One ideographic scalar anywhere lowers the limit.
bool usable(const std::string& form) {
    const std::u32string all = utf8Scalars(form);
    std::string compact;
    bool anyIdeographic = false;
    for (const char32_t c : all) {
        if (whitespace(c)) continue;
        anyIdeographic = anyIdeographic || ideographic(c);
        icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(compact);
    }
    return characterCount(compact) >= (anyIdeographic ? 2u : 3u);
}

// "New York" -> "▁new▁york"; a form that opens with an ideograph gets no markers.
std::u32string pieceForm(const std::string& form) {
    // A run of white space makes a single marker, written only once another character follows, so
    // trailing spaces leave nothing. In "東京 tower" the space just disappears.
    const std::u32string text = normalised(form);
    const bool ideographicStart = !text.empty() && ideographic(text.front());
    std::u32string out;
    bool wordStart = true;
    for (const char32_t c : text) {
        if (whitespace(c)) {
            wordStart = true;
            continue;
        }
        if (wordStart && !ideographicStart) out.push_back(marker);
        wordStart = false;
        out.push_back(c);
    }
    return out;
}

}  // namespace vocabulary_bias

using namespace vocabulary_bias;

std::unique_ptr<NemotronVocabularyBias> NemotronVocabularyBias::make(
    const std::vector<CustomVocabularyTerm>& terms, const std::map<std::int64_t, std::string>& vocabulary,
    float defaultBoost) {
    std::unique_ptr<NemotronVocabularyBias> bias(new NemotronVocabularyBias());
    for (const auto& term : terms) {
        // A weight of 6 is used as given, a weight of 10 falls back to the default, and 0 or less
        // drops the term. The negated test below also drops a boost that is not a number.
        const float boost = term.weight && *term.weight <= maxBoost ? *term.weight : defaultBoost;
        if (!(boost > 0)) continue;
        std::vector<const std::string*> forms{&term.text};
        if (term.aliases)
            for (const auto& alias : *term.aliases) forms.push_back(&alias);
        for (const auto* form : forms) {
            // This leaves only the inner loop, but each later term stops at the same test, so no
            // form is added past the bound.
            if (bias->entries_.size() == maxForms) break;
            if (!usable(*form)) continue;
            auto piece = pieceForm(*form);
            if (piece.size() > maxPieceFormScalars) continue;
            // The longest piece form bounds the tail: older text could not be part of any match.
            // Forms skipped above do not raise it.
            bias->tailCap_ = std::max(bias->tailCap_, piece.size());
            bias->entries_.push_back({std::move(piece), boost});
        }
    }
    if (bias->entries_.empty()) return nullptr;

    for (const auto& [id, piece] : vocabulary) {
        // Special tokens and language tags are never boosted.
        if (piece.size() >= 2 && piece.front() == '<' && piece.back() == '>') continue;
        std::u32string key = normalised(piece);
        // Ids whose pieces differ only in case share one key and one trie node, so all of them can
        // be boosted. The key is moved away only after addPiece has read it.
        bias->addPiece(key, id);
        bias->pieceById_[id] = std::move(key);
    }
    for (std::size_t e = 0; e < bias->entries_.size(); ++e) {
        TrieNode* node = &bias->trieRoot_;
        for (const char32_t c : bias->entries_[e].pieceForm) {
            auto& child = node->children[c];
            if (!child) child = std::make_unique<TrieNode>();
            node = child.get();
            // Each node lists all entries that pass through it, so reaching a node gives every
            // form that begins with the text walked so far.
            node->entryIndices.push_back(e);
        }
    }
    // Starting a term does not depend on the tail, so these boosts are computed once and
    // candidates copies them.
    for (const auto& entry : bias->entries_)
        bias->addPrefixCandidates(entry.pieceForm, 0, entry.boost, bias->freshStartCandidates_);
    bias->tail_.reserve(bias->tailCap_ * 2);
    return bias;
}

// An edge key packs the parent node above 21 bits of scalar, enough for the largest code point,
// 0x10FFFF: node 3 and 'a' give 3 * 2097152 + 97 = 6291553. A new child's number is the size of
// idsByPieceNode_ before it grows, so the number is also its index there.
void NemotronVocabularyBias::addPiece(const std::u32string& piece, std::int64_t id) {
    std::uint32_t node = 0;
    for (const char32_t c : piece) {
        const auto [edge, added] = pieceEdges_.try_emplace(
            (std::uint64_t(node) << 21) | std::uint64_t(c & 0x1FFFFF), static_cast<std::uint32_t>(idsByPieceNode_.size()));
        if (added) idsByPieceNode_.emplace_back();
        node = edge->second;
    }
    idsByPieceNode_[node].push_back(id);
}

// The key must be packed exactly as in addPiece.
std::optional<std::uint32_t> NemotronVocabularyBias::pieceChild(std::uint32_t node, char32_t scalar) const {
    const auto it = pieceEdges_.find((std::uint64_t(node) << 21) | std::uint64_t(scalar & 0x1FFFFF));
    return it == pieceEdges_.end() ? std::nullopt : std::optional(it->second);
}

// Boosts each vocabulary piece that matches the form from start onwards. For "▁new▁york" at 0, "▁"
// and "▁n" are passed over, while "▁ne" and "▁new" qualify. At 4, after "▁new", the bare "▁" is
// still passed over but "▁y" qualifies, because the one-letter rule holds only for a fresh start.
void NemotronVocabularyBias::addPrefixCandidates(const std::u32string& piece, std::size_t start, float boost,
                                                 std::unordered_map<std::int64_t, float>& into) const {
    // The whole form has already been emitted, so there is nothing to continue.
    if (start >= piece.size()) return;
    // A one-letter word-start piece never opens a fresh start.
    const bool freshWord = start == 0 && piece.front() == marker;
    std::size_t letters = 0;
    std::uint32_t node = 0;
    // One walk down the pieces' trie: no longer piece begins here once a scalar has no child.
    for (std::size_t end = start + 1; end <= piece.size(); ++end) {
        const auto child = pieceChild(node, piece[end - 1]);
        if (!child) break;
        node = *child;
        if (piece[end - 1] != marker) ++letters;
        if (end - start == 1 && piece[start] == marker) continue;
        if (freshWord && letters < 2) continue;
        for (const auto id : idsByPieceNode_[node]) {
            // Where several forms want the same token the largest boost counts; boosts do not add
            // up.
            auto [slot, inserted] = into.try_emplace(id, boost);
            if (!inserted && slot->second < boost) slot->second = boost;
        }
    }
}

// The returned reference holds until observe, reset or restoreHistory drops the cache.
const std::vector<NemotronVocabularyBias::Candidate>& NemotronVocabularyBias::candidates() {
    if (cached_) return *cached_;
    auto map = freshStartCandidates_;
    const std::size_t n = tail_.size();
    // Tries each suffix of the tail as the beginning of a form. With the tail "▁new" and the form
    // "▁new▁york", the suffix at 0 matches four scalars, so continuations start at index 4; "new"
    // at 1 finds no child of the root. The clamp matters after restoreHistory, which does not
    // shorten the text it is given.
    for (std::size_t i = n > tailCap_ ? n - tailCap_ : 0; i < n; ++i) {
        const TrieNode* node = &trieRoot_;
        for (std::size_t k = i; k < n && node; ++k) {
            const auto it = node->children.find(tail_[k]);
            node = it == node->children.end() ? nullptr : it->second.get();
        }
        if (!node) continue;
        for (const auto e : node->entryIndices)
            addPrefixCandidates(entries_[e].pieceForm, n - i, entries_[e].boost, map);
    }
    std::vector<Candidate> list;
    list.reserve(map.size());
    for (const auto& [id, boost] : map) list.push_back({id, boost});
    // The hash map has no fixed order; sorting makes ties in choose come out the same each time.
    std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.tokenId < b.tokenId; });
    cached_ = std::move(list);
    return *cached_;
}

void NemotronVocabularyBias::observe(std::int64_t tokenId) {
    const auto it = pieceById_.find(tokenId);
    if (it == pieceById_.end()) return;
    tail_ += it->second;
    // Keeps the newest scalars: with a cap of 9, a tail of 8 plus a piece of 4 loses its first 3.
    if (tail_.size() > tailCap_) tail_.erase(0, tail_.size() - tailCap_);
    cached_.reset();
}

// Leaves just the fresh-start boosts in force; the terms and tries stay as built.
void NemotronVocabularyBias::reset() {
    tail_.clear();
    cached_.reset();
}

// Does not touch the tail, so the caller must pass the emitted token to observe. Empty logits give
// 0 for both ids.
NemotronVocabularyBias::Choice NemotronVocabularyBias::choose(std::span<const float> logits) {
    if (logits.empty()) return {};
    const auto raw = static_cast<std::int64_t>(std::max_element(logits.begin(), logits.end()) - logits.begin());
    Choice choice{raw, raw};
    float best = logits[static_cast<std::size_t>(raw)];
    for (const auto& candidate : candidates()) {
        // Guards the index below, as the vocabulary may hold ids outside the logits.
        if (candidate.tokenId < 0 || static_cast<std::size_t>(candidate.tokenId) >= logits.size()) continue;
        const float score = logits[static_cast<std::size_t>(candidate.tokenId)] + candidate.boost;
        // The plain winner competes unboosted unless it is a candidate too. Say id 7 leads with
        // 10.0 and id 3 has 6.0 + 4.5 = 10.5: id 3 is chosen, but if id 7 also has a boost of 4.5,
        // its 14.5 wins it back.
        if (score > best) {
            best = score;
            choice.chosen = candidate.tokenId;
        }
    }
    return choice;
}

std::vector<std::u32string> NemotronVocabularyBias::pieceForms() const {
    std::vector<std::u32string> out;
    for (const auto& entry : entries_) out.push_back(entry.pieceForm);
    return out;
}

// Uses the same limit as make, so a weight of exactly maxBoost is not counted.
std::size_t overweightTermCount(const std::vector<CustomVocabularyTerm>& terms) {
    return static_cast<std::size_t>(std::count_if(terms.begin(), terms.end(), [](const CustomVocabularyTerm& t) {
        return t.weight && *t.weight > NemotronVocabularyBias::maxBoost;
    }));
}

// The upper bound is exclusive, and a vocabSize of 0 or less gives an empty map.
std::map<std::int64_t, std::string> biasVocabulary(const NemotronMultilingualTokenizer& tokenizer,
                                                   std::int64_t vocabSize) {
    std::map<std::int64_t, std::string> out;
    for (const auto& [id, piece] : tokenizer.base().vocabulary())
        if (id >= 0 && id < vocabSize) out.emplace(id, piece);
    return out;
}

// "FALSE" and "0" turn the log off; any other text turns it on, even "no" or "00".
bool biasLogValueEnabled(const char* value) {
    if (!value || !*value) return false;
    std::string lower(value);
    for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return lower != "0" && lower != "false";
}

bool biasLogEnabled() {
    // A local static is initialised once even with several threads, so changing the variable after
    // the first call has no effect.
    static const bool enabled = biasLogValueEnabled(std::getenv("VOCALITH_BIAS_LOG"));
    return enabled;
}

void logBiasFlip(std::ostream& out, const NemotronMultilingualTokenizer* tokenizer, std::int64_t blankIdx,
                 std::int64_t from, std::int64_t to, float fromLogit, float toLogit, std::optional<bool> enabled) {
    if (!enabled.value_or(biasLogEnabled())) return;
    const auto piece = [&](std::int64_t id) -> std::string {
        if (!tokenizer) return "?";
        return tokenizer->rawToken(id).value_or("?");
    };
    const std::string fromText = from == blankIdx ? "<blank>" : piece(from);
    // One write, so lines from recognizers on other threads never interleave.
    const std::string line = "bias-flip: '" + fromText + "'(" + decimalText(fromLogit) + ") -> '" + piece(to) + "'(" +
                             decimalText(toLogit) + ")\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    // Flushed per line so that a flip shows up at once even on a buffered stream.
    out.flush();
}

}  // namespace vocalith
