#include "Vocalith/synthesis/g2p/japanese/JapaneseTokenizer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <array>
#include <bit>
#include <memory>
#include <span>
#include <utility>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"

namespace vocalith {

namespace {

// Kept small: a long text holds millions of them. Offsets and ids fit their file fields.
struct Node {
    std::int64_t cost = 0;
    std::int32_t start = 0, end = 0;
    std::uint32_t featureOffset = 0;
    std::int32_t previous = -1;
    std::uint16_t rightID = 0;
    std::uint8_t charType = 0;
    bool isUnknown = false;
};

// Nodes in blocks that never move, so a growing lattice is not copied; block k holds 64 << k
// nodes, so a short text allocates little.
class NodeStore {
public:
    std::size_t size() const { return size_; }
    // Empties the store, keeping its blocks for the next text.
    void clear() { size_ = 0; }
    const Node& operator[](std::size_t i) const {
        const auto [block, at] = locate(i);
        return blocks_[block][at];
    }
    void push_back(const Node& node) {
        const auto [block, at] = locate(size_);
        if (block >= blocks_.size()) blocks_.push_back(std::unique_ptr<Node[]>(new Node[kFirst << block]));
        blocks_[block][at] = node;
        ++size_;
    }

private:
    static constexpr std::size_t kFirst = 64;
    static std::pair<std::size_t, std::size_t> locate(std::size_t i) {
        const std::size_t j = i + kFirst;
        const std::size_t block = static_cast<std::size_t>(std::bit_width(j)) - 7;  // log2(kFirst) + 1
        return {block, j - (kFirst << block)};
    }
    std::vector<std::unique_ptr<Node[]>> blocks_;
    std::size_t size_ = 0;
};

struct Row {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    char32_t scalar = 0;
    std::uint32_t info = 0;  // the dictionary's character information of the scalar
};

constexpr std::uint32_t kTypeMask = 0x3FFFF;

bool isWhiteSpace(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

std::int64_t defaultType(std::uint32_t info) { return (info >> 18) & 0xFF; }

// The run of characters sharing one category, found once and reused from every start inside it
// (a long run read again from each of its characters would cost time in the square of its length).
struct RunCache {
    std::int64_t start = -1, end = -1;  // rows [start, end) all belong to the category
};

class Lattice {
    static constexpr std::size_t kBatch = 48;
    // A node that reaches the current position: what the inner loop reads of it.
    struct Reach {
        std::int64_t cost;
        std::int32_t index;
        std::uint16_t rightID;
    };

public:
    Lattice(const JapaneseMecabDictionary& dictionary, const JapaneseTokenizer::Templates& templates,
            std::string_view text)
        : dictionary_(dictionary), templates_(templates), text_(text) {
        rows_.clear();
        links_.clear();
        nodes_.clear();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto size = static_cast<std::int32_t>(text.size());
        rows_.reserve(text.size());
        for (std::int32_t i = 0; i < size;) {
            const std::int32_t at = i;
            UChar32 c;
            U8_NEXT(bytes, i, size, c);
            const char32_t scalar = c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
            // Read here, all rows in one loop: the table is large and its reads overlap.
            rows_.push_back(Row{at, i - at, scalar, dictionary_.charInfo(scalar)});
        }
        links_.reserve(2 * text.size() + 4);
        heads_.assign(text.size() + 1, -1);
        tails_.assign(text.size() + 1, -1);
        nodes_.push_back(Node{});
        appendEnd(0, Reach{0, 0, 0});
        stepBudget_ = JapaneseTokenizer::stepAllowance +
                      JapaneseTokenizer::maxStepsPerCharacter * static_cast<std::int64_t>(rows_.size());
        nodeBudget_ = JapaneseTokenizer::nodeAllowance +
                      JapaneseTokenizer::maxNodesPerCharacter * static_cast<std::int64_t>(rows_.size());
    }

    // A long text's lattice is not kept for the thread's next one.
    ~Lattice() {
        if (text_.size() > kKeptBytes) scratch_ = Scratch{};
    }
    Lattice(const Lattice&) = delete;
    Lattice& operator=(const Lattice&) = delete;

    void build() {
        auto& unknown = scratch_.unknown;
        auto& lengths = scratch_.lengths;
        auto& reaching = scratch_.reaching;
        std::size_t batchEnd = 0;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const Row& row = rows_[i];
            reaching.clear();
            for (std::int32_t l = heads_[static_cast<std::size_t>(row.offset)]; l >= 0; l = links_[static_cast<std::size_t>(l)].next)
                reaching.push_back(links_[static_cast<std::size_t>(l)].reach);
            if (reaching.empty()) continue;
            ++position_;
            // Carried over white space too: a run of it must not copy every node ending before it.
            keepFirstOfLeastCostPerRightID(reaching);
            if (isWhiteSpace(row.scalar)) {
                step(reaching.size());
                for (const Reach& r : reaching) appendEnd(row.offset + row.length, r);
                continue;
            }
            if (i >= batchEnd) lookUpFrom(i, batchEnd);
            const auto& known = scratch_.batch[i - batchStart_];
            const std::uint32_t info = row.info;
            const std::int64_t d = defaultType(info);
            unknown.clear();
            if (known.empty() || (info >> 31) != 0) proposeUnknown(i, info, d, lengths, unknown);
            if (static_cast<std::int64_t>(known.size() + unknown.size()) > JapaneseTokenizer::maxCandidatesPerCharacter)
                throw KokoroAneError::inputProcessingFailed(
                    "Japanese dictionary offers more than " + std::to_string(JapaneseTokenizer::maxCandidatesPerCharacter) +
                    " words at character " + std::to_string(i + 1) + " of the text");
            place(row.offset, d, reaching, known, false);
            place(row.offset, d, reaching, unknown, true);
        }
    }

    JapaneseTokenizer::Path bestPath() const {
        std::int32_t best = -1;
        std::int64_t bestTotal = 0;
        for (std::int32_t l = heads_[text_.size()]; l >= 0; l = links_[static_cast<std::size_t>(l)].next) {
            const Reach& node = links_[static_cast<std::size_t>(l)].reach;
            const std::int32_t index = node.index;
            if (index == 0) continue;
            const std::int64_t total = node.cost + dictionary_.connectionCost(node.rightID, 0);
            if (best < 0 || total < bestTotal) {
                best = index;
                bestTotal = total;
            }
        }
        JapaneseTokenizer::Path result;
        result.steps = steps_;
        result.nodes = static_cast<std::int64_t>(nodes_.size()) - 1;
        if (best < 0) return result;
        result.cost = bestTotal;
        auto& words = result.words;
        auto& path = scratch_.path;
        path.clear();
        for (std::int32_t k = best; k >= 1; k = nodes_[static_cast<std::size_t>(k)].previous) path.push_back(k);
        words.reserve(path.size());
        // The feature strings lie anywhere in a large section: their reads overlap.
        for (const std::int32_t k : path) {
            const Node& node = nodes_[static_cast<std::size_t>(k)];
            if (!node.isUnknown) dictionary_.system().prefetchFeatures(static_cast<std::int64_t>(node.featureOffset));
        }
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const Node& node = nodes_[static_cast<std::size_t>(*it)];
            JapaneseTokenizer::Word word;
            const std::string_view bytes = text_.substr(static_cast<std::size_t>(node.start),
                                                        static_cast<std::size_t>(node.end - node.start));
            word.surface = allScalars(bytes, [](UChar32) { return true; }) ? std::string(bytes)
                                                                             : utf8Of(decodeScalars(bytes));
            word.charType = node.charType;
            word.isUnknown = node.isUnknown;
            words.push_back(std::move(word));
        }
        // The readings last, giving the fetches above time to arrive.
        for (std::size_t w = 0; w < words.size(); ++w) {
            const Node& node = nodes_[static_cast<std::size_t>(path[path.size() - 1 - w])];
            if (node.isUnknown) continue;
            auto columns = dictionary_.system().features(static_cast<std::int64_t>(node.featureOffset));
            words[w].pron = std::move(columns[1]);
            words[w].kana = std::move(columns[2]);
        }
        return result;
    }

private:
    // Counts `n` steps of the search against the text's budget.
    void step(std::size_t n) {
        steps_ += static_cast<std::int64_t>(n);
        if (steps_ > stepBudget_)
            throw KokoroAneError::inputProcessingFailed(
                "Japanese text of " + std::to_string(rows_.size()) + " characters needs more than " +
                std::to_string(stepBudget_) + " steps over this dictionary");
    }

