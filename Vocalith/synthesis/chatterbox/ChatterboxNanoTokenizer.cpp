/*
 * Encodes text as token ids with byte-level BPE, using a vocabulary, a merge list and a table of
 * added tokens. Construction parses these from disk or memory, and validate then bounds the ids by
 * an embedding table's row count. encode separates added tokens first, splits the remaining text
 * with a regular expression, merges the byte symbols of each piece by rank and looks up the
 * results. It does not normalize punctuation itself, so a caller who wants that runs
 * normalizePunctuation beforehand.
 */
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoTokenizer.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/unistr.h>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/TokenizerJson.h"
#include "platform/core/Error.h"

namespace vocalith {
namespace {

bool validUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT advances i past the sequence and sets c negative when it is ill-formed,
        // including one cut off by the end of the text. Empty text passes.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// Shared by the vocabulary and the added tokens. One bad id rejects the whole file, and the name
// appears in the message to tell which file it was.
std::vector<std::pair<std::string, std::int64_t>> idPairs(const std::string& name, std::string_view text) {
    auto table = readTokenIdTable(text);
    if (!table) throw ChatterboxError::malformedAsset(name + ": not an object");
    std::vector<std::pair<std::string, std::int64_t>> pairs;
    pairs.reserve(table->size());
    for (auto& [key, id] : *table) {
        if (!id) throw ChatterboxError::malformedAsset(name + ": non-integer id for '" + key + "'");
        pairs.emplace_back(key, *id);
    }
    return pairs;
}

std::vector<chatterbox_text::AddedTokenMatcher::Token> addedTokensOf(const std::string& name, std::string_view text) {
    std::vector<chatterbox_text::AddedTokenMatcher::Token> tokens;
    for (auto& [content, id] : idPairs(name, text)) tokens.push_back({std::move(content), id});
    return tokens;
}

std::unordered_map<std::string, std::int64_t> vocabOf(const std::string& name, std::string_view text) {
    std::unordered_map<std::string, std::int64_t> vocab;
    auto pairs = idPairs(name, text);
    vocab.reserve(pairs.size());
    // If a key occurs twice among the pairs, the later id wins.
    for (auto& [key, id] : pairs) vocab.insert_or_assign(std::move(key), id);
    return vocab;
}

// Returns the view it was given, so the check fits inside a constructor initializer. The view must
// not be kept: parseMerges copies each rule into its own string before the file text goes away.
std::string_view checkedMerges(std::string_view text) {
    if (!validUtf8(text))
        throw platform::Error(std::string(platform::domains::cocoa), 261,
                              "The file \u201Cmerges.txt\u201D couldn\u2019t be opened using text encoding Unicode (UTF-8).");
    return text;
}

}  // namespace

// A rule's rank is its position among the lines kept; headers and blank lines use up no number.
// "#version", "h e", "", "l l" on four lines give "h e" rank 0 and "l l" rank 1. A repeated rule
// takes its later rank.
BpeMergeRanks ChatterboxNanoTokenizer::parseMerges(std::string_view text) {
    BpeMergeRanks ranks;
    std::int64_t rank = 0;
    std::size_t from = 0;
    // The bound includes text.size(), so text ending in a line feed gets one last empty line,
    // which is skipped before the loop breaks.
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        const bool lineFeed = end != std::string_view::npos;
        if (!lineFeed) end = text.size();
        std::string_view line = text.substr(from, end - from);
        // A CR LF file: the CR belongs to the line end, not to the rule.
        if (lineFeed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only a version header is skipped: real tables hold merges of "#" characters ("# #",
        // "## ##", "#$ #$"), and dropping them changes the ids of any text with a run of "#".
        if (!line.empty() && !line.starts_with("#version")) ranks.insert_or_assign(std::string(line), rank++);
        if (!lineFeed) break;
        from = end + 1;
    }
    return ranks;
}

ChatterboxNanoTokenizer::ChatterboxNanoTokenizer(const std::filesystem::path& vocabURL,
                                                 const std::filesystem::path& mergesURL,
                                                 const std::filesystem::path& addedTokensURL)
    : vocab_(vocabOf(vocabURL.filename().string(), readWholeFile(vocabURL))),
      addedTokens_({}),
      mergeRank_(parseMerges(checkedMerges(readWholeFile(mergesURL)))),
      splitRegex_(splitPattern),
      byteChars_(bytesToUnicode()) {
    // The matcher starts empty and is replaced here, after the initializers, so an error in the
    // vocabulary or merges is reported before one in the added tokens.
    addedTokens_ = chatterbox_text::AddedTokenMatcher(
        addedTokensOf(addedTokensURL.filename().string(), readWholeFile(addedTokensURL)));
}

// The in-memory counterpart runs the same parsing and checks; the names in files serve the error
// messages.
ChatterboxNanoTokenizer::ChatterboxNanoTokenizer(const Files& files)
    : vocab_(vocabOf(files.vocabName, files.vocab)),
      addedTokens_({}),
      mergeRank_(parseMerges(checkedMerges(files.merges))),
      splitRegex_(splitPattern),
      byteChars_(bytesToUnicode()) {
    addedTokens_ = chatterbox_text::AddedTokenMatcher(addedTokensOf(files.addedTokensName, files.addedTokens));
}

// The range is half-open: a vocabSize of 50 admits ids 0 to 49. The first id outside it throws.
void ChatterboxNanoTokenizer::validate(std::int64_t vocabSize) const {
    const std::string range = " outside 0..<" + std::to_string(vocabSize);
    for (const auto& [token, id] : vocab_)
        if (id < 0 || id >= vocabSize)
            throw ChatterboxError::malformedAsset("vocab id " + std::to_string(id) + " for '" + token + "'" + range);
    // Added tokens reach the output of encode without passing through vocab_, so they need their
    // own check.
    for (const auto& token : addedTokens_.tokens())
        if (token.id < 0 || token.id >= vocabSize)
            throw ChatterboxError::malformedAsset("added-token id " + std::to_string(token.id) + " for '" +
                                                  token.content + "'" + range);
}

// Just the replacement pairs and the list of sentence enders are particular to Nano; the shared
// chatterbox_text routine does the work.
std::string ChatterboxNanoTokenizer::normalizePunctuation(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> replacements[] = {
        {"\u2026", ", "}, {":", ","},  {"\u2014", "-"}, {"\u2013", "-"}, {" ,", ","},
        {"\u201C", "\""}, {"\u201D", "\""}, {"\u2018", "'"}, {"\u2019", "'"},
    };
    static constexpr std::string_view enders[] = {".", "!", "?", "-", ","};
    return chatterbox_text::normalizePunctuation(text, replacements, enders);
}

std::vector<std::int64_t> ChatterboxNanoTokenizer::encode(std::string_view text) const {
    std::vector<std::int64_t> ids;
    for (const auto& segment : addedTokens_.split(text)) {
        // An added token becomes its single id directly, never split or merged.
        if (segment.added) {
            ids.push_back(segment.id);
            continue;
        }
        for (const std::string& piece : splitRegex_.pieces(segment.text)) {
            for (const std::string& symbol : bpeMerge(byteLevelSymbols(piece, byteChars_), mergeRank_)) {
                const auto found = vocab_.find(symbol);
                // A symbol missing from the vocabulary is dropped without a placeholder, so the
                // result can hold fewer ids than there were symbols.
                if (found != vocab_.end()) ids.push_back(found->second);
            }
        }
    }
    return ids;
}

}  // namespace vocalith
