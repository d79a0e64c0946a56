#pragma once
// The in-memory form of a loaded grammar; only sources that use OpenFst include this.

#include "textnorm/grammar/Grammar.h"

#include <fst/expanded-fst.h>
#include <fst/vector-fst.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace lexwright::fst {

// The machine as its member stores it, states numbered as there: per state its final weight
// (+inf where it is not final) and its transitions, one run of a shared array in stored order.
// A whole machine takes a few allocations, however many states it has.
struct StoredMachine {
    ::fst::StdArc::StateId start = ::fst::kNoStateId;
    std::vector<float> finals;
    std::vector<std::uint32_t> first;  // state s has the transitions [first[s], first[s + 1])
    std::vector<::fst::StdArc> arcs;
    // The properties the member declares, and those OpenFst learns as it tests them (as it keeps
    // them for its own machines).
    mutable std::atomic<std::uint64_t> properties{0};
};

// OpenFst's view of a stored machine, for the composition and the property checks: it reads the
// arrays in place and answers as OpenFst's vector machine read from the same member would.
class StoredMachineFst final : public ::fst::ExpandedFst<::fst::StdArc> {
public:
    using Arc = ::fst::StdArc;
    using StateId = Arc::StateId;
    using Weight = Arc::Weight;

    explicit StoredMachineFst(const StoredMachine& machine) : m_(&machine) {}

    StateId Start() const override { return m_->start; }
    Weight Final(StateId s) const override { return Weight(m_->finals[static_cast<std::size_t>(s)]); }
    StateId NumStates() const override { return static_cast<StateId>(m_->finals.size()); }
    std::size_t NumArcs(StateId s) const override {
        return m_->first[static_cast<std::size_t>(s) + 1] - m_->first[static_cast<std::size_t>(s)];
    }
    std::size_t NumInputEpsilons(StateId s) const override;
    std::size_t NumOutputEpsilons(StateId s) const override;
    std::uint64_t Properties(std::uint64_t mask, bool test) const override;
    const std::string& Type() const override;
    StoredMachineFst* Copy(bool = false) const override { return new StoredMachineFst(*m_); }
    const ::fst::SymbolTable* InputSymbols() const override { return nullptr; }
    const ::fst::SymbolTable* OutputSymbols() const override { return nullptr; }
    void InitStateIterator(::fst::StateIteratorData<Arc>* data) const override {
        data->base = nullptr;
        data->nstates = NumStates();
    }
    void InitArcIterator(StateId s, ::fst::ArcIteratorData<Arc>* data) const override {
        data->base = nullptr;
        data->arcs = m_->arcs.data() + m_->first[static_cast<std::size_t>(s)];
        data->narcs = NumArcs(s);
        data->ref_count = nullptr;
    }

private:
    const StoredMachine* m_;
};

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
        // For the search that follows the composition's order: how many links it goes through
        // up to `walkNext`, and 0x80 when it writes a byte of its own.
        std::uint8_t links;
        // Where that search stops it when it goes through a link that other transitions lead to as
        // well (a pair of such a link can have several ways in, so the search keeps it); kNone
        // when it goes straight on to `next`.
        std::uint32_t walkNext;
    };
    // Per state, together so that a state costs the search one cache line: its transitions
    // [first, end), the first of them that reads a byte, and its place in an order where every
    // transition that reads no input goes forward (valid when `epsilonOrdered`). A state with
    // many transitions that read a byte has kIndexed set in `end` and the rest of it numbers its
    // run in `byteStarts`, where the transitions that read a byte start and end.
    struct State {
        std::uint32_t first, firstByte, end, epsilonRank;
    };
    static constexpr std::uint32_t kIndexed = std::uint32_t{1} << 31;
    // From this many transitions that read a byte on, a state is indexed by byte.
    static constexpr std::uint32_t kIndexedFrom = 16;
    // Per indexed state, kByteRun entries: for each byte b, where its transitions start counted
    // from `firstByte`, then the count of all of them, so that b reads [run[b], run[b + 1]). At
    // most 2 * 257 / kIndexedFrom (about 32) bytes per transition, however the transitions lie.
    static constexpr std::size_t kByteRun = 257;
    std::vector<std::uint16_t> byteStarts;
    std::int64_t start = -1;
    std::vector<State> states;  // numbered in the order a walk from the start meets them
    std::vector<Arc> arcs;
    std::vector<std::uint8_t> outputs;
    std::vector<float> finals;  // +inf where a state is not final
    bool epsilonOrdered = false;  // false when transitions that read no input form a loop

    // Whether the composition's own order among equally good paths can be followed on the stored
    // machine without running the composition: when each state's transitions are sorted by input,
    // none reads and writes nothing and those that read nothing form no loop. The generated
    // grammars are all like that; for any other the composition itself is run.
    bool composedOrderKnown = false;
};

struct Grammar {
    StoredMachine machine;
    SearchLayout search;
};

// Lays out a stored machine that holds together (see try_read_grammar) for the engine.
SearchLayout search_layout(const StoredMachine& m);

// The machine that reads a text, one state per byte boundary, that the composition runs a
// grammar over.
::fst::StdVectorFst input_acceptor(std::string_view text);

}  // namespace lexwright::fst
