// The engine: best path over the composition of the input with one grammar.
#include "TestGrammars.h"
#include "textnorm/grammar/Engine.h"

#include <gtest/gtest.h>

namespace lexwright::fst {
namespace {

using testing::Machine;
using testing::string_map;

TEST(ApplyGrammar, AcceptedRejectedAndSilentTexts) {
    const auto g = testing::load(string_map({{"ab", "xy"}, {"", "empty"}, {"q", ""}}));
    EXPECT_EQ(apply_grammar(*g, "ab"), "xy");
    EXPECT_EQ(apply_grammar(*g, ""), "empty");
    EXPECT_EQ(apply_grammar(*g, "a"), std::nullopt);    // rejected: not a whole input
    EXPECT_EQ(apply_grammar(*g, "abc"), std::nullopt);  // rejected
    EXPECT_EQ(apply_grammar(*g, "q"), std::nullopt);    // accepted, writes nothing
    EXPECT_EQ(apply_grammar(*testing::load(string_map({{"x", "y"}})), ""), std::nullopt);
}

TEST(ApplyGrammar, FindsTheBestPathWithNegativeWeights) {
    const auto g = testing::load(string_map({{"7", "seven", 2.0f}, {"7", "SEVEN", -1000.0f}, {"7", "sieben", 0.0f}}));
    EXPECT_EQ(apply_grammar(*g, "7"), "SEVEN");
}

TEST(ApplyGrammar, EqualTotalsGoToTheLowerNumberedFinalState) {
    // Two paths of equal weight; the first pair's final state has the lower number.
    const auto g = testing::load(string_map({{"a", "first", 1.0f}, {"a", "second", 1.0f}}));
    EXPECT_EQ(apply_grammar(*g, "a"), "first");
}

TEST(ApplyGrammar, FinalWeightsCount) {
    Machine m;
    m.states.resize(3);
    m.states[0].arcs = {{'a', 'x', 0.0f, 1}, {'a', 'y', 1.0f, 2}};
    m.states[1].final = 5.0f;
    m.states[2].final = 0.0f;
    EXPECT_EQ(apply_grammar(*testing::load(m), "a"), "y");
}

TEST(ApplyGrammar, InvalidUtf8OutputBecomesReplacementCharacters) {
    Machine m;
    m.states.resize(3);
    m.states[0].arcs = {{'a', 'o', 0.0f, 1}};
    m.states[1].arcs = {{0, 0xC3, 0.0f, 2}};  // a lead byte with nothing after it
    m.states[2].final = 0.0f;
    EXPECT_EQ(apply_grammar(*testing::load(m), "a"), "o\xEF\xBF\xBD");
}

TEST(ApplyGrammar, NonNegativeLoopsThatReadNothingAreHarmless) {
    Machine m;
    m.states.resize(3);
    m.states[0].arcs = {{'a', 'x', 0.0f, 1}};
    m.states[1].arcs = {{0, 'l', 0.5f, 2}};
    m.states[1].final = 0.0f;
    m.states[2].arcs = {{0, 'm', 0.0f, 1}};
    EXPECT_EQ(apply_grammar(*testing::load(m), "a"), "x");
}

// Relaxing each state once leaves a cycle of back-pointers behind a loop of negative weight that
// reads nothing; the walk back must still end.
TEST(ApplyGrammar, NegativeLoopsThatReadNothingGiveNothingInsteadOfHanging) {
    Machine m;
    m.states.resize(3);
    m.states[0].arcs = {{'a', 'x', 0.0f, 1}};
    m.states[1].arcs = {{0, 'l', -5.0f, 2}};
    m.states[1].final = 0.0f;
    m.states[2].arcs = {{0, 'm', 1.0f, 1}};
    EXPECT_EQ(apply_grammar(*testing::load(m), "a"), std::nullopt);
}

}  // namespace
}  // namespace lexwright::fst
