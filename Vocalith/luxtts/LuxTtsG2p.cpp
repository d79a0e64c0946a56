/*
 * Builds the English front end's tables from a raw-deflate lexicon of tab-separated rows and a
 * JSON file of phrases, homographs, flag sets and letters. The three ways in, bundled resources,
 * file paths and contents in memory, all lead to build(). It inflates and checks the lexicon,
 * fills the entries, and only then asks for the JSON through a callback, so a bad lexicon is
 * reported before any trouble with the second source. The tables are filled in one Data object,
 * handed over once everything has parsed.
 */
#include "Vocalith/luxtts/LuxTtsG2p.h"

#include <zlib.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/luxtts/LuxTtsError.h"
#include "Vocalith/luxtts/LuxTtsFiles.h"
#include "Vocalith/luxtts/LuxTtsResources.h"
#include "platform/core/Error.h"

namespace vocalith {

namespace {

using nlohmann::json;

// Far above any lexicon we ship (a few MiB); a stream that inflates further is refused rather
// than allowed to take the machine's memory.
constexpr std::size_t kMaxInflatedBytes = 256u << 20;

// Inflates through a fixed 64 KiB buffer until zlib reports the end of the stream. Bytes after
// that end are ignored. Every throw inside the loop is preceded by inflateEnd, as nothing else
// frees zlib's state.
std::string inflateRaw(std::string_view compressed) {
    z_stream z{};
    // Negative window bits select raw deflate with a 32 KiB window; data with a zlib or gzip
    // header would fail.
    if (inflateInit2(&z, -15) != Z_OK) throw LuxTtsError::tokenizerFailed("cannot decompress lexicon: out of memory");
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    char buffer[1 << 16];
    while (status != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        // A raw stream has no preset dictionary to ask for, so such a request is reported as a
        // data error.
        if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
        // No input left and nothing written means the stream was cut short. Without this check the
        // loop would spin forever, since a buffer error alone is let through below.
        if (status == Z_BUF_ERROR && z.avail_in == 0 && z.avail_out == sizeof buffer) {
            inflateEnd(&z);
            throw LuxTtsError::tokenizerFailed("cannot decompress lexicon: unexpected end of data");
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            const std::string reason = z.msg ? z.msg : zError(status);
            inflateEnd(&z);
            throw LuxTtsError::tokenizerFailed("cannot decompress lexicon: " + reason);
        }
        out.append(buffer, sizeof buffer - z.avail_out);
        // Tested after the append, so the text can pass the limit by at most one buffer before it
        // is refused.
        if (out.size() > kMaxInflatedBytes) {
            inflateEnd(&z);
            throw LuxTtsError::tokenizerFailed("cannot decompress lexicon: more than 256 MiB of text");
        }
    }
    inflateEnd(&z);
    return out;
}

[[noreturn]] void malformed() { throw LuxTtsError::tokenizerFailed("malformed G2P aux JSON"); }

// A value of the wrong type counts as absent, unlike stringsOf, which rejects the whole document.
std::optional<std::string> optionalString(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Splits at spaces and drops empty pieces: "a  b " gives "a" and "b", and an empty key gives no
// words.
std::vector<std::string> wordsOf(std::string_view key) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find(' ', start);
        if (end == std::string_view::npos) end = key.size();
        if (end > start) words.emplace_back(key.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::map<std::string, std::string> stringsOf(const json& object) {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : object.items()) {
        if (!value.is_string()) malformed();
        out.emplace(key, value.get<std::string>());
    }
    return out;
}

}  // namespace

LuxTtsG2p LuxTtsG2p::loadBundledResources() {
    const auto lexicon = luxtts::bundledResource("luxtts_en_us_lexicon.tsv", "zz");
    const auto aux = luxtts::bundledResource("luxtts_en_us_g2p_aux", "json");
    // Both resources are needed; there is no fallback to a lexicon alone.
    if (!lexicon || !aux) throw LuxTtsError::tokenizerFailed("bundled G2P resources missing");
    return loadContents(*lexicon, *aux);
}

LuxTtsG2p LuxTtsG2p::load(const std::filesystem::path& lexiconURL, const std::filesystem::path& auxURL) {
    // The aux file is read only once the lexicon has been read in full.
    return build(luxtts::readWholeFile(lexiconURL), [&] { return luxtts::readWholeFile(auxURL); });
}

LuxTtsG2p LuxTtsG2p::loadContents(std::string_view compressedLexicon, std::string_view auxJson) {
    return build(compressedLexicon, [&] { return std::string(auxJson); });
}

LuxTtsG2p LuxTtsG2p::build(std::string_view compressedLexicon, const std::function<std::string()>& readAux) {
    auto d = std::make_shared<Data>();
    {
        // The fields below are views into this text, so whatever is kept must be copied into
        // strings. The block ends the text's life before the JSON is read.
        const std::string text = inflateRaw(compressedLexicon);
        // The predicate accepts every scalar, so only bytes that do not decode make this fail.
        if (!allScalars(text, [](UChar32) { return true; }))
            throw LuxTtsError::tokenizerFailed("lexicon is not UTF-8");
        d->entries.reserve(reservedRows);
        std::vector<std::string_view> fields;
        luxtts::forEachLine(text, [&](std::string_view line) {
            fields.clear();
            std::size_t start = 0;
            // Empty fields are kept so that columns hold their positions: "a\tb\t\tc" gives four
            // fields, the third empty.
            while (true) {
                const std::size_t tab = line.find('\t', start);
                fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
                if (tab == std::string_view::npos) break;
                start = tab + 1;
            }
            // A line without a tab has no second column and is skipped without an error.
            if (fields.size() < 2) return;
            // Columns are counted from 1. In the row "a\tb\t\tc", column 3 is empty and column 5
            // is past the end, so both give nullopt, while column 4 gives "c".
            const auto variant = [&](std::size_t column) -> std::optional<std::string> {
                if (column > fields.size() || fields[column - 1].empty()) return std::nullopt;
                return std::string(fields[column - 1]);
            };
            // When a word is repeated, the later line replaces the earlier one.
            d->entries.insert_or_assign(std::string(fields[0]),
                                        Row{std::string(fields[1]), variant(3), variant(4), variant(5), variant(6),
                                            variant(7), variant(8)});
        });
    }

    const std::string auxJson = readAux();
    json doc;
    try {
        doc = json::parse(auxJson);
    } catch (const json::parse_error&) {
        throw platform::Error(std::string(platform::domains::cocoa), 3840,
                              "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    }
    // A bare number, string or literal is no JSON document to the platform's parser.
    if (!doc.is_object() && !doc.is_array())
        throw platform::Error(std::string(platform::domains::cocoa), 3840,
                              "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    // An array passes the check above as valid JSON but has no members to look up, so it gets the
    // other error.
    if (!doc.is_object()) malformed();
    // Returns a reference into doc, which must outlive its uses. All four members are required,
    // and are looked up before any table is filled from them.
    const auto member = [&](const char* key) -> const json& {
        const auto it = doc.find(key);
        if (it == doc.end() || !it->is_object()) malformed();
        return *it;
    };
    const json& phrases = member("phrases");
    const json& homographs = member("homographs");
    const json& flagSets = member("flag_sets");
    const json& letters = member("letters");

    for (const auto& [key, value] : phrases.items()) {
        if (!value.is_object()) malformed();
        PhraseEntry e;
        if (const auto flags = value.find("flags"); flags != value.end() && flags->is_array()) {
            // One entry that is not a string makes the whole flags list count for nothing; the
            // phrase itself is still kept.
            const bool allStrings = std::all_of(flags->begin(), flags->end(), [](const json& f) { return f.is_string(); });
            if (allStrings)
                e.atEndOnly = std::any_of(flags->begin(), flags->end(), [](const json& f) { return f == "$atend"; });
        }
        e.mid = optionalString(value, "mid");
        e.midcap = optionalString(value, "midcap");
        e.final = optionalString(value, "final");
        e.vowel = optionalString(value, "vowel");
        e.start = optionalString(value, "start");
        e.startcap = optionalString(value, "startcap");
        e.rvar = optionalString(value, "r");
        e.flagWords = wordsOf(key);
        // Tracks the longest phrase in words, not bytes: "a b c" counts as 3.
        d->maxPhraseLength = std::max<std::int64_t>(d->maxPhraseLength, static_cast<std::int64_t>(e.flagWords.size()));
        d->phrases.insert_or_assign(key, std::move(e));
    }
    for (const auto& [word, tags] : homographs.items()) {
        if (!tags.is_object()) malformed();
        d->homographs.emplace(word, stringsOf(tags));
    }
    std::map<std::string, WordSet> sets;
    for (const auto& [name, words] : flagSets.items()) {
        if (!words.is_array()) malformed();
        WordSet& set = sets[name];
        for (const auto& w : words) {
            if (!w.is_string()) malformed();
            set.insert(w.get<std::string>());
        }
    }
    d->letters = stringsOf(letters);

    // Indexing the map creates an empty set for a missing name, so any flag set may be left out of
    // the JSON.
    d->verbf = std::move(sets["verbf"]);
    d->verbsf = std::move(sets["verbsf"]);
    d->nounf = std::move(sets["nounf"]);
    d->pastf = std::move(sets["pastf"]);
    d->verbextend = std::move(sets["verbextend"]);
    d->pauseWords = std::move(sets["pause"]);
    d->pauseWords.insert(sets["brk"].begin(), sets["brk"].end());
    // Words listed in both allcaps and abbrev are left out. Creating "abbrev" during the loop is
    // harmless, since inserting into a std::map leaves references to its other elements valid.
    for (const auto& w : sets["allcaps"])
        if (!sets["abbrev"].contains(w)) d->allcapsWords.insert(w);
    return LuxTtsG2p(std::move(d));
}

}  // namespace vocalith
