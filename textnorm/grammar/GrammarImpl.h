#pragma once
// The in-memory form of a loaded grammar; only sources that use OpenFst include this.

#include "textnorm/grammar/Grammar.h"

#include <fst/vector-fst.h>

namespace lexwright::fst {

struct Grammar {
    ::fst::StdVectorFst fst;
};

}  // namespace lexwright::fst
