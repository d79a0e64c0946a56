#pragma once
// Runs one loaded grammar over one text and returns what its best path writes.

#include "textnorm/grammar/Grammar.h"

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::fst {

// The output of the grammar's best path over `text` (invalid UTF-8 repaired with U+FFFD), or
// nothing when the grammar rejects the text or its best path writes nothing. Also nothing when a
// loop of negative weight that reads no input can be reached. A zero byte in `text` reads as
// nothing. The search goes through the text once, keeping for each grammar state its best way
// in, so its time and memory grow with the text's length times the states one position can hold.
// Where several paths are equally best, the one the composition below picks is taken, found by a
// second pass of the same kind that follows the composition's order as it goes.
std::optional<std::string> apply_grammar(const Grammar& grammar, std::string_view text);

// What the composition below gives, found by following its order over the pairs (position,
// state) without OpenFst, in time and memory that grow with the text; it runs the composition
// itself for a grammar whose order it cannot follow (see SearchLayout).
std::optional<std::string> apply_grammar_as_composed(const Grammar& grammar, std::string_view text);

// The same found the long way: the text composed with the whole grammar by OpenFst, trimmed, its
// epsilons removed, then every state relaxed once in depth-first order; equal totals go to the
// lower-numbered final state. Far slower.
std::optional<std::string> apply_grammar_by_composition(const Grammar& grammar, std::string_view text);

}  // namespace lexwright::fst
