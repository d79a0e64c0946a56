/*
 * Splits Japanese text into words by finding the cheapest path through a lattice of candidate
 * words. The constructor decodes the text into rows, build then walks them from left to right and
 * links each new node to its cheapest predecessor, and bestPath picks the cheapest node at the end
 * and follows the links back. Candidates come from the system dictionary and, where that has none
 * or the character demands it, from unknown-word templates. All positions are byte offsets into
 * the text, and ends_ connects the steps by listing the nodes that a word starting at an offset
 * may follow.
 */
#include "Vocalith/g2p/japanese/JapaneseTokenizer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "Vocalith/foundation/Utf8Scalars.h"

namespace vocalith {

namespace {

// A word proposed at one start, before its predecessor is known. leftID is matched against the
// rightID of the word before it.
struct Candidate {
    std::int64_t byteLength = 0, leftID = 0, rightID = 0, cost = 0, featureOffset = 0;
    bool isUnknown = false;
};

// A candidate placed in the lattice. cost is the total of the best path from the start of the text
// through this node, not the word's own cost, and previous is an index into nodes_, with -1 for
// the root.
struct Node {
    std::int64_t start = 0, end = 0, cost = 0, rightID = 0, featureOffset = -1;
    bool isUnknown = false;
    std::int64_t charType = 0;
    std::int32_t previous = -1;
};

// One decoded scalar with the place and length of its bytes in the source. Malformed bytes become
// U+FFFD but keep their source length, so offsets still add up.
struct Row {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    char32_t scalar = 0;
};

// The low 18 bits of a character's info hold one bit per category; the bits above them hold the
// default category, a length and two flags.
constexpr std::uint32_t kTypeMask = 0x3FFFF;

std::int64_t defaultType(std::uint32_t info) { return (info >> 18) & 0xFF; }

// The run of characters sharing one category, found once and reused from every start inside it
// (a long run read again from each of its characters would cost time in the square of its length).
struct RunCache {
    std::int64_t start = -1, end = -1;  // rows [start, end) all belong to the category
};

// Keeps a reference to the dictionary and a view of the text, so both must outlive it. One
// instance serves one text.
class Lattice {
public:
    Lattice(const JapaneseMecabDictionary& dictionary, std::string_view text) : dictionary_(dictionary), text_(text) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto size = static_cast<std::int32_t>(text.size());
        for (std::int32_t i = 0; i < size;) {
            const std::int32_t at = i;
            UChar32 c;
            // U8_NEXT moves i past the sequence, which is why the start was saved in at, and sets
            // c negative for malformed input.
            U8_NEXT(bytes, i, size, c);
            rows_.push_back(Row{at, i - at, c < 0 ? U'\uFFFD' : static_cast<char32_t>(c)});
        }
        // One slot more than there are bytes, because words also end at text.size().
        ends_.resize(text.size() + 1);
        // Node 0 is the root: it costs nothing, has rightID 0 and ends at offset 0, so the first
        // word has something to link to.
        nodes_.push_back(Node{});
        ends_[0].push_back(0);
    }

    void build() {
        std::vector<JapaneseMecabDictionary::Entry> entries;
        std::vector<Candidate> candidates;
        std::vector<std::int64_t> lengths;
        std::vector<std::int32_t> reaching;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const Row& row = rows_[i];
            // No path arrives here, for example inside a longer word, so a word starting here
            // could not be linked to the beginning.
            if (ends_[static_cast<std::size_t>(row.offset)].empty()) continue;
            reaching = ends_[static_cast<std::size_t>(row.offset)];
            // White space makes no node. The nodes that reach it are handed on to the offset
            // behind it, so in "A B" the nodes ending at 1 are also listed at 2 and B links
            // straight to A.
            if (u_hasBinaryProperty(static_cast<UChar32>(row.scalar), UCHAR_WHITE_SPACE)) {
                auto& next = ends_[static_cast<std::size_t>(row.offset + row.length)];
                next.insert(next.end(), reaching.begin(), reaching.end());
                continue;
            }
            candidates.clear();
            entries.clear();
            dictionary_.system().lookup(text_, static_cast<std::size_t>(row.offset), text_.size(), entries);
            for (const auto& e : entries)
                candidates.push_back(Candidate{e.byteLength, e.leftID, e.rightID, e.cost, e.featureOffset, false});
            const std::uint32_t info = dictionary_.charInfo(row.scalar);
            const std::int64_t d = defaultType(info);
            // Bit 31 asks for unknown words even where the dictionary has found entries.
            if (candidates.empty() || (info >> 31) != 0) proposeUnknown(i, info, d, lengths, candidates);
            place(row.offset, d, reaching, candidates);
        }
    }

