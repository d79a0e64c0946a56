#include "textnorm/grammar/Engine.h"

#include "textnorm/grammar/GrammarImpl.h"
#include "textnorm/unicode/Utf8.h"

#include <fst/compose.h>
#include <fst/connect.h>
#include <fst/rmepsilon.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

namespace lexwright::fst {

namespace {

using ::fst::StdArc;
using Layout = SearchLayout;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The pairs (input position, grammar state) the search reaches, numbered in the order they are
// made. Each keeps its best way in for good (the pair it came from and the transition taken); a
// position's grammar states and distances are needed only while it and the next one are filled.
struct Frontier {
    struct Entry {
        std::uint32_t state;
        float distance;
        bool tied;  // more than one best way in, on itself or on the way to it
    };
    std::uint32_t base = 0;  // number of the first pair of this position
    std::vector<Entry> entries;
    void reset(std::uint32_t first) {
        base = first;
        entries.clear();
    }
};

// Kept per thread between calls, so a call allocates nothing once the buffers have grown: the
// slot of each grammar state at the position being filled (valid where its stamp is the
// position's generation), the ways in, two positions and the queue of transitions that read no
// input.
struct Scratch {
    struct Mark {
        std::uint32_t stamp = 0, slot = 0;
    };
    std::vector<Mark> marks;
    std::uint32_t generation = 0;
    struct Way {
        std::uint32_t previous, via;
    };
    std::vector<Way> ways;
    // Appended field by field: a way built aside and copied in stalls on reading back its stores.
    void add_way(std::uint32_t previous, std::uint32_t via) {
        Way& w = ways.emplace_back();
        w.previous = previous;
        w.via = via;
    }
    Frontier current, next;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> queue;

    // A new generation of stamps; every slot is stale after it.
    void next_generation() {
        if (++generation == 0) {
            for (auto& m : marks) m.stamp = 0;
            generation = 1;
        }
    }
    void prepare(std::size_t states) {
        if (marks.size() < states) {
            marks.assign(states, Mark{});
            generation = 0;
        }
        ways.clear();
        queue.clear();
        current.reset(0);
        next.reset(0);
    }
    // After a long text, give back what only it needed.
    void release_if_large() {
        constexpr std::size_t kKept = std::size_t{1} << 16;
        if (ways.capacity() > kKept) {
            std::vector<Way>().swap(ways);
        }
    }
    // Relaxes an arc from pair `from` into `into`, the position being filled: the slot of a pair
    // the arc made, kNone otherwise.
    std::uint32_t relax(Frontier& into, std::uint32_t from, bool fromTied, const Layout& g, std::uint32_t a,
                        float distance) {
        const std::uint32_t t = g.arcs[a].next;
        if (marks[t].stamp != generation) {
            const auto local = static_cast<std::uint32_t>(into.entries.size());
            marks[t].stamp = generation;
            marks[t].slot = local;
            auto& e = into.entries.emplace_back();
            e.state = t;
            e.distance = distance;
            e.tied = fromTied;
            add_way(from, a);
            return local;
        }
        const std::uint32_t local = marks[t].slot;
        auto& e = into.entries[local];
        if (distance == e.distance) {
            e.tied = true;
        } else if (distance < e.distance) {
            e.distance = distance;
            e.tied = fromTied;
            ways[into.base + local] = {from, a};
        }
        return kNone;
    }
};

// The pairs of a position whose silent transitions are yet to be followed, taken by the rank of
// their states (one pair per state, so no two rank alike). Kept sorted, the next pair last, while
// it is short (as it is at nearly every position): a pair made on the way ranks after the one it
// came from, so it goes in near the end. A long queue becomes a heap, which takes the same pairs
// in the same order.
class RankQueue {
public:
    explicit RankQueue(std::vector<std::pair<std::uint32_t, std::uint32_t>>& items) : items_(items) { items_.clear(); }
    bool empty() const { return items_.empty(); }
    void push(std::uint32_t rank, std::uint32_t slot) {
        if (!heap_ && items_.size() >= kSortedAtMost) {
            std::make_heap(items_.begin(), items_.end(), later);
            heap_ = true;
        }
        items_.emplace_back(rank, slot);
        if (heap_) {
            std::push_heap(items_.begin(), items_.end(), later);
            return;
        }
        // Moved down from the end, where a new pair nearly always goes.
        std::size_t k = items_.size() - 1;
        for (; k > 0 && items_[k - 1].first < rank; --k) items_[k] = items_[k - 1];
        items_[k] = {rank, slot};
    }
    // The slot of the pair of the lowest rank, taken out.
    std::uint32_t pop() {
        if (heap_) std::pop_heap(items_.begin(), items_.end(), later);
        const std::uint32_t slot = items_.back().second;
        items_.pop_back();
        if (items_.empty()) heap_ = false;
        return slot;
    }

private:
    static constexpr std::size_t kSortedAtMost = 256;
    using Item = std::pair<std::uint32_t, std::uint32_t>;  // rank, slot
    static bool later(const Item& a, const Item& b) { return a.first > b.first; }
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& items_;
    bool heap_ = false;
};

// The transitions of `state` that read `byte`.
[[gnu::always_inline]] inline std::pair<const Layout::Arc*, const Layout::Arc*> byte_arcs(const Layout& g, const Layout::State& state,
                                                            std::uint8_t byte) {
    const Layout::Arc* lo = g.arcs.data() + state.firstByte;
    if (state.end & Layout::kIndexed) {
        const std::uint16_t* run = g.byteStarts.data() + (state.end & ~Layout::kIndexed) * Layout::kByteRun;
        return {lo + run[byte], lo + run[byte + 1]};
    }
    const Layout::Arc* hi = g.arcs.data() + state.end;
    lo = std::lower_bound(lo, hi, byte, [](const Layout::Arc& a, std::uint8_t b) { return a.ilabel < b; });
    return {lo, std::find_if(lo, hi, [byte](const Layout::Arc& a) { return a.ilabel != byte; })};
}

// Follows the transitions that read no input within the current position, growing it. With no
// loop among them, pairs leave the queue in the grammar's epsilon order, so each one's distance
// is final before its transitions are followed. With a loop, rounds repeat until nothing
// improves; false when they still improve after as many rounds as there are pairs: a loop of
// negative weight.
bool close_position(const Layout& g, Scratch& s) {
    Frontier& f = s.current;
    const auto has_epsilon = [&](std::uint32_t q) { return g.states[q].firstByte != g.states[q].first; };
    if (g.epsilonOrdered) {
        RankQueue queue(s.queue);
        for (std::uint32_t i = 0; i < f.entries.size(); ++i) {
            if (has_epsilon(f.entries[i].state)) queue.push(g.states[f.entries[i].state].epsilonRank, i);
        }
        while (!queue.empty()) {
            const std::uint32_t i = queue.pop();
            const auto& state = g.states[f.entries[i].state];
            for (std::uint32_t a = state.first; a < state.firstByte; ++a) {
                const auto& arc = g.arcs[a];
                const std::uint32_t made = s.relax(f, f.base + i, f.entries[i].tied, g, a, f.entries[i].distance + arc.weight);
                if (made != kNone && has_epsilon(arc.next)) queue.push(g.states[arc.next].epsilonRank, made);
            }
        }
        return true;
    }
    for (std::size_t round = 0;; ++round) {
        bool improved = false;
        for (std::uint32_t i = 0; i < f.entries.size(); ++i) {
            const auto& state = g.states[f.entries[i].state];
            for (std::uint32_t a = state.first; a < state.firstByte; ++a) {
                const auto& arc = g.arcs[a];
                const float d = f.entries[i].distance + arc.weight;
                const std::uint32_t t = arc.next;
                if (s.marks[t].stamp != s.generation || d < f.entries[s.marks[t].slot].distance) improved = true;
                s.relax(f, f.base + i, f.entries[i].tied, g, a, d);
            }
        }
        if (!improved) return true;
        if (round > f.entries.size()) return false;
    }
}

// The output of the best path, or nothing; `tied` when more than one path is best on the way to
// the chosen final pair, where only the composition's own order says which one wins.
std::optional<std::string> best_path(const Layout& g, std::string_view text, Scratch& s, bool& tied) {
    tied = false;
    if (g.start < 0) return std::nullopt;
    s.prepare(g.finals.size());
    s.next_generation();
    const auto start = static_cast<std::uint32_t>(g.start);
    s.marks[start].stamp = s.generation;
    s.marks[start].slot = 0;
    s.current.entries.push_back({start, 0.0f, false});
    s.ways.push_back({kNone, kNone});

    for (std::size_t pos = 0;; ++pos) {
        if (!close_position(g, s)) return std::nullopt;
        if (pos == text.size()) break;
        Frontier& f = s.current;
        s.next.reset(static_cast<std::uint32_t>(s.ways.size()));
        s.next_generation();
        const auto byte = static_cast<std::uint8_t>(text[pos]);
        for (std::uint32_t i = 0; i < f.entries.size(); ++i) {
            const auto [from, to] = byte_arcs(g, g.states[f.entries[i].state], byte);
            for (const Layout::Arc* lo = from; lo != to; ++lo) {
                const auto a = static_cast<std::uint32_t>(lo - g.arcs.data());
                s.relax(s.next, f.base + i, f.entries[i].tied, g, a, f.entries[i].distance + lo->weight);
            }
        }
        if (s.next.entries.empty()) return std::nullopt;  // nothing reads this byte
        std::swap(s.current, s.next);
    }

    const Frontier& f = s.current;
    std::uint32_t best = kNone;
    float bestCost = kInf;
    for (std::uint32_t i = 0; i < f.entries.size(); ++i) {
        const float final = g.finals[f.entries[i].state];
        if (final == kInf) continue;
        const float cost = f.entries[i].distance + final;
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
            tied = f.entries[i].tied;
        } else if (cost == bestCost && cost < kInf) {
            tied = true;
        }
    }
    if (best == kNone || tied) return std::nullopt;
    best += f.base;

