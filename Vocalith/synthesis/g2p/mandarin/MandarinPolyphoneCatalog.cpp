/*
 * Builds the polyphone tables from text and answers lookups against them. A first pass gathers
 * characters and readings under their canonical form while keeping the spelling first written; a
 * second numbers the readings and turns each character's list into those numbers. Numbering has to
 * wait for the whole text, since a later line can bring a reading that sorts before earlier ones.
 * Lookups only read the tables and canonicalise a character in the same way, so equivalent
 * spellings reach the same entry.
 */
#include "Vocalith/synthesis/g2p/mandarin/MandarinPolyphoneCatalog.h"

#include <algorithm>
#include <map>
#include <system_error>
#include <utility>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinCharacters.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

MandarinPolyphoneCatalog::LoadError::LoadError(std::string description)
    : ErrorKind(domainName, 0, std::move(description)) {}

MandarinPolyphoneCatalog::LoadError MandarinPolyphoneCatalog::LoadError::malformed(const std::string& message) {
    return LoadError("POLYPHONIC_CHARS.txt parse error: " + message);
}

MandarinPolyphoneCatalog::MandarinPolyphoneCatalog(std::string_view text) {
    std::vector<std::string> chars;
    std::unordered_map<std::string, std::vector<std::string>> readingsByChar;  // canonical texts
    std::map<std::string, std::string> labelSet;  // canonical form -> text as first written

    std::size_t at = 0;
    while (at < text.size()) {
        // A CRLF pair yields an extra empty line, which the blank-line test drops. When the last
        // line has no terminator the search gives npos, which min cuts to the text size.
        const auto lineEnd = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string_view line = mandarin::trimSpacesAndTabs(text.substr(at, lineEnd - at));
        at = lineEnd + 1;
        if (line.empty() || line.front() == '#') continue;
        const auto gap = line.find_first_of(" \t");
        if (gap == std::string_view::npos)
            throw LoadError::malformed("expected '<hanzi><sep><bopomofo>', got '" + std::string(line) + "'");
        const std::string_view column1 = line.substr(0, gap);
        // Relies on the line being trimmed: with no blanks left at its end, some text must follow
        // the gap, so the search cannot return npos.
        const std::string_view column2 = mandarin::trimSpacesAndTabs(line.substr(line.find_first_not_of(" \t", gap)));
        if (mandarin::characterCount(column1) != 1)
            throw LoadError::malformed("expected single hanzi in column 1, got '" + std::string(column1) + "'");
        std::string character = mandarin::canonical(column1);
        std::string reading = mandarin::canonical(column2);
        // A character listed on several lines enters chars once, and its readings gather in one
        // entry.
        auto [entry, isNew] = readingsByChar.try_emplace(character);
        if (isNew) chars.emplace_back(column1);
        labelSet.try_emplace(reading, column2);
        entry->second.push_back(std::move(reading));
    }

    // std::map orders the canonical forms by bytes, which for UTF-8 is the order of the scalars.
    std::unordered_map<std::string, std::int64_t> labelIndex;
    labels_.reserve(labelSet.size());
    for (auto& [form, written] : labelSet) {
        // A label is the rank of its reading, so adding or removing one reading renumbers those
        // that sort after it.
        labelIndex.emplace(form, static_cast<std::int64_t>(labels_.size()));
        labels_.push_back(std::move(written));
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string key = mandarin::canonical(chars[i]);
        std::vector<std::int64_t> indices;
        for (const auto& reading : readingsByChar.at(key)) {
            const std::int64_t index = labelIndex.at(reading);
            // A reading repeated for one character counts once, at its first place: if readings a
            // and b are labels 0 and 1, the lines b, a, b give {1, 0}.
            if (std::find(indices.begin(), indices.end(), index) == indices.end()) indices.push_back(index);
        }
        candidatesByChar_.emplace(key, std::move(indices));
        charIndex_.emplace(key, static_cast<std::int64_t>(i));
    }
    chars_ = std::move(chars);
}

MandarinPolyphoneCatalog MandarinPolyphoneCatalog::load(const std::filesystem::path& file) {
    const std::string text = platform::paths::readModelFolderFile(file, "read polyphone catalogue");
    if (!allScalars(text, [](std::int32_t) { return true; }))
        throw std::filesystem::filesystem_error("read polyphone catalogue: not UTF-8 text", file,
                                                std::make_error_code(std::errc::illegal_byte_sequence));
    return MandarinPolyphoneCatalog(text);
}

// The pointer refers into this catalogue's own map, so it must not be used after the catalogue is
// gone.
const std::vector<std::int64_t>* MandarinPolyphoneCatalog::candidates(std::string_view character) const {
    const auto it = candidatesByChar_.find(mandarin::canonical(character));
    return it == candidatesByChar_.end() ? nullptr : &it->second;
}

std::optional<std::string> MandarinPolyphoneCatalog::bopomofo(std::int64_t label) const {
    if (label < 0 || label >= static_cast<std::int64_t>(labels_.size())) return std::nullopt;
    return labels_[static_cast<std::size_t>(label)];
}

std::optional<std::string> MandarinPolyphoneCatalog::bopomofoDigitForm(std::int64_t label) const {
    auto text = bopomofo(label);
    if (!text) return std::nullopt;
    return toneDigitForm(*text);
}

std::string MandarinPolyphoneCatalog::toneDigitForm(std::string_view syllable) {
    if (syllable.empty()) return {};
    static constexpr std::pair<std::string_view, char> marks[] = {
        {"\u02CA", '2'}, {"\u02C7", '3'}, {"\u02CB", '4'}, {"\u02D9", '5'}};
    // mark.size() counts bytes, so the whole mark is cut off: "ㄇㄚˇ" gives "ㄇㄚ3", and "ㄇㄚ" gives
    // "ㄇㄚ1".
    for (const auto& [mark, digit] : marks)
        if (syllable.ends_with(mark)) return std::string(syllable.substr(0, syllable.size() - mark.size())) + digit;
    return std::string(syllable) + '1';
}

}  // namespace vocalith
