/*
 * Turns vocabulary text into a token-to-id map and uses it to build fixed-length network inputs.
 * Loading checks the encoding and hands the text to the parser, which numbers the lines and passes
 * the map to the constructor. The constructor resolves the four special ids once, so encoding can
 * rely on them and never fails on an unknown character.
 */
#include "Vocalith/synthesis/g2p/mandarin/MandarinBertTokenizer.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

// The enumerator's value becomes the numeric error code, so reordering the cases changes the
// codes.
MandarinBertTokenizer::LoadError::LoadError(Case c, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c) {}

MandarinBertTokenizer::LoadError MandarinBertTokenizer::LoadError::missingSpecialToken(const std::string& token) {
    return {Case::missingSpecialToken, "BERT vocab is missing required special token '" + token + "'"};
}

MandarinBertTokenizer::LoadError MandarinBertTokenizer::LoadError::emptyVocab(const std::filesystem::path& file) {
    return {Case::emptyVocab, "BERT vocab at " + file.string() + " is empty"};
}

MandarinBertTokenizer MandarinBertTokenizer::load(const std::filesystem::path& vocabFile) {
    const std::string text = platform::paths::readModelFolderFile(vocabFile, "read BERT vocab");
    // The predicate accepts every scalar, so only malformed text fails here.
    if (!allScalars(text, [](std::int32_t) { return true; }))
        throw std::filesystem::filesystem_error("read BERT vocab: not UTF-8 text", vocabFile,
                                                std::make_error_code(std::errc::illegal_byte_sequence));
    return parse(text, vocabFile);
}

MandarinBertTokenizer MandarinBertTokenizer::parse(std::string_view text, const std::filesystem::path& vocabFile) {
    if (text.empty()) throw LoadError::emptyVocab(vocabFile);

    std::unordered_map<std::string, std::int32_t> vocab;
    std::size_t lineStart = 0;
    // The file cap keeps the line count far below the 32-bit id range.
    for (std::int32_t id = 0; lineStart <= text.size(); ++id) {
        // For "a\r\nb\n" the lines are "a" with id 0 and "b" with id 1; the next start is 5, the
        // text's size, and the loop ends without a third token.
        const auto feed = text.find('\n', lineStart);
        const bool last = feed == std::string::npos;
        std::string_view line(text.data() + lineStart, (last ? text.size() : feed) - lineStart);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (last && line.empty() && lineStart == text.size()) break;  // the text ended with a line feed
        // A blank line inside the text is stored as the empty token and still uses up an id, which
        // keeps later ids equal to their line numbers. A repeated token keeps its last id.
        vocab.insert_or_assign(std::string(line), id);
        if (last) break;
        lineStart = feed + 1;
    }
    return MandarinBertTokenizer(std::move(vocab));
}

MandarinBertTokenizer::MandarinBertTokenizer(std::unordered_map<std::string, std::int32_t> vocab)
    : vocab_(std::move(vocab)) {
    // Searches the member, because the parameter has already been moved from.
    auto idOf = [&](const char* token) {
        const auto it = vocab_.find(token);
        if (it == vocab_.end()) throw LoadError::missingSpecialToken(token);
        return it->second;
    };
    clsId_ = idOf("[CLS]");
    sepId_ = idOf("[SEP]");
    padId_ = idOf("[PAD]");
    unkId_ = idOf("[UNK]");
}

MandarinBertTokenizer::Encoded MandarinBertTokenizer::encode(const std::vector<std::string>& chars,
                                                             int maxLength) const {
    // Raising the length to 2 before the unsigned subtraction keeps length - 2 from wrapping
    // round.
    const auto length = static_cast<std::size_t>(std::max(maxLength, 2));
    const std::size_t kept = std::min(chars.size(), length - 2);
    Encoded out;
    out.inputIds.reserve(length);
    out.tokenPositionForChar.reserve(kept);
    out.inputIds.push_back(clsId_);
    for (std::size_t i = 0; i < kept; ++i) {
        // Taken before the id is pushed, so the first character gets position 1, after [CLS].
        out.tokenPositionForChar.push_back(static_cast<std::int64_t>(out.inputIds.size()));
        const auto it = vocab_.find(chars[i]);
        out.inputIds.push_back(it == vocab_.end() ? unkId_ : it->second);
    }
    out.inputIds.push_back(sepId_);
    // The mask must be sized before the padding goes in, while inputIds still ends at [SEP]. Three
    // characters with maxLength 8 give five ones, then three zeros.
    out.attentionMask.assign(out.inputIds.size(), 1);
    out.inputIds.resize(length, padId_);
    out.attentionMask.resize(length, 0);
    out.tokenTypeIds.assign(length, 0);
    return out;
}

}  // namespace vocalith