    auto& path = s.queue;  // reused: the transitions of the best path, last first
    path.clear();
    std::size_t length = 0;
    for (std::uint32_t i = best; s.ways[i].previous != kNone; i = s.ways[i].previous) {
        if (path.size() >= s.ways.size()) return std::nullopt;
        path.emplace_back(s.ways[i].via, 0);
        length += g.arcs[s.ways[i].via].length;
    }
    if (length == 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(length);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const auto& arc = g.arcs[it->first];
        bytes.append(reinterpret_cast<const char*>(g.outputs.data()) + arc.output, arc.length);
    }
    return unicode::repair_utf8(bytes);
}

// Post-order of an iterative depth-first walk from `start` over `n` nodes: every unvisited
// successor (as `successors(node, visit)` lists them) is stacked, so the last listed is walked
// first. The composition's relaxation order is this walk's, reversed.
template <class Successors>
std::vector<std::uint32_t> post_order(std::size_t n, std::uint32_t start, const Successors& successors) {
    std::vector<bool> visited(n, false);
    std::vector<std::pair<std::uint32_t, bool>> stack{{start, false}};
    std::vector<std::uint32_t> post;
    post.reserve(n);
    while (!stack.empty()) {
        const auto [i, expanded] = stack.back();
        stack.pop_back();
        if (expanded) {
            post.push_back(i);
            continue;
        }
        if (visited[i]) continue;
        visited[i] = true;
        stack.emplace_back(i, true);
        successors(i, [&](std::uint32_t t) {
            if (!visited[t]) stack.emplace_back(t, false);
        });
    }
    return post;
}

// The composition's answer without OpenFst, for grammars whose composed order is known. Compose
// numbers the pairs (position, state) in the order it meets them, going through them in number
// order; a pair's transitions are its state's stored ones that read nothing, then those that read
// the position's byte. Trimming keeps that order; removing epsilons merges equal parallel
// transitions (keeping the lighter) and reverses each pair's list. The best path is then found as
// from the composition: every live pair relaxed once in reverse post-order of a depth-first walk,
// a later equal total never replacing an earlier one, and among equal final totals the pair met
// first winning.
std::optional<std::string> composition_order_path(const StoredMachine& g, std::string_view text, Scratch& s) {
    struct Edge {
        std::uint32_t target;
        float weight;
        std::uint8_t olabel;
    };
    struct Pair {
        std::uint32_t state;
        std::uint32_t silentBegin = 0, silentEnd = 0, byteBegin = 0, byteEnd = 0;
    };
    std::vector<Pair> pairs;
    std::vector<Edge> edges;
    s.prepare(g.finals.size());
    s.next_generation();
    const auto start = static_cast<std::uint32_t>(g.start);
    s.marks[start].stamp = s.generation;
    s.marks[start].slot = 0;
    pairs.push_back({start});

    // Adds a transition into the position whose generation is current, merged into an equal one
    // already among the pair's [from, end of edges).
    const auto add = [&](std::uint32_t from, const StdArc& a) {
        const auto next = static_cast<std::uint32_t>(a.nextstate);
        const auto olabel = static_cast<std::uint8_t>(a.olabel);
        const float weight = a.weight.Value();
        std::uint32_t target;
        if (s.marks[next].stamp != s.generation) {
            s.marks[next].stamp = s.generation;
            s.marks[next].slot = target = static_cast<std::uint32_t>(pairs.size());
            pairs.push_back({next});
        } else {
            target = s.marks[next].slot;
            for (std::size_t e = from; e < edges.size(); ++e) {
                if (edges[e].target == target && edges[e].olabel == olabel) {
                    if (weight < edges[e].weight) edges[e].weight = weight;
                    return;
                }
            }
        }
        edges.push_back({target, weight, olabel});
    };

    std::uint32_t begin = 0;
    for (std::size_t pos = 0;; ++pos) {
        for (std::uint32_t i = begin; i < pairs.size(); ++i) {
            const auto from = static_cast<std::uint32_t>(edges.size());
            pairs[i].silentBegin = from;
            const std::uint32_t q = pairs[i].state;
            for (std::uint32_t a = g.first[q]; a < g.first[q + 1] && g.arcs[a].ilabel == 0; ++a) add(from, g.arcs[a]);
            pairs[i].silentEnd = static_cast<std::uint32_t>(edges.size());
        }
        const auto end = static_cast<std::uint32_t>(pairs.size());
        if (pos == text.size()) break;
        s.next_generation();
        const auto byte = static_cast<std::uint8_t>(text[pos]);
        for (std::uint32_t i = begin; i < end; ++i) {
            const auto from = static_cast<std::uint32_t>(edges.size());
            pairs[i].byteBegin = from;
            const std::uint32_t q = pairs[i].state;
            const StdArc* a = g.arcs.data() + g.first[q];
            const StdArc* last = g.arcs.data() + g.first[q + 1];
            a = std::lower_bound(a, last, byte, [](const StdArc& x, std::uint8_t b) { return x.ilabel < b; });
            for (; a != last && a->ilabel == byte; ++a) add(from, *a);
            pairs[i].byteEnd = static_cast<std::uint32_t>(edges.size());
        }
        if (pairs.size() == end) return std::nullopt;  // nothing reads this byte
        begin = end;
    }
    const auto n = static_cast<std::uint32_t>(pairs.size());
    const auto final_weight = [&](std::uint32_t i) { return i >= begin ? g.finals[pairs[i].state] : kInf; };
    // A pair's transitions after removing epsilons: its list reversed.
    const auto for_each_edge = [&](std::uint32_t i, const auto& f) {
        for (std::uint32_t e = pairs[i].byteEnd; e > pairs[i].byteBegin; --e) f(edges[e - 1]);
        for (std::uint32_t e = pairs[i].silentEnd; e > pairs[i].silentBegin; --e) f(edges[e - 1]);
    };

    // The walk's post-order; pairs that cannot reach a final one (trimmed away) leave the order of
    // the others as it is.
    const std::vector<std::uint32_t> post = post_order(n, 0, [&](std::uint32_t i, const auto& visit) {
        for_each_edge(i, [&](const Edge& e) { visit(e.target); });
    });
    std::vector<bool> live(n, false);
    for (const std::uint32_t i : post) {
        bool reaches = final_weight(i) != kInf;
        for_each_edge(i, [&](const Edge& e) { reaches = reaches || live[e.target]; });
        live[i] = reaches;
    }
    if (!live[0]) return std::nullopt;

    std::vector<float> dist(n, kInf);
    std::vector<std::pair<std::uint32_t, std::uint8_t>> back(n, {kNone, 0});
    dist[0] = 0.0f;
    for (auto it = post.rbegin(); it != post.rend(); ++it) {
        const std::uint32_t i = *it;
        if (!live[i] || !(dist[i] < kInf)) continue;
        for_each_edge(i, [&](const Edge& e) {
            if (!live[e.target]) return;
            const float sum = dist[i] + e.weight;
            if (sum < dist[e.target]) {
                dist[e.target] = sum;
                back[e.target] = {i, e.olabel};
            }
        });
    }

    // The order the composition numbered the pairs in.
    std::vector<std::uint32_t> number(n, kNone);
    {
        std::vector<std::uint32_t> queue{0};
        number[0] = 0;
        for (std::size_t k = 0; k < queue.size(); ++k) {
            const std::uint32_t i = queue[k];
            const auto meet = [&](std::uint32_t from, std::uint32_t to) {
                for (std::uint32_t e = from; e < to; ++e) {
                    if (number[edges[e].target] == kNone) {
                        number[edges[e].target] = static_cast<std::uint32_t>(queue.size());
                        queue.push_back(edges[e].target);
                    }
                }
            };
            meet(pairs[i].silentBegin, pairs[i].silentEnd);
            meet(pairs[i].byteBegin, pairs[i].byteEnd);
        }
    }
    std::uint32_t best = kNone;
    float bestCost = kInf;
    for (std::uint32_t i = begin; i < n; ++i) {
        const float f = final_weight(i);
        if (f == kInf || !live[i]) continue;
        const float cost = dist[i] + f;
        if (cost < bestCost || (cost == bestCost && best != kNone && number[i] < number[best])) {
            bestCost = cost;
            best = i;
        }
    }
    if (best == kNone) return std::nullopt;

    std::string bytes;
    std::size_t steps = 0;
    for (std::uint32_t i = best; back[i].first != kNone; i = back[i].first) {
        if (++steps > n) return std::nullopt;
        if (back[i].second != 0) bytes.push_back(static_cast<char>(back[i].second));
    }
    if (bytes.empty()) return std::nullopt;
    std::reverse(bytes.begin(), bytes.end());
    return unicode::repair_utf8(bytes);
}

// The composition's walk, kept as it goes: the tree of a depth-first walk over the pairs as a
// list of tokens (where each pair's walk begins and ends) that keeps its order under insertion.
// In a machine without loops the walk meets each pair first along its smallest path, counting a
// pair's successors in the walk's order (its silent transitions, then those that read a byte), so
// a pair's place in the tree is known once all the pairs before it are: a token compares with
// another by a label, relabelled evenly when two come too close.
class WalkOrder {
public:
    void clear() {
        tokens_.assign(2, Token{});
        tokens_[kHead] = {0, kTail, kTail};
        tokens_[kTail] = {std::numeric_limits<std::uint64_t>::max(), kHead, kHead};
        free_.clear();
        size_ = 0;
    }
    // The end of the list, before which a token goes to come last.
    static constexpr std::uint32_t kTail = 1;
    std::uint32_t insert_before(std::uint32_t at) {
        if (tokens_[at].label - tokens_[tokens_[at].prev].label < 2) relabel();
        const std::uint32_t before = tokens_[at].prev;
        const std::uint64_t lo = tokens_[before].label, hi = tokens_[at].label;
        std::uint32_t t;
        if (!free_.empty()) {
            t = free_.back();
            free_.pop_back();
        } else {
            t = static_cast<std::uint32_t>(tokens_.size());
            tokens_.emplace_back();
        }
        tokens_[t] = {lo + (hi - lo) / 2, before, at};
        tokens_[before].next = t;
        tokens_[at].prev = t;
        ++size_;
        return t;
    }
    void erase(std::uint32_t t) {
        tokens_[tokens_[t].prev].next = tokens_[t].next;
        tokens_[tokens_[t].next].prev = tokens_[t].prev;
        free_.push_back(t);
        --size_;
    }
    std::uint64_t label(std::uint32_t t) const { return tokens_[t].label; }

private:
    static constexpr std::uint32_t kHead = 0;
    struct Token {
        std::uint64_t label = 0;
        std::uint32_t prev = 0, next = 0;
    };
    void relabel() {
        const std::uint64_t step = std::numeric_limits<std::uint64_t>::max() / (size_ + 2);
        std::uint64_t label = 0;
        for (std::uint32_t t = tokens_[kHead].next; t != kTail; t = tokens_[t].next) tokens_[t].label = label += step;
    }
    std::vector<Token> tokens_;
    std::vector<std::uint32_t> free_;
    std::size_t size_ = 0;
};

struct OrderedScratch {
    // A pair of the position being filled or the one before it, numbered as the composition's
    // pairs are counted here (in the order they are made). Until it is placed in the walk's tree,
    // `parent` and `index` hold the best place found so far.
    struct Node {
        std::uint32_t state;
        float distance;
        std::uint32_t parent, index;  // the tree's edge into it: the pair and the transition
        std::uint32_t depth;          // the fewest transitions from the start
        std::uint32_t begin = kNone, end = kNone;
        std::uint32_t firstChild = kNone, nextSibling = kNone;  // children by falling index
    };
    struct Level {
        std::uint32_t base = 0;
        std::vector<Node> nodes;
        void reset(std::uint32_t first) {
            base = first;
            nodes.clear();
        }
    };
    Level before, current;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> queue;
    WalkOrder order;

