#pragma once
// The in-memory form of a loaded grammar; only sources that use OpenFst include this.

#include "textnorm/grammar/Grammar.h"

#include <fst/vector-fst.h>

#include <cstdint>
#include <vector>

namespace lexwright::fst {

// The machine laid out for the engine's search: one array of transitions, each state's ordered
// with those that read no input first, then by the byte they read (stable, so equal bytes keep
// the stored order). A transition into a state whose one way on reads nothing, weighs nothing
// and is not final leads straight on to where that way ends, writing the bytes on the way: the
// generated grammars write most of their text like that, one state per byte.
struct SearchLayout {
    struct Arc {
        float weight;
        std::uint32_t next;
        std::uint32_t output;  // where its bytes start in `outputs`
        std::uint16_t length;
        std::uint8_t ilabel;
    };
    // Per state, together so that a state costs the search one cache line: its transitions
    // [first, end), the first of them that reads a byte, and its place in an order where every
    // transition that reads no input goes forward (valid when `epsilonOrdered`).
    struct State {
        std::uint32_t first, firstByte, end, epsilonRank;
    };
    std::int64_t start = -1;
    std::vector<State> states;  // numbered in the order a walk from the start meets them
    std::vector<Arc> arcs;
    std::vector<std::uint8_t> outputs;
    std::vector<float> finals;  // +inf where a state is not final
    bool epsilonOrdered = false;  // false when transitions that read no input form a loop

    // The transitions as stored, for following the composition's own order among equally good
    // paths. That order is followed here only when each state's transitions are sorted by input,
    // none reads and writes nothing and those that read nothing form no loop: the generated
    // grammars are all like that; for any other the composition itself is run.
    struct StoredArc {
        float weight;
        std::uint32_t next;
        std::uint8_t ilabel, olabel;
    };
    std::vector<std::uint32_t> storedFirst;
    std::vector<StoredArc> stored;
    bool composedOrderKnown = false;
};

struct Grammar {
    ::fst::StdVectorFst fst;
    SearchLayout search;
};

// Lays out a loaded machine that holds together (see try_read_grammar) for the engine.
SearchLayout search_layout(const ::fst::StdVectorFst& f);

}  // namespace lexwright::fst
