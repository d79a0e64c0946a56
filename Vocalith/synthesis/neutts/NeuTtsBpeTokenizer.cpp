#include "Vocalith/synthesis/neutts/NeuTtsBpeTokenizer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/TokenizerJson.h"

namespace vocalith {

NeuTtsBpeTokenizer::TokenizerError::TokenizerError(std::string detail, std::string description)
    : ErrorKind(domainName, 0, std::move(description)), detail_(std::move(detail)) {}

NeuTtsBpeTokenizer::TokenizerError NeuTtsBpeTokenizer::TokenizerError::malformedTokenizerJson(std::string detail) {
    std::string text = "Malformed tokenizer.json: " + detail;
    return TokenizerError(std::move(detail), std::move(text));
}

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
    for (const auto& step : *list)
        if (auto found = splitRegexPattern(step)) return found;
    return std::nullopt;
}

NeuTtsBpeTokenizer::NeuTtsBpeTokenizer(std::unordered_map<std::string, std::int64_t> vocab, BpeMergeRanks mergeRank,
                                       std::unordered_map<std::string, std::int64_t> addedTokens,
                                       SplitRegex splitRegex)
    : vocab_(std::move(vocab)),
      addedTokens_(std::move(addedTokens)),
      mergeRank_(std::move(mergeRank)),
      splitRegex_(std::move(splitRegex)),
      byteChars_(bytesToUnicode()) {}

NeuTtsBpeTokenizer NeuTtsBpeTokenizer::fromJson(std::string_view text) {
    TokenizerJsonTables t = readTokenizerJson(text);
    if (!t.rootIsObject) throw TokenizerError::malformedTokenizerJson("root is not an object");
    if (!t.modelIsObject || !t.vocabIsObject) throw TokenizerError::malformedTokenizerJson("missing model.vocab");
    if (!t.mergesIsArray) throw TokenizerError::malformedTokenizerJson("missing model.merges");
    // A list that is not all objects is of another shape: an empty table, as the Chatterbox reader has it.
    std::unordered_map<std::string, std::int64_t> added;
    if (t.addedTokensAreObjects)
        for (auto& [content, id] : t.addedTokens) added.insert_or_assign(std::move(content), id);
    nlohmann::json root = nlohmann::json::object();
    if (!t.preTokenizer.is_null()) root["pre_tokenizer"] = std::move(t.preTokenizer);
    SplitRegex regex(splitPattern(root).value_or(std::string(defaultSplitPattern)));
    return NeuTtsBpeTokenizer(std::move(t.vocab), std::move(t.mergeRanks), std::move(added), std::move(regex));
}

NeuTtsBpeTokenizer::NeuTtsBpeTokenizer(const std::filesystem::path& url)
    : NeuTtsBpeTokenizer(fromJson(readWholeFile(url))) {}

std::vector<std::int64_t> NeuTtsBpeTokenizer::encode(std::string_view text) const {
    std::vector<std::int64_t> ids;
    for (const std::string& piece : splitRegex_.pieces(text)) {
        for (const std::string& symbol : bpeMerge(byteLevelSymbols(piece, byteChars_), mergeRank_)) {
            const auto found = vocab_.find(symbol);
            if (found != vocab_.end()) ids.push_back(found->second);
        }
    }
    return ids;
}

}  // namespace vocalith