    Node& node(std::uint32_t id) {
        return id >= current.base ? current.nodes[id - current.base] : before.nodes[id - before.base];
    }
};

// A transition as the walk takes it: up to the first link it goes through that other transitions
// lead to as well (a link writes one byte where the walk is taken).
std::uint32_t walk_target(const Layout& g, std::uint32_t a) {
    const std::uint32_t shared = g.arcs[a].walkNext;
    return shared != kNone ? shared : g.arcs[a].next;
}
std::uint32_t walk_passed(const Layout& g, std::uint32_t a) { return g.arcs[a].links & 0x7Fu; }
std::string_view walk_writes(const Layout& g, std::uint32_t a) {
    const auto& arc = g.arcs[a];
    const std::size_t length = arc.walkNext != kNone ? walk_passed(g, a) + (arc.links & 0x80 ? 1 : 0) : arc.length;
    return {reinterpret_cast<const char*>(g.outputs.data()) + arc.output, length};
}

// Walks the text once, keeping two positions' pairs, and places every pair in the tree of one of
// the composition's walks: the depth-first one, where a pair's tree edge is the first of its
// smallest path counting each pair's successors in the composition's order (its silent
// transitions, then those that read a byte); or, with `breadth`, the breadth-first one, where it
// is the first of the smallest among its shortest paths. In a machine without loops each is known
// once every pair before it is, which the order of the walk (position by position, silent
// transitions in the order of their states) gives.
//
// Without `breadth` it also finds each pair's best way in as `composition_order_path` does: among
// equal totals, the way from the pair whose depth-first walk ends later (the first in the walk's
// reversed post-order) wins; from one pair, the transition listed later once equal ones are
// merged.
//
// The layout's transitions go straight through links only one transition leads to: a pair of one
// has a single way in, so it goes (with the pairs after it) where that way's tree edge goes, and a
// way through it compares by that place. False when nothing reads some byte.
bool walk_pairs(const Layout& g, std::string_view text, Scratch& stamps, OrderedScratch& s, bool breadth) {
    using Node = OrderedScratch::Node;
    const auto has_silent = [&](std::uint32_t q) { return g.states[q].firstByte != g.states[q].first; };
    if (stamps.marks.size() < g.finals.size()) {
        stamps.marks.assign(g.finals.size(), Scratch::Mark{});
        stamps.generation = 0;
    }
    if (!breadth) {
        // The walk keeps some links the first search goes through as pairs of their own: room for
        // twice its pairs, taken before the first search's are dropped, spares copying them.
        const std::size_t room = 2 * stamps.ways.size();
        stamps.ways.clear();
        stamps.ways.reserve(room);
    }
    s.before.reset(0);
    s.current.reset(0);
    s.order.clear();
    std::uint32_t made = 0;  // pairs so far, numbered as they are made

    // Where a tree edge from `p` by transition `e` goes: before the first child of `p` by a later
    // transition, else before the end of `p`.
    const auto slot = [&](std::uint32_t p, std::uint32_t e) {
        const Node& parent = s.node(p);
        std::uint32_t at = parent.end;
        for (std::uint32_t c = parent.firstChild; c != kNone;) {
            const Node& child = s.node(c);
            if (child.index < e) break;
            at = child.begin;
            c = child.nextSibling;
        }
        return at;
    };
    const auto slot_before = [&](std::uint32_t p1, std::uint32_t e1, std::uint32_t p2, std::uint32_t e2) {
        if (p1 == p2) return e1 < e2;
        return s.order.label(slot(p1, e1)) < s.order.label(slot(p2, e2));
    };
    const auto place = [&](std::uint32_t id) {
        const std::uint32_t p = s.node(id).parent, e = s.node(id).index;
        const std::uint32_t at = slot(p, e);
        const std::uint32_t begin = s.order.insert_before(at);
        const std::uint32_t end = s.order.insert_before(at);
        Node& placed = s.node(id);
        placed.begin = begin;
        placed.end = end;
        Node& parent = s.node(p);
        if (parent.firstChild == kNone || s.node(parent.firstChild).index < e) {
            placed.nextSibling = parent.firstChild;
            parent.firstChild = id;
            return;
        }
        std::uint32_t c = parent.firstChild;
        while (s.node(c).nextSibling != kNone && s.node(s.node(c).nextSibling).index > e) c = s.node(c).nextSibling;
        placed.nextSibling = s.node(c).nextSibling;
        s.node(c).nextSibling = id;
    };
    const auto target = [&](std::uint32_t a) { return walk_target(g, a); };
    const auto passed = [&](std::uint32_t a) { return walk_passed(g, a); };
    const auto writes = [&](std::uint32_t a) { return walk_writes(g, a); };
    // Where the composition's merged transition of `a` (one of state `q`'s, straight to its
    // target) stands: at the first of those reading the same, going there and writing the same.
    const auto merged_at = [&](std::uint32_t q, std::uint32_t a) {
        std::uint32_t m = a;
        for (std::uint32_t b = a; b > g.states[q].first && g.arcs[b - 1].ilabel == g.arcs[a].ilabel;) {
            --b;
            if (target(b) == target(a) && passed(b) == 0 && writes(b) == writes(a)) m = b;
        }
        return m;
    };
    // Whether the walk leaves the pair a way comes from later than the other's.
    const auto ends_later = [&](std::uint32_t p1, std::uint32_t a1, std::uint32_t p2, std::uint32_t a2) {
        const bool linked1 = passed(a1) != 0, linked2 = passed(a2) != 0;
        if (linked1 && linked2) return slot_before(p2, a2, p1, a1);
        if (linked1) return s.order.label(s.node(p2).end) < s.order.label(slot(p1, a1));
        if (linked2) return s.order.label(s.node(p1).end) >= s.order.label(slot(p2, a2));
        return s.order.label(s.node(p1).end) > s.order.label(s.node(p2).end);
    };
    RankQueue queue(s.queue);
    const auto enqueue = [&](std::uint32_t local) { queue.push(g.states[s.current.nodes[local].state].epsilonRank, local); };
    // Relaxes transition `a` of pair `p` into the position being filled.
    const auto relax = [&](std::uint32_t p, std::uint32_t a, float distance, std::uint32_t depth) {
        const std::uint32_t t = target(a);
        depth += passed(a);
        auto& mark = stamps.marks[t];
        if (mark.stamp != stamps.generation) {
            mark.stamp = stamps.generation;
            mark.slot = static_cast<std::uint32_t>(s.current.nodes.size());
            Node& made_now = s.current.nodes.emplace_back();
            made_now.state = t;
            made_now.distance = distance;
            made_now.parent = p;
            made_now.index = a;
            made_now.depth = depth;
            if (!breadth) stamps.add_way(p, a);
            ++made;
            if (has_silent(t)) enqueue(mark.slot);
            return;
        }
        Node& x = s.current.nodes[mark.slot];
        if (breadth) {
            if (depth < x.depth || (depth == x.depth && x.parent != p && slot_before(p, a, x.parent, x.index))) {
                x.depth = depth;
                x.parent = p;
                x.index = a;
            }
            return;
        }
        if (x.parent != p && slot_before(p, a, x.parent, x.index)) {
            x.parent = p;
            x.index = a;
        }
        x.depth = std::min(x.depth, depth);
        auto& way = stamps.ways[s.current.base + mark.slot];
        bool wins = distance < x.distance;
        if (distance == x.distance) {
            if (way.previous == p && passed(a) == 0 && passed(way.via) == 0) {
                const auto q = s.node(p).state;
                wins = merged_at(q, a) > merged_at(q, way.via);
            } else {
                wins = ends_later(p, a, way.previous, way.via);
            }
        }
        if (wins) {
            x.distance = distance;
            way = {p, a};
        }
    };

    const auto start = static_cast<std::uint32_t>(g.start);
    stamps.next_generation();
    stamps.marks[start] = {stamps.generation, 0};
    s.current.nodes.push_back({start, 0.0f, kNone, kNone, 0});
    if (!breadth) stamps.ways.push_back({kNone, kNone});
    made = 1;
    s.current.nodes[0].begin = s.order.insert_before(WalkOrder::kTail);
    s.current.nodes[0].end = s.order.insert_before(WalkOrder::kTail);
    if (has_silent(start)) enqueue(0);

    for (std::size_t pos = 0;; ++pos) {
        while (!queue.empty()) {
            const std::uint32_t local = queue.pop();
            const std::uint32_t id = s.current.base + local;
            if (s.current.nodes[local].begin == kNone) place(id);
            const auto& state = g.states[s.current.nodes[local].state];
            for (std::uint32_t a = state.first; a < state.firstByte; ++a) {
                relax(id, a, s.current.nodes[local].distance + g.arcs[a].weight, s.current.nodes[local].depth + 1);
            }
        }
        for (std::uint32_t local = 0; local < s.current.nodes.size(); ++local) {
            if (s.current.nodes[local].begin == kNone) place(s.current.base + local);
        }
        // Only this position's pairs and the next one's are compared from here on.
        for (const Node& n : s.before.nodes) {
            s.order.erase(n.begin);
            s.order.erase(n.end);
        }
        if (pos == text.size()) return true;
        std::swap(s.before, s.current);
        s.current.reset(made);
        stamps.next_generation();
        const auto byte = static_cast<std::uint8_t>(text[pos]);
        for (std::uint32_t local = 0; local < s.before.nodes.size(); ++local) {
            const auto [from, to] = byte_arcs(g, g.states[s.before.nodes[local].state], byte);
            for (const Layout::Arc* lo = from; lo != to; ++lo) {
                relax(s.before.base + local, static_cast<std::uint32_t>(lo - g.arcs.data()),
                      s.before.nodes[local].distance + lo->weight, s.before.nodes[local].depth + 1);
            }
        }
        if (s.current.nodes.empty()) return false;
    }
}

// The best path as `composition_order_path` finds it, in time that grows with the text and memory
// of one way in per pair. Among equal final totals the composition takes the final pair it met
// first going breadth first: the one nearer the start, or else the one first in its
// breadth-first walk, which a second walk (`breadth`, of two positions' memory) finds.
std::optional<std::string> walk_order_path(const Layout& g, std::string_view text, Scratch& stamps,
                                           OrderedScratch& s, OrderedScratch& breadth) {
    if (!walk_pairs(g, text, stamps, s, false)) return std::nullopt;
    using Node = OrderedScratch::Node;
    std::vector<std::uint32_t> best;  // the final pairs of the best total, then the fewest transitions
    float bestCost = kInf;
    for (std::uint32_t local = 0; local < s.current.nodes.size(); ++local) {
        const Node& n = s.current.nodes[local];
        const float final = g.finals[n.state];
        if (final == kInf) continue;
        const float cost = n.distance + final;
        if (!(cost <= bestCost) || cost == kInf) continue;
        if (cost < bestCost || n.depth < s.current.nodes[best.front()].depth) {
            best.clear();
        } else if (n.depth > s.current.nodes[best.front()].depth) {
            continue;
        }
        bestCost = cost;
        best.push_back(local);
    }
    if (best.empty()) return std::nullopt;
    std::uint32_t chosen = best.front();
    if (best.size() > 1) {
        if (!walk_pairs(g, text, stamps, breadth, true)) return std::nullopt;
        std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
        for (const std::uint32_t local : best) {
            const auto& mark = stamps.marks[s.current.nodes[local].state];
            if (mark.stamp != stamps.generation) return std::nullopt;
            const std::uint64_t label = breadth.order.label(breadth.current.nodes[mark.slot].begin);
            if (label < first) {
                first = label;
                chosen = local;
            }
        }
    }
    std::size_t length = 0;
    auto& path = s.queue;  // reused: the transitions of the best path, last first
    path.clear();
    for (std::uint32_t i = s.current.base + chosen; stamps.ways[i].previous != kNone; i = stamps.ways[i].previous) {
        path.emplace_back(stamps.ways[i].via, 0);
        length += walk_writes(g, stamps.ways[i].via).size();
    }
    if (length == 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(length);
    for (auto it = path.rbegin(); it != path.rend(); ++it) bytes += walk_writes(g, it->first);
    return unicode::repair_utf8(bytes);
}

// The composition's own answer, for texts where several paths are best: which of them wins
// follows from the order in which OpenFst numbers and visits the composed states.
using ::fst::StdVectorFst;
using StateId = StdArc::StateId;
using Label = StdArc::Label;

// Reversed post-order of an iterative depth-first search from the start state.
std::vector<StateId> relaxation_order(const StdVectorFst& m) {
    const auto post = post_order(static_cast<std::size_t>(m.NumStates()), static_cast<std::uint32_t>(m.Start()),
                                 [&](std::uint32_t s, const auto& visit) {
                                     for (::fst::ArcIterator<StdVectorFst> it(m, static_cast<StateId>(s)); !it.Done();
                                          it.Next()) {
                                         visit(static_cast<std::uint32_t>(it.Value().nextstate));
                                     }
                                 });
    return {post.rbegin(), post.rend()};
}

struct Back {
    StateId previous = ::fst::kNoStateId;
    Label label = 0;
};

std::optional<std::string> composed_best_path(const StdVectorFst& m) {
    const auto n = static_cast<std::size_t>(m.NumStates());
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> dist(n, kInf);
    std::vector<Back> back(n);
    dist[static_cast<std::size_t>(m.Start())] = 0.0f;
    for (StateId s : relaxation_order(m)) {
        const float ds = dist[static_cast<std::size_t>(s)];
        if (!(ds < kInf)) continue;
        for (::fst::ArcIterator<StdVectorFst> it(m, s); !it.Done(); it.Next()) {
            const auto& arc = it.Value();
            const float sum = ds + arc.weight.Value();
            auto& dt = dist[static_cast<std::size_t>(arc.nextstate)];
            if (sum < dt) {
                dt = sum;
                back[static_cast<std::size_t>(arc.nextstate)] = {s, arc.olabel};
            }
        }
    }
    StateId best = ::fst::kNoStateId;
    float bestCost = kInf;
    for (StateId s = 0; s < static_cast<StateId>(n); ++s) {
        const float f = m.Final(s).Value();
        if (f == kInf) continue;
        const float cost = dist[static_cast<std::size_t>(s)] + f;
        if (cost < bestCost) {
            bestCost = cost;
            best = s;
        }
    }
    if (best == ::fst::kNoStateId) return std::nullopt;

    // Each state relaxed once leaves back-pointers that may form a cycle when a loop that reads no
    // input has negative weight; a path never has more steps than the machine has states.
    std::string bytes;
    std::size_t steps = 0;
    for (StateId s = best; back[static_cast<std::size_t>(s)].previous != ::fst::kNoStateId;
         s = back[static_cast<std::size_t>(s)].previous) {
        if (++steps > n) return std::nullopt;
        const Label label = back[static_cast<std::size_t>(s)].label;
        if (label != 0) bytes.push_back(static_cast<char>(static_cast<unsigned char>(label)));
    }
    if (bytes.empty()) return std::nullopt;
    std::string forward(bytes.rbegin(), bytes.rend());
    return unicode::repair_utf8(forward);
}

}  // namespace

// The links of a stored machine: states whose one way on reads nothing, weighs nothing and is
// not final. A transition into a link goes straight on through at most kMaxLinks of them, writing
// their bytes; where each state leads and what its links write are found once per state, so that
// laying out costs a copy of the bytes per transition rather than a walk along the links.
class Links {
public:
    static constexpr int kMaxLinks = 64;

