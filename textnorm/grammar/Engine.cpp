#include "textnorm/grammar/Engine.h"

#include "textnorm/grammar/GrammarImpl.h"
#include "textnorm/unicode/Utf8.h"

#include <fst/compose.h>
#include <fst/connect.h>
#include <fst/rmepsilon.h>

#include <limits>
#include <vector>

namespace lexwright::fst {

namespace {

using ::fst::StdArc;
using ::fst::StdVectorFst;
using StateId = StdArc::StateId;
using Label = StdArc::Label;

StdVectorFst input_acceptor(std::string_view text) {
    StdVectorFst a;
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

// Reversed post-order of an iterative depth-first search from the start state.
std::vector<StateId> relaxation_order(const StdVectorFst& m) {
    const auto n = static_cast<std::size_t>(m.NumStates());
    std::vector<bool> visited(n, false);
    std::vector<std::pair<StateId, bool>> stack{{m.Start(), false}};
    std::vector<StateId> post;
    post.reserve(n);
    while (!stack.empty()) {
        const auto [s, expanded] = stack.back();
        stack.pop_back();
        if (expanded) {
            post.push_back(s);
            continue;
        }
        if (visited[static_cast<std::size_t>(s)]) continue;
        visited[static_cast<std::size_t>(s)] = true;
        stack.emplace_back(s, true);
        for (::fst::ArcIterator<StdVectorFst> it(m, s); !it.Done(); it.Next()) {
            const StateId t = it.Value().nextstate;
            if (!visited[static_cast<std::size_t>(t)]) stack.emplace_back(t, false);
        }
    }
    return {post.rbegin(), post.rend()};
}

struct Back {
    StateId previous = ::fst::kNoStateId;
    Label label = 0;
};

std::optional<std::string> best_path_output(const StdVectorFst& m) {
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

std::optional<std::string> apply_grammar(const Grammar& grammar, std::string_view text) {
    try {
        const StdVectorFst input = input_acceptor(text);
        StdVectorFst composed;
        ::fst::Compose(input, grammar.fst, &composed);  // sorted-label matching, default filter
        if (composed.Properties(::fst::kError, false)) return std::nullopt;
        ::fst::Connect(&composed);
        if (composed.Properties(::fst::kError, false)) return std::nullopt;
        if (composed.NumStates() == 0 || composed.Start() == ::fst::kNoStateId) return std::nullopt;
        ::fst::RmEpsilon(&composed);
        if (composed.Properties(::fst::kError, false)) return std::nullopt;
        if (composed.NumStates() == 0 || composed.Start() == ::fst::kNoStateId) return std::nullopt;
        return best_path_output(composed);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace lexwright::fst
