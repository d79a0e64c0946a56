// A loaded grammar as OpenFst sees it, against OpenFst's own reading of the same member: the
// composition runs on it, so it must answer every question as OpenFst's vector machine does, and
// composing with it must build the very same machine.
#include "TestGrammars.h"
#include "platform/core/Sanitizers.h"
#include "textnorm/grammar/EmbeddedMembers.h"
#include "textnorm/grammar/GrammarImpl.h"

#include <fst/compose.h>
#include <fst/connect.h>
#include <fst/equal.h>
#include <fst/rmepsilon.h>
#include <fst/vector-fst.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>

namespace lexwright::fst {
namespace {

using ::fst::StdArc;
using ::fst::StdVectorFst;

std::unique_ptr<StdVectorFst> read_by_openfst(const std::string& bytes) {
    std::istringstream in(bytes);
    return std::unique_ptr<StdVectorFst>(StdVectorFst::Read(in, ::fst::FstReadOptions("test")));
}

// The composition as the engine runs it: composed, trimmed and without epsilons.
StdVectorFst composed(const ::fst::Fst<StdArc>& grammar, const std::string& text) {
    StdVectorFst out;
    ::fst::Compose(input_acceptor(text), grammar, &out);
    ::fst::Connect(&out);
    ::fst::RmEpsilon(&out);
    return out;
}

void expect_same_machine(const ::fst::ExpandedFst<StdArc>& stored, const StdVectorFst& openfst) {
    ASSERT_EQ(stored.NumStates(), openfst.NumStates());
    EXPECT_EQ(stored.Start(), openfst.Start());
    EXPECT_EQ(stored.Properties(::fst::kFstProperties, false), openfst.Properties(::fst::kFstProperties, false));
    for (StdArc::StateId s = 0; s < openfst.NumStates(); ++s) {
        ASSERT_EQ(stored.Final(s), openfst.Final(s)) << s;
        ASSERT_EQ(stored.NumArcs(s), openfst.NumArcs(s)) << s;
        ASSERT_EQ(stored.NumInputEpsilons(s), openfst.NumInputEpsilons(s)) << s;
        ASSERT_EQ(stored.NumOutputEpsilons(s), openfst.NumOutputEpsilons(s)) << s;
        ::fst::ArcIterator<::fst::Fst<StdArc>> a(stored, s);
        for (::fst::ArcIterator<StdVectorFst> b(openfst, s); !b.Done(); b.Next(), a.Next()) {
            ASSERT_FALSE(a.Done());
            EXPECT_EQ(a.Value().ilabel, b.Value().ilabel);
            EXPECT_EQ(a.Value().olabel, b.Value().olabel);
            EXPECT_EQ(a.Value().weight, b.Value().weight);
            EXPECT_EQ(a.Value().nextstate, b.Value().nextstate);
        }
    }
}

// Both composed machines equal, state by state and transition by transition, with the same
// properties (an error among them).
void expect_same_compositions(const Grammar& g, const StdVectorFst& openfst, const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const StdVectorFst a = composed(StoredMachineFst(g.machine), text);
        const StdVectorFst b = composed(openfst, text);
        EXPECT_EQ(a.Properties(::fst::kFstProperties, false), b.Properties(::fst::kFstProperties, false));
        EXPECT_TRUE(::fst::Equal(a, b, 0.0f));
    }
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::uint64_t kILabelSorted = 0x10000000ULL, kNotAcceptor = 0x20000ULL, kWeighted = 0x100000000ULL;

struct Case {
    const char* what;
    testing::Machine machine;
    std::uint64_t properties;
};

// Machines with what the composition treats apart: equal paths, loops that read nothing,
// transitions that read and write nothing, transitions out of input order (the composition then
// fails, on both), final weights, and properties declared in the header.
TEST(StoredMachine, AnswersAsOpenFstsOwnReadingAndComposesAlike) {
    using testing::Machine;
    const Case cases[] = {
        {"equal paths", testing::string_map({{"ab", "x", 1.0f}, {"ab", "y", 1.0f}, {"a", "z"}}), 0x3},
        {"a loop that reads nothing",
         Machine{0, {{kInf, {{'a', 'x', 0, 1}}}, {0.0f, {{0, 'l', 0.5f, 2}}}, {kInf, {{0, 'm', 0, 1}}}}}, 0x3},
        {"transitions that read and write nothing",
         Machine{1,
                 {{0.5f, {}}, {kInf, {{0, 0, 0, 2}, {'a', 'b', 0.25f, 0}}}, {kInf, {{'a', 'c', 0.25f, 0}, {'b', 0, 0, 0}}}}},
         0x3},
        {"transitions out of input order", Machine{0, {{kInf, {{'b', 'x', 0, 1}, {'a', 'y', 0, 1}}}, {0.0f, {}}}}, 0x3},
        {"declared properties", testing::string_map({{"ab", "xy", 2.0f}, {"a", "q", -1.0f}}),
         0x3 | kILabelSorted | kNotAcceptor | kWeighted},
    };
    const std::vector<std::string> texts = {"", "a", "ab", "abb", "b", "ba", "c"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = testing::fst_bytes(c.machine);
        std::memcpy(bytes.data() + 34, &c.properties, sizeof c.properties);  // the header's properties
        const auto loaded = try_read_grammar(bytes);
        ASSERT_TRUE(loaded.grammar) << loaded.error;
        const auto openfst = read_by_openfst(bytes);
        ASSERT_TRUE(openfst);
        expect_same_machine(StoredMachineFst(loaded.grammar->machine), *openfst);
        expect_same_compositions(*loaded.grammar, *openfst, texts);
        // What a test finds is kept alike.
        const StoredMachineFst stored(loaded.grammar->machine);
        EXPECT_EQ(stored.Properties(::fst::kFstProperties, true), openfst->Properties(::fst::kFstProperties, true));
        EXPECT_EQ(stored.Properties(::fst::kFstProperties, false), openfst->Properties(::fst::kFstProperties, false));
    }
}

TEST(StoredMachine, EmbeddedMembersAnswerAsOpenFstsOwnReadingAndComposeAlike) {
    // Under the address sanitizer the smaller members only, where the machines differ no less.
    constexpr std::size_t kLargest = platform::addressSanitized ? std::size_t{1} << 20 : std::size_t{64} << 20;
    const std::vector<std::string> texts = {"", "12", "3:30 pm", "$45.50 Dr. Lee", "name: \"x\" } ", "\xE4\xBD\xA0"};
    const auto all = embedded_members();
    for (const auto* m = all.begin; m != all.end; ++m) {
        SCOPED_TRACE(std::string(m->file));
        const auto bytes = unpack_member(m->bytes);
        ASSERT_TRUE(bytes);
        if (bytes->size() > kLargest) continue;
        const auto loaded = try_read_grammar(*bytes);
        ASSERT_TRUE(loaded.grammar) << loaded.error;
        const auto openfst = read_by_openfst(*bytes);
        ASSERT_TRUE(openfst);
        expect_same_machine(StoredMachineFst(loaded.grammar->machine), *openfst);
        expect_same_compositions(*loaded.grammar, *openfst, texts);
    }
}

}  // namespace
}  // namespace lexwright::fst