    explicit Links(const StoredMachine& m) : m_(m), next_(m.finals.size(), kNone), ledBy_(m.finals.size(), 0) {
        const std::size_t n = m.finals.size();
        for (const StdArc& a : m.arcs) {
            auto& led = ledBy_[static_cast<std::size_t>(a.nextstate)];
            led += led < 2;
        }
        for (std::size_t q = 0; q < n; ++q) {
            if (m.first[q + 1] - m.first[q] != 1 || m.finals[q] != kInf) continue;
            const StdArc& a = m.arcs[m.first[q]];
            if (a.ilabel == 0 && a.weight.Value() == 0.0f) next_[q] = static_cast<std::uint32_t>(a.nextstate);
        }
        // How many links lie ahead of each state (kDeep past kMaxLinks or in a loop) and where they
        // end.
        depth_.assign(n, 0);
        end_.resize(n);
        std::vector<std::uint8_t> done(n, 0);  // 1 on the walk being followed, 2 known
        std::vector<std::uint32_t> walk;
        for (std::uint32_t q = 0; q < n; ++q) {
            end_[q] = q;
            if (next_[q] == kNone) done[q] = 2;
        }
        for (std::uint32_t q = 0; q < n; ++q) {
            walk.clear();
            std::uint32_t r = q;
            for (; done[r] == 0; r = next_[r]) {
                done[r] = 1;
                walk.push_back(r);
            }
            std::uint8_t depth = done[r] == 2 ? depth_[r] : kDeep;
            for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
                depth = depth >= kMaxLinks ? kDeep : static_cast<std::uint8_t>(depth + 1);
                depth_[*it] = depth;
                end_[*it] = end_[r];
                done[*it] = 2;
            }
        }
        // The bytes written from each link on, one range of `text_` per link: a link's range goes
        // on into the ranges of the links after it, so links that no other link leads to are
        // written first and the rest share their bytes.
        std::vector<bool> led(n, false);
        for (std::uint32_t q = 0; q < n; ++q) {
            if (next_[q] != kNone) led[next_[q]] = true;
        }
        at_.assign(n, kNone);
        length_.assign(n, 0);
        for (const bool heads : {true, false}) {
            for (std::uint32_t q = 0; q < n; ++q) {
                if (depth_[q] == 0 || depth_[q] == kDeep || led[q] == heads || at_[q] != kNone) continue;
                write(q, walk);
            }
        }
    }

