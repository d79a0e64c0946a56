/*
 * Builds a tokenizer from JSON tables and encodes text with it. load hands the file's bytes to
 * parse, which checks and copies the tables and then calls prepare to number every known text as a
 * symbol. encode turns text into such numbers, merges neighbours through a priority queue and maps
 * what remains to token ids. prepare has to run once, after the tables are full and before any
 * encoding. From then on the object is handed out as const, and the working buffers belong to the
 * calling thread.
 */
#include "Vocalith/recognition/ctc/BpeTokenizer.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <queue>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/TokenizerJson.h"
#include "platform/paths/WholeFile.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace vocalith {

namespace {

constexpr std::string_view wordBoundary = "\u2581";

// The cast through uint32 keeps a negative right half from spilling sign bits into the left one.
// Left 1 and right 2 give 0x0000000100000002.
std::uint64_t pairKey(int left, int right) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(left)) << 32) | static_cast<std::uint32_t>(right);
}

// Token ids of the vocabulary: JSON integers within the int range.
std::optional<int> integerId(const json& value) {
    // A float such as 5.0 is refused even though its value is whole.
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) return static_cast<int>(v);
    }
    return std::nullopt;
}

// Buffers of one thread's encoding calls, kept so that short calls allocate nothing.
struct Scratch {
    // A possible merge as it looked when it was queued. left and right record the symbols seen
    // then, so encode can tell later whether the pair still stands.
    struct Candidate {
        int rank;
        int position;
        int left;
        int right;
        int merged;
        // Used with std::greater, this makes the standard heap functions keep the lowest rank in
        // front and, among equal ranks, the leftmost position.
        bool operator>(const Candidate& o) const { return rank != o.rank ? rank > o.rank : position > o.position; }
    };
    std::vector<int> symbols, next, prev;
    std::vector<Candidate> heap, pending;
    std::string cluster;
    std::unique_ptr<icu::BreakIterator> characters;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

}  // namespace

BpeTokenizer::Error::Error(Case c, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c) {}

BpeTokenizer::Error BpeTokenizer::Error::fileNotFound(const fs::path& file) {
    return Error(Case::fileNotFound, "tokenizer.json not found at " + file.string());
}
BpeTokenizer::Error BpeTokenizer::Error::invalidJSON(std::string text) {
    return Error(Case::invalidJSON, "Invalid JSON: " + text);
}
BpeTokenizer::Error BpeTokenizer::Error::missingField(std::string path) {
    return Error(Case::missingField, "Missing required field: " + path);
}
BpeTokenizer::Error BpeTokenizer::Error::unsupportedTokenizerType(std::string type) {
    return Error(Case::unsupportedTokenizerType, "Unsupported tokenizer type: " + type + ". Only 'BPE' is supported.");
}

std::shared_ptr<const BpeTokenizer> BpeTokenizer::load(const fs::path& folder) {
    const fs::path file = folder / "tokenizer.json";
    std::error_code ec;
    // With an error code the check does not throw; a path that cannot be examined is reported as
    // not found too.
    if (!fs::exists(file, ec)) throw Error::fileNotFound(file);
    return parse(platform::paths::readModelFolderFile(file, "read tokenizer"));
}