    // Nodes with one right id connect alike to every candidate, so only the first of least cost
    // among them can be a best predecessor: the others are dropped, the order kept.
    void keepFirstOfLeastCostPerRightID(std::vector<Reach>& reaching) {
        if (reaching.size() < 2) return;
        auto& firsts = scratch_.firstByRightID;
        const auto tracked = [&](const Reach& r) { return r.rightID < firsts.size(); };  // every 16-bit id
        for (std::size_t k = 0; k < reaching.size(); ++k) {
            const Reach& r = reaching[k];
            if (!tracked(r)) continue;
            First& f = firsts[r.rightID];
            if (f.position != position_ || r.cost < reaching[f.slot].cost) f = First{position_, static_cast<std::uint32_t>(k)};
        }
        std::size_t kept = 0;
        for (std::size_t k = 0; k < reaching.size(); ++k)
            if (!tracked(reaching[k]) || firsts[reaching[k].rightID].slot == k) reaching[kept++] = reaching[k];
        reaching.resize(kept);
    }

    // The dictionary's words at the next kBatch rows from `i`, looked up together.
    void lookUpFrom(std::size_t i, std::size_t& batchEnd) {
        batchEnd = std::min(rows_.size(), i + kBatch);
        batchStart_ = i;
        std::array<std::size_t, kBatch> starts;
        for (std::size_t r = i; r < batchEnd; ++r) {
            starts[r - i] = static_cast<std::size_t>(rows_[r].offset);
            scratch_.batch[r - i].clear();
        }
        // One entry past the bound is enough to tell that it is passed.
        dictionary_.system().lookupMany(text_, std::span(starts.data(), batchEnd - i), text_.size(),
                                        std::span(scratch_.batch.data(), batchEnd - i), JapaneseTokenizer::maxWordBytes,
                                        static_cast<std::size_t>(JapaneseTokenizer::maxCandidatesPerCharacter) + 1);
    }