    // Where a transition into `t` leads; the bytes of the links on the way are appended to `out`
    // and their count to `passed`.
    std::uint32_t follow(std::uint32_t t, std::vector<std::uint8_t>& out, std::uint8_t& passed) const {
        passed = 0;
        if (depth_[t] == 0) return t;
        if (depth_[t] != kDeep) {
            out.insert(out.end(), text_.begin() + at_[t], text_.begin() + at_[t] + length_[t]);
            passed = depth_[t];
            return end_[t];
        }
        for (; passed < kMaxLinks && next_[t] != kNone; ++passed) {
            if (const auto b = olabel(t)) out.push_back(b);
            t = next_[t];
        }
        return t;
    }
    std::uint32_t end(std::uint32_t t) const {
        if (depth_[t] != kDeep) return end_[t];
        for (int steps = 0; steps < kMaxLinks && next_[t] != kNone; ++steps) t = next_[t];
        return t;
    }
    // The first of the `passed` links from `t` on that more than one transition leads to, and how
    // many links come before it; kNone when there is none.
    std::uint32_t first_shared(std::uint32_t t, std::uint8_t passed, std::uint8_t& before) const {
        for (before = 0; before < passed; ++before, t = next_[t]) {
            if (ledBy_[t] > 1) return t;
        }
        return kNone;
    }
    // How many bytes `follow` appends (none counted past kMaxLinks or in a loop).
    std::size_t bytes(std::uint32_t t) const { return depth_[t] == kDeep ? 0 : length_[t]; }

private:
    static constexpr std::uint8_t kDeep = 0xFF;