std::shared_ptr<const BpeTokenizer> BpeTokenizer::parse(std::string_view bytes) {
    constexpr TokenizerJsonOptions options{
        .id = [](const json& value) { return std::optional<std::int64_t>(integerId(value)); },
        .mergesInOrder = true,
    };
    TokenizerJsonTables t = readTokenizerJson(bytes, options);
    // The checks run from the outside in, so the error names the outermost part that is wrong.
    if (!t.rootIsObject) throw Error::invalidJSON("Root is not a dictionary");
    if (!t.modelIsObject) throw Error::missingField("model");
    if (!t.modelType) throw Error::missingField("model.type");
    if (*t.modelType != "BPE") throw Error::unsupportedTokenizerType(*t.modelType);

    std::shared_ptr<BpeTokenizer> tokenizer(new BpeTokenizer());
    // A single id that is not an integer rejects the whole vocabulary.
    if (!t.vocabIsObject || !t.nonIntegerVocab.empty()) throw Error::missingField("model.vocab");
    tokenizer->vocab_.reserve(t.vocab.size());
    for (auto& [piece, id] : t.vocab) tokenizer->vocab_.emplace(piece, static_cast<int>(id));
    t.vocab.clear();

    if (!t.mergesIsArray || !t.mergesAreStrings) throw Error::missingField("model.merges");
    tokenizer->merges_.reserve(t.mergeStrings.size());
    for (const std::string& text : t.mergeStrings) {
        // Splits at the first space after any leading ones: "a b c" becomes "a" and "b c". Entries
        // without a second part are dropped and use up no rank, because a rank is the index in
        // merges_.
        const auto start = text.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        const auto space = text.find(' ', start);
        if (space == std::string::npos || space + 1 >= text.size()) continue;
        tokenizer->merges_.emplace_back(text.substr(start, space - start), text.substr(space + 1));
    }

    // Added tokens are optional: a list of another shape is ignored without an error. For repeated
    // content the last id stays.
    if (t.addedTokensAreObjects)
        for (auto& [content, id] : t.addedTokens) tokenizer->addedTokens_[std::move(content)] = static_cast<int>(id);
    tokenizer->prepare();
    return tokenizer;
}

void BpeTokenizer::prepare() {
    const auto intern = [this](const std::string& text) {
        if (const auto it = symbols_.find(text); it != symbols_.end()) return it->second;
        const int id = static_cast<int>(symbolTexts_.size());
        // The text is stored before its key is made, because the key is a view of the stored
        // string. A deque leaves its elements in place as it grows; a vector would move them and
        // leave the views dangling.
        symbolTexts_.push_back(text);
        symbols_.emplace(symbolTexts_.back(), id);
        return id;
    };
    for (const auto& [piece, id] : vocab_) intern(piece);
    for (const auto& [piece, id] : addedTokens_) intern(piece);
    pairs_.reserve(merges_.size());
    for (std::size_t rank = 0; rank < merges_.size(); ++rank) {
        const auto& [left, right] = merges_[rank];
        const int l = intern(left), r = intern(right);
        // The joined text gets a symbol even if no table lists it. It can then take part in
        // further merges, and if it survives to the end it yields the fallback id.
        const int merged = intern(left + right);
        pairs_.emplace(pairKey(l, r), Merge{static_cast<int>(rank), merged});  // the first entry wins
    }
    // With a symbol for each ASCII character, the ASCII path of encode needs no lookup by text and
    // produces no unknown symbols.
    for (int c = 0; c < 128; ++c) asciiSymbol_[c] = intern(std::string(1, static_cast<char>(c)));
    boundarySymbol_ = intern(std::string(wordBoundary));
    crlfSymbol_ = intern("\r\n");

    // An added token takes precedence over a vocabulary entry of the same text, both for "<unk>"
    // and in the loop below. Without either "<unk>", the fallback is 0.
    if (const auto it = addedTokens_.find("<unk>"); it != addedTokens_.end()) fallbackId_ = it->second;
    else if (const auto v = vocab_.find("<unk>"); v != vocab_.end()) fallbackId_ = v->second;
    else fallbackId_ = 0;
    tokenIdOfSymbol_.resize(symbolTexts_.size(), fallbackId_);
    for (std::size_t i = 0; i < symbolTexts_.size(); ++i) {
        const auto& text = symbolTexts_[i];
        if (const auto it = addedTokens_.find(text); it != addedTokens_.end()) tokenIdOfSymbol_[i] = it->second;
        else if (const auto v = vocab_.find(text); v != vocab_.end()) tokenIdOfSymbol_[i] = v->second;
    }
}

int BpeTokenizer::symbolOf(std::string_view text) const {
    const auto it = symbols_.find(text);
    return it == symbols_.end() ? -1 : it->second;
}

