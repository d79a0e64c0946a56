/*
 * Reads, checks and searches a table of words with their pronunciations. A file is checked to be
 * UTF-8 and split into lines of a word and its token strings; each token then becomes a syllable
 * or a run of symbols, and the first fault found is thrown. Words are stored in NFC and looked up
 * in NFC, so equivalent spellings are one word. The constructor that takes entries also measures
 * the longest word, which bounds the search, so merging goes through it as well.
 */
#include "Vocalith/synthesis/g2p/mandarin/MandarinCustomLexicon.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinBopomofoMap.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinCharacters.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace {

KokoroAneError lexiconFailure(const std::string& message) {
    return KokoroAneError::inputProcessingFailed("MandarinCustomLexicon: " + message);
}

// Every character of the model's symbols, the tone digits and the punctuation it reads.
const std::unordered_set<std::string>& lexiconBopomofoVocabulary() {
    // Entries are single characters, because a symbol token is checked character by character.
    static const std::unordered_set<std::string> vocabulary = [] {
        std::unordered_set<std::string> v = MandarinBopomofoMap::symbolCharacters();
        for (const char* digit : {"1", "2", "3", "4", "5"}) v.insert(digit);
        for (const auto& p : MandarinBopomofoMap::allowedPunctuation()) v.insert(p);
        return v;
    }();
    return vocabulary;
}

// `word` serves the messages alone. "zi4" is read as a pinyin syllable; "@ㄋㄧ3" is a symbol run of
// ㄋ, ㄧ and 3.
MandarinCustomLexicon::Token lexiconParseToken(const std::string& token, const std::string& word) {
    if (token.empty()) throw lexiconFailure("'" + word + "' has an empty token");
    if (token.front() == '@') {
        const std::string rest = token.substr(1);
        if (rest.empty()) throw lexiconFailure("'" + word + "' has a bare '@' token");
        // Characters are compared in NFC and one at a time: their order is not judged, and the run
        // is stored with the bytes as written.
        for (const auto& c : mandarin::characters(rest))
            if (!lexiconBopomofoVocabulary().contains(mandarin::canonical(c)))
                throw lexiconFailure("'" + word + "' bopomofo token contains char '" + c + "' that is not in the v1.1-zh vocab");
        return MandarinCustomLexicon::Bopomofo{rest};
    }
    auto syllable = MandarinPinyinNormalizer::parseDigitForm(token);
    if (!syllable)
        throw lexiconFailure("'" + word + "' has invalid pinyin token '" + token + "' (expected base+tone-digit, e.g. 'zi4')");
    // The encoding is a trial and its result is dropped. It rejects a well-formed syllable that
    // has no symbols now, rather than when text is spoken. Erhua can be false here because it adds
    // a mark and does not affect whether the lookup succeeds.
    if (!MandarinBopomofoMap::encode(syllable->base, syllable->tone, false))
        throw lexiconFailure("'" + word + "' token '" + token + "' parsed but MandarinBopomofoMap can't encode it");
    return *syllable;
}

// The lexiconFields of a line, split at runs of any whitespace.
std::vector<std::string> lexiconFields(std::string_view line) {
    std::vector<std::string> out;
    std::string field;
    const auto* s = reinterpret_cast<const std::uint8_t*>(line.data());
    const auto length = static_cast<std::int32_t>(line.size());
    for (std::int32_t i = 0; i < length;) {
        const auto from = static_cast<std::size_t>(i);
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            // The check for an empty field makes a run of blanks one separator, so no empty fields
            // arise.
            if (!field.empty()) out.push_back(std::move(field));
            // A moved-from string has unspecified content, so it is cleared before the next field
            // is collected.
            field.clear();
        } else {
            field.append(line.substr(from, static_cast<std::size_t>(i) - from));
        }
    }
    if (!field.empty()) out.push_back(std::move(field));
    return out;
}

// Counts grapheme clusters, the unit in which longestMatch measures its candidates.
std::int64_t lexiconMaxCharCount(const MandarinCustomLexicon::Entries& entries) {
    std::int64_t most = 0;
    for (const auto& [word, tokens] : entries)
        most = std::max(most, static_cast<std::int64_t>(mandarin::characterCount(word)));
    return most;
}

}  // namespace

MandarinCustomLexicon::MandarinCustomLexicon(Entries entries) {
    // Words that are equal in NFC end up as one entry, so the result can be smaller than the map
    // given.
    for (auto& [word, tokens] : entries) entries_.insert_or_assign(mandarin::canonical(word), std::move(tokens));
    maxKeyCharCount_ = lexiconMaxCharCount(entries_);
}