    JapaneseTokenizer::Path bestPath() const {
        const auto& last = ends_[text_.size()];
        std::int32_t best = -1;
        std::int64_t bestTotal = 0;
        for (const std::int32_t index : last) {
            // The root is listed at the end only when the text is white space alone; skipping it
            // then leaves an empty result.
            if (index == 0) continue;
            const Node& node = nodes_[static_cast<std::size_t>(index)];
            // Ending the text is priced as a connection to ID 0. The strict comparison below keeps
            // the earliest node among equal totals.
            const std::int64_t total = node.cost + dictionary_.connectionCost(node.rightID, 0);
            if (best < 0 || total < bestTotal) {
                best = index;
                bestTotal = total;
            }
        }
        JapaneseTokenizer::Path result;
        if (best < 0) return result;
        result.cost = bestTotal;
        auto& words = result.words;
        std::vector<std::int32_t> path;
        // The links run from the last word to the first and stop before the root; the loop below
        // reverses them.
        for (std::int32_t k = best; k >= 1; k = nodes_[static_cast<std::size_t>(k)].previous) path.push_back(k);
        words.reserve(path.size());
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const Node& node = nodes_[static_cast<std::size_t>(*it)];
            JapaneseTokenizer::Word word;
            word.surface = utf8Of(decodeScalars(text_.substr(static_cast<std::size_t>(node.start),
                                                             static_cast<std::size_t>(node.end - node.start))));
            word.charType = node.charType;
            word.isUnknown = node.isUnknown;
            // The feature offset of an unknown word belongs to the other dictionary, so it must
            // not be looked up in the system one. Such words keep pron and kana unset.
            if (!node.isUnknown) {
                auto columns = dictionary_.system().features(node.featureOffset);
                word.pron = std::move(columns[1]);
                word.kana = std::move(columns[2]);
            }
            words.push_back(std::move(word));
        }
        return result;
    }

