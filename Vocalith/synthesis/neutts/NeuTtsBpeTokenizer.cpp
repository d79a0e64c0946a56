/*
 * Turns text into the language model's token ids with byte-level BPE, using tables read from
 * tokenizer.json. fromJson checks the document's shape, fills the vocabulary, merge ranks and
 * added tokens and picks the split pattern; the path constructor reads the file and hands its
 * contents to it. encode then cuts the text with the split regex, maps each piece to byte symbols,
 * merges them by rank and looks up the results. Added tokens take no part in encode, so a caller
 * that needs a marker's id looks it up in addedTokens().
 */
#include "Vocalith/synthesis/neutts/NeuTtsBpeTokenizer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/TokenizerJson.h"
#include "Vocalith/foundation/OutsideJson.h"

namespace vocalith {

NeuTtsBpeTokenizer::TokenizerError::TokenizerError(std::string detail, std::string description)
    : ErrorKind(domainName, 0, std::move(description)), detail_(std::move(detail)) {}

NeuTtsBpeTokenizer::TokenizerError NeuTtsBpeTokenizer::TokenizerError::malformedTokenizerJson(std::string detail) {
    // The message is built before detail is moved into the error; in the other order the text
    // would lose it.
    std::string text = "Malformed tokenizer.json: " + detail;
    return TokenizerError(std::move(detail), std::move(text));
}

// Each step checks presence and type before reading, so an unexpected shape gives nullopt rather
// than a JSON exception.
std::optional<std::string> NeuTtsBpeTokenizer::splitRegexPattern(const nlohmann::json& preTokenizer) {
    if (!preTokenizer.is_object()) return std::nullopt;
    const auto type = preTokenizer.find("type");
    if (type == preTokenizer.end() || !type->is_string() || type->get<std::string>() != "Split") return std::nullopt;
    const auto pattern = preTokenizer.find("pattern");
    if (pattern == preTokenizer.end() || !pattern->is_object()) return std::nullopt;
    const auto regex = pattern->find("Regex");
    if (regex == pattern->end() || !regex->is_string()) return std::nullopt;
    return regex->get<std::string>();
}

std::optional<std::string> NeuTtsBpeTokenizer::splitPattern(const nlohmann::json& root) {
    if (!root.is_object()) return std::nullopt;
    const auto pre = root.find("pre_tokenizer");
    if (pre == root.end() || !pre->is_object()) return std::nullopt;
    if (auto direct = splitRegexPattern(*pre)) return direct;
    const auto list = pre->find("pretokenizers");
    if (list == pre->end() || !list->is_array()) return std::nullopt;
    // Only one level is searched: a step that holds a list of its own is not entered.
    for (const auto& step : *list)
        if (auto found = splitRegexPattern(step)) return found;
    return std::nullopt;
}

// The byte-to-symbol table does not depend on the file, so it is built here and not passed in.
NeuTtsBpeTokenizer::NeuTtsBpeTokenizer(std::unordered_map<std::string, std::int64_t> vocab, BpeMergeRanks mergeRank,
                                       std::unordered_map<std::string, std::int64_t> addedTokens,
                                       SplitRegex splitRegex)
    : vocab_(std::move(vocab)),
      addedTokens_(std::move(addedTokens)),
      mergeRank_(std::move(mergeRank)),
      splitRegex_(std::move(splitRegex)),
      byteChars_(bytesToUnicode()) {}

NeuTtsBpeTokenizer NeuTtsBpeTokenizer::fromJson(std::string_view text) {
    const nlohmann::json root = parseOutsideJson(text, tokenizerJsonBounds);
    if (!root.is_object()) throw TokenizerError::malformedTokenizerJson("root is not an object");
    const auto model = root.find("model");
    if (model == root.end() || !model->is_object()) throw TokenizerError::malformedTokenizerJson("missing model.vocab");
    const auto vocabValue = model->find("vocab");
    if (vocabValue == model->end() || !vocabValue->is_object())
        throw TokenizerError::malformedTokenizerJson("missing model.vocab");
    std::unordered_map<std::string, std::int64_t> vocab;
    vocab.reserve(vocabValue->size());
    // An id that jsonInteger does not accept drops its own entry only and the load goes on.
    for (const auto& [token, id] : vocabValue->items())
        if (const auto n = jsonInteger(id)) vocab.insert_or_assign(token, *n);

    const auto merges = model->find("merges");
    if (merges == model->end() || !merges->is_array())
        throw TokenizerError::malformedTokenizerJson("missing model.merges");
    BpeMergeRanks ranks = jsonMergeRanks(*merges);

    std::unordered_map<std::string, std::int64_t> added;
    // A list that is not all objects is of another shape: an empty table, as the Chatterbox reader has it.
    const auto list = root.find("added_tokens");
    if (list != root.end() && list->is_array() &&
        std::all_of(list->begin(), list->end(), [](const nlohmann::json& e) { return e.is_object(); })) {
        for (const auto& token : *list) {
            const auto content = token.find("content");
            const auto id = token.find("id");
            // Incomplete entries are skipped one by one. When a content string occurs twice, the
            // later id replaces the earlier.
            if (content == token.end() || !content->is_string() || id == token.end()) continue;
            if (const auto n = jsonInteger(*id)) added.insert_or_assign(content->get<std::string>(), *n);
        }
    }

    // The default also applies when the file has a pre-tokenizer but no Split step with a Regex.
    SplitRegex regex(splitPattern(root).value_or(std::string(defaultSplitPattern)));
    return NeuTtsBpeTokenizer(std::move(vocab), std::move(ranks), std::move(added), std::move(regex));
}

NeuTtsBpeTokenizer::NeuTtsBpeTokenizer(const std::filesystem::path& url)
    : NeuTtsBpeTokenizer(fromJson(readWholeFile(url))) {}

std::vector<std::int64_t> NeuTtsBpeTokenizer::encode(std::string_view text) const {
    std::vector<std::int64_t> ids;
    // With the default pattern "don't 12" is matched as "don", "'t", " ", "1", "2". Merges work
    // inside one piece and never across two.
    for (const std::string& piece : splitRegex_.pieces(text)) {
        for (const std::string& symbol : bpeMerge(byteLevelSymbols(piece, byteChars_), mergeRank_)) {
            // A merged symbol without a vocabulary entry yields no id and no error, so the result
            // can be shorter than the symbol list.
            const auto found = vocab_.find(symbol);
            if (found != vocab_.end()) ids.push_back(found->second);
        }
    }
    return ids;
}

}  // namespace vocalith