MandarinCustomLexicon MandarinCustomLexicon::fromTokenStrings(
    const std::unordered_map<std::string, std::vector<std::string>>& entries) {
    // Visited in word order, so that of several faults the same one is always reported.
    std::vector<const std::pair<const std::string, std::vector<std::string>>*> ordered;
    for (const auto& entry : entries) ordered.push_back(&entry);
    std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    Entries converted;
    for (const auto* entry : ordered) {
        const auto& [word, strings] = *entry;
        if (word.empty()) throw lexiconFailure("empty word");
        if (strings.empty()) throw lexiconFailure("'" + word + "' has no tokens");
        std::vector<Token> tokens;
        tokens.reserve(strings.size());
        for (const auto& token : strings) tokens.push_back(lexiconParseToken(token, word));
        converted.insert_or_assign(word, std::move(tokens));
    }
    return MandarinCustomLexicon(std::move(converted));
}

const MandarinCustomLexicon& MandarinCustomLexicon::empty() {
    static const MandarinCustomLexicon none;
    return none;
}

MandarinCustomLexicon MandarinCustomLexicon::parse(std::string_view text) {
    std::unordered_map<std::string, std::vector<std::string>> entries;
    std::size_t lineStart = 0;
    // The bound includes text.size(), so text ending in a line feed has one last empty line, which
    // is skipped. Empty text gives an empty lexicon.
    for (std::int64_t n = 1; lineStart <= text.size(); ++n) {
        const auto feed = text.find('\n', lineStart);
        std::string_view line = text.substr(lineStart, (feed == std::string_view::npos ? text.size() : feed) - lineStart);
        // The trim below does not remove a carriage return. Left in place, a blank line ending in
        // CR LF would count as content and be reported as having no tokens.
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view content = mandarin::trimSpacesAndTabs(line);
        if (!content.empty() && content.front() != '#') {
            auto parts = lexiconFields(content);
            if (parts.size() < 2)
                throw lexiconFailure("line " + std::to_string(n) + " has no tokens: '" + std::string(content) + "'");
            std::string word = mandarin::canonical(parts.front());
            // A word given twice in one text is an error, even in two equivalent spellings;
            // replacing an entry is left to `merged`. The message shows the word as it was
            // written.
            if (entries.contains(word))
                throw lexiconFailure("duplicate word '" + parts.front() + "' on line " + std::to_string(n));
            parts.erase(parts.begin());
            entries.emplace(std::move(word), std::move(parts));
        }
        if (feed == std::string_view::npos) break;
        lineStart = feed + 1;
    }
    // Tokens are checked after all lines are split, so a missing token or duplicate word on a late
    // line is reported before a bad token on an early one.
    return fromTokenStrings(entries);
}

MandarinCustomLexicon MandarinCustomLexicon::load(const std::filesystem::path& file) {
    const std::string bytes = platform::paths::readModelFolderFile(file, "read Mandarin custom lexicon");
    // Checked here because parse does not look at the encoding and would take malformed bytes into
    // its fields.
    if (!allScalars(bytes, [](std::int32_t) { return true; }))
        throw lexiconFailure("file is not valid UTF-8 at " + file.string());
    return parse(bytes);
}

MandarinCustomLexicon MandarinCustomLexicon::merged(const MandarinCustomLexicon& other) const {
    Entries entries = entries_;
    // An entry of `other` replaces the whole token list of the same word; the two lists are not
    // joined.
    for (const auto& [word, tokens] : other.entries_) entries.insert_or_assign(word, tokens);
    return MandarinCustomLexicon(std::move(entries));
}

std::optional<MandarinCustomLexicon::Match> MandarinCustomLexicon::longestMatch(const std::vector<std::string>& chars,
                                                                                std::int64_t at) const {
    if (entries_.empty() || at < 0 || at >= static_cast<std::int64_t>(chars.size())) return std::nullopt;
    const std::int64_t remaining = static_cast<std::int64_t>(chars.size()) - at;
    std::string key;
    // Tries the longest candidate first: with five characters left and a longest word of three,
    // the lengths are 3, 2, 1.
    for (std::int64_t length = std::min(remaining, maxKeyCharCount_); length >= 1; --length) {
        key.clear();
        for (std::int64_t i = 0; i < length; ++i) key += chars[static_cast<std::size_t>(at + i)];
        const auto it = entries_.find(mandarin::canonical(key));
        // The match points into entries_, so it is valid while this lexicon lives and is not
        // changed.
        if (it != entries_.end()) return Match{length, &it->second};
    }
    return std::nullopt;
}

}  // namespace vocalith
