/*
 * Turns a compressed lexicon and a JSON document into the tables a LuxTtsG2p shares, and answers
 * word lookups in the lexicon. The loading functions differ in where the bytes come from and meet
 * in build, which inflates and indexes the lexicon first, then sorts the JSON into phrases,
 * homographs, word sets and letters. The lexicon stays one block of text: lines_ holds offsets
 * into it and slots_ hashes keys to line numbers, so the three must be rebuilt together. A lookup
 * goes from slot to line to a freshly cut Row.
 */
#include "Vocalith/synthesis/luxtts/LuxTtsG2p.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/luxtts/LuxTtsError.h"
#include "Vocalith/synthesis/luxtts/LuxTtsFiles.h"
#include "Vocalith/synthesis/luxtts/LuxTtsResources.h"
#include "platform/core/Error.h"

namespace vocalith {

namespace {

using nlohmann::json;

// Far above any lexicon we ship (a few MiB); a stream that inflates further is refused rather
// than allowed to take the machine's memory.
constexpr std::size_t kMaxInflatedBytes = 256u << 20;

std::string inflateRaw(std::string_view compressed) {
    z_stream z{};
    // Negative window bits select a raw deflate stream, without a zlib or gzip header or checksum;
    // 15 allows the largest window, 32 KiB. Since z has no destructor, the throw statements in the
    // loop call inflateEnd first.
    if (inflateInit2(&z, -15) != Z_OK) throw LuxTtsError::tokenizerFailed("cannot decompress lexicon: out of memory");
    // Inflated straight into the result, which starts at a size text of this kind reaches (about
    // four times the compressed bytes) and doubles when that is not enough.
    std::string out(std::min(kMaxInflatedBytes, std::max<std::size_t>(1 << 16, 4 * compressed.size())), '\0');
    std::size_t used = 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (used == out.size()) {
            if (out.size() >= kMaxInflatedBytes) {
                inflateEnd(&z);
                throw LuxTtsError::tokenizerFailed("cannot decompress lexicon: more than 256 MiB of text");
            }
            // Growth may stop one byte past the limit: 200 MiB becomes 256 MiB + 1, and text that
            // fills the extra byte is refused by the check at the end of the loop.
            out.resize(std::min(kMaxInflatedBytes + 1, 2 * out.size()));
        }
        const std::size_t room = std::min<std::size_t>(out.size() - used, 1u << 30);
        // Set on every pass, because resize may have moved the buffer; used marks where the
        // earlier output ends.
        z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        z.avail_out = static_cast<uInt>(room);
        status = inflate(&z, Z_NO_FLUSH);
        // There is no dictionary to offer, so a request for one is treated as corrupt data and
        // reaches the general throw below.
        if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
        const std::size_t written = room - z.avail_out;
        used += written;
        // Z_BUF_ERROR means only that no progress was possible. With no input left and nothing
        // written the stream is cut short, and looping again would never end; empty input ends
        // here too.
        if (status == Z_BUF_ERROR && z.avail_in == 0 && written == 0) {
            inflateEnd(&z);
            throw LuxTtsError::tokenizerFailed("cannot decompress lexicon: unexpected end of data");
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            // Copied into a string before inflateEnd releases the state. zlib may leave msg null,
            // and zError then gives the general text for the status.
            const std::string reason = z.msg ? z.msg : zError(status);
            inflateEnd(&z);
            throw LuxTtsError::tokenizerFailed("cannot decompress lexicon: " + reason);
        }
        if (used > kMaxInflatedBytes) {
            inflateEnd(&z);
            throw LuxTtsError::tokenizerFailed("cannot decompress lexicon: more than 256 MiB of text");
        }
    }
    inflateEnd(&z);
    // Cuts off the unused zero bytes, which would otherwise be indexed as lexicon text.
    out.resize(used);
    return out;
}

// For JSON that parses but has the wrong shape; syntax errors are reported separately in build.
[[noreturn]] void malformed() { throw LuxTtsError::tokenizerFailed("malformed G2P aux JSON"); }

// A missing key and a value of another type both read as absent, where stringsOf refuses the
// document. An empty string counts as present.
std::optional<std::string> optionalString(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Splits at single spaces and drops empty pieces, so "of  the" still gives two words and an empty
// key gives none.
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

void LuxTtsG2p::Lexicon::read(std::string text) {
    // Moved into place before any line is measured, since the offsets below are taken from the
    // start of text_.
    text_ = std::move(text);
    lines_.clear();
    luxtts::forEachLine(text_, [&](std::string_view line) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return;
        // For "cat", a tab and three more bytes, length is 7 and keyLength 3. The 32-bit fields
        // suffice because inflateRaw never returns more than 256 MiB.
        lines_.push_back({static_cast<std::uint32_t>(line.data() - text_.data()), static_cast<std::uint32_t>(line.size()),
                          static_cast<std::uint32_t>(tab)});
    });
    // At most half the slots in use, so that a probe ends after a slot or two.
    std::size_t capacity = 16;
    while (capacity < 2 * lines_.size()) capacity *= 2;
    slots_.assign(capacity, 0);
    count_ = 0;
    // Capacity is a power of two, so the mask wraps any hash into the table: 100 lines give 256
    // slots and mask 255.
    const std::size_t mask = capacity - 1;
    for (std::size_t n = 0; n < lines_.size(); ++n) {
        const std::string_view word = key(lines_[n]);
        for (std::size_t slot = std::hash<std::string_view>{}(word) & mask;; slot = (slot + 1) & mask) {
            if (slots_[slot] == 0) {
                slots_[slot] = static_cast<std::uint32_t>(n + 1);
                ++count_;
                break;
            }
            if (key(lines_[slots_[slot] - 1]) == word) {
                // The key was seen before, so its slot now points to the later line. count_ stays
                // as it is and therefore counts distinct words, while the earlier line remains in
                // lines_ unreferenced.
                slots_[slot] = static_cast<std::uint32_t>(n + 1);
                break;
            }
        }
    }
}

// Must probe exactly as read does, with the same hash, mask and step, or stored words would not be
// found. An unused slot ends the search, and the table always has some.
std::size_t LuxTtsG2p::Lexicon::slotOf(std::string_view word) const noexcept {
    // A lexicon not yet read has no slots; without this test the mask would wrap round to the
    // largest value and index an empty vector.
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(word) & mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == 0) return kNone;
        if (key(lines_[slots_[slot] - 1]) == word) return slot;
    }
}

