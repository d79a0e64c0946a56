/*
 * Builds a BPE tokenizer from a tokenizer JSON file and turns text plus a language code into token
 * ids. Encoding puts the bracketed language code in front of the lower-cased, decomposed text and
 * writes spaces as a marker. It then cuts out added tokens, splits the rest with the regex and
 * merges code points by rank. Punctuation normalisation is a separate static step that encode does
 * not perform, so callers apply it first.
 */
#include "Vocalith/synthesis/chatterbox/ChatterboxTokenizer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/TokenizerJson.h"
#include "Vocalith/foundation/OutsideJson.h"

namespace vocalith {
namespace {

// Lower-cased with the full case mapping, then in form NFKD.
std::string lowerDecomposed(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The root locale keeps the result independent of the host's language settings, such as
    // Turkish rules for the letter I.
    u.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    // If ICU cannot supply the normalizer or normalising fails, the lower-cased text is used
    // without decomposition.
    if (U_SUCCESS(status)) {
        icu::UnicodeString folded = nfkd->normalize(u, status);
        if (U_SUCCESS(status)) u = std::move(folded);
    }
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Cuts UTF-8 into one string per code point, the starting symbols for the BPE merges.
std::vector<std::string> scalars(std::string_view piece) {
    std::vector<std::string> out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
    const auto length = static_cast<std::int32_t>(piece.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t from = i;
        UChar32 c = 0;
        // The macro advances i even on malformed bytes, so the loop ends and those bytes are
        // copied as they are; the decoded value in c is not needed.
        U8_NEXT(bytes, i, length, c);
        out.emplace_back(piece.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(i - from)));
    }
    return out;
}

}  // namespace

ChatterboxTokenizer::ChatterboxTokenizer(std::unordered_map<std::string, std::int64_t> vocab,
                                         std::vector<chatterbox_text::AddedTokenMatcher::Token> addedTokens,
                                         BpeMergeRanks mergeRank)
    : vocab_(std::move(vocab)),
      addedTokens_(std::move(addedTokens)),
      mergeRank_(std::move(mergeRank)),
      splitRegex_(splitPattern) {
    // Without an "[UNK]" entry unkId_ keeps its initial value, which validate still checks against
    // the range.
    if (const auto unk = vocab_.find("[UNK]"); unk != vocab_.end()) unkId_ = unk->second;
}

ChatterboxTokenizer::ChatterboxTokenizer(const std::filesystem::path& url)
    : ChatterboxTokenizer(fromJson(readWholeFile(url))) {}

// The vocabulary is required and its absence throws; added tokens and merges are optional.
ChatterboxTokenizer ChatterboxTokenizer::fromJson(std::string_view text) {
    const nlohmann::json root = parseOutsideJson(text, tokenizerJsonBounds);
    const auto missing = [] { return ChatterboxError::malformedAsset("tokenizer json missing model.vocab"); };
    if (!root.is_object()) throw missing();
    const auto model = root.find("model");
    if (model == root.end() || !model->is_object()) throw missing();
    const auto vocabValue = model->find("vocab");
    if (vocabValue == model->end() || !vocabValue->is_object()) throw missing();

    std::unordered_map<std::string, std::int64_t> vocab;
    vocab.reserve(vocabValue->size());
    for (const auto& [key, value] : vocabValue->items()) {
        const auto id = jsonInteger(value);
        if (!id) throw ChatterboxError::malformedAsset("tokenizer json: non-integer id for vocab entry '" + key + "'");
        vocab.insert_or_assign(key, *id);
    }

    std::vector<chatterbox_text::AddedTokenMatcher::Token> added;
    const auto list = root.find("added_tokens");
    // A missing list, a non-array or an array with any non-object element counts as having no
    // added tokens. Once the elements are all objects, a bad field in one of them throws instead.
    const bool objects = list != root.end() && list->is_array() &&
                         std::all_of(list->begin(), list->end(), [](const nlohmann::json& e) { return e.is_object(); });
    if (objects) {
        for (const auto& entry : *list) {
            const auto content = entry.find("content");
            const auto id = entry.find("id");
            std::optional<std::int64_t> n;
            if (id != entry.end()) n = jsonInteger(*id);
            if (entry.empty() || content == entry.end() || !content->is_string() || !n)
                throw ChatterboxError::malformedAsset("tokenizer json: malformed added_tokens entry");
            added.push_back({content->get<std::string>(), *n});
        }
    }

    BpeMergeRanks ranks;
    // Without a merges array the ranks stay empty.
    if (const auto merges = model->find("merges"); merges != model->end() && merges->is_array())
        ranks = jsonMergeRanks(*merges);
    return ChatterboxTokenizer(std::move(vocab), std::move(added), std::move(ranks));
}

// Ids are used as row numbers in the text embedding table, so a vocabSize of 100 accepts 0 to 99.
// The unknown id is checked on its own because encode can emit it even when the vocabulary has no
// such entry.
void ChatterboxTokenizer::validate(std::int64_t vocabSize) const {
    const std::string range = " outside 0..<" + std::to_string(vocabSize);
    for (const auto& [token, id] : vocab_)
        if (id < 0 || id >= vocabSize)
            throw ChatterboxError::malformedAsset("tokenizer vocab id " + std::to_string(id) + " for '" + token + "'" +
                                                  range);
    for (const auto& token : addedTokens_.tokens())
        if (token.id < 0 || token.id >= vocabSize)
            throw ChatterboxError::malformedAsset("tokenizer added-token id " + std::to_string(token.id) + " for '" +
                                                  token.content + "'" + range);
    if (unkId_ < 0 || unkId_ >= vocabSize)
        throw ChatterboxError::malformedAsset("tokenizer [UNK] id " + std::to_string(unkId_) + " out of range");
}

std::string ChatterboxTokenizer::normalizePunctuation(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> replacements[] = {
        {"...", ", "}, {"\u2026", ", "}, {":", ","},      {" - ", ", "},     {";", ", "},       {"\u2014", "-"},
        {"\u2013", "-"}, {" ,", ","},   {"\u201C", "\""}, {"\u201D", "\""}, {"\u2018", "'"}, {"\u2019", "'"},
    };
    static constexpr std::string_view enders[] = {".", "!", "?", "-", ",", "\u3001", "\uFF0C", "\u3002", "\uFF1F", "\uFF01"};
    // Empty input returns the shared helper's result unchanged; the fallback below applies to
    // non-empty text that normalises to nothing, which becomes a single full stop.
    if (text.empty()) return chatterbox_text::normalizePunctuation(text, replacements, enders);
    std::string out = chatterbox_text::normalizePunctuation(text, replacements, enders);
    return out.empty() ? "." : out;
}

std::vector<std::int64_t> ChatterboxTokenizer::encode(std::string_view text, std::string_view language) const {
    std::string working = "[";
    {
        // The language code is lower-cased without decomposition.
        icu::UnicodeString code =
            icu::UnicodeString::fromUTF8(icu::StringPiece(language.data(), static_cast<std::int32_t>(language.size())));
        code.toLower(icu::Locale::getRoot());
        // Appends to working, so the opening bracket stays in front: "EN" gives "[en" at this
        // point.
        code.toUTF8String(working);
    }
    working += "]" + lowerDecomposed(text);
    // Must follow the lower-casing, which would otherwise turn the marker into "[space]". For "EN"
    // and "Hi A" the string is now "[en]hi[SPACE]a".
    chatterbox_text::replaceAll(working, " ", "[SPACE]");

    std::vector<std::int64_t> ids;
    for (const auto& segment : addedTokens_.split(working, "[")) {
        // An added token maps straight to its id and bypasses both the regex and the merges.
        if (segment.added) {
            ids.push_back(segment.id);
            continue;
        }
        for (const std::string& piece : splitRegex_.pieces(segment.text)) {
            // Unknown symbols are replaced after merging, so a piece yields one unknown id per
            // unmatched symbol, not one for the whole piece.
            for (const std::string& symbol : bpeMerge(scalars(piece), mergeRank_)) {
                const auto found = vocab_.find(symbol);
                ids.push_back(found != vocab_.end() ? found->second : unkId_);
            }
        }
    }
    return ids;
}

}  // namespace vocalith
