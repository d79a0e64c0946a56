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
            into.entries.push_back({t, distance, fromTied});
            ways.push_back({from, a});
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

// Follows the transitions that read no input within the current position, growing it. With no
// loop among them, pairs leave the queue in the grammar's epsilon order, so each one's distance
// is final before its transitions are followed. With a loop, rounds repeat until nothing
// improves; false when they still improve after as many rounds as there are pairs: a loop of
// negative weight.
bool close_position(const Layout& g, Scratch& s) {
    Frontier& f = s.current;
    const auto has_epsilon = [&](std::uint32_t q) { return g.states[q].firstByte != g.states[q].first; };
    if (g.epsilonOrdered) {
        auto& queue = s.queue;
        const auto later = [](const auto& a, const auto& b) { return a.first > b.first; };
        for (std::uint32_t i = 0; i < f.entries.size(); ++i) {
            if (has_epsilon(f.entries[i].state)) queue.emplace_back(g.states[f.entries[i].state].epsilonRank, i);
        }
        // Kept sorted, the next pair last, while it is short (as it is at nearly every position):
        // a pair made on the way ranks after the one it came from, so it goes in near the end.
        // A long queue becomes a heap, which takes the same pairs in the same order.
        constexpr std::size_t kSortedAtMost = 256;
        std::sort(queue.begin(), queue.end(), later);
        bool heap = false;
        while (!queue.empty()) {
            if (heap) std::pop_heap(queue.begin(), queue.end(), later);
            const std::uint32_t i = queue.back().second;
            queue.pop_back();
            const auto& state = g.states[f.entries[i].state];
            for (std::uint32_t a = state.first; a < state.firstByte; ++a) {
                const auto& arc = g.arcs[a];
                const std::uint32_t made = s.relax(f, f.base + i, f.entries[i].tied, g, a, f.entries[i].distance + arc.weight);
                if (made != kNone && has_epsilon(arc.next)) {
                    const std::pair<std::uint32_t, std::uint32_t> item{g.states[arc.next].epsilonRank, made};
                    if (!heap && queue.size() >= kSortedAtMost) {
                        std::make_heap(queue.begin(), queue.end(), later);
                        heap = true;
                    }
                    if (heap) {
                        queue.push_back(item);
                        std::push_heap(queue.begin(), queue.end(), later);
                    } else {
                        queue.insert(std::upper_bound(queue.begin(), queue.end(), item, later), item);
                    }
                }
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
            const auto& state = g.states[f.entries[i].state];
            const Layout::Arc* lo = g.arcs.data() + state.firstByte;
            const Layout::Arc* hi;
            if (state.end & Layout::kIndexed) {
                const std::uint16_t* run = g.byteStarts.data() + (state.end & ~Layout::kIndexed) * Layout::kByteRun;
                hi = lo + run[byte + 1];
                lo += run[byte];
            } else {
                hi = g.arcs.data() + state.end;
                lo = std::lower_bound(lo, hi, byte, [](const Layout::Arc& a, std::uint8_t b) { return a.ilabel < b; });
            }
            for (; lo != hi && lo->ilabel == byte; ++lo) {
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

    explicit Links(const StoredMachine& m) : m_(m), next_(m.finals.size(), kNone) {
        const std::size_t n = m.finals.size();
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

    // Where a transition into `t` leads; the bytes of the links on the way are appended to `out`.
    std::uint32_t follow(std::uint32_t t, std::vector<std::uint8_t>& out) const {
        if (depth_[t] == 0) return t;
        if (depth_[t] != kDeep) {
            out.insert(out.end(), text_.begin() + at_[t], text_.begin() + at_[t] + length_[t]);
            return end_[t];
        }
        for (int steps = 0; steps < kMaxLinks && next_[t] != kNone; ++steps) {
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
                                  static_cast<std::uint32_t>(g.outputs.size()), 0, static_cast<std::uint8_t>(a->ilabel)};
            if (a->olabel != 0) g.outputs.push_back(static_cast<std::uint8_t>(a->olabel));
            arc.next = id[links.follow(arc.next, g.outputs)];
            arc.length = static_cast<std::uint16_t>(g.outputs.size() - arc.output);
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

std::optional<std::string> apply_grammar(const Grammar& grammar, std::string_view text) {
    thread_local Scratch scratch;
    try {
        // A zero byte is OpenFst's epsilon: as an input it reads as nothing at all.
        std::string withoutZeros;
        if (text.find('\0') != std::string_view::npos) {
            std::remove_copy(text.begin(), text.end(), std::back_inserter(withoutZeros), '\0');
            text = withoutZeros;
        }
        bool tied = false;
        auto result = best_path(grammar.search, text, scratch, tied);
        scratch.release_if_large();
        if (tied) return apply_grammar_as_composed(grammar, text);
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
    thread_local Scratch scratch;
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
