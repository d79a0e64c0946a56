// OpenFst's view of a loaded machine. Both the loader (its property checks) and the engine (its
// composition) stand on it; it calls into neither.
#include "textnorm/grammar/GrammarImpl.h"

#include <fst/test-properties.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

namespace lexwright::fst {

std::size_t StoredMachineFst::NumInputEpsilons(StateId s) const {
    const auto* begin = m_->arcs.data() + m_->first[static_cast<std::size_t>(s)];
    return static_cast<std::size_t>(std::count_if(begin, begin + NumArcs(s), [](const Arc& a) { return a.ilabel == 0; }));
}

std::size_t StoredMachineFst::NumOutputEpsilons(StateId s) const {
    const auto* begin = m_->arcs.data() + m_->first[static_cast<std::size_t>(s)];
    return static_cast<std::size_t>(std::count_if(begin, begin + NumArcs(s), [](const Arc& a) { return a.olabel == 0; }));
}

// As OpenFst's own machines answer: what is known, or when asked to test, what a pass finds, kept
// for the next question.
std::uint64_t StoredMachineFst::Properties(std::uint64_t mask, bool test) const {
    if (!test) return m_->properties.load(std::memory_order_relaxed) & mask;
    std::uint64_t known = 0;
    const std::uint64_t tested = ::fst::internal::TestProperties(*this, mask, &known);
    const std::uint64_t before = m_->properties.load(std::memory_order_relaxed);
    const std::uint64_t discovered = tested & known & ~::fst::internal::KnownProperties(before & known);
    if (discovered != 0) m_->properties.fetch_or(discovered, std::memory_order_relaxed);
    return tested & mask;
}

const std::string& StoredMachineFst::Type() const {
    static const std::string type = "vector";
    return type;
}

}  // namespace lexwright::fst
