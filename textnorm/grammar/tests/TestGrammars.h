#pragma once
// Small grammars written straight in the embedded members' stored format (OpenFst binary vector
// transducer, gzip-compressed), so tests build exactly the machines they need.

#include "textnorm/grammar/Grammar.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lexwright::fst::testing {

struct Arc {
    std::uint32_t ilabel, olabel;
    float weight;
    std::uint32_t next;
};
struct State {
    float final = 1.0f / 0.0f;  // not final
    std::vector<Arc> arcs;
};
struct Machine {
    std::int64_t start = 0;
    std::vector<State> states;
};

// The decompressed member bytes of a machine (arcs written in the order given).
std::string fst_bytes(const Machine& m);
std::string gzip(const std::string& bytes, const std::string& name = "test.fst");
std::string gunzip(const std::string& bytes);

// A loaded grammar of the machine; fails the test when it does not load.
std::shared_ptr<const Grammar> load(const Machine& m);

struct Rewrite {
    std::string in, out;
    float weight = 0;
};
// Maps each whole input to its output (one straight path per pair, arcs sorted by input label).
Machine string_map(const std::vector<Rewrite>& pairs);

}  // namespace lexwright::fst::testing
