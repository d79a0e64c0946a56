#pragma once
// Runs one loaded grammar over one text and returns what its best path writes.

#include "textnorm/grammar/Grammar.h"

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::fst {

// The output of the grammar's best path over `text` (invalid UTF-8 repaired with U+FFFD), or
// nothing when the grammar rejects the text, its best path writes nothing, or OpenFst reports an
// error. Also nothing when the best path cannot be read back (a loop of negative weight that
// reads no input), instead of walking it for ever.
std::optional<std::string> apply_grammar(const Grammar& grammar, std::string_view text);

}  // namespace lexwright::fst