std::vector<int> BpeTokenizer::encode(std::string_view text, bool /*addSpecialTokens*/, bool prependWordBoundary) const {
    Scratch& s = scratch();
    auto& symbols = s.symbols;
    symbols.clear();
    // This happens for empty text as well, which then encodes to one id. Text that already begins
    // with a space gets two boundary symbols.
    if (prependWordBoundary) symbols.push_back(boundarySymbol_);

    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        // Lower-casing and NFKC leave ASCII as ASCII; every byte is a character except CR LF.
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c == ' ') symbols.push_back(boundarySymbol_);
            else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') symbols.push_back(crlfSymbol_), ++i;
            else symbols.push_back(asciiSymbol_[static_cast<unsigned char>(c)]);
        }
    } else {
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
        // The root locale keeps the result independent of the machine's language settings.
        u.toLower(icu::Locale::getRoot());
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString normalised = nfkc->normalize(u, status);
            if (U_SUCCESS(status)) u = std::move(normalised);
        }
        // Runs after NFKC because that step turns characters such as the no-break space into plain
        // spaces, which must become boundaries too.
        u.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x20)), icu::UnicodeString(static_cast<UChar32>(0x2581)));
        if (!s.characters) {
            status = U_ZERO_ERROR;
            s.characters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        }
        // The iterator is kept per thread and outlives `u`, so it must be given the new text
        // before each walk.
        s.characters->setText(u);
        std::int32_t start = s.characters->first();
        for (std::int32_t end = s.characters->next(); end != icu::BreakIterator::DONE;
             start = end, end = s.characters->next()) {
            s.cluster.clear();
            u.tempSubStringBetween(start, end).toUTF8String(s.cluster);
            // A cluster no table knows becomes -1. It cannot merge and ends up as the fallback id.
            symbols.push_back(symbolOf(s.cluster));
        }
    }

    const int n = static_cast<int>(symbols.size());
    auto& next = s.next;
    auto& prev = s.prev;
    next.resize(static_cast<std::size_t>(n));
    prev.resize(static_cast<std::size_t>(n));
    // next and prev link the live positions into a list, with n as its end and -1 before its
    // start. Merging unlinks a position without moving the others.
    for (int i = 0; i < n; ++i) next[i] = i + 1, prev[i] = i - 1;

    // Candidates ordered by merge position, then left to right. All occurrences of one pair merge
    // in one round; pairs that round creates join the queue only after it, as in a full rescan.
    auto& heap = s.heap;
    auto& pending = s.pending;
    heap.clear();
    const auto greater = std::greater<Scratch::Candidate>();
    const auto offer = [&](std::vector<Scratch::Candidate>& into, int position) {
        const int right = next[position];
        if (right >= n) return;
        const int l = symbols[position], r = symbols[right];
        if (l < 0 || r < 0) return;
        if (const auto it = pairs_.find(pairKey(l, r)); it != pairs_.end())
            into.push_back({it->second.rank, position, l, r, it->second.merged});
    };
    for (int i = 0; i + 1 < n; ++i) offer(heap, i);
    std::make_heap(heap.begin(), heap.end(), greater);
    // With l+o at rank 0 and lo+w at rank 1, "low" first merges positions 0 and 1 and queues (lo,
    // w) at position 0. The second round merges that, next[0] becomes 3, and one symbol is left.
    while (!heap.empty()) {
        const int rank = heap.front().rank;
        pending.clear();
        while (!heap.empty() && heap.front().rank == rank) {
            std::pop_heap(heap.begin(), heap.end(), greater);
            const auto c = heap.back();
            heap.pop_back();
            const int right = next[c.position];
            // An earlier merge may have changed either side. In "aaa" with the pair (a, a),
            // merging at 0 consumes position 1, so the candidate at 1 is dropped and "aa", "a"
            // remain.
            if (symbols[c.position] != c.left || right >= n || symbols[right] != c.right) continue;  // stale
            symbols[c.position] = c.merged;
            // -2 marks a consumed position, which matches no candidate and is refused by offer.
            symbols[right] = -2;
            next[c.position] = next[right];
            if (next[right] < n) prev[next[right]] = c.position;
            if (prev[c.position] >= 0) offer(pending, prev[c.position]);
            offer(pending, c.position);
        }
        for (const auto& c : pending) {
            heap.push_back(c);
            std::push_heap(heap.begin(), heap.end(), greater);
        }
    }

    std::vector<int> ids;
    ids.reserve(static_cast<std::size_t>(n));
    // The left position survives each merge, so the walk can start at 0. Neighbouring unknown
    // symbols each give their own fallback id.
    for (int i = 0; i < n; i = next[i]) ids.push_back(symbols[i] >= 0 ? tokenIdOfSymbol_[symbols[i]] : fallbackId_);
    return ids;
}

}  // namespace vocalith