    std::uint8_t olabel(std::uint32_t q) const { return static_cast<std::uint8_t>(m_.arcs[m_.first[q]].olabel); }

    void write(std::uint32_t q, std::vector<std::uint32_t>& written) {
        written.clear();
        std::uint32_t r = q;
        for (; depth_[r] != 0 && at_[r] == kNone; r = next_[r]) {
            at_[r] = static_cast<std::uint32_t>(text_.size());
            written.push_back(r);
            if (const auto b = olabel(r)) text_.push_back(b);
        }
        if (depth_[r] != 0) {
            const std::size_t from = at_[r], size = length_[r];
            text_.resize(text_.size() + size);
            std::memcpy(text_.data() + text_.size() - size, text_.data() + from, size);
        }
        for (const std::uint32_t w : written) length_[w] = static_cast<std::uint32_t>(text_.size() - at_[w]);
    }

    const StoredMachine& m_;
    std::vector<std::uint32_t> next_;  // kNone where a state is not a link
    std::vector<std::uint8_t> ledBy_;  // how many transitions lead to each state, counted to 2
    std::vector<std::uint8_t> depth_;
    std::vector<std::uint32_t> end_;
    std::vector<std::uint32_t> at_, length_;
    std::vector<std::uint8_t> text_;
};

SearchLayout search_layout(const StoredMachine& m) {
    SearchLayout g;
    const std::size_t n = m.finals.size();
    const auto arcs_of = [&m](std::size_t q) {
        return std::pair{m.arcs.data() + m.first[q], m.arcs.data() + m.first[q + 1]};
    };
    const Links links(m);

    // States renumbered breadth first from the start, through links as the search goes, so that
    // the states one text visits lie close together; links and states no walk meets come last.
    // Answers do not depend on the numbering: equal totals are settled by the composition's order.
    std::vector<std::uint32_t> order;  // new number -> stored state
    std::vector<std::uint32_t> id(n, kNone);  // stored state -> new number
    order.reserve(n);
    const auto number = [&](std::uint32_t q) {
        if (id[q] != kNone) return;
        id[q] = static_cast<std::uint32_t>(order.size());
        order.push_back(q);
    };
    if (m.start != ::fst::kNoStateId) number(static_cast<std::uint32_t>(m.start));
    for (std::size_t k = 0; k < order.size(); ++k) {
        for (auto [a, end] = arcs_of(order[k]); a != end; ++a) {
            number(links.end(static_cast<std::uint32_t>(a->nextstate)));
        }
    }
    for (std::uint32_t q = 0; q < n; ++q) number(q);
    g.start = m.start == ::fst::kNoStateId ? -1 : static_cast<std::int64_t>(id[static_cast<std::size_t>(m.start)]);

    g.states.reserve(n);
    g.finals.reserve(n);
    g.arcs.reserve(m.arcs.size());
    std::size_t outputs = 0;
    for (const StdArc& a : m.arcs) {
        outputs += (a.olabel != 0 ? 1 : 0) + links.bytes(static_cast<std::uint32_t>(a.nextstate));
    }
    g.outputs.reserve(outputs);
    std::vector<std::uint32_t> indegree(n, 0);  // by new number
    bool sortedWithoutSilentArcs = true;
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t q = order[k];
        const auto first = static_cast<std::uint32_t>(g.arcs.size());
        g.finals.push_back(m.finals[q]);
        for (auto [a, end] = arcs_of(q); a != end; ++a) {
            if (a->ilabel == 0) {
                ++indegree[id[static_cast<std::size_t>(a->nextstate)]];
                if (a->olabel == 0) sortedWithoutSilentArcs = false;
            }
            SearchLayout::Arc arc{a->weight.Value(), static_cast<std::uint32_t>(a->nextstate),
                                  static_cast<std::uint32_t>(g.outputs.size()), 0, static_cast<std::uint8_t>(a->ilabel), 0,
                                  kNone};
            if (a->olabel != 0) g.outputs.push_back(static_cast<std::uint8_t>(a->olabel));
            const auto target = static_cast<std::uint32_t>(a->nextstate);
            std::uint8_t passed = 0, before = 0;
            arc.next = id[links.follow(target, g.outputs, passed)];
            arc.length = static_cast<std::uint16_t>(g.outputs.size() - arc.output);
            const std::uint32_t shared = links.first_shared(target, passed, before);
            arc.walkNext = shared == kNone ? kNone : id[shared];
            arc.links = static_cast<std::uint8_t>((shared == kNone ? passed : before) | (a->olabel != 0 ? 0x80 : 0));
            g.arcs.push_back(arc);
        }
        // Stored in order of input (as every generated grammar is), the layout's order is the stored one.
        const auto begin = g.arcs.begin() + first;
        const auto by_input = [](const auto& a, const auto& b) { return a.ilabel < b.ilabel; };
        if (!std::is_sorted(begin, g.arcs.end(), by_input)) {
            sortedWithoutSilentArcs = false;
            std::stable_sort(begin, g.arcs.end(), by_input);
        }
        const auto firstByte = static_cast<std::uint32_t>(
            std::find_if(begin, g.arcs.end(), [](const auto& a) { return a.ilabel != 0; }) - g.arcs.begin());
        auto end = static_cast<std::uint32_t>(g.arcs.size());
        const std::uint32_t reading = end - firstByte;
        if (reading >= SearchLayout::kIndexedFrom && reading <= std::numeric_limits<std::uint16_t>::max()) {
            const std::size_t run = g.byteStarts.size() / SearchLayout::kByteRun;
            g.byteStarts.resize(g.byteStarts.size() + SearchLayout::kByteRun);
            std::uint16_t* starts = g.byteStarts.data() + run * SearchLayout::kByteRun;
            std::uint32_t a = firstByte;
            for (std::size_t b = 0; b < 256; ++b) {
                while (a < end && g.arcs[a].ilabel < b) ++a;
                starts[b] = static_cast<std::uint16_t>(a - firstByte);
            }
            starts[256] = static_cast<std::uint16_t>(reading);
            end = static_cast<std::uint32_t>(run) | SearchLayout::kIndexed;
        }
        g.states.push_back({first, firstByte, end, 0});
    }
    g.byteStarts.shrink_to_fit();

    // Kahn's order over the stored transitions that read no input; a transition laid out straight
    // on through links still goes forward in it.
    std::vector<std::uint32_t> ranked;  // new numbers
    ranked.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k) {
        if (indegree[k] == 0) ranked.push_back(k);
    }
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        for (auto [a, end] = arcs_of(order[ranked[k]]); a != end; ++a) {
            const std::uint32_t t = id[static_cast<std::size_t>(a->nextstate)];
            if (a->ilabel == 0 && --indegree[t] == 0) ranked.push_back(t);
        }
    }
    g.epsilonOrdered = ranked.size() == n;
    if (g.epsilonOrdered) {
        for (std::uint32_t k = 0; k < n; ++k) g.states[ranked[k]].epsilonRank = k;
    }
    g.composedOrderKnown = sortedWithoutSilentArcs && g.epsilonOrdered;
    return g;
}