private:
    // A character can be in several categories, so one shared bit is enough. The type mask keeps
    // the upper fields of the info from being taken for categories.
    bool belongs(std::size_t row, std::uint32_t mask) const {
        return (dictionary_.charInfo(rows_[row].scalar) & mask & kTypeMask) != 0;
    }

    // A row one past the last maps to the end of the text, so differences also give lengths for
    // words that end there.
    std::int64_t offsetOfRow(std::size_t row) const {
        return row < rows_.size() ? rows_[row].offset : static_cast<std::int64_t>(text_.size());
    }

    // Proposes unknown words starting at row i: the rest of its run if bit 30 is set, then
    // prefixes of up to k characters while they stay in category d. If neither gives a length, the
    // single character is used, so the lattice does not break off for want of a length.
    void proposeUnknown(std::size_t i, std::uint32_t info, std::int64_t d, std::vector<std::int64_t>& lengths,
                        std::vector<Candidate>& candidates) {
        const std::uint32_t mask = d < 32 ? (std::uint32_t{1} << d) : 0;
        lengths.clear();
        // Drops repeated lengths: with a run of two characters and k = 2, the run and the longer
        // prefix are the same word.
        const auto add = [&](std::int64_t length) {
            for (const std::int64_t l : lengths)
                if (l == length) return;
            lengths.push_back(length);
        };
        if ((info >> 30) & 1) {
            RunCache& run = runs_[static_cast<std::size_t>(d)];
            // A fresh cache entry is the empty range [-1, -1), so the first lookup always misses.
            if (!(static_cast<std::int64_t>(i) >= run.start && static_cast<std::int64_t>(i) < run.end)) {
                std::size_t end = i;
                while (end < rows_.size() && belongs(end, mask)) ++end;
                run = RunCache{static_cast<std::int64_t>(i), static_cast<std::int64_t>(end)};
            }
            // Counts only from row i to the end of the run. With a cached run [2, 6) of three-byte
            // characters, row 4 gets 6 bytes.
            const std::int64_t sum = offsetOfRow(static_cast<std::size_t>(run.end)) - rows_[i].offset;
            if (sum > 0) add(sum);
        }
        const std::int64_t k = (info >> 26) & 0xF;
        for (std::int64_t j = 0; j < k; ++j) {
            const std::size_t r = i + static_cast<std::size_t>(j);
            if (r >= rows_.size() || !belongs(r, mask)) break;
            add(offsetOfRow(r + 1) - rows_[i].offset);
        }
        if (lengths.empty()) add(rows_[i].length);
        // Candidate order becomes node order, which decides between equal costs, so the lengths
        // need a fixed order.
        std::sort(lengths.begin(), lengths.end());
        auto& templates = templates_[static_cast<std::size_t>(d)];
        if (!templates) templates = dictionary_.unknown().exactLookup(dictionary_.categoryName(d));
        for (const std::int64_t length : lengths)
            for (const auto& t : *templates)
                candidates.push_back(Candidate{length, t.leftID, t.rightID, t.cost, t.featureOffset, true});
    }

    // Adds one node per candidate, linked to the predecessor with the lowest total. With c.cost
    // 50, predecessors at 100 and 110 and connections of 30 and 10, the totals are 180 and 170, so
    // the second wins. reaching must not be empty, which build ensures by skipping such offsets.
    void place(std::int64_t offset, std::int64_t d, const std::vector<std::int32_t>& reaching,
               const std::vector<Candidate>& candidates) {
        for (const Candidate& c : candidates) {
            std::int32_t winner = -1;
            std::int64_t best = 0;
            for (const std::int32_t p : reaching) {
                const Node& prev = nodes_[static_cast<std::size_t>(p)];
                const std::int64_t total = prev.cost + c.cost + dictionary_.connectionCost(prev.rightID, c.leftID);
                if (winner < 0 || total < best) {
                    winner = p;
                    best = total;
                }
            }
            Node node;
            node.start = offset;
            node.end = offset + c.byteLength;
            node.cost = best;
            node.rightID = c.rightID;
            node.featureOffset = c.featureOffset;
            node.isUnknown = c.isUnknown;
            node.charType = d;
            node.previous = winner;
            // The size before the push is the index that the new node is about to get.
            ends_[static_cast<std::size_t>(node.end)].push_back(static_cast<std::int32_t>(nodes_.size()));
            nodes_.push_back(node);
        }
    }

    const JapaneseMecabDictionary& dictionary_;
    std::string_view text_;
    std::vector<Row> rows_;
    std::vector<Node> nodes_;
    std::vector<std::vector<std::int32_t>> ends_;  // by byte offset: nodes ending there, in order
    std::array<RunCache, 256> runs_{};
    // The unknown-word templates of each category, looked up on first use.
    std::array<std::optional<std::vector<JapaneseMecabDictionary::Entry>>, 256> templates_{};
};

}  // namespace

JapaneseTokenizer::JapaneseTokenizer(std::shared_ptr<const JapaneseMecabDictionary> dictionary)
    : dictionary_(std::move(dictionary)) {}

std::vector<JapaneseTokenizer::Word> JapaneseTokenizer::tokenize(std::string_view text) const {
    return tokenizePath(text).words;
}

JapaneseTokenizer::Path JapaneseTokenizer::tokenizePath(std::string_view text) const {
    if (text.empty()) return {};
    // The lattice and its caches live for this call only; between calls, only the dictionary is
    // shared.
    Lattice lattice(*dictionary_, text);
    lattice.build();
    return lattice.bestPath();
}

}  // namespace vocalith