    bool belongs(std::size_t row, std::uint32_t mask) const {
        return (rows_[row].info & mask & kTypeMask) != 0;
    }

    std::int64_t offsetOfRow(std::size_t row) const {
        return row < rows_.size() ? rows_[row].offset : static_cast<std::int64_t>(text_.size());
    }

    void proposeUnknown(std::size_t i, std::uint32_t info, std::int64_t d, std::vector<std::int64_t>& lengths,
                        std::vector<JapaneseMecabDictionary::Entry>& candidates) {
        const std::uint32_t mask = d < 32 ? (std::uint32_t{1} << d) : 0;
        lengths.clear();
        const auto add = [&](std::int64_t length) {
            for (const std::int64_t l : lengths)
                if (l == length) return;
            lengths.push_back(length);
        };
        if ((info >> 30) & 1) {
            RunCache& run = runs_[static_cast<std::size_t>(d)];
            if (!(static_cast<std::int64_t>(i) >= run.start && static_cast<std::int64_t>(i) < run.end)) {
                std::size_t end = i;
                while (end < rows_.size() && belongs(end, mask)) ++end;
                run = RunCache{static_cast<std::int64_t>(i), static_cast<std::int64_t>(end)};
            }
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
        std::sort(lengths.begin(), lengths.end());
        const auto& templates = templates_[static_cast<std::size_t>(d)];
        for (const std::int64_t length : lengths)
            for (const auto& t : templates)
                candidates.push_back(JapaneseMecabDictionary::Entry{length, t.leftID, t.rightID, t.cost, t.featureOffset});
    }


    void place(std::int64_t offset, std::int64_t d, const std::vector<Reach>& reaching,
               const std::vector<JapaneseMecabDictionary::Entry>& candidates, bool isUnknown) {
        step(candidates.size());
        // Checked before the nodes are made: each one stays to the end of the text.
        if (static_cast<std::int64_t>(nodes_.size() - 1 + candidates.size()) > nodeBudget_)
            throw KokoroAneError::inputProcessingFailed(
                "Japanese text of " + std::to_string(rows_.size()) + " characters needs more than " +
                std::to_string(nodeBudget_) + " words in its lattice over this dictionary");
        // The connection costs this position will read lie scattered over the matrix: ask for
        // them all first, so that their reads overlap instead of waiting one after another.
        const std::int64_t rows = dictionary_.leftSize();
        for (const auto& c : candidates) {
            if (c.leftID >= 0 && c.leftID < static_cast<std::int64_t>(memo_.size()) &&
                memo_[static_cast<std::size_t>(c.leftID)].position == position_)
                continue;
            if (const char* costs = dictionary_.connectionCostsInto(c.leftID))
                for (const Reach& r : reaching)
                    if (r.rightID < rows) __builtin_prefetch(costs + 2 * static_cast<std::size_t>(r.rightID));
        }
        for (const auto& c : candidates) {
            // The word's own cost adds the same to every total, so the best predecessor depends on
            // its left id alone: found once per left id at each position.
            Best found;
            Best* memo = nullptr;
            if (c.leftID >= 0 && c.leftID < static_cast<std::int64_t>(memo_.size())) {
                memo = &memo_[static_cast<std::size_t>(c.leftID)];
                if (memo->position == position_) found = *memo;
            }
            if (found.position != position_) {
                step(reaching.size());
                found = bestPredecessor(reaching, c.leftID);
                if (memo) *memo = found;
            }
            Node node;
            node.start = static_cast<std::int32_t>(offset);
            node.end = static_cast<std::int32_t>(offset + c.byteLength);
            node.cost = found.cost + c.cost;
            const std::int32_t winner = found.index;
            node.rightID = static_cast<std::uint16_t>(c.rightID);
            node.featureOffset = static_cast<std::uint32_t>(c.featureOffset);
            node.isUnknown = isUnknown;
            node.charType = static_cast<std::uint8_t>(d);
            node.previous = winner;
            appendEnd(node.end, Reach{node.cost, static_cast<std::int32_t>(nodes_.size()), node.rightID});
            nodes_.push_back(node);
        }
    }

    struct Best {
        std::uint64_t position = 0;  // the position it was found at; 0 for none
        std::int64_t cost = 0;       // the predecessor's path cost plus the connection
        std::int32_t index = -1;
    };

    // The first reaching node with the least path cost plus connection cost into `leftID`.
    Best bestPredecessor(const std::vector<Reach>& reaching, std::int64_t leftID) const {
        Best best{position_, 0, -1};
        const char* costs = dictionary_.connectionCostsInto(leftID);
        const std::int64_t rows = dictionary_.leftSize();
        for (const Reach& r : reaching) {
            std::int64_t connection = 0;
            if (costs && r.rightID < rows) {
                std::int16_t v;
                std::memcpy(&v, costs + 2 * static_cast<std::size_t>(r.rightID), 2);
                connection = v;
            }
            const std::int64_t total = r.cost + connection;
            if (best.index < 0 || total < best.cost) {
                best.index = r.index;
                best.cost = total;
            }
        }
        return best;
    }

    // Adds a node to the list of those ending at `offset`, keeping the order of addition.
    void appendEnd(std::int64_t offset, const Reach& node) {
        const auto at = static_cast<std::size_t>(offset);
        const auto link = static_cast<std::int32_t>(links_.size());
        links_.push_back(Link{node, -1});
        if (tails_[at] >= 0)
            links_[static_cast<std::size_t>(tails_[at])].next = link;
        else
            heads_[at] = link;
        tails_[at] = link;
    }

    // By byte offset, the nodes ending there in the order they were added: a list of links, each
    // with what a later position reads of its node.
    struct Link {
        Reach reach;
        std::int32_t next;
    };
    // What a lattice works in, kept by the thread between texts so that a short text allocates
    // nothing. The best predecessor by left id is valid where its position is the current one;
    // positions count on across texts, so an entry from an earlier one never matches.
    struct First {
        std::uint64_t position = 0;
        std::uint32_t slot = 0;
    };
    struct Scratch {
        std::vector<Row> rows;
        NodeStore nodes;
        std::vector<Link> links;
        std::vector<std::int32_t> heads, tails;
        std::vector<Reach> reaching;
        std::vector<JapaneseMecabDictionary::Entry> unknown;
        std::vector<std::int64_t> lengths;
        std::array<std::vector<JapaneseMecabDictionary::Entry>, kBatch> batch;
        std::vector<std::int32_t> path;
        std::vector<Best> slots;
        std::vector<First> firstByRightID;
        std::uint64_t position = 0;
    };
    static constexpr std::size_t kKeptBytes = 64 * 1024;
    static constexpr std::size_t kRightIDs = 1 << 16;
    static Scratch& threadScratch(std::size_t slots) {
        thread_local Scratch scratch;
        if (scratch.slots.size() < slots) scratch.slots.resize(slots);
        if (scratch.firstByRightID.size() < kRightIDs) scratch.firstByRightID.resize(kRightIDs);
        return scratch;
    }
    static std::size_t memoSize(const JapaneseMecabDictionary& dictionary) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(dictionary.rightSize(), 0, 1 << 16));
    }