::fst::StdVectorFst input_acceptor(std::string_view text) {
    ::fst::StdVectorFst a;
    a.ReserveStates(static_cast<StateId>(text.size() + 1));
    StateId s = a.AddState();
    a.SetStart(s);
    for (unsigned char b : text) {
        const StateId t = a.AddState();
        a.AddArc(s, StdArc(b, b, StdArc::Weight::One(), t));
        s = t;
    }
    a.SetFinal(s, StdArc::Weight::One());
    return a;
}

// This thread's buffers of one kind. Reached through a call the compiler cannot see into, so the
// searches take them as plain references: handed a thread-local object itself, a search is
// specialised on it and looks up the thread's block again at every use.
template <class T, int kind = 0>
[[gnu::noinline]] T& per_thread() {
    thread_local T buffers;
    return buffers;
}

std::optional<std::string> apply_grammar(const Grammar& grammar, std::string_view text) {
    Scratch& scratch = per_thread<Scratch>();
    try {
        // A zero byte is OpenFst's epsilon: as an input it reads as nothing at all.
        std::string withoutZeros;
        if (text.find('\0') != std::string_view::npos) {
            std::remove_copy(text.begin(), text.end(), std::back_inserter(withoutZeros), '\0');
            text = withoutZeros;
        }
        bool tied = false;
        auto result = best_path(grammar.search, text, scratch, tied);
        if (tied && grammar.search.composedOrderKnown) {
            // Which of the equal paths wins follows from the composition's order, which the walk
            // keeps as it goes.
            result = walk_order_path(grammar.search, text, scratch, per_thread<OrderedScratch, 0>(),
                                     per_thread<OrderedScratch, 1>());
        } else if (tied) {
            scratch.release_if_large();
            return apply_grammar_by_composition(grammar, text);
        }
        scratch.release_if_large();
        return result;
    } catch (const std::bad_alloc&) {
        scratch.release_if_large();
        return std::nullopt;
    }
}

std::optional<std::string> apply_grammar_as_composed(const Grammar& grammar, std::string_view text) {
    if (!grammar.search.composedOrderKnown || grammar.search.start < 0) {
        return apply_grammar_by_composition(grammar, text);
    }
    Scratch& scratch = per_thread<Scratch, 1>();
    try {
        return composition_order_path(grammar.machine, text, scratch);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::string> apply_grammar_by_composition(const Grammar& grammar, std::string_view text) {
    try {
        const StdVectorFst input = input_acceptor(text);
        StdVectorFst composed;
        ::fst::Compose(input, StoredMachineFst(grammar.machine), &composed);  // sorted-label matching, default filter
        if (composed.Properties(::fst::kError, false)) return std::nullopt;
        ::fst::Connect(&composed);
        if (composed.Properties(::fst::kError, false)) return std::nullopt;
        if (composed.NumStates() == 0 || composed.Start() == ::fst::kNoStateId) return std::nullopt;
        ::fst::RmEpsilon(&composed);
        if (composed.Properties(::fst::kError, false)) return std::nullopt;
        if (composed.NumStates() == 0 || composed.Start() == ::fst::kNoStateId) return std::nullopt;
        return composed_best_path(composed);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace lexwright::fst
