// Run: build/bench/inflect_paradee/bench_inflect_paradee
// Inflect's rows, then Paradee's (InflectRows.cpp, ParadeeRows.cpp). Each row prints its figure
// beside its goal and "met" or "MISSED".

#include <cstdio>

#include "bench/inflect_paradee/Rows.h"

// Stands in until Inflect's rows are built into the benchmark.
__attribute__((weak)) void runInflectRows() { std::puts("Inflect rows: not built into this benchmark"); }

int main() {
    runInflectRows();
    runParadeeRows();
    return 0;
}