LuxTtsG2p::Row LuxTtsG2p::Lexicon::row(const Line& line) const {
    // Starts just after the key's tab. That tab is known to exist, because read leaves out lines
    // without one, so the length cannot go below zero.
    std::string_view rest(text_.data() + line.offset + line.keyLength + 1, line.length - line.keyLength - 1);
    // Field 1 is the main pronunciation, fields 2 to 7 the variants; an empty variant is none.
    std::string_view fields[7];
    std::size_t count = 0;
    while (count < 7) {
        const std::size_t tab = rest.find('\t');
        // Without a further tab, substr takes all that remains. An empty field keeps its place:
        // "A", nothing, "B" gives mid "A", no final and unstr "B". Anything after the seventh
        // field is ignored.
        fields[count++] = rest.substr(0, tab);
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
    const auto variant = [&](std::size_t i) -> std::optional<std::string> {
        if (i >= count || fields[i].empty()) return std::nullopt;
        return std::string(fields[i]);
    };
    return Row{std::string(fields[0]), variant(1), variant(2), variant(3), variant(4), variant(5), variant(6)};
}

std::optional<LuxTtsG2p::Row> LuxTtsG2p::Lexicon::find(std::string_view word) const {
    const std::size_t slot = slotOf(word);
    if (slot == kNone) return std::nullopt;
    return row(lines_[slots_[slot] - 1]);
}

LuxTtsG2p::Row LuxTtsG2p::Lexicon::at(std::string_view word) const {
    auto found = find(word);
    if (!found) throw std::out_of_range("no lexicon row for '" + std::string(word) + "'");
    return std::move(*found);
}

// The iterator must stand on a used slot, so end() may not be dereferenced. The word is a view
// into the lexicon's text and lives no longer than it, while the row is a copy.
LuxTtsG2p::Lexicon::const_iterator::value_type LuxTtsG2p::Lexicon::const_iterator::operator*() const {
    const Line& line = lexicon_->lines_[lexicon_->slots_[slot_] - 1];
    return {lexicon_->key(line), lexicon_->row(line)};
}

LuxTtsG2p::Lexicon::const_iterator& LuxTtsG2p::Lexicon::const_iterator::operator++() {
    ++slot_;
    skipEmpty();
    return *this;
}

// Stops at the table size, which is the position end() holds, so an empty lexicon has begin()
// equal to end().
void LuxTtsG2p::Lexicon::const_iterator::skipEmpty() {
    while (slot_ < lexicon_->slots_.size() && lexicon_->slots_[slot_] == 0) ++slot_;
}

LuxTtsG2p LuxTtsG2p::loadBundledResources() {
    const auto lexicon = luxtts::bundledResource("luxtts_en_us_lexicon.tsv", "zz");
    const auto aux = luxtts::bundledResource("luxtts_en_us_g2p_aux", "json");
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

// The second source is a callable rather than a string so that a faulty lexicon is reported before
// the JSON is fetched at all.
LuxTtsG2p LuxTtsG2p::build(std::string_view compressedLexicon, const std::function<std::string()>& readAux) {
    auto d = std::make_shared<Data>();
    {
        std::string text = inflateRaw(compressedLexicon);
        // The predicate accepts every code point, so what remains to fail is the decoding itself.
        if (!allScalars(text, [](UChar32) { return true; }))
            throw LuxTtsError::tokenizerFailed("lexicon is not UTF-8");
        d->entries.read(std::move(text));
    }

    const std::string auxJson = readAux();
    json doc;
    try {
        // Bytes after a NUL are refused too, and a file past the value bound before its tree is built.
        doc = parseOutsideJson(auxJson);
    } catch (const json::parse_error&) {
        throw platform::Error(std::string(platform::domains::cocoa), 3840,
                              "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    } catch (const OutsideJsonBoundExceeded& e) {
        throw LuxTtsError::tokenizerFailed(std::string("G2P aux JSON refused: ") + e.what());
    }
    // A bare number, string or literal is no JSON document to the platform's parser.
    if (!doc.is_object() && !doc.is_array())
        throw platform::Error(std::string(platform::domains::cocoa), 3840,
                              "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    // An array gets past the check above as a valid document, but has no named members to read.
    if (!doc.is_object()) malformed();
    // Returns a reference into doc, which must stay unchanged until the loops below have finished.
    // All four members are required and must be objects, though they may be empty.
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
            const bool allStrings = std::all_of(flags->begin(), flags->end(), [](const json& f) { return f.is_string(); });
            // One entry that is not a string makes the whole list count for nothing: "$atend"
            // beside a number leaves atEndOnly false.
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
        // The word count of the longest phrase key, and at least the 1 that Data starts with.
        d->maxPhraseLength = std::max<std::int64_t>(d->maxPhraseLength, static_cast<std::int64_t>(e.flagWords.size()));
        d->phrases.insert_or_assign(key, std::move(e));
    }
    for (const auto& [word, tags] : homographs.items()) {
        if (!tags.is_object()) malformed();
        d->homographs.emplace(word, stringsOf(tags));
    }
    // Collects every set by name first; names not picked out below are still checked for shape,
    // then dropped.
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

    // Indexing creates an empty set for a name the document lacks, so a missing set is no error.
    d->verbf = std::move(sets["verbf"]);
    d->verbsf = std::move(sets["verbsf"]);
    d->nounf = std::move(sets["nounf"]);
    d->pastf = std::move(sets["pastf"]);
    d->verbextend = std::move(sets["verbextend"]);
    d->pauseWords = std::move(sets["pause"]);
    d->pauseWords.insert(sets["brk"].begin(), sets["brk"].end());
    // Keeps the words of "allcaps" that are not in "abbrev": {A, B} less {B} leaves {A}. Indexing
    // "abbrev" may add an entry during the loop, which is harmless because std::map insertions
    // leave references to other entries valid.
    for (const auto& w : sets["allcaps"])
        if (!sets["abbrev"].contains(w)) d->allcapsWords.insert(w);
    // From here the tables are held through a pointer to const, so anything to be filled in must
    // be filled in above.
    return LuxTtsG2p(std::move(d));
}

}  // namespace vocalith