    const JapaneseMecabDictionary& dictionary_;
    const JapaneseTokenizer::Templates& templates_;
    std::string_view text_;
    Scratch& scratch_ = threadScratch(memoSize(dictionary_));
    std::vector<Row>& rows_ = scratch_.rows;
    NodeStore& nodes_ = scratch_.nodes;
    std::vector<Link>& links_ = scratch_.links;
    std::vector<std::int32_t>& heads_ = scratch_.heads;
    std::vector<std::int32_t>& tails_ = scratch_.tails;
    std::array<RunCache, 256> runs_{};
    std::span<Best> memo_{scratch_.slots.data(), memoSize(dictionary_)};
    std::uint64_t& position_ = scratch_.position;
    std::size_t batchStart_ = 0;
    std::int64_t steps_ = 0, stepBudget_ = 0, nodeBudget_ = 0;
};

}  // namespace

JapaneseTokenizer::JapaneseTokenizer(std::shared_ptr<const JapaneseMecabDictionary> dictionary)
    : dictionary_(std::move(dictionary)), templates_(256) {
    for (std::size_t d = 0; d < templates_.size(); ++d)
        templates_[d] = dictionary_->unknown().exactLookup(dictionary_->categoryName(static_cast<std::int64_t>(d)));
}

std::vector<JapaneseTokenizer::Word> JapaneseTokenizer::tokenize(std::string_view text) const {
    return tokenizePath(text).words;
}

JapaneseTokenizer::Path JapaneseTokenizer::tokenizePath(std::string_view text) const {
    // Byte offsets and node indexes are 32-bit, and a text makes several nodes per byte: a text
    // of 512 MiB or more gets no path rather than indexes that wrap.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX) / 4) return {};
    Lattice lattice(*dictionary_, templates_, text);
    lattice.build();
    return lattice.bestPath();
}

}  // namespace vocalith
