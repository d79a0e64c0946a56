/*
 * Turns JSON text that maps ids to pieces into a hash map, then turns token ids back into text
 * through it. The path constructor only finds and reads the file; fromJson checks the shape and
 * fills the map, so both ways in give the same result. Lookups then leave the map as it is. decode
 * appends piece after piece and trims once at the end, because a space between two pieces is a
 * word boundary and must survive until the whole text is joined.
 */
#include "Vocalith/recognition/streaming/Tokenizer.h"

#include <system_error>

#include "Vocalith/recognition/asr/VocabularyJson.h"
#include "Vocalith/cache/CocoaError.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace fs = std::filesystem;

namespace {

// Three bytes in UTF-8 (E2 96 81), so a scan must step over all three, not one.
constexpr std::string_view boundaryMarker = "\u2581";

CocoaError wrongFormat(const std::string& name) {
    return CocoaError(CocoaError::Code::fileReadCorruptFile, name,
                      "The file \u201c" + name + "\u201d couldn\u2019t be opened because it isn\u2019t in the correct format.");
}

// The first character of the JSON text, past white space and a byte-order mark.
char firstSignificant(std::string_view json) {
    // substr shortens its range on text of fewer than three bytes, so empty input passes here
    // without a throw.
    if (json.substr(0, 3) == "\xEF\xBB\xBF") json.remove_prefix(3);
    for (char c : json)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
    // Blank or empty text ends here; the result differs from '{', so fromJson refuses it.
    return '\0';
}

}  // namespace

Tokenizer::Tokenizer(const fs::path& vocabPath) {
    std::error_code ec;
    const std::string name = vocabPath.filename().string();
    // With an error code, exists returns false instead of throwing, so a path that cannot be
    // examined is reported as missing too.
    if (!fs::exists(vocabPath, ec))
        throw CocoaError(CocoaError::Code::fileReadNoSuchFile, vocabPath.string(),
                         "The file \u201c" + name + "\u201d couldn\u2019t be opened because there is no such file.");
    *this = fromJson(platform::paths::readModelFolderFile(vocabPath, "read vocabulary"), name);
}

Tokenizer Tokenizer::fromJson(std::string_view json, const std::string& name) {
    auto parsed = parseVocabularyJson(json);  // malformed JSON: the parser's error passes
    // The shared reader also takes an array of pieces; this format is an object only.
    if (!parsed || firstSignificant(json) != '{') throw wrongFormat(name);
    Tokenizer tokenizer;
    tokenizer.idToToken_.reserve(parsed->size());
    // emplace keeps the entry already there if an id comes a second time.
    for (auto& [id, piece] : *parsed) tokenizer.idToToken_.emplace(id, std::move(piece));
    return tokenizer;
}

std::string Tokenizer::decode(std::span<const std::int64_t> ids) const {
    std::string text;
    for (const auto id : ids) appendSpaced(id, text);
    return trimmed(text);
}

void Tokenizer::appendSpaced(std::int64_t id, std::string& text) const {
    const auto it = idToToken_.find(id);
    if (it == idToToken_.end()) return;
    // Pieces are whole UTF-8 strings, so a marker never straddles two of them.
    const std::string_view piece = it->second;
    for (std::size_t i = 0; i < piece.size();) {
        if (piece.compare(i, boundaryMarker.size(), boundaryMarker) == 0) {
            text += ' ';
            i += boundaryMarker.size();
        } else {
            text += piece[i++];
        }
    }
}

std::string Tokenizer::trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Must come before the length is computed: text of blanks alone has no first character to
    // count from. For " ab " first is 1 and last is 2, which gives length 2.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::optional<std::string> Tokenizer::piece(std::int64_t id) const {
    if (const auto it = idToToken_.find(id); it != idToToken_.end()) return it->second;
    return std::nullopt;
}

}  // namespace vocalith
